#pragma once
// Shared pieces of the matrix bindings: readers of numpy arrays and Python
// sequences as flat ranges and row ranges, the comparison of a matrix with rows,
// and the per-class member binders that python/model/matrix.cpp calls.

#include <cmath>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "matrix/matrix.hpp"
#include "python/common/common.hpp"
#include "python/common/docstrings.hpp"

namespace libtarro {

// ---------------------------------------------------------------------------
// Numpy arrays as ranges. The ranges read the array's buffer in place and are
// valid only while the array lives.
// ---------------------------------------------------------------------------

/// The elements of a one-dimensional array in index order, through its stride.
template <class E>
class FlatArrayRange {
public:
    FlatArrayRange(char const* data, py::ssize_t stride, std::size_t length)
        : data_(data), stride_(stride), length_(length) {}
    std::size_t size() const noexcept { return length_; }
    E operator[](std::size_t k) const noexcept {
        E value;
        std::memcpy(&value, data_ + static_cast<py::ssize_t>(k) * stride_, sizeof(E));
        return value;
    }

private:
    char const* data_;
    py::ssize_t stride_;
    std::size_t length_;
};

/// One row of a C-contiguous array: consecutive elements.
template <class E>
class ArrayRow {
public:
    ArrayRow(E const* data, std::size_t length) : data_(data), length_(length) {}
    std::size_t size() const noexcept { return length_; }
    E operator[](std::size_t k) const noexcept { return data_[k]; }

private:
    E const* data_;
    std::size_t length_;
};

/// The rows of a two-dimensional C-contiguous array.
template <class E>
class ArrayRowRange {
public:
    ArrayRowRange(char const* data, py::ssize_t row_stride, std::size_t rows, std::size_t columns)
        : data_(data), row_stride_(row_stride), rows_(rows), columns_(columns) {}
    std::size_t size() const noexcept { return rows_; }
    ArrayRow<E> operator[](std::size_t i) const noexcept {
        return {reinterpret_cast<E const*>(data_ + static_cast<py::ssize_t>(i) * row_stride_),
                columns_};
    }

private:
    char const* data_;
    py::ssize_t row_stride_;
    std::size_t rows_;
    std::size_t columns_;
};

/// A one-dimensional array as a flat range; any other number of dimensions
/// throws std::runtime_error "Number of dimensions must be one".
template <class E, int Flags>
FlatArrayRange<E> ToFlatRange(py::array_t<E, Flags> const& array) {
    if (array.ndim() != 1) throw std::runtime_error("Number of dimensions must be one");
    return {reinterpret_cast<char const*>(array.data()), array.strides(0),
            static_cast<std::size_t>(array.shape(0))};
}

/// A two-dimensional C-contiguous array as rows; any other number of dimensions
/// throws std::runtime_error "Number of dimensions must be two".
template <class E>
ArrayRowRange<E> ToRowRange(py::array_t<E, py::array::c_style> const& array) {
    if (array.ndim() != 2) throw std::runtime_error("Number of dimensions must be two");
    return {reinterpret_cast<char const*>(array.data()), array.strides(0),
            static_cast<std::size_t>(array.shape(0)), static_cast<std::size_t>(array.shape(1))};
}

// ---------------------------------------------------------------------------
// Python sequences as ranges: items are converted to double when read (the
// binding layer's cast error, a RuntimeError, for an item that is no number).
// ---------------------------------------------------------------------------

class SequenceValues {
public:
    explicit SequenceValues(py::sequence sequence) : sequence_(std::move(sequence)) {}
    std::size_t size() const { return sequence_.size(); }
    double operator[](std::size_t k) const { return sequence_[k].cast<double>(); }

private:
    py::sequence sequence_;
};

/// Rows of a sequence; an item that is not a sequence raises TypeError when
/// its row is first looked at.
class SequenceRows {
public:
    explicit SequenceRows(py::sequence sequence) : sequence_(std::move(sequence)) {}
    std::size_t size() const { return sequence_.size(); }
    SequenceValues operator[](std::size_t i) const {
        return SequenceValues(py::sequence(py::object(sequence_[i])));
    }

private:
    py::sequence sequence_;
};

// ---------------------------------------------------------------------------
// Comparison of a matrix with rows of the full layout.
// ---------------------------------------------------------------------------

/// Below-diagonal test of one value: exactly 0 for integers, |x| <= 1e-10
/// otherwise (in single precision for float). NaN fails it.
template <class E>
bool IsBelowDiagonalZero(E value) {
    if constexpr (std::is_integral_v<E>) {
        return value == 0;
    } else if constexpr (std::is_same_v<E, float>) {
        return std::abs(value) <= 1e-10f;
    } else {
        return std::abs(static_cast<double>(value)) <= 1e-10;
    }
}

/// True when the rows are the matrix in full layout: n rows of n values, the
/// values below the diagonal zero, the others within 1e-10 of their cell. A NaN
/// never compares equal. Rows are read in order and the test stops at the first
/// difference.
template <class M, class Rows>
bool RowsEqual(M const& matrix, Rows const& rows) {
    std::size_t const n = matrix.size();
    if (rows.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        decltype(auto) row = rows[i];
        if (row.size() != n) return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (!IsBelowDiagonalZero(row[j])) return false;
        }
        for (std::size_t j = i; j < n; ++j) {
            double const difference =
                static_cast<double>(row[j]) - static_cast<double>(matrix(i, j));
            if (!(std::abs(difference) <= 1e-10)) return false;
        }
    }
    return true;
}

namespace python {

/// Argument of the numpy overloads of `evaluate`: an ndarray of dtype E in the
/// exact pass, any ndarray numpy can cast to E in the converting pass. Unlike a
/// plain array argument it never takes a list, so a list mixing ints and floats
/// reaches the List[float] overload instead of being cast to int8.
template <class E>
struct EvaluateArray {
    py::array_t<E, py::array::forcecast> array;
};

/// Binders of the members of one class, in the registration order of the
/// matrix classes; `docs` is the class table, keyed by member name + `suffix`.
void DefBinaryMatrix(py::class_<QuboMatrix<double>>& c, Docstrings& docs,
                     std::string const& suffix);
void DefBinaryIntMatrix(py::class_<QuboMatrix<int>>& c, Docstrings& docs,
                        std::string const& suffix);
void DefIsingMatrix(py::class_<IsingMatrix<double>>& c, Docstrings& docs,
                    std::string const& suffix);
void DefIsingIntMatrix(py::class_<IsingMatrix<int>>& c, Docstrings& docs,
                       std::string const& suffix);

}  // namespace python
}  // namespace libtarro

namespace pybind11::detail {

template <class E>
struct type_caster<libtarro::python::EvaluateArray<E>> {
    PYBIND11_TYPE_CASTER(libtarro::python::EvaluateArray<E>, handle_type_name<array_t<E>>::name);

    bool load(handle source, bool convert) {
        if (!isinstance<array>(source)) return false;
        if (!convert && !array_t<E>::check_(source)) return false;
        auto converted = array_t<E, array::forcecast>::ensure(source);
        if (!converted) return false;
        value.array = std::move(converted);
        return true;
    }
};

}  // namespace pybind11::detail
