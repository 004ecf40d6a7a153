// Instantiations of the four matrix classes and the free conversions.

#include "matrix/matrix.hpp"

#include <cstdlib>
#include <limits>

#include "core/detail/bulk_memory.hpp"
#include "matrix/matrix_impl.hpp"

namespace libtarro {
namespace detail {

std::size_t PackedLength(std::size_t n, std::size_t element_size) {
    constexpr std::size_t kMaxBytes =
        static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max());
    // n(n+1)/2 without wrapping: halve whichever factor is even first.
    std::size_t const a = n % 2 == 0 ? n / 2 : n;
    std::size_t const b = n % 2 == 0 ? n + 1 : (n + 1) / 2;
    if (n == std::numeric_limits<std::size_t>::max() || (a != 0 && b > kMaxBytes / a)) {
        throw std::bad_alloc();
    }
    std::size_t const length = a * b;
    if (length > kMaxBytes / element_size) throw std::bad_alloc();
    return length;
}

void* AllocateCells(std::size_t length, std::size_t element_size) {
    return AllocateBulk(length * element_size);  // PackedLength made sure it fits
}

void CellDeleter::operator()(void* cells) const noexcept { std::free(cells); }

}  // namespace detail

#define LIBTARRO_INSTANTIATE_MATRIX(M, T)   \
    template class QuboMatrixBase<M<T>, T>; \
    template class M<T>;
LIBTARRO_FOR_EACH_MATRIX(LIBTARRO_INSTANTIATE_MATRIX)
#undef LIBTARRO_INSTANTIATE_MATRIX

#define LIBTARRO_INSTANTIATE_CROSS(M, T, U)                                 \
    template void QuboMatrixBase<M<T>, T>::AssignFrom<M<U>>(M<U> const&);   \
    template bool QuboMatrixBase<M<T>, T>::Equals<M<U>>(M<U> const&) const; \
    template bool QuboMatrixBase<M<T>, T>::Equals<M<T>>(M<T> const&) const;
LIBTARRO_INSTANTIATE_CROSS(QuboMatrix, double, int)
LIBTARRO_INSTANTIATE_CROSS(QuboMatrix, int, double)
LIBTARRO_INSTANTIATE_CROSS(IsingMatrix, double, int)
LIBTARRO_INSTANTIATE_CROSS(IsingMatrix, int, double)
#undef LIBTARRO_INSTANTIATE_CROSS

template std::pair<IsingMatrix<double>, double> ToIsingMatrix(QuboMatrix<double> const&, bool);
template std::pair<IsingMatrix<int>, int> ToIsingMatrix(QuboMatrix<int> const&, bool);

}  // namespace libtarro
