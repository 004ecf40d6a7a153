#pragma once
// Bodies of the inequality and range constraints. Included only by
// less_equal.cpp, greater_equal.cpp and clamp.cpp.

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "constraint/inequality.hpp"

namespace libtarro::constraint {

namespace detail {

inline constexpr char kBelowMin[] = "second argument must NOT be less than expected minimum value";
inline constexpr char kAboveMax[] =
    "second argument must NOT be greater than expected maximum value";
inline constexpr char kThirdBelowSecond[] = "third argument must NOT be less than second one";
inline constexpr char kThirdBelowMin[] =
    "third argument must NOT be less than expected minimum value";
inline constexpr char kIsingRelaxation[] =
    "RelaxationMethod is not implemented for Ising polynomials";
inline constexpr char kNoIntegerBetween[] =
    "no integer value of the polynomial lies between the bounds";

/// int ranges are summed in 64 bits so that a wide range cannot wrap into one
/// that wrongly admits or refuses a bound.
template <class C>
using Sum = std::conditional_t<std::is_same_v<C, int>, std::int64_t, double>;

template <class C>
struct Range {
    Sum<C> min = 0;
    Sum<C> max = 0;
};

template <class V, class C>
Range<C> AttainableRange(Poly<V, C> const& p) {
    Range<C> r;
    for (auto const& [m, coef] : p.terms) {
        auto const a = static_cast<Sum<C>>(coef);
        if (m.empty()) {
            r.min += a;
            r.max += a;
        } else if constexpr (std::is_same_v<V, Binary>) {
            (a > 0 ? r.max : r.min) += a;
        } else {
            r.min -= std::abs(a);
            r.max += std::abs(a);
        }
    }
    return r;
}

/// An end of the attainable range as a bound of the coefficient type.
template <class C>
C RangeEnd(Sum<C> v) {
    if constexpr (std::is_same_v<C, int>) {
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
            throw std::invalid_argument(
                "attainable range of the polynomial exceeds the range of int");
        }
    }
    return static_cast<C>(v);
}

template <class C>
void RefuseNaN(C v) {
    if constexpr (std::is_same_v<C, double>) {
        if (std::isnan(v)) throw std::invalid_argument("bound must not be NaN");
    }
}

template <class C>
bool Near(C a, C b) {
    if constexpr (std::is_same_v<C, double>) {
        return std::fabs(a - b) <= libtarro::detail::kZeroTolerance;
    } else {
        return a == b;
    }
}

/// An integer end of a slack range: doubles rounded half away from zero.
template <class C>
std::int64_t SlackEnd(C v) {
    if constexpr (std::is_same_v<C, int>) {
        return v;
    } else {
        double const r = std::round(v);
        if (!(r >= -2147483648.0 && r <= 2147483647.0)) {
            throw std::invalid_argument("bounds of the slack must fit a 32-bit integer");
        }
        return static_cast<std::int64_t>(r);
    }
}

template <class V, class C, class Enc>
Poly<V, C> EncodedPenalty(Poly<V, C> const& p, Quadratizer& q, C lower, C upper, Enc encoding) {
    std::int64_t const lo = SlackEnd(lower);
    std::int64_t const hi = SlackEnd(upper);
    // Ising slacks work on doubled bounds.
    std::int64_t const scale = std::is_same_v<V, Ising> ? 2 : 1;
    std::int64_t constexpr kMax = std::numeric_limits<std::int32_t>::max();
    if (hi - lo > kMax || scale * lo < -kMax - 1 || scale * hi > kMax) {
        throw std::invalid_argument("range of the slack does not fit a 32-bit integer");
    }
    if constexpr (std::is_same_v<V, Binary>) {
        Poly<V, C> d = p - encoding.template Encode<C>(static_cast<std::int32_t>(lo),
                                                       static_cast<std::int32_t>(hi), q);
        return Quadratizer::Quadratize(d * d, q);
    } else {
        Poly<V, C> d =
            p * 2 - range_poly::IsingEncodingStep<C>(static_cast<std::int32_t>(2 * lo),
                                                     static_cast<std::int32_t>(2 * hi), q);
        return Quadratizer::IsingReduce(d * d, q);
    }
}

/// p / s for s > 0. An int polynomial is divided only when s divides every
/// coefficient and is otherwise returned unchanged: a truncated quotient would
/// lose terms, while the undivided penalty is the same penalty times s.
template <class V, class C>
Poly<V, C> DivideCoefficients(Poly<V, C> const& p, Sum<C> s) {
    if constexpr (std::is_same_v<C, int>) {
        for (auto const& [m, c] : p) {
            if (static_cast<Sum<C>>(c) % s != 0) return p;
        }
    }
    Poly<V, C> r;
    r.symbol = p.symbol;
    for (auto const& [m, c] : p) r.AddTerm(m, static_cast<C>(static_cast<Sum<C>>(c) / s));
    return r;
}

/// Whether p takes only integer values: every coefficient integral (always
/// for int coefficients).
template <class V, class C>
bool IsIntegerValued(Poly<V, C> const& p) {
    if constexpr (std::is_same_v<C, double>) {
        for (auto const& [m, c] : p) {
            if (c != std::trunc(c)) return false;
        }
    }
    return true;
}

/// The bounds an encoding is built on.
template <class C>
struct CutBounds {
    C lower;
    C upper;
    bool lower_free;
    bool upper_free;
};

/// ge <= p <= le cut to the attainable range r (ge at or below r.min, le at or
/// above r.max leave that side free). For an integer-valued polynomial with
/// double coefficients the bounds are first rounded inward to integers, with a
/// 1e-10 allowance for a bound meant as an integer, so that the encoding admits
/// exactly the integers between them; a range without an integer is refused.
template <class V, class C>
CutBounds<C> CutToRange(Poly<V, C> const& p, Range<C> const& r, Sum<C> ge, Sum<C> le) {
    if constexpr (std::is_same_v<C, double>) {
        if (IsIntegerValued(p)) {
            ge = std::ceil(ge - libtarro::detail::kZeroTolerance);
            le = std::floor(le + libtarro::detail::kZeroTolerance);
            if (ge > le) throw std::invalid_argument(kNoIntegerBetween);
        }
    }
    CutBounds<C> b{};
    b.lower_free = r.min >= ge;
    b.upper_free = r.max <= le;
    b.lower = RangeEnd<C>(b.lower_free ? r.min : ge);
    b.upper = RangeEnd<C>(b.upper_free ? r.max : le);
    return b;
}

template <class V, class C>
Constraint<V, C> Trivial(Poly<V, C> poly, typename Constraint<V, C>::TextFunc text,
                         std::string const& label) {
    Constraint<V, C> c(
        std::move(poly), [](Poly<V, C> const&, Quadratizer&) { return Poly<V, C>(); }, label);
    c.text_func = std::move(text);
    c.eval_func = [](C) { return true; };
    return c;
}

template <class V, class C>
Constraint<V, C> Equality(Poly<V, C> const& poly, C value, bool at_min,
                          typename Constraint<V, C>::TextFunc text, std::string const& label) {
    Constraint<V, C> c = EqualToImpl(poly, value, at_min, label);
    c.text_func = std::move(text);
    return c;
}

template <class V, class C>
typename Constraint<V, C>::TextFunc LessEqualText(C le) {
    return [le](Poly<V, C> const& p) {
        std::ostringstream os;
        os << p << " <= " << le;
        return os.str();
    };
}

template <class V, class C>
typename Constraint<V, C>::TextFunc GreaterEqualText(C ge) {
    return [ge](Poly<V, C> const& p) {
        std::ostringstream os;
        os << p << " >= " << ge;
        return os.str();
    };
}

/// For constraints that keep -poly: prints the caller's polynomial again.
template <class V, class C>
typename Constraint<V, C>::TextFunc NegatedGreaterEqualText(C ge) {
    return [ge](Poly<V, C> const& p) {
        std::ostringstream os;
        os << -p << " >= " << ge;
        return os.str();
    };
}

template <class V, class C>
typename Constraint<V, C>::TextFunc ClampText(C ge, C le) {
    return [ge, le](Poly<V, C> const& p) {
        std::ostringstream os;
        os << ge << " <= " << p << " <= " << le;
        return os.str();
    };
}

template <class V, class C>
Poly<V, C> Negated(Poly<V, C> const& p) {
    return -p;
}

}  // namespace detail

