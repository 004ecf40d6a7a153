#pragma once
// Upper-triangular QUBO and Ising matrices.
//
// A matrix of size n stores the n(n+1)/2 cells (i, j), i <= j, packed row by row
// from the diagonal: cell (i, j) is element i(2n - i + 1)/2 + (j - i). Cells below
// the diagonal do not exist and read as 0. The diagonal holds the linear
// coefficients. Every index is checked: a bad one throws std::out_of_range
// "bad index", never touches memory.
//
// Int cells follow the project's int arithmetic: sums, differences and products
// wrap modulo 2^32; nothing here has signed overflow.
//
// What must not go here: pybind11, and anything needing core/poly.hpp (see
// matrix/poly_conversion.hpp), so that matrix users do not compile polynomials.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/detail/coef.hpp"

namespace libtarro {

template <class T>
class QuboMatrix;
template <class T>
class IsingMatrix;
class Binary;
class Ising;
template <class V, class C>
class Poly;

/// Kind of a matrix class: `Rebind<U>` is the class of the same kind with element type U.
template <class M>
struct MatrixKind;
template <class T>
struct MatrixKind<QuboMatrix<T>> {
    template <class U>
    using Rebind = QuboMatrix<U>;
    static constexpr bool kIsing = false;
};
template <class T>
struct MatrixKind<IsingMatrix<T>> {
    template <class U>
    using Rebind = IsingMatrix<U>;
    static constexpr bool kIsing = true;
};

namespace detail {

/// Number of cells of a matrix of size n. Throws std::bad_alloc, before anything
/// is allocated, when n(n+1)/2 or its byte count does not fit the address space.
std::size_t PackedLength(std::size_t n, std::size_t element_size);

/// Raw storage for `length` cells of `element_size` bytes; `length` comes from
/// PackedLength. Large blocks are huge-page advised (see AllocateBulk).
/// Throws std::bad_alloc.
void* AllocateCells(std::size_t length, std::size_t element_size);

/// Frees what AllocateCells returned.
struct CellDeleter {
    void operator()(void* cells) const noexcept;
};

/// Wrapping int difference (modulo 2^32); IEEE for double.
template <class T>
inline T CellSub(T a, T b) {
    return Add(a, Neg(b));
}

}  // namespace detail

/// Conversion of one input value to a cell of type T: to double a plain value
/// conversion; to int, integers keep their low 32 bits (two's complement) and
/// floating values are truncated toward zero (see detail::TruncateToInt).
template <class T, class U>
T ConvertCell(U value) {
    static_assert(std::is_arithmetic_v<U>);
    if constexpr (std::is_same_v<T, double>) {
        return static_cast<double>(value);
    } else if constexpr (std::is_floating_point_v<U>) {
        return detail::TruncateToInt(static_cast<double>(value));
    } else {
        return static_cast<int>(static_cast<std::uint32_t>(value));
    }
}

/// The operations shared by QUBO and Ising matrices, written once; `Derived` is
/// the concrete class, which the operations return and accept.
template <class Derived, class T>
class QuboMatrixBase {
    static_assert(std::is_same_v<T, double> || std::is_same_v<T, int>);

public:
    using value_type = T;

    QuboMatrixBase() noexcept = default;
    /// A matrix of size n with every cell zero.
    explicit QuboMatrixBase(std::size_t n);
    QuboMatrixBase(QuboMatrixBase const& other);
    QuboMatrixBase(QuboMatrixBase&& other) noexcept = default;
    QuboMatrixBase& operator=(QuboMatrixBase const& other);
    QuboMatrixBase& operator=(QuboMatrixBase&& other) noexcept = default;
    ~QuboMatrixBase() = default;

    /// Size n and flat values: n*n values are the full square row by row (values
    /// below the diagonal skipped), n(n+1)/2 values the packed upper triangle. The
    /// storage is obtained first (std::bad_alloc), then the length is checked:
    /// any other length throws std::invalid_argument "matrix size is not the same".
    /// `values` needs size() and operator[]; elements go through ConvertCell<T>.
    template <class Flat>
    static Derived FromFlat(std::size_t n, Flat const& values);

    /// Rows: n = rows.size(); rows all of length n are the full square, rows of
    /// lengths n, n-1, ..., 1 the packed triangle; anything else throws
    /// std::invalid_argument "matrix size is not the same". Row lengths are all
    /// checked before any value is read.
    template <class Rows>
    static Derived FromRows(Rows const& rows);

