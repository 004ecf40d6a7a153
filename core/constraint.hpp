#pragma once
// Constraints: a polynomial with a feasibility test, a printer and a penalty
// builder, and the builders `penalty`, `equal_to` and `one_hot`.
//
// A constraint's kind lives only in its three function objects (and, for
// comparisons with a number, its condition). The penalty builder turns a
// polynomial into a penalty of degree <= 2 with a given Quadratizer; inside a
// quadratic model that is the model's own (`BuildPenalty`), outside a fresh one
// that may not issue auxiliary variables (`ComputePenalty`).
//
// Bodies live in constraint_impl.hpp, instantiated in constraint.cpp for the
// four (Binary|Ising) x (double|int) types.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/condition.hpp"
#include "core/poly.hpp"
#include "core/quadratizer.hpp"

namespace libtarro {

/// Variable kind and coefficient type of a polynomial type.
template <class P>
struct QuboTypeDetector;
template <class V, class C>
struct QuboTypeDetector<Poly<V, C>> {
    using VariableType = V;
    using CoefficientType = C;
};

template <class V, class C>
class Constraint {
public:
    using PolyType = Poly<V, C>;
    /// (polynomial, Quadratizer) -> penalty of degree <= 2; auxiliaries are
    /// drawn from the Quadratizer.
    using PenaltyFunc = std::function<Poly<V, C>(Poly<V, C> const&, Quadratizer&)>;
    using TextFunc = std::function<std::string(Poly<V, C> const&)>;
    using EvalFunc = std::function<bool(C)>;

    /// The constrained polynomial, in the user's variable indices.
    Poly<V, C> poly;
    PenaltyFunc penalty_func;
    TextFunc text_func;
    /// Whether a value of `poly` satisfies the constraint.
    EvalFunc eval_func;
    /// Cached penalty; empty until computed.
    std::optional<Poly<V, C>> penalty;
    /// `poly` in the numbering `penalty` was computed in; empty until computed,
    /// and inside a model also when `poly` has a term of more than two variables.
    std::optional<Poly<V, C>> logical_poly;
    std::string label;
    std::optional<Condition<C>> condition;
    /// (lower, upper) of a two-sided constraint lower <= poly <= upper, the
    /// bounds its test uses; empty for every other kind. Model files write
    /// such a constraint from these bounds, as they write one with a
    /// `condition` from the condition.
    std::optional<std::pair<C, C>> range;

    /// The constraint poly == 0: prints "<poly> == 0" and accepts |x| <= 1e-10
    /// (int: x == 0).
    Constraint(Poly<V, C>&& poly, PenaltyFunc penalty_func, std::string const& label);
    /// The constraint with `condition`, which also gives its text and test.
    Constraint(Poly<V, C>&& poly, PenaltyFunc penalty_func, Condition<C> condition,
               std::string const& label);

    /// A double constraint from an int one: the polynomial converted, the
    /// builder, printer and test wrapped (double arguments truncated toward
    /// zero; the test saturates values outside the int range and rejects
    /// NaN), the condition's value converted; the caches are not carried over.
    template <class C2>
    requires(std::is_same_v<C, double>&& std::is_same_v<C2, int>)
        Constraint(Constraint<V, C2> const& other);

    Constraint(Constraint const&) = default;
    Constraint(Constraint&&) noexcept = default;
    Constraint& operator=(Constraint const&) = default;
    Constraint& operator=(Constraint&&) noexcept = default;

    /// Computes `penalty` (and `logical_poly`, a copy of `poly`) with a fresh
    /// Quadratizer. Throws std::runtime_error "Publishing ancillary variables
    /// is prohibited." when `poly` has a term of more than two variables (the
    /// builder is not called) or the builder drew an auxiliary; the caches are
    /// then unchanged. Recomputes even when a penalty is cached.
    void ComputePenalty();

    /// Computes the caches inside a model: `poly` renumbered through `q`'s
    /// `MapVariables`, and the builder's penalty of it with `q`, whose counter
    /// supplies the auxiliaries. `logical_poly` is left empty when the
    /// renumbered polynomial has a term of more than two variables. On
    /// failure the caches are unchanged.
    void BuildPenalty(Quadratizer& q);