// ----------------------------------------------------------------------
// Builders
// ----------------------------------------------------------------------

template <class V, class C, class Enc>
Constraint<V, C> ClampImpl(Poly<V, C> const& poly, C lower, C upper, bool lower_free,
                           bool upper_free, typename Constraint<V, C>::TextFunc text,
                           std::string const& label, Enc encoding) {
    if (lower_free && upper_free) return detail::Trivial(Poly<V, C>(poly), std::move(text), label);
    if (lower == upper) return detail::Equality(poly, lower, lower_free, std::move(text), label);

    typename Constraint<V, C>::PenaltyFunc penalty;
    if (static_cast<detail::Sum<C>>(upper) - static_cast<detail::Sum<C>>(lower) == 1 &&
        detail::IsIntegerValued(poly)) {
        // No slack needed: the product is zero at both ends and positive
        // outside them. Between the ends it is negative, which only a
        // polynomial with integer values never reaches.
        penalty = [lower, upper](Poly<V, C> const& p, Quadratizer& q) {
            return libtarro::detail::ReducePenalty((p - lower) * (p - upper), q);
        };
    } else {
        penalty = [lower, upper, encoding](Poly<V, C> const& p, Quadratizer& q) {
            return detail::EncodedPenalty(p, q, lower, upper, encoding);
        };
    }

    if (lower_free || upper_free) {
        Condition<C> const condition = lower_free ? Condition<C>{Condition<C>::LE, upper}
                                                  : Condition<C>{Condition<C>::GE, lower};
        Constraint<V, C> c(Poly<V, C>(poly), std::move(penalty), condition, label);
        c.text_func = std::move(text);
        return c;
    }
    Constraint<V, C> c(Poly<V, C>(poly), std::move(penalty), label);
    c.text_func = std::move(text);
    c.range = std::pair<C, C>(lower, upper);
    c.eval_func = [lower, upper](C x) {
        if constexpr (std::is_same_v<C, double>) {
            return lower - libtarro::detail::kZeroTolerance <= x &&
                   x <= upper + libtarro::detail::kZeroTolerance;
        } else {
            return lower <= x && x <= upper;
        }
    };
    return c;
}

