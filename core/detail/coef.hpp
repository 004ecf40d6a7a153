#pragma once
// Coefficient arithmetic shared by every polynomial operation: the zero test and
// int arithmetic that wraps modulo 2^32 without signed-overflow UB.

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <type_traits>

namespace libtarro::detail {

/// Magnitude at or below which a double coefficient counts as zero.
inline constexpr double kZeroTolerance = 1e-10;

/// The zero test: |c| <= 1e-10 for doubles (never true for NaN), c == 0 for ints.
inline bool IsZero(double c) noexcept { return std::fabs(c) <= kZeroTolerance; }
inline bool IsZero(int c) noexcept { return c == 0; }

/// int sums, differences, products and negation modulo 2^32 (two's complement).
inline int WrapAdd(int a, int b) noexcept {
    return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline int WrapMul(int a, int b) noexcept {
    return static_cast<int>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
inline int WrapNeg(int a) noexcept { return static_cast<int>(0u - static_cast<std::uint32_t>(a)); }

template <class C>
inline C Add(C a, C b) noexcept {
    if constexpr (std::is_same_v<C, int>) {
        return WrapAdd(a, b);
    } else {
        return a + b;
    }
}
template <class C>
inline C Mul(C a, C b) noexcept {
    if constexpr (std::is_same_v<C, int>) {
        return WrapMul(a, b);
    } else {
        return a * b;
    }
}
template <class C>
inline C Neg(C a) noexcept {
    if constexpr (std::is_same_v<C, int>) {
        return WrapNeg(a);
    } else {
        return -a;
    }
}

/// A double truncated toward zero to int. NaN, infinities and values whose
/// truncation lies outside the int range throw std::invalid_argument.
inline int TruncateToInt(double v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) {
        throw std::invalid_argument("cannot convert a non-finite or out-of-range value to int");
    }
    return static_cast<int>(v);
}

/// A number of any arithmetic type converted to the coefficient type C:
/// floating values truncated toward zero for int (checked), integers to int by
/// their low 32 bits, everything to double by the usual rounding.
template <class C, class T>
inline C ToCoef(T v) {
    if constexpr (std::is_same_v<C, double>) {
        return static_cast<double>(v);
    } else if constexpr (std::is_floating_point_v<T>) {
        return TruncateToInt(static_cast<double>(v));
    } else {
        return static_cast<int>(static_cast<std::uint32_t>(v));
    }
}

}  // namespace libtarro::detail
