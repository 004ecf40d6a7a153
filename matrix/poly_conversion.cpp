// Matrix <-> polynomial conversions, instantiated for the four types.

#include "matrix/poly_conversion.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace libtarro {
namespace {

// Walks the packed cells twice, first to count the nonzero ones and then to emit one term for
// each. Diagonal cells become one-variable terms and the others two-variable terms; there is no
// constant term.
template <class V, class M>
Poly<V, typename M::value_type> MatrixToPoly(M const& matrix) {
    using C = typename M::value_type;
    Poly<V, C> poly;
    std::size_t const n = matrix.size();
    C const* cell = matrix.data();
    std::size_t nonzero = 0;
    for (std::size_t k = 0, length = matrix.packed_size(); k < length; ++k) {
        // Uses the same zero test as the loop below, so the reservation matches the number of
        // terms inserted.
        nonzero += detail::IsZero(cell[k]) ? 0 : 1;
    }
    poly.terms.reserve(nonzero);
    // Every cell names its own monomial, already in normal form: no term merges.
    for (std::size_t i = 0; i < n; ++i) {
        auto const vi = static_cast<Index>(i);
        // The cell pointer advances in the loop header so that it also moves on when a zero cell
        // is skipped. Otherwise the later values would be paired with the wrong indices.
        for (std::size_t j = i; j < n; ++j, ++cell) {
            if (detail::IsZero(*cell)) continue;
            // The row index goes in first and j is larger, so the list is sorted without
            // duplicates, which is what the tag constructor is handed as normal form.
            IndexList indices{vi};
            if (j != i) indices.push_back(static_cast<Index>(j));
            poly.terms.try_emplace(V(detail::NormalFormTag{}, std::move(indices)), *cell);
        }
    }
    return poly;
}

}  // namespace

template <class T>
Poly<Binary, T> QuboMatrix<T>::to_Poly() const {
    return MatrixToPoly<Binary>(*this);
}

template <class T>
Poly<Ising, T> IsingMatrix<T>::to_Poly() const {
    return MatrixToPoly<Ising>(*this);
}

template <class V, class C>
std::pair<MatrixOf<V, C>, C> convert_to_matrix(Poly<V, C> const& poly, std::size_t size) {
    // Starts from a new matrix, whose cells are 0, so the result holds the polynomial alone.
    return convert_to_matrix(poly, size, MatrixOf<V, C>(size));
}

template <class V, class C>
std::pair<MatrixOf<V, C>, C> convert_to_matrix(Poly<V, C> const& poly, std::size_t size,
                                               MatrixOf<V, C> matrix) {
    // The matrix is a by-value parameter, so resizing and adding work on this function's own
    // object, and an exception midway leaves a caller's copied base as it was.
    if (matrix.size() != size) matrix.Resize(size);
    C constant{};
    for (auto const& [monomial, coefficient] : poly) {
        switch (monomial.size()) {
            case 0:
                constant = detail::Add(constant, coefficient);
                break;
            case 1:
                // The checked at() is what turns an index not below the size into out_of_range.
                // Adding instead of assigning keeps the value from the base.
                matrix.at(monomial[0], monomial[0]) =
                    detail::Add(matrix.at(monomial[0], monomial[0]), coefficient);
                break;
            case 2:
                matrix.at(monomial[0], monomial[1]) =
                    detail::Add(matrix.at(monomial[0], monomial[1]), coefficient);
                break;
            default:
                throw std::invalid_argument("argument poly must be quadratic equation");
        }
    }
    return {std::move(matrix), constant};
}

template <class V, class C>
std::pair<MatrixOf<V, C>, C> convert_to_matrix(Poly<V, C> const& poly) {
    std::size_t largest = 0;
    for (auto const& [monomial, coefficient] : poly) {
        // Indices in a monomial are ascending, so the last one is the largest. The empty monomial
        // has no last element and must be skipped.
        if (!monomial.empty()) largest = std::max<std::size_t>(largest, monomial.back());
    }
    // The addition is done in std::size_t: with 64-bit sizes the index 4294967295 gives size 2^32
    // rather than wrapping to 0.
    return convert_to_matrix(poly, largest + 1);
}

#define LIBTARRO_INSTANTIATE_POLY_CONVERSION(V, C)                                           \
    template std::pair<MatrixOf<V, C>, C> convert_to_matrix(Poly<V, C> const&, std::size_t); \
    template std::pair<MatrixOf<V, C>, C> convert_to_matrix(Poly<V, C> const&, std::size_t,  \
                                                            MatrixOf<V, C>);                 \
    template std::pair<MatrixOf<V, C>, C> convert_to_matrix(Poly<V, C> const&);
// The template bodies are visible only in this source file, so the kinds and coefficient types
// used elsewhere need these explicit instantiations to link.
LIBTARRO_FOR_EACH_VC(LIBTARRO_INSTANTIATE_POLY_CONVERSION)
#undef LIBTARRO_INSTANTIATE_POLY_CONVERSION

template Poly<Binary, double> QuboMatrix<double>::to_Poly() const;
template Poly<Binary, int> QuboMatrix<int>::to_Poly() const;
template Poly<Ising, double> IsingMatrix<double>::to_Poly() const;
template Poly<Ising, int> IsingMatrix<int>::to_Poly() const;

}  // namespace libtarro