template <class V, class C>
Constraint<V, C> LinearPenaltyRelaxationImpl(Poly<V, C> poly, C lower, C upper, bool upper_free,
                                             typename Constraint<V, C>::TextFunc text,
                                             std::string const& label) {
    if (upper_free) return detail::Trivial(std::move(poly), std::move(text), label);
    if (detail::Near(upper, lower)) {
        return detail::Equality(poly, upper, true, std::move(text), label);
    }
    auto penalty = [lower, upper](Poly<V, C> const& p, Quadratizer& q) {
        detail::Sum<C> const s =
            static_cast<detail::Sum<C>>(upper) - static_cast<detail::Sum<C>>(lower);
        return libtarro::detail::ReducePenalty(detail::DivideCoefficients(p - lower, s), q);
    };
    Constraint<V, C> c(std::move(poly), penalty, Condition<C>{Condition<C>::LE, upper}, label);
    c.text_func = std::move(text);
    return c;
}

template <class V, class C>
Constraint<V, C> QuadraticPenaltyRelaxationImpl(Poly<V, C> poly, C lower, C upper, bool lower_free,
                                                bool upper_free,
                                                typename Constraint<V, C>::TextFunc text,
                                                std::string const& label, double ratio) {
    if (lower_free && upper_free) return detail::Trivial(std::move(poly), std::move(text), label);
    if (detail::Near(upper, lower)) {
        return detail::Equality(poly, lower, lower_free, std::move(text), label);
    }
    if (std::isnan(ratio)) throw std::invalid_argument("ratio must not be NaN");
    double const g = ratio < 0.0 ? 0.0 : (ratio > 0.98 ? 0.98 : ratio);
    double const exact = (1.0 - g) * static_cast<double>(lower) + g * static_cast<double>(upper);
    C t;
    if constexpr (std::is_same_v<C, int>) {
        t = static_cast<int>(exact);
        // Truncation can land on the bound itself (a range below zero); the
        // penalty would then divide by zero, so step back by one, which
        // still lies in [lower, upper).
        if (t == upper) t = upper - 1;
    } else {
        t = exact;
    }
    auto penalty = [t, upper](Poly<V, C> const& p, Quadratizer& q) {
        Poly<V, C> e = p - t;
        detail::Sum<C> const gap =
            static_cast<detail::Sum<C>>(upper) - static_cast<detail::Sum<C>>(t);
        return libtarro::detail::ReducePenalty(detail::DivideCoefficients(e * e, gap * gap), q);
    };
    Constraint<V, C> c(std::move(poly), penalty, Condition<C>{Condition<C>::LE, upper}, label);
    c.text_func = std::move(text);
    return c;
}

