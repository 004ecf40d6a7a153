#pragma once
// Helpers shared by the degree reductions (reduction_*_impl.hpp only).
//
// Nothing here may be included by public headers: it exposes the thread-local
// scratch lists, whose contents mean nothing between calls.

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/detail/coef.hpp"
#include "core/monomial.hpp"

namespace libtarro::detail {

/// factor · a with the factor converted to C first: a double product, or a
/// 32-bit product modulo 2^32 (the factor taken modulo 2^32 too).
template <class C>
inline C Scaled(std::int64_t factor, C a) noexcept {
    if constexpr (std::is_same_v<C, double>) {
        return static_cast<double>(factor) * a;
    } else {
        return WrapMul(static_cast<int>(static_cast<std::uint32_t>(factor)), a);
    }
}

/// |c|; the most negative int stays as it is (modulo 2^32).
template <class C>
inline C Magnitude(C c) noexcept {
    if constexpr (std::is_same_v<C, double>) {
        return std::fabs(c);
    } else {
        return c < 0 ? WrapNeg(c) : c;
    }
}

/// The monomial of one index.
template <class V>
inline V Mono(Index i) {
    IndexList l;
    l.push_back(i);
    return V(NormalFormTag{}, std::move(l));
}

/// The monomial of two indices, in either order. Equal indices give x for
/// Binary (x·x = x) and the constant for Ising (s·s = 1), as the range
/// constructors do.
template <class V>
inline V Mono(Index i, Index j) {
    if (i == j) {
        if constexpr (std::is_same_v<V, Binary>) {
            return Mono<V>(i);
        } else {
            return V{};
        }
    }
    IndexList l;
    if (i < j) {
        l.push_back(i);
        l.push_back(j);
    } else {
        l.push_back(j);
        l.push_back(i);
    }
    return V(NormalFormTag{}, std::move(l));
}

/// Calls f(std::integral_constant<std::size_t, I>{}) for I = 0 ... N-1, in
/// order; the unrolled kernels are written with it.
template <std::size_t N, class F>
inline void StaticFor(F&& f) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (f(std::integral_constant<std::size_t, I>{}), ...);
    }
    (std::make_index_sequence<N>{});
}

/// A fresh scratch list: empty, room for 256 indices.
inline std::vector<Index> MakeScratch() {
    std::vector<Index> v;
    v.reserve(256);
    return v;
}

/// Index list of the Ishikawa and negative-term reductions of coefficient type
/// C. Thread-local, so reductions on different threads do not meet; the
/// results are the same as with one shared list.
template <class C>
inline std::vector<Index>& ReductionScratch() {
    static thread_local std::vector<Index> scratch = MakeScratch();
    return scratch;
}

/// Index list of the Ising reduction of coefficient type C (thread-local).
template <class C>
inline std::vector<Index>& IsingReductionScratch() {
    static thread_local std::vector<Index> scratch = MakeScratch();
    return scratch;
}

}  // namespace libtarro::detail
