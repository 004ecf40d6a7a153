#pragma once
// Inequality and range constraints: `less_equal` (p <= le), `greater_equal`
// (p >= ge) and `clamp` (ge <= p <= le) on a polynomial, each formulated by an
// integer slack encoding or, for one-sided Binary constraints, a penalty
// relaxation.
//
// The entry points compute the polynomial's attainable range [min, max]
// (Binary: the constant plus the non-positive, resp. positive, coefficients;
// Ising: the constant -/+ the sum of |c|), refuse bounds that no assignment can
// meet, cut the bounds to the range and hand them to `ClampImpl` (encodings)
// or a relaxation builder. Nothing of the penalty is computed then: the
// constraint's penalty builder runs when a model takes the constraint, and an
// encoded slack draws its fresh variables from that model's Quadratizer.
//
// Text forms show the bounds as the caller gave them, never the cut ones.
//
// The encodings assume integer values of the polynomial. When every
// coefficient is integral, double bounds are rounded inward before anything
// else is decided (lower up from lower - 1e-10, upper down from upper +
// 1e-10), so the penalty is zero exactly where an integer value lies between
// the caller's bounds; bounds with no integer between them are refused with
// std::invalid_argument. With a non-integral coefficient the encoding can only
// approximate: the bounds reach the encoder rounded to the nearest integer
// (halves away from zero), and the penalty is a square, never negative. int
// bounds pass unchanged. A NaN bound is refused with std::invalid_argument
// "bound must not be NaN", and a penalty whose integer range does not fit 32
// bits fails with std::invalid_argument when it is built.
//
// Bodies live in inequality_impl.hpp, instantiated in less_equal.cpp,
// greater_equal.cpp and clamp.cpp for the four (Binary|Ising) x (double|int)
// types and every encoding below.

#include <string>
#include <type_traits>

#include "constraint/encoding.hpp"
#include "core/constraint.hpp"
#include "core/inequality_formulation.hpp"

