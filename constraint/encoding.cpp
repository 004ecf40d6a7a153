// Instantiations of the slack encoders, and the variable counts the automatic
// selection compares.

#include "constraint/encoding_impl.hpp"

namespace libtarro::range_poly {

std::uint32_t UnaryCount(std::int32_t w) noexcept { return static_cast<std::uint32_t>(w); }

std::uint32_t LinearCount(std::int32_t w) noexcept {
    if (w == 0) return 0;
    std::int32_t const k = detail::FloorSqrt(w);
    std::int32_t const r = w - k * k;
    return static_cast<std::uint32_t>(2 * k - 1 + (r < 2 ? r : 2));
}

std::uint32_t BinaryCount(std::int32_t w) noexcept {
    if (w == 0) return 0;
    std::int32_t const m = detail::FloorLog2PlusOne(w);
    bool const exact = (static_cast<std::uint32_t>(w) + 1u) == (1u << m);
    return static_cast<std::uint32_t>(m + (exact ? 0 : 1));
}

#define LIBTARRO_INSTANTIATE_ENCODERS(C)                                                \
    template Poly<Binary, C> EncodeUnary<C>(std::int32_t, std::int32_t, Quadratizer&);  \
    template Poly<Binary, C> EncodeBinary<C>(std::int32_t, std::int32_t, Quadratizer&); \
    template Poly<Binary, C> EncodeLinear<C>(std::int32_t, std::int32_t, Quadratizer&); \
    template Poly<Ising, C> IsingEncodingStep<C>(std::int32_t, std::int32_t, Quadratizer&);
LIBTARRO_INSTANTIATE_ENCODERS(double)
LIBTARRO_INSTANTIATE_ENCODERS(int)
#undef LIBTARRO_INSTANTIATE_ENCODERS

}  // namespace libtarro::range_poly