    std::size_t size() const noexcept { return size_; }
    std::size_t size1() const noexcept { return size_; }
    std::size_t size2() const noexcept { return size_; }
    /// Number of stored cells, n(n+1)/2.
    std::size_t packed_size() const noexcept { return size_ * (size_ + 1) / 2; }
    T* data() noexcept { return data_.get(); }
    T const* data() const noexcept { return data_.get(); }

    /// Cell (i, j); 0 below the diagonal. Throws std::out_of_range "bad index"
    /// when i or j is not below the size.
    T operator()(std::size_t i, std::size_t j) const;
    /// Writable cell (i, j), i <= j; below the diagonal or out of range throws
    /// std::out_of_range "bad index".
    T& at(std::size_t i, std::size_t j);
    /// The stored cell (min(i, j), max(i, j)): (i, j) and (j, i) name the same cell.
    T& Cell(std::size_t i, std::size_t j);
    T Cell(std::size_t i, std::size_t j) const;

    /// Changes the size in place; cells with both indices below min(old, new)
    /// keep their values, all others are zero.
    void Resize(std::size_t n);

    /// Copies every cell of `source` (same kind, other element type), converted
    /// with ConvertCell<T>. Sizes must agree, else std::invalid_argument
    /// "matrix size is not the same" and nothing is written.
    template <class Source>
    void AssignFrom(Source const& source);

    /// Energy at the values: the quadratic form sum_i x_i sum_{j>=i} U_ij x_j,
    /// plus for Ising matrices sum_i (x_i - 1) U_ii, so that the diagonal acts
    /// as linear fields on spins. Values beyond the size are ignored; fewer
    /// values than the size throw std::invalid_argument "list size is too small".
    T Evaluate(std::vector<int> const& values) const;
    T Evaluate(std::span<T const> values) const;

    /// Cell-wise sum and difference; sizes must agree, else std::invalid_argument
    /// "matrix size is not the same" and the left operand is unchanged.
    Derived& operator+=(Derived const& other);
    Derived& operator-=(Derived const& other);
    Derived& operator*=(T factor);
    /// Double matrices only: IEEE division, no test for 0.
    Derived& operator/=(T divisor) requires std::is_same_v<T, double>;
    /// Int matrices only: every cell divided, truncating toward zero. A divisor
    /// of 0 throws std::domain_error; INT_MIN / -1 wraps to INT_MIN.
    Derived& FloorDivide(T divisor) requires std::is_same_v<T, int>;

    /// Equal sizes and every cell differing by less than 1e-10 (a NaN
    /// difference is a difference); two matrices of size 0 are equal.
    template <class Other>
    bool Equals(Other const& other) const;

    /// "[]" for size 0, else the rows as "[[a, b],\n [0, c]]" written with the
    /// default stream formatting of T.
    std::string ToString() const;

    /// Offset of cell (i, i) in the packed storage; row i continues with
    /// (i, i+1), ..., (i, n-1). Unchecked: i must be below the size.
    std::size_t RowOffset(std::size_t i) const noexcept { return i * (2 * size_ - i + 1) / 2; }

protected:
    struct Uninitialized {};
    /// Storage for size n that the caller fills completely.
    QuboMatrixBase(std::size_t n, Uninitialized);

private:
    Derived& derived() noexcept { return static_cast<Derived&>(*this); }
    Derived const& derived() const noexcept { return static_cast<Derived const&>(*this); }
    [[noreturn]] static void ThrowBadIndex();
    [[noreturn]] static void ThrowSizeMismatch();

    std::size_t size_ = 0;
    std::unique_ptr<T[], detail::CellDeleter> data_;
};

/// QUBO matrix: energy E(q) = sum_{i<=j} Q_ij q_i q_j over q in {0, 1}^n.
template <class T>
class QuboMatrix : public QuboMatrixBase<QuboMatrix<T>, T> {
    using Base = QuboMatrixBase<QuboMatrix<T>, T>;
    friend Base;

public:
    using Base::Base;
    QuboMatrix() noexcept = default;

    /// The Binary polynomial of the matrix: cell (i, i) the linear term of
    /// variable i, cell (i, j) the term of variables i and j; cells that pass
    /// the polynomial's zero test are left out. Defined in matrix/poly_conversion.cpp.
    Poly<Binary, T> to_Poly() const;
};

/// Ising matrix: energy H(s) = sum_{i<j} J_ij s_i s_j + sum_i J_ii s_i over
/// s in {-1, 1}^n.
template <class T>
class IsingMatrix : public QuboMatrixBase<IsingMatrix<T>, T> {
    using Base = QuboMatrixBase<IsingMatrix<T>, T>;
    friend Base;

public:
    using Base::Base;
    IsingMatrix() noexcept = default;

