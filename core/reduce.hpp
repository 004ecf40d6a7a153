#pragma once
// Reductions: one polynomial built from many polynomials or from many variables.
//
// Two families:
// - folds over a range of polynomials (any iterator, header templates): `SumPoly`
//   here; `PairSum`, `Product`, `Intersection`, `Union` and `SymmetricDifference`
//   live in core/poly.hpp. The array and list forms of the Python reducers call
//   these.
// - folds over variables, given as a list of 32-bit variable indices (the class
//   form of the Python reducers): `SumPolyOfVariables` and its siblings. Indices
//   are taken as they are; a repeated index is the same variable again.
//
// Every result is a new polynomial with the kind's default symbol ('q' for
// Binary, the current `Ising::symbol` for Ising) and obeys the zero rule and the
// accumulation rule of core/poly.hpp.
//
// Bodies of the non-template-iterator functions live in reduce_impl.hpp and are
// instantiated in core/reduce.cpp; do not include reduce_impl.hpp elsewhere.

#include <iterator>
#include <span>

#include "core/monomial.hpp"
#include "core/poly.hpp"

namespace libtarro {

// ----------------------------------------------------------------------
// Folds over a range of polynomials
// ----------------------------------------------------------------------

/// Sum in range order, each element accumulated into a new empty polynomial;
/// empty range: 0.
template <std::input_iterator It>
detail::PolyOf<It> SumPoly(It first, It last) {
    detail::PolyOf<It> r;
    for (; first != last; ++first) r += *first;
    return r;
}

// ----------------------------------------------------------------------
// A polynomial and a single monomial (coefficient 1)
// ----------------------------------------------------------------------

/// p · m in place: every term's monomial multiplied by m by the kind's rule
/// (Binary: index union, Ising: symmetric difference), colliding results
/// accumulated. Keeps p's symbol. For Binary two terms can meet: x·(1 − x) = 0.
template <class V, class C>
Poly<V, C>& operator*=(Poly<V, C>& p, V const& m);

/// p · m as a new polynomial with the default symbol; p unchanged.
template <class V, class C>
Poly<V, C> operator*(Poly<V, C> const& p, V const& m);

/// p becomes p + (1 − p)·x: OR with the variable(s) of x.
template <class C>
Poly<Binary, C>& operator|=(Poly<Binary, C>& p, Binary const& x);

/// p becomes p + (1 − 2p)·x: XOR with the variable(s) of x.
template <class C>
Poly<Binary, C>& operator^=(Poly<Binary, C>& p, Binary const& x);

// ----------------------------------------------------------------------
// Folds over variables
// ----------------------------------------------------------------------

/// Σ x_v over the indices; an index given k times gets coefficient k. Empty: 0.
template <class V, class C>
Poly<V, C> SumPolyOfVariables(std::span<Index const> indices);

/// Σ over positions i < j of x_{a_i}·x_{a_j} (equal indices: x_a for Binary,
/// 1 for Ising), each pair adding 1. Fewer than two indices: 0.
template <class V, class C>
Poly<V, C> PairSumOfVariables(std::span<Index const> indices);

/// Π x_v: one term, coefficient 1 (Binary: the distinct indices; Ising: those
/// given an odd number of times). Empty: the constant 1.
template <class V, class C>
Poly<V, C> ProductOfVariables(std::span<Index const> indices);

/// OR of the variables, fully expanded: 1 − Π(1 − x_v). Empty: 0.
template <class C>
Poly<Binary, C> UnionOfVariables(std::span<Index const> indices);

/// AND of the variables, the same as `ProductOfVariables`. Empty: 1.
template <class C>
Poly<Binary, C> IntersectionOfVariables(std::span<Index const> indices);

/// XOR of the variables, fully expanded; a repeated index cancels. Empty: 0.
template <class C>
Poly<Binary, C> SymmetricDifferenceOfVariables(std::span<Index const> indices);

// ----------------------------------------------------------------------
// Instantiations (core/reduce.cpp)
// ----------------------------------------------------------------------

#define LIBTARRO_EXTERN_REDUCE_VC(V, C)                                          \
    extern template Poly<V, C>& operator*=<V, C>(Poly<V, C>&, V const&);         \
    extern template Poly<V, C> operator*<V, C>(Poly<V, C> const&, V const&);     \
    extern template Poly<V, C> SumPolyOfVariables<V, C>(std::span<Index const>); \
    extern template Poly<V, C> PairSumOfVariables<V, C>(std::span<Index const>); \
    extern template Poly<V, C> ProductOfVariables<V, C>(std::span<Index const>);
LIBTARRO_FOR_EACH_VC(LIBTARRO_EXTERN_REDUCE_VC)

#define LIBTARRO_EXTERN_REDUCE_BINARY(C)                                                \
    extern template Poly<Binary, C>& operator|=<C>(Poly<Binary, C>&, Binary const&);    \
    extern template Poly<Binary, C>& operator^=<C>(Poly<Binary, C>&, Binary const&);    \
    extern template Poly<Binary, C> UnionOfVariables<C>(std::span<Index const>);        \
    extern template Poly<Binary, C> IntersectionOfVariables<C>(std::span<Index const>); \
    extern template Poly<Binary, C> SymmetricDifferenceOfVariables<C>(std::span<Index const>);
LIBTARRO_EXTERN_REDUCE_BINARY(double)
LIBTARRO_EXTERN_REDUCE_BINARY(int)

}  // namespace libtarro
