#pragma once
// Template bodies of matrix/matrix.hpp; included only by the instantiation files.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>

#include "matrix/matrix.hpp"

namespace libtarro {

// ---------------------------------------------------------------------------
// Storage
// ---------------------------------------------------------------------------

template <class Derived, class T>
QuboMatrixBase<Derived, T>::QuboMatrixBase(std::size_t n) : QuboMatrixBase(n, Uninitialized{}) {
    std::fill_n(data(), packed_size(), T{});
}

template <class Derived, class T>
QuboMatrixBase<Derived, T>::QuboMatrixBase(QuboMatrixBase const& other)
    : QuboMatrixBase(other.size_, Uninitialized{}) {
    std::copy_n(other.data(), packed_size(), data());
}

template <class Derived, class T>
QuboMatrixBase<Derived, T>& QuboMatrixBase<Derived, T>::operator=(QuboMatrixBase const& other) {
    if (this != &other) *this = QuboMatrixBase(other);
    return *this;
}

template <class Derived, class T>
void QuboMatrixBase<Derived, T>::ThrowBadIndex() {
    throw std::out_of_range("bad index");
}

template <class Derived, class T>
void QuboMatrixBase<Derived, T>::ThrowSizeMismatch() {
    throw std::invalid_argument("matrix size is not the same");
}

template <class Derived, class T>
void QuboMatrixBase<Derived, T>::Resize(std::size_t n) {
    QuboMatrixBase resized(n);
    std::size_t const keep = std::min(n, size_);
    for (std::size_t i = 0; i < keep; ++i) {
        std::copy_n(data() + RowOffset(i), keep - i, resized.data() + resized.RowOffset(i));
    }
    *this = std::move(resized);
}

template <class Derived, class T>
template <class Source>
void QuboMatrixBase<Derived, T>::AssignFrom(Source const& source) {
    static_assert(
        std::is_same_v<typename MatrixKind<Derived>::template Rebind<typename Source::value_type>,
                       Source>,
        "AssignFrom copies between matrices of the same kind");
    if (size1() != source.size1() || size2() != source.size1()) ThrowSizeMismatch();
    std::size_t const length = packed_size();
    auto const* in = source.data();
    T* out = data();
    // Convert into a scratch copy first so that a value without an int form
    // leaves the destination untouched.
    std::unique_ptr<T[]> converted =
        length == 0 ? nullptr : std::make_unique_for_overwrite<T[]>(length);
    for (std::size_t k = 0; k < length; ++k) converted[k] = ConvertCell<T>(in[k]);
    if (length != 0) std::copy_n(converted.get(), length, out);
}

// ---------------------------------------------------------------------------
// Energy
// ---------------------------------------------------------------------------

template <class Derived, class T>
T QuboMatrixBase<Derived, T>::Evaluate(std::vector<int> const& values) const {
    std::vector<T> converted(values.begin(), values.end());
    return Evaluate(std::span<T const>(converted));
}

template <class Derived, class T>
T QuboMatrixBase<Derived, T>::Evaluate(std::span<T const> x) const {
    using detail::Add;
    using detail::CellSub;
    using detail::Mul;
    std::size_t const n = size_;
    if (x.size() < n) throw std::invalid_argument("list size is too small");
    T const* cell = data();
    T energy{};
    for (std::size_t i = 0; i < n; ++i) {
        T row{};
        for (std::size_t j = i; j < n; ++j) row = Add(row, Mul(*cell++, x[j]));
        energy = Add(energy, Mul(x[i], row));
    }
    if constexpr (MatrixKind<Derived>::kIsing) {
        // x^T J x counts J_ii x_i^2; on spins the diagonal is a field J_ii x_i.
        T correction{};
        for (std::size_t i = 0; i < n; ++i) {
            correction = Add(correction, Mul(CellSub(x[i], T{1}), data_[RowOffset(i)]));
        }
        energy = Add(energy, correction);
    }
    return energy;
}

// ---------------------------------------------------------------------------
// Arithmetic
// ---------------------------------------------------------------------------

template <class Derived, class T>
Derived& QuboMatrixBase<Derived, T>::operator+=(Derived const& other) {
    if (size_ != other.size()) ThrowSizeMismatch();
    T* out = data();
    T const* in = other.data();
    for (std::size_t k = 0, length = packed_size(); k < length; ++k)
        out[k] = detail::Add(out[k], in[k]);
    return derived();
}

template <class Derived, class T>
Derived& QuboMatrixBase<Derived, T>::operator-=(Derived const& other) {
    if (size_ != other.size()) ThrowSizeMismatch();
    T* out = data();
    T const* in = other.data();
    for (std::size_t k = 0, length = packed_size(); k < length; ++k)
        out[k] = detail::CellSub(out[k], in[k]);
    return derived();
}

template <class Derived, class T>
Derived& QuboMatrixBase<Derived, T>::operator*=(T factor) {
    T* out = data();
    for (std::size_t k = 0, length = packed_size(); k < length; ++k)
        out[k] = detail::Mul(out[k], factor);
    return derived();
}

template <class Derived, class T>
Derived& QuboMatrixBase<Derived, T>::operator/=(T divisor) requires std::is_same_v<T, double> {
    T* out = data();
    for (std::size_t k = 0, length = packed_size(); k < length; ++k) out[k] /= divisor;
    return derived();
}

template <class Derived, class T>
Derived& QuboMatrixBase<Derived, T>::FloorDivide(T divisor) requires std::is_same_v<T, int> {
    if (divisor == 0) throw std::domain_error("integer division or modulo by zero");
    T* out = data();
    std::size_t const length = packed_size();
    if (divisor == -1) {
        // INT_MIN / -1 traps; the wrapping negation gives INT_MIN as int arithmetic does.
        for (std::size_t k = 0; k < length; ++k) out[k] = detail::CellSub(T(0), out[k]);
    } else {
        for (std::size_t k = 0; k < length; ++k) out[k] /= divisor;
    }
    return derived();
}

template <class Derived, class T>
template <class Other>
bool QuboMatrixBase<Derived, T>::Equals(Other const& other) const {
    if (size_ != other.size()) return false;
    auto const* in = other.data();
    for (std::size_t k = 0, length = packed_size(); k < length; ++k) {
        double const difference = static_cast<double>(data_[k]) - static_cast<double>(in[k]);
        if (!(std::abs(difference) < 1e-10)) return false;
    }
    return true;
}

template <class Derived, class T>
std::string QuboMatrixBase<Derived, T>::ToString() const {
    if (size_ == 0) return "[]";
    std::ostringstream out;
    out << "[";
    T const* cell = data();
    for (std::size_t i = 0; i < size_; ++i) {
        out << (i == 0 ? "[" : " [");
        for (std::size_t j = 0; j < size_; ++j) {
            if (j != 0) out << ", ";
            if (j < i) {
                out << T{};
            } else {
                out << *cell++;
            }
        }
        out << (i + 1 == size_ ? "]" : "],\n");
    }
    out << "]";
    return out.str();
}

// ---------------------------------------------------------------------------
// Kind conversions
// ---------------------------------------------------------------------------

template <class T>
std::pair<IsingMatrix<T>, T> ToIsingMatrix(QuboMatrix<T> const& q, bool ascending) {
    std::size_t const n = q.size();
    IsingMatrix<T> j(n);
    T const* in = q.data();
    T* out = j.data();
    if constexpr (std::is_same_v<T, double>) {
        double c = 0;
        double const sign = ascending ? 1.0 : -1.0;
        for (std::size_t r = 0; r < n; ++r) {
            std::size_t const row = q.RowOffset(r);
            double const o = in[row] * 0.5;
            out[row] += sign * o;
            c += o;
            for (std::size_t k = r + 1; k < n; ++k) {
                double const u = in[row + (k - r)] * 0.25;
                out[row + (k - r)] += u;
                out[row] += sign * u;
                out[q.RowOffset(k)] += sign * u;
                c += u;
            }
        }
        return {std::move(j), c};
    } else {
        // Four times every result, exactly in 64 bits; a result that is not a
        // multiple of 4 has no int form.
        std::vector<std::int64_t> diagonal(n, 0);
        std::int64_t c = 0;
        std::int64_t const sign = ascending ? 1 : -1;
        bool integral = true;
        for (std::size_t r = 0; r < n; ++r) {
            std::size_t const row = q.RowOffset(r);
            std::int64_t const o = 2 * static_cast<std::int64_t>(in[row]);
            diagonal[r] += sign * o;
            c += o;
            for (std::size_t k = r + 1; k < n; ++k) {
                std::int64_t const u = in[row + (k - r)];
                integral = integral && u % 4 == 0;
                out[row + (k - r)] = static_cast<int>(u / 4);
                diagonal[r] += sign * u;
                diagonal[k] += sign * u;
                c += u;
            }
        }
        for (std::size_t r = 0; r < n; ++r) {
            integral = integral && diagonal[r] % 4 == 0;
            out[q.RowOffset(r)] = static_cast<int>(static_cast<std::uint32_t>(diagonal[r] / 4));
        }
        integral = integral && c % 4 == 0;
        if (!integral) {
            throw std::invalid_argument(
                "the Ising form of this int matrix has non-integer coefficients; convert the "
                "double matrix instead");
        }
        return {std::move(j), static_cast<int>(static_cast<std::uint32_t>(c / 4))};
    }
}

template <class T>
std::pair<QuboMatrix<T>, T> IsingMatrix<T>::to_BinaryMatrix(bool ascending) const {
    using detail::Add;
    using detail::CellSub;
    using detail::Mul;
    std::size_t const n = this->size();
    QuboMatrix<T> q(n);
    T const* in = this->data();
    T* out = q.data();
    T c{};
    for (std::size_t r = 0; r < n; ++r) {
        std::size_t const row = this->RowOffset(r);
        T const h = in[row];
        if (ascending) {
            out[row] = Add(out[row], Mul(T{2}, h));
            c = CellSub(c, h);
        } else {
            out[row] = CellSub(out[row], Mul(T{2}, h));
            c = Add(c, h);
        }
        for (std::size_t k = r + 1; k < n; ++k) {
            T const u = in[row + (k - r)];
            out[row + (k - r)] = Add(out[row + (k - r)], Mul(T{4}, u));
            out[row] = Add(out[row], Mul(T{-2}, u));
            std::size_t const diagonal = this->RowOffset(k);
            out[diagonal] = Add(out[diagonal], Mul(T{-2}, u));
            c = Add(c, u);
        }
    }
    return {std::move(q), c};
}

}  // namespace libtarro