namespace libtarro::constraint {

/// Selects the scaled linear penalty (p - min) / (le - min).
struct LinearPenaltyRelaxationTag {};
/// Selects the scaled quadratic penalty ((p - t) / (le - t))², t between min
/// and le placed by a ratio in [0, 0.98].
struct QuadraticPenaltyRelaxationTag {};

template <class C>
using Bound = std::type_identity_t<C>;

/// The range constraint of `poly` for the cut bounds min <= lower <= upper <=
/// max. `lower_free` / `upper_free`: that side cuts nothing. Cases: both free,
/// trivially satisfied; lower == upper, equality (linear penalty at the
/// minimum, squared otherwise); one free, {LE, upper} or {GE, lower}; none
/// free, the range test without a Condition. Width exactly 1 on an
/// integer-valued polynomial (every coefficient integral) penalises
/// (p - lower)(p - upper); anything else (p - S)² with S from `encoding`.
template <class V, class C, class Enc>
Constraint<V, C> ClampImpl(Poly<V, C> const& poly, C lower, C upper, bool lower_free,
                           bool upper_free, typename Constraint<V, C>::TextFunc text,
                           std::string const& label, Enc encoding);

/// Linear relaxation of p <= upper for min == lower: trivially satisfied when
/// `upper_free`, the equality at the minimum when upper is within 1e-10 of
/// lower (int: equal), else penalty (p - lower) / (upper - lower) with
/// {LE, upper}; an int penalty is left undivided unless every coefficient is
/// a multiple of upper - lower. Ising polynomials are refused.
template <class V, class C>
Constraint<V, C> LinearPenaltyRelaxationImpl(Poly<V, C> poly, C lower, C upper, bool upper_free,
                                             typename Constraint<V, C>::TextFunc text,
                                             std::string const& label);

/// Quadratic relaxation of p <= upper for min == lower, threshold
/// t = (1 - g) lower + g upper with g = ratio clamped to [0, 0.98]; an int
/// penalty is divided by (upper - t)² only where that is exact.
template <class V, class C>
Constraint<V, C> QuadraticPenaltyRelaxationImpl(Poly<V, C> poly, C lower, C upper, bool lower_free,
                                                bool upper_free,
                                                typename Constraint<V, C>::TextFunc text,
                                                std::string const& label, double ratio);

// ----------------------------------------------------------------------
// less_equal. Throws std::invalid_argument "second argument must NOT be less
// than expected minimum value" when le < min.
// ----------------------------------------------------------------------

template <class V, class C, class Enc>
Constraint<V, C> LessEqual(Poly<V, C> const& poly, Bound<C> le, std::string const& label,
                           Enc encoding);
/// Relaxations: Ising polynomials get std::runtime_error "RelaxationMethod is
/// not implemented for Ising polynomials" after the range check.
template <class V, class C>
Constraint<V, C> LessEqual(Poly<V, C> const& poly, Bound<C> le, std::string const& label,
                           LinearPenaltyRelaxationTag tag);
template <class V, class C>
Constraint<V, C> LessEqual(Poly<V, C> const& poly, Bound<C> le, std::string const& label,
                           QuadraticPenaltyRelaxationTag tag, double ratio);

/// Dispatch on `method`; `ratio` is read by the quadratic relaxation only.
/// `Relaxation` takes the linear relaxation when a term has two or more
/// variables, else the quadratic one. Unknown values act as `Default`.
template <class V, class C>
Constraint<V, C> LessEqualByFormulation(Poly<V, C> const& poly, Bound<C> le,
                                        std::string const& label, InequalityFormulation method,
                                        double ratio);

// ----------------------------------------------------------------------
// greater_equal. Throws std::invalid_argument "second argument must NOT be
// greater than expected maximum value" when ge > max. The relaxations keep
// -poly with the Condition (LE, -bound); the text still shows poly >= ge.
// ----------------------------------------------------------------------

template <class V, class C, class Enc>
Constraint<V, C> GreaterEqual(Poly<V, C> const& poly, Bound<C> ge, std::string const& label,
                              Enc encoding);
template <class V, class C>
Constraint<V, C> GreaterEqual(Poly<V, C> const& poly, Bound<C> ge, std::string const& label,
                              LinearPenaltyRelaxationTag tag);
template <class V, class C>
Constraint<V, C> GreaterEqual(Poly<V, C> const& poly, Bound<C> ge, std::string const& label,
                              QuadraticPenaltyRelaxationTag tag, double ratio);

template <class V, class C>
Constraint<V, C> GreaterEqualByFormulation(Poly<V, C> const& poly, Bound<C> ge,
                                           std::string const& label, InequalityFormulation method,
                                           double ratio);

// ----------------------------------------------------------------------
// clamp. Throws std::invalid_argument, testing in this order: "third argument
// must NOT be less than second one" (ge > le), "third argument must NOT be
// less than expected minimum value" (le < min), "second argument must NOT be
// greater than expected maximum value" (ge > max).
// ----------------------------------------------------------------------

template <class V, class C, class Enc>
Constraint<V, C> Clamp(Poly<V, C> const& poly, Bound<C> ge, Bound<C> le, std::string const& label,
                       Enc encoding);

/// Dispatch on `method`; every value from `Relaxation` up acts as `Default`.
template <class V, class C>
Constraint<V, C> ClampByFormulation(Poly<V, C> const& poly, Bound<C> ge, Bound<C> le,
                                    std::string const& label, InequalityFormulation method);

// The same dispatchers with the argument order (poly, label, method, bounds...).
template <class V, class C>
Constraint<V, C> LessEqualByMethod(Poly<V, C> const& poly, std::string const& label,
                                   InequalityFormulation method, Bound<C> le, double ratio) {
    return LessEqualByFormulation(poly, le, label, method, ratio);
}
template <class V, class C>
Constraint<V, C> GreaterEqualByMethod(Poly<V, C> const& poly, std::string const& label,
                                      InequalityFormulation method, Bound<C> ge, double ratio) {
    return GreaterEqualByFormulation(poly, ge, label, method, ratio);
}
template <class V, class C>
Constraint<V, C> ClampByMethod(Poly<V, C> const& poly, std::string const& label,
                               InequalityFormulation method, Bound<C> ge, Bound<C> le) {
    return ClampByFormulation(poly, ge, le, label, method);
}

}  // namespace libtarro::constraint
