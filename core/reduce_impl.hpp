#pragma once
// Bodies of the reductions declared in core/reduce.hpp. Included only by
// core/reduce.cpp.

#include <utility>

#include "core/reduce.hpp"

namespace libtarro {

// ----------------------------------------------------------------------
// A polynomial and a single monomial
// ----------------------------------------------------------------------

template <class V, class C>
Poly<V, C>& operator*=(Poly<V, C>& p, V const& m) {
    // Built into a fresh map: for Binary, t·m may equal another term's key
    // (t and t ∪ m), which must accumulate rather than overwrite.
    Poly<V, C> r;
    r.terms.reserve(p.terms.size());
    for (auto const& [t, c] : std::as_const(p.terms)) r.AddTerm(t * m, c);  // reads only
    p.terms = std::move(r.terms);
    return p;
}

template <class V, class C>
Poly<V, C> operator*(Poly<V, C> const& p, V const& m) {
    Poly<V, C> r;
    r.terms.reserve(p.terms.size());
    for (auto const& [t, c] : p.terms) r.AddTerm(t * m, c);
    return r;
}

template <class C>
Poly<Binary, C>& operator|=(Poly<Binary, C>& p, Binary const& x) {
    Poly<Binary, C> t = 1 - p;
    p += t * x;
    return p;
}

template <class C>
Poly<Binary, C>& operator^=(Poly<Binary, C>& p, Binary const& x) {
    Poly<Binary, C> u = 1 - p * 2;
    p += u * x;
    return p;
}

// ----------------------------------------------------------------------
// Folds over variables
// ----------------------------------------------------------------------

template <class V, class C>
Poly<V, C> SumPolyOfVariables(std::span<Index const> indices) {
    Poly<V, C> acc;
    for (Index v : indices) acc += V{v};
    return acc;
}

template <class V, class C>
Poly<V, C> PairSumOfVariables(std::span<Index const> indices) {
    Poly<V, C> acc;
    std::size_t const n = indices.size();
    if (n >= 2) acc.terms.reserve(n * (n - 1) / 2);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) acc += V{indices[i], indices[j]};
    }
    return acc;
}

template <class V, class C>
Poly<V, C> ProductOfVariables(std::span<Index const> indices) {
    Poly<V, C> acc;
    acc += 1;
    // One monomial of all indices is the same product as n single-variable
    // products (the monomial constructor applies the kind's x·x rule), built
    // in one sort instead of n merges.
    acc *= V(indices.begin(), indices.end());
    return acc;
}

template <class C>
Poly<Binary, C> UnionOfVariables(std::span<Index const> indices) {
    Poly<Binary, C> acc;
    for (Index v : indices) acc |= Binary{v};
    return acc;
}

template <class C>
Poly<Binary, C> IntersectionOfVariables(std::span<Index const> indices) {
    return ProductOfVariables<Binary, C>(indices);
}

template <class C>
Poly<Binary, C> SymmetricDifferenceOfVariables(std::span<Index const> indices) {
    Poly<Binary, C> acc;
    for (Index v : indices) acc ^= Binary{v};
    return acc;
}

}  // namespace libtarro