// ----------------------------------------------------------------------
// less_equal
// ----------------------------------------------------------------------

template <class V, class C, class Enc>
Constraint<V, C> LessEqual(Poly<V, C> const& poly, Bound<C> le, std::string const& label,
                           Enc encoding) {
    detail::RefuseNaN(le);
    auto const r = detail::AttainableRange(poly);
    if (le < r.min) throw std::invalid_argument(detail::kBelowMin);
    auto const b = detail::CutToRange(poly, r, r.min, static_cast<detail::Sum<C>>(le));
    return ClampImpl(poly, b.lower, b.upper, b.lower_free, b.upper_free,
                     detail::LessEqualText<V, C>(le), label, encoding);
}

template <class V, class C>
Constraint<V, C> LessEqual(Poly<V, C> const& poly, Bound<C> le, std::string const& label,
                           LinearPenaltyRelaxationTag) {
    detail::RefuseNaN(le);
    auto const r = detail::AttainableRange(poly);
    if (le < r.min) throw std::invalid_argument(detail::kBelowMin);
    if constexpr (std::is_same_v<V, Ising>) {
        throw std::runtime_error(detail::kIsingRelaxation);
    } else {
        C const max = detail::RangeEnd<C>(r.max);
        C const upper = max < le ? max : le;
        return LinearPenaltyRelaxationImpl(Poly<V, C>(poly), detail::RangeEnd<C>(r.min), upper,
                                           detail::Near(max, upper),
                                           detail::LessEqualText<V, C>(le), label);
    }
}

template <class V, class C>
Constraint<V, C> LessEqual(Poly<V, C> const& poly, Bound<C> le, std::string const& label,
                           QuadraticPenaltyRelaxationTag, double ratio) {
    detail::RefuseNaN(le);
    auto const r = detail::AttainableRange(poly);
    if (le < r.min) throw std::invalid_argument(detail::kBelowMin);
    if constexpr (std::is_same_v<V, Ising>) {
        throw std::runtime_error(detail::kIsingRelaxation);
    } else {
        C const max = detail::RangeEnd<C>(r.max);
        C const upper = max < le ? max : le;
        return QuadraticPenaltyRelaxationImpl(Poly<V, C>(poly), detail::RangeEnd<C>(r.min), upper,
                                              true, detail::Near(max, upper),
                                              detail::LessEqualText<V, C>(le), label, ratio);
    }
}

namespace detail {

template <class V, class C>
bool HasTermOfTwoOrMoreVariables(Poly<V, C> const& p) {
    for (auto const& [m, c] : p.terms) {
        if (m.size() > 1) return true;
    }
    return false;
}

}  // namespace detail

