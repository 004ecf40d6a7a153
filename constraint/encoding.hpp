#pragma once
// Integer slack encodings: a polynomial S over fresh Binary variables whose
// values, over all assignments of those variables, are exactly the integers
// lo, lo + 1, ..., hi. A range penalty is then R((p - S)²).
//
// Encoder contract (every `Encode` below): lo <= hi; fresh variables take
// consecutive indices from the Quadratizer's counter in the order the encoder
// creates them, and nothing else of the Quadratizer is touched; lo == hi gives
// the constant lo and draws nothing. Results carry the Binary symbol 'q'.
//
// The tags are empty value types; their template arguments only name the
// remainder rule of the encoding and carry nothing.
//
// Ising polynomials do not use these encoders: every encoding of an Ising
// range is the unary spin slack of `IsingEncodingStep`.
//
// Bodies live in encoding_impl.hpp, instantiated in encoding.cpp for double
// and int coefficients.

#include <cstdint>

#include "core/poly.hpp"
#include "core/quadratizer.hpp"

namespace libtarro::range_poly {

/// Ends a remainder rule.
struct Recur {};
/// Remainder covered by one single variable.
template <class Next>
struct Monomial {};
/// Remainder covered by up to two variables.
template <class Next>
struct Binomial {};

/// lo + y_1 + ... + y_w, w = hi - lo fresh variables.
template <class C>
Poly<Binary, C> EncodeUnary(std::int32_t lo, std::int32_t hi, Quadratizer& q);
/// lo + x_0 + 2 x_1 + ... + 2^(k-1) x_(k-1) [+ r y], k = floor(log2(w + 1)),
/// r = w + 1 - 2^k (no y when r == 0).
template <class C>
Poly<Binary, C> EncodeBinary(std::int32_t lo, std::int32_t hi, Quadratizer& q);
/// lo + sum_{i<k} i (x_i + y_i) + k z [+ remainder of r = w - k², one variable
/// when r == 1, two (floor(r/2), r - floor(r/2)) when r >= 2], k = floor(sqrt(w)).
template <class C>
Poly<Binary, C> EncodeLinear(std::int32_t lo, std::int32_t hi, Quadratizer& q);
/// hi minus the encoding `Forward` of [0, hi - lo]: counts down from hi.
template <class C, Poly<Binary, C> (*Forward)(std::int32_t, std::int32_t, Quadratizer&)>
Poly<Binary, C> EncodeInverse(std::int32_t lo, std::int32_t hi, Quadratizer& q) {
    if (lo == hi) return Forward(lo, hi, q);
    return static_cast<C>(hi) - Forward(0, hi - lo, q);
}

/// Number of fresh variables of each encoding for the width w = hi - lo >= 0.
std::uint32_t UnaryCount(std::int32_t w) noexcept;
std::uint32_t LinearCount(std::int32_t w) noexcept;
std::uint32_t BinaryCount(std::int32_t w) noexcept;

/// The spin slack of an Ising range, given the doubled bounds 2·lo and 2·hi:
/// (lo + hi) + s_1 + ... + s_(hi - lo), whose values are 2·lo, 2·lo + 2, ...,
/// 2·hi. Fresh spins come from the counter like the Binary variables above.
template <class C>
Poly<Ising, C> IsingEncodingStep(std::int32_t lo2, std::int32_t hi2, Quadratizer& q);

struct UnaryEncoding {
    template <class C>
    Poly<Binary, C> Encode(std::int32_t lo, std::int32_t hi, Quadratizer& q) const {
        return EncodeUnary<C>(lo, hi, q);
    }
};

template <class Rule>
struct BinaryEncoding {
    template <class C>
    Poly<Binary, C> Encode(std::int32_t lo, std::int32_t hi, Quadratizer& q) const {
        return EncodeBinary<C>(lo, hi, q);
    }
};

template <class Rule>
struct InvBinaryEncoding {
    template <class C>
    Poly<Binary, C> Encode(std::int32_t lo, std::int32_t hi, Quadratizer& q) const {
        return EncodeInverse<C, &EncodeBinary<C>>(lo, hi, q);
    }
};

template <class Rule>
struct Linear {
    template <class C>
    Poly<Binary, C> Encode(std::int32_t lo, std::int32_t hi, Quadratizer& q) const {
        return EncodeLinear<C>(lo, hi, q);
    }
};

template <class Rule>
struct InvLinear {
    template <class C>
    Poly<Binary, C> Encode(std::int32_t lo, std::int32_t hi, Quadratizer& q) const {
        return EncodeInverse<C, &EncodeLinear<C>>(lo, hi, q);
    }
};

/// The candidates of the automatic selection, in tie-break order.
enum class EncodingKind { Unary = 0, Linear = 1, Binary = 2 };

/// Whichever of unary, linear and binary draws the fewest variables for the
/// width (ties to the earlier one in that order); `Inverse` builds hi minus
/// the chosen encoding of [0, hi - lo] instead.
template <bool Inverse>
struct AutoSelectedEncoding {
    using Kind = EncodingKind;

    static Kind Select(std::int32_t width) noexcept {
        std::uint32_t const unary = UnaryCount(width);
        std::uint32_t const linear = LinearCount(width);
        std::uint32_t const binary = BinaryCount(width);
        if (binary < unary && binary < linear) return Kind::Binary;
        if (linear < unary) return Kind::Linear;
        return Kind::Unary;
    }

    template <class C>
    Poly<Binary, C> Encode(std::int32_t lo, std::int32_t hi, Quadratizer& q) const {
        switch (Select(hi - lo)) {
            case Kind::Binary:
                return Inverse ? EncodeInverse<C, &EncodeBinary<C>>(lo, hi, q)
                               : EncodeBinary<C>(lo, hi, q);
            case Kind::Linear:
                return Inverse ? EncodeInverse<C, &EncodeLinear<C>>(lo, hi, q)
                               : EncodeLinear<C>(lo, hi, q);
            default:
                return Inverse ? EncodeInverse<C, &EncodeUnary<C>>(lo, hi, q)
                               : EncodeUnary<C>(lo, hi, q);
        }
    }
};

}  // namespace libtarro::range_poly
