#pragma once
// The exact value of a polynomial at integer values of its variables, shared by
// the polynomial classes' and the polynomial arrays' `decode`. Header-only: the
// values come from a caller's function.

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <type_traits>

#include "core/poly.hpp"

namespace libtarro {

/// The exact value type of a polynomial with coefficients C: 64-bit integers for
/// int coefficients, double for double ones.
template <class C>
using DecodedValue = std::conditional_t<std::is_same_v<C, int>, std::int64_t, double>;

/// Value of `p` when variable v takes `value_of(v)` (an int): the sum over terms
/// of c times the product of the values of the term's variables. Products and
/// sums are exact in 64-bit integers; with double coefficients a product beyond
/// 64 bits is continued in double, and the terms c * product are summed in
/// double. Throws std::overflow_error when an int-coefficient value leaves the
/// 64-bit range, or when a double value comes out infinite or NaN although
/// every coefficient is finite.
template <class V, class C, class F>
DecodedValue<C> ExactValue(Poly<V, C> const& p, F&& value_of) {
    constexpr bool kInt = std::is_same_v<C, int>;
    std::int64_t int_sum = 0;
    double sum = 0;
    bool finite_coefficients = true;
    for (auto const& [m, c] : p) {
        std::int64_t product = 1;
        double wide = 0;  // the product, once it left the 64-bit range
        bool exact = true;
        for (Index v : m.indices()) {
            std::int64_t const x = value_of(v);
            if (!exact) {
                wide *= static_cast<double>(x);
            } else if (std::int64_t next; !__builtin_mul_overflow(product, x, &next)) {
                product = next;
            } else if constexpr (kInt) {
                throw std::overflow_error(
                    "value of the polynomial exceeds the 64-bit integer range");
            } else {
                wide = static_cast<double>(product) * static_cast<double>(x);
                exact = false;
            }
        }
        if constexpr (kInt) {
            std::int64_t term;
            if (__builtin_mul_overflow(product, static_cast<std::int64_t>(c), &term) ||
                __builtin_add_overflow(int_sum, term, &int_sum)) {
                throw std::overflow_error(
                    "value of the polynomial exceeds the 64-bit integer range");
            }
        } else {
            finite_coefficients = finite_coefficients && std::isfinite(c);
            sum += c * (exact ? static_cast<double>(product) : wide);
        }
    }
    if constexpr (kInt) {
        return int_sum;
    } else {
        if (finite_coefficients && !std::isfinite(sum)) {
            throw std::overflow_error("value of the polynomial overflows a double");
        }
        return sum;
    }
}

}  // namespace libtarro