template <class V, class C>
Constraint<V, C> LessEqualByFormulation(Poly<V, C> const& poly, Bound<C> le,
                                        std::string const& label, InequalityFormulation method,
                                        double ratio) {
    using namespace range_poly;
    switch (method) {
        case InequalityFormulation::Unary:
            return LessEqual(poly, le, label, UnaryEncoding{});
        case InequalityFormulation::Binary:
            return LessEqual(poly, le, label, BinaryEncoding<Monomial<Recur>>{});
        case InequalityFormulation::InverseBinary:
            return LessEqual(poly, le, label, InvBinaryEncoding<Monomial<Recur>>{});
        case InequalityFormulation::Linear:
            return LessEqual(poly, le, label, Linear<Binomial<Recur>>{});
        case InequalityFormulation::InverseLinear:
            return LessEqual(poly, le, label, InvLinear<Binomial<Recur>>{});
        case InequalityFormulation::Relaxation:
            if (detail::HasTermOfTwoOrMoreVariables(poly)) {
                return LessEqual(poly, le, label, LinearPenaltyRelaxationTag{});
            }
            return LessEqual(poly, le, label, QuadraticPenaltyRelaxationTag{}, ratio);
        case InequalityFormulation::RelaxationLinear:
            return LessEqual(poly, le, label, LinearPenaltyRelaxationTag{});
        case InequalityFormulation::RelaxationQuadra:
            return LessEqual(poly, le, label, QuadraticPenaltyRelaxationTag{}, ratio);
        default:
            return LessEqual(poly, le, label, AutoSelectedEncoding<false>{});
    }
}

// ----------------------------------------------------------------------
// greater_equal
// ----------------------------------------------------------------------

template <class V, class C, class Enc>
Constraint<V, C> GreaterEqual(Poly<V, C> const& poly, Bound<C> ge, std::string const& label,
                              Enc encoding) {
    detail::RefuseNaN(ge);
    auto const r = detail::AttainableRange(poly);
    if (ge > r.max) throw std::invalid_argument(detail::kAboveMax);
    auto const b = detail::CutToRange(poly, r, static_cast<detail::Sum<C>>(ge), r.max);
    return ClampImpl(poly, b.lower, b.upper, b.lower_free, b.upper_free,
                     detail::GreaterEqualText<V, C>(ge), label, encoding);
}

template <class V, class C>
Constraint<V, C> GreaterEqual(Poly<V, C> const& poly, Bound<C> ge, std::string const& label,
                              LinearPenaltyRelaxationTag) {
    detail::RefuseNaN(ge);
    auto const r = detail::AttainableRange(poly);
    if (ge > r.max) throw std::invalid_argument(detail::kAboveMax);
    if constexpr (std::is_same_v<V, Ising>) {
        throw std::runtime_error(detail::kIsingRelaxation);
    } else {
        C const min = detail::RangeEnd<C>(r.min);
        C const max = detail::RangeEnd<C>(r.max);
        C const lower = min > ge ? min : ge;
        return LinearPenaltyRelaxationImpl(detail::Negated(poly), libtarro::detail::Neg(max),
                                           libtarro::detail::Neg(lower), detail::Near(min, lower),
                                           detail::NegatedGreaterEqualText<V, C>(ge), label);
    }
}

template <class V, class C>
Constraint<V, C> GreaterEqual(Poly<V, C> const& poly, Bound<C> ge, std::string const& label,
                              QuadraticPenaltyRelaxationTag, double ratio) {
    detail::RefuseNaN(ge);
    auto const r = detail::AttainableRange(poly);
    if (ge > r.max) throw std::invalid_argument(detail::kAboveMax);
    if constexpr (std::is_same_v<V, Ising>) {
        throw std::runtime_error(detail::kIsingRelaxation);
    } else {
        C const min = detail::RangeEnd<C>(r.min);
        C const max = detail::RangeEnd<C>(r.max);
        C const lower = min > ge ? min : ge;
        return QuadraticPenaltyRelaxationImpl(
            detail::Negated(poly), libtarro::detail::Neg(max), libtarro::detail::Neg(lower), true,
            detail::Near(min, lower), detail::NegatedGreaterEqualText<V, C>(ge), label, ratio);
    }
}

