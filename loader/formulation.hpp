#pragma once
// The inequality formulation inside the model-file readers: each value of
// `InequalityFormulation` is one empty tag type, and the readers are templates
// over it. The tag decides only how one-sided rows (less-equal, greater-equal)
// are built; equalities, free rows and two-sided QPLIB rows are the same under
// every formulation.
//
// Include only from loader/*.cpp.

#include <string>
#include <type_traits>
#include <utility>

#include "constraint/encoding.hpp"
#include "constraint/inequality.hpp"
#include "core/constraint.hpp"
#include "core/inequality_formulation.hpp"
#include "core/poly.hpp"

namespace libtarro::constraint {
/// The readers' `Relaxation`: per row, the linear relaxation when the row has a
/// term of two or more variables, else the quadratic one.
struct PenaltyRelaxationTag {};
}  // namespace libtarro::constraint

namespace libtarro::loader::detail {

/// The ratio of every quadratic penalty relaxation the readers build.
inline constexpr double kRelaxationRatio = 0.5;

inline bool HasProductTerm(Poly<Binary, double> const& p) {
    for (auto const& [m, c] : p) {
        if (m.size() >= 2) return true;
    }
    return false;
}

/// p <= v under the formulation `Tag`.
template <class Tag>
Constraint<Binary, double> LessEqualFor(Poly<Binary, double> const& p, double v,
                                        std::string const& label, Tag tag) {
    using namespace libtarro::constraint;
    if constexpr (std::is_same_v<Tag, PenaltyRelaxationTag>) {
        if (HasProductTerm(p)) return LessEqual(p, v, label, LinearPenaltyRelaxationTag{});
        return LessEqual(p, v, label, QuadraticPenaltyRelaxationTag{}, kRelaxationRatio);
    } else if constexpr (std::is_same_v<Tag, QuadraticPenaltyRelaxationTag>) {
        return LessEqual(p, v, label, tag, kRelaxationRatio);
    } else {
        return LessEqual(p, v, label, tag);
    }
}

/// p >= v under the formulation `Tag`.
template <class Tag>
Constraint<Binary, double> GreaterEqualFor(Poly<Binary, double> const& p, double v,
                                           std::string const& label, Tag tag) {
    using namespace libtarro::constraint;
    if constexpr (std::is_same_v<Tag, PenaltyRelaxationTag>) {
        if (HasProductTerm(p)) return GreaterEqual(p, v, label, LinearPenaltyRelaxationTag{});
        return GreaterEqual(p, v, label, QuadraticPenaltyRelaxationTag{}, kRelaxationRatio);
    } else if constexpr (std::is_same_v<Tag, QuadraticPenaltyRelaxationTag>) {
        return GreaterEqual(p, v, label, tag, kRelaxationRatio);
    } else {
        return GreaterEqual(p, v, label, tag);
    }
}

/// Calls `f` with a value of the tag of `formulation` (0 ... 7 their own tag,
/// 8 and every other value the `Default` tag) and returns its result.
template <class F>
decltype(auto) WithFormulationTag(InequalityFormulation formulation, F&& f) {
    using namespace libtarro::range_poly;
    using namespace libtarro::constraint;
    switch (static_cast<int>(formulation)) {
        case 0:
            return f(UnaryEncoding{});
        case 1:
            return f(BinaryEncoding<Monomial<Recur>>{});
        case 2:
            return f(InvBinaryEncoding<Monomial<Recur>>{});
        case 3:
            return f(Linear<Binomial<Recur>>{});
        case 4:
            return f(InvLinear<Binomial<Recur>>{});
        case 5:
            return f(PenaltyRelaxationTag{});
        case 6:
            return f(LinearPenaltyRelaxationTag{});
        case 7:
            return f(QuadraticPenaltyRelaxationTag{});
        default:
            return f(AutoSelectedEncoding<false>{});
    }
}

}  // namespace libtarro::loader::detail