    /// The variables of a one-hot equality x_1 + ... + x_k + b == v with every
    /// coefficient 1 and v - b == 1, in term-map order; nothing for any other
    /// constraint. Computes the penalty first when none is cached (its refusal
    /// propagates). Inside a model the indices are logical indices.
    std::optional<std::vector<std::int32_t>> GetOneHotIndices() requires std::is_same_v<V, Binary>;
};

/// A record of two fields.
template <class A, class B>
struct Tuple2 {
    A first;
    B second;
};

/// A constraint with its weight.
template <class V, class C, class M>
struct ConstraintTerm : Tuple2<Constraint<V, C>, M> {
    ConstraintTerm(Constraint<V, C> constraint, M weight)
        : Tuple2<Constraint<V, C>, M>{std::move(constraint), weight} {}
    /// An int term as a double one; the weight converted to double.
    template <class C2, class M2>
    requires(std::is_same_v<C, double>&& std::is_same_v<C2, int>) explicit ConstraintTerm(
        ConstraintTerm<V, C2, M2> const& other)
        : Tuple2<Constraint<V, C>, M>{Constraint<V, C>(other.first), static_cast<M>(other.second)} {
    }
};

/// A stored constraint (read only) with a writable reference to its weight.
template <class V, class C, class M>
struct ConstraintTermRef : Tuple2<Constraint<V, C> const&, M&> {
    ConstraintTermRef(Constraint<V, C> const& constraint, M& weight)
        : Tuple2<Constraint<V, C> const&, M&>{constraint, weight} {}
};

namespace detail {

/// R(q): `Quadratize` for Binary, `IsingReduce` for Ising.
template <class V, class C>
Poly<V, C> ReducePenalty(Poly<V, C> const& p, Quadratizer& q);

/// R(q - c) when `at_min`, else R((q - c)²).
template <class V, class C>
Poly<V, C> EqualityPenalty(Poly<V, C> const& p, Quadratizer& q, C c, bool at_min);

/// Whether c is the least value of p's coefficient range; throws
/// std::invalid_argument "second argument must be in expected range" when c is
/// outside the range [lo, hi] computed from the coefficients, or NaN.
template <class V, class C>
bool CheckEqualityValue(Poly<V, C> const& p, C c);

template <class P>
using PolyTypeOf = std::remove_cvref_t<P>;
template <class P>
using CoefOf = typename QuboTypeDetector<PolyTypeOf<P>>::CoefficientType;
template <class P>
using ConstraintOf = Constraint<typename QuboTypeDetector<PolyTypeOf<P>>::VariableType, CoefOf<P>>;

}  // namespace detail

namespace constraint {

/// The constraint p == 0 whose penalty is p itself, reduced.
template <class P>
detail::ConstraintOf<P> Penalty(P&& p, std::string const& label) {
    using V = typename QuboTypeDetector<detail::PolyTypeOf<P>>::VariableType;
    using C = detail::CoefOf<P>;
    return Constraint<V, C>(detail::PolyTypeOf<P>(std::forward<P>(p)), &detail::ReducePenalty<V, C>,
                            label);
}

/// The constraint with `condition` (text and test) whose penalty is p itself,
/// reduced; the condition decides feasibility only.
template <class P>
detail::ConstraintOf<P> Penalty(P&& p, Condition<detail::CoefOf<P>> condition,
                                std::string const& label) {
    using V = typename QuboTypeDetector<detail::PolyTypeOf<P>>::VariableType;
    using C = detail::CoefOf<P>;
    return Constraint<V, C>(detail::PolyTypeOf<P>(std::forward<P>(p)), &detail::ReducePenalty<V, C>,
                            condition, label);
}

/// The equality p == c, whose penalty is R(q - c) when `at_min`, else
/// R((q - c)²), q being the polynomial the builder is given.
template <class P>
detail::ConstraintOf<P> EqualToImpl(P const& p, detail::CoefOf<P> c, bool at_min,
                                    std::string const& label) {
    using V = typename QuboTypeDetector<detail::PolyTypeOf<P>>::VariableType;
    using C = detail::CoefOf<P>;
    return Constraint<V, C>(
        Poly<V, C>(p),
        [c, at_min](Poly<V, C> const& q, Quadratizer& z) {
            return detail::EqualityPenalty<V, C>(q, z, c, at_min);
        },
        Condition<C>{Condition<C>::EQ, c}, label);
}

/// The equality p == c; c must lie in the range of p computed from its
/// coefficients (else std::invalid_argument "second argument must be in
/// expected range"). At the least value the penalty is linear, else squared.
template <class P>
detail::ConstraintOf<P> EqualTo(P const& p, detail::CoefOf<P> c, std::string const& label) {
    bool const at_min = detail::CheckEqualityValue(p, c);
    return EqualToImpl(p, c, at_min, label);
}
template <class P>
detail::ConstraintOf<P> EqualTo(P& p, detail::CoefOf<P> c, std::string const& label) {
    return EqualTo(static_cast<P const&>(p), c, label);
}

}  // namespace constraint

#define LIBTARRO_EXTERN_CONSTRAINT(V, C) extern template class Constraint<V, C>;
LIBTARRO_FOR_EACH_VC(LIBTARRO_EXTERN_CONSTRAINT)
#undef LIBTARRO_EXTERN_CONSTRAINT

}  // namespace libtarro