    /// The Ising polynomial of the matrix, as QuboMatrix::to_Poly.
    Poly<Ising, T> to_Poly() const;

    /// Ising -> QUBO with s = 2q - 1 (ascending) or s = 1 - 2q; the result
    /// (Q, c) satisfies H(s) = E(q) + c. Exact for int.
    std::pair<QuboMatrix<T>, T> to_BinaryMatrix(bool ascending = true) const;
};

/// QUBO -> Ising with q = (1 + s)/2 (ascending) or q = (1 - s)/2; the result
/// (J, c) satisfies E(q) = H(s) + c. For int matrices the exact result must be
/// integral (every off-diagonal cell a multiple of 4, and so on); otherwise
/// std::invalid_argument is thrown rather than returning a different problem.
template <class T>
std::pair<IsingMatrix<T>, T> ToIsingMatrix(QuboMatrix<T> const& matrix, bool ascending = true);

// ---------------------------------------------------------------------------
// Inline and template members used with caller-defined ranges.
// ---------------------------------------------------------------------------

template <class Derived, class T>
QuboMatrixBase<Derived, T>::QuboMatrixBase(std::size_t n, Uninitialized)
    : size_(n),
      data_(n == 0 ? nullptr
                   : static_cast<T*>(
                         detail::AllocateCells(detail::PackedLength(n, sizeof(T)), sizeof(T)))) {}

template <class Derived, class T>
inline T QuboMatrixBase<Derived, T>::operator()(std::size_t i, std::size_t j) const {
    if (i >= size_ || j >= size_) ThrowBadIndex();
    return i > j ? T{} : data_[RowOffset(i) + (j - i)];
}

template <class Derived, class T>
inline T& QuboMatrixBase<Derived, T>::at(std::size_t i, std::size_t j) {
    if (i >= size_ || j >= size_ || i > j) ThrowBadIndex();
    return data_[RowOffset(i) + (j - i)];
}

template <class Derived, class T>
inline T& QuboMatrixBase<Derived, T>::Cell(std::size_t i, std::size_t j) {
    return i <= j ? at(i, j) : at(j, i);
}

template <class Derived, class T>
inline T QuboMatrixBase<Derived, T>::Cell(std::size_t i, std::size_t j) const {
    return i <= j ? (*this)(i, j) : (*this)(j, i);
}

template <class Derived, class T>
template <class Flat>
Derived QuboMatrixBase<Derived, T>::FromFlat(std::size_t n, Flat const& values) {
    Derived result;
    static_cast<QuboMatrixBase&>(result) = QuboMatrixBase(n, Uninitialized{});
    std::size_t const length = values.size();
    T* out = result.data();
    // n*n cannot overflow here: the storage for n(n+1)/2 cells exists.
    if (length == n * n) {
        for (std::size_t i = 0; i < n; ++i) {
            std::size_t const row = i * n;
            for (std::size_t j = i; j < n; ++j) *out++ = ConvertCell<T>(values[row + j]);
        }
    } else if (length == n * (n + 1) / 2) {
        for (std::size_t k = 0; k < length; ++k) out[k] = ConvertCell<T>(values[k]);
    } else {
        ThrowSizeMismatch();
    }
    return result;
}

template <class Derived, class T>
template <class Rows>
Derived QuboMatrixBase<Derived, T>::FromRows(Rows const& rows) {
    std::size_t const n = rows.size();
    Derived result;
    static_cast<QuboMatrixBase&>(result) = QuboMatrixBase(n, Uninitialized{});
    bool full = true;
    for (std::size_t i = 0; i < n && full; ++i) full = rows[i].size() == n;
    bool packed = !full;
    for (std::size_t i = 0; i < n && packed; ++i) packed = rows[i].size() == n - i;
    if (!full && !packed) ThrowSizeMismatch();
    T* out = result.data();
    for (std::size_t i = 0; i < n; ++i) {
        auto const& row = rows[i];
        for (std::size_t k = full ? i : 0; k < row.size(); ++k) *out++ = ConvertCell<T>(row[k]);
    }
    return result;
}

#define LIBTARRO_FOR_EACH_MATRIX(X) \
    X(QuboMatrix, double) X(QuboMatrix, int) X(IsingMatrix, double) X(IsingMatrix, int)
#define LIBTARRO_EXTERN_MATRIX(M, T)               \
    extern template class QuboMatrixBase<M<T>, T>; \
    extern template class M<T>;
LIBTARRO_FOR_EACH_MATRIX(LIBTARRO_EXTERN_MATRIX)
#undef LIBTARRO_EXTERN_MATRIX

}  // namespace libtarro
