#pragma once
// Conversions between matrices and polynomials of degree at most two. The
// member QuboMatrix<T>::to_Poly / IsingMatrix<T>::to_Poly is declared in
// matrix/matrix.hpp and defined with these, in matrix/poly_conversion.cpp.

#include <cstddef>
#include <utility>

#include "core/poly.hpp"
#include "matrix/matrix.hpp"

namespace libtarro {

/// The matrix class of a polynomial kind: Binary -> QuboMatrix, Ising -> IsingMatrix.
template <class V, class C>
using MatrixOf = std::conditional_t<std::is_same_v<V, Binary>, QuboMatrix<C>, IsingMatrix<C>>;

/// The matrix of size `size` of a polynomial of degree at most two and its
/// constant term: a term of variable i is added to cell (i, i), a term of
/// variables i < j to cell (i, j). A term of more than two variables throws
/// std::invalid_argument "argument poly must be quadratic equation"; a variable
/// index not below `size` throws std::out_of_range "bad index".
template <class V, class C>
std::pair<MatrixOf<V, C>, C> convert_to_matrix(Poly<V, C> const& poly, std::size_t size);

/// As above, adding the terms into `base` brought to `size` (cells in both
/// shapes keep their values, new cells are 0, cells outside are dropped). The
/// constant is the polynomial's alone.
template <class V, class C>
std::pair<MatrixOf<V, C>, C> convert_to_matrix(Poly<V, C> const& poly, std::size_t size,
                                               MatrixOf<V, C> base);

/// As above with the size 1 + the largest variable index (1 without variables).
template <class V, class C>
std::pair<MatrixOf<V, C>, C> convert_to_matrix(Poly<V, C> const& poly);

}  // namespace libtarro