template <class V, class C>
Constraint<V, C> GreaterEqualByFormulation(Poly<V, C> const& poly, Bound<C> ge,
                                           std::string const& label, InequalityFormulation method,
                                           double ratio) {
    using namespace range_poly;
    switch (method) {
        case InequalityFormulation::Unary:
            return GreaterEqual(poly, ge, label, UnaryEncoding{});
        case InequalityFormulation::Binary:
            return GreaterEqual(poly, ge, label, BinaryEncoding<Monomial<Recur>>{});
        case InequalityFormulation::InverseBinary:
            return GreaterEqual(poly, ge, label, InvBinaryEncoding<Monomial<Recur>>{});
        case InequalityFormulation::Linear:
            return GreaterEqual(poly, ge, label, Linear<Binomial<Recur>>{});
        case InequalityFormulation::InverseLinear:
            return GreaterEqual(poly, ge, label, InvLinear<Binomial<Recur>>{});
        case InequalityFormulation::Relaxation:
            if (detail::HasTermOfTwoOrMoreVariables(poly)) {
                return GreaterEqual(poly, ge, label, LinearPenaltyRelaxationTag{});
            }
            return GreaterEqual(poly, ge, label, QuadraticPenaltyRelaxationTag{}, ratio);
        case InequalityFormulation::RelaxationLinear:
            return GreaterEqual(poly, ge, label, LinearPenaltyRelaxationTag{});
        case InequalityFormulation::RelaxationQuadra:
            return GreaterEqual(poly, ge, label, QuadraticPenaltyRelaxationTag{}, ratio);
        default:
            return GreaterEqual(poly, ge, label, AutoSelectedEncoding<false>{});
    }
}

// ----------------------------------------------------------------------
// clamp
// ----------------------------------------------------------------------

template <class V, class C, class Enc>
Constraint<V, C> Clamp(Poly<V, C> const& poly, Bound<C> ge, Bound<C> le, std::string const& label,
                       Enc encoding) {
    detail::RefuseNaN(ge);
    detail::RefuseNaN(le);
    if (ge > le) throw std::invalid_argument(detail::kThirdBelowSecond);
    auto const r = detail::AttainableRange(poly);
    if (le < r.min) throw std::invalid_argument(detail::kThirdBelowMin);
    if (ge > r.max) throw std::invalid_argument(detail::kAboveMax);
    auto const b = detail::CutToRange(poly, r, static_cast<detail::Sum<C>>(ge),
                                      static_cast<detail::Sum<C>>(le));
    return ClampImpl(poly, b.lower, b.upper, b.lower_free, b.upper_free,
                     detail::ClampText<V, C>(ge, le), label, encoding);
}

template <class V, class C>
Constraint<V, C> ClampByFormulation(Poly<V, C> const& poly, Bound<C> ge, Bound<C> le,
                                    std::string const& label, InequalityFormulation method) {
    using namespace range_poly;
    switch (method) {
        case InequalityFormulation::Unary:
            return Clamp(poly, ge, le, label, UnaryEncoding{});
        case InequalityFormulation::Binary:
            return Clamp(poly, ge, le, label, BinaryEncoding<Monomial<Recur>>{});
        case InequalityFormulation::InverseBinary:
            return Clamp(poly, ge, le, label, InvBinaryEncoding<Monomial<Recur>>{});
        case InequalityFormulation::Linear:
            return Clamp(poly, ge, le, label, Linear<Binomial<Recur>>{});
        case InequalityFormulation::InverseLinear:
            return Clamp(poly, ge, le, label, InvLinear<Binomial<Recur>>{});
        default:
            return Clamp(poly, ge, le, label, AutoSelectedEncoding<false>{});
    }
}

// The encodings every entry point is instantiated with.
#define LIBTARRO_FOR_EACH_ENCODING(X, V, C)                                         \
    X(V, C, range_poly::UnaryEncoding)                                              \
    X(V, C, range_poly::BinaryEncoding<range_poly::Monomial<range_poly::Recur>>)    \
    X(V, C, range_poly::InvBinaryEncoding<range_poly::Monomial<range_poly::Recur>>) \
    X(V, C, range_poly::Linear<range_poly::Binomial<range_poly::Recur>>)            \
    X(V, C, range_poly::InvLinear<range_poly::Binomial<range_poly::Recur>>)         \
    X(V, C, range_poly::AutoSelectedEncoding<false>)                                \
    X(V, C, range_poly::AutoSelectedEncoding<true>)

}  // namespace libtarro::constraint
