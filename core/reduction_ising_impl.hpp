#pragma once
// The Ising reduction: each spin term of degree d >= 3 becomes
//   a·(K + L·S + (S² - d)/2 + Σ_k α_k·t_k - 2·S·T),  a = |c|,
// with S the sum of its spins and T the sum of its own auxiliary spins; the
// least value over the t is c·s_1···s_d. Included only by reduction_ising.cpp.
//
// Degrees 3 to 6 go through kernels unrolled at compile time (one table per
// kind of term), higher degrees through a loop that adds the same pieces.

#include <array>
#include <cstddef>
#include <utility>

#include "core/quadratizer.hpp"
#include "core/reduction_util.hpp"

namespace libtarro {

namespace detail {

/// Number of auxiliary spins of a term of degree d.
constexpr std::size_t IsingAuxCount(std::size_t d, bool down_minimal) {
    return down_minimal ? d / 2 : (d - 1) / 2;
}
/// The constant K.
constexpr std::int64_t IsingConstant(std::size_t dd, bool down_minimal) {
    auto const d = static_cast<std::int64_t>(dd);
    auto const m = static_cast<std::int64_t>(IsingAuxCount(dd, down_minimal));
    return down_minimal ? d * (d + 1) / 2 + 2 * m * (2 - d) + 4 * m * (m - 1) - 1
                        : d * (d - 3) / 2 + m * (4 * m - 2 * d + 4) + 1;
}
/// L, the factor of each single spin.
constexpr std::int64_t IsingSpinFactor(std::size_t d, bool down_minimal) {
    if (d % 2 == 0) return 0;
    return down_minimal ? 1 : -1;
}
/// α_k, the factor of the auxiliary spin t_k, k = 0, 1, ...
constexpr std::int64_t IsingAuxFactor(std::size_t d, bool down_minimal, std::size_t k) {
    return 8 * static_cast<std::int64_t>(k) - 2 * static_cast<std::int64_t>(d) +
           (down_minimal ? 4 : 8);
}

template <class C>
using IsingKernel = void (*)(Poly<Ising, C>&, std::vector<Index> const&, C);

}  // namespace detail

template <int D, bool DownMinimal, class C>
void Quadratizer::IsingReduceKernel(Poly<Ising, C>& result, Scratch const& scratch, C a) {
    static_assert(D >= 3 && D <= 6);
    constexpr std::size_t m = detail::IsingAuxCount(D, DownMinimal);
    constexpr std::int64_t spin = detail::IsingSpinFactor(D, DownMinimal);
    result.AddTerm(Ising{}, detail::Scaled<C>(detail::IsingConstant(D, DownMinimal), a));
    detail::StaticFor<m>([&](auto K) {
        constexpr std::int64_t alpha = detail::IsingAuxFactor(D, DownMinimal, K);
        if constexpr (alpha != 0) {
            result.AddTerm(detail::Mono<Ising>(scratch[D + K]), detail::Scaled<C>(alpha, a));
        }
    });
    if constexpr (spin != 0) {
        C const s = detail::Scaled<C>(spin, a);
        detail::StaticFor<D>([&](auto I) { result.AddTerm(detail::Mono<Ising>(scratch[I]), s); });
    }
    C const cross = detail::Scaled<C>(-2, a);
    detail::StaticFor<m>([&](auto K) {
        detail::StaticFor<D>([&](auto I) {
            result.AddTerm(detail::Mono<Ising>(scratch[I], scratch[D + K]), cross);
        });
    });
    detail::StaticFor<D - 1>([&](auto I) {
        detail::StaticFor<D - 1 - I>([&](auto J) {
            result.AddTerm(detail::Mono<Ising>(scratch[I], scratch[I + 1 + J]), a);
        });
    });
}

template <class C>
void Quadratizer::IsingReduceGeneral(Poly<Ising, C>& result, Scratch const& scratch, std::size_t d,
                                     bool down_minimal, C a) {
    std::size_t const m = detail::IsingAuxCount(d, down_minimal);
    result.AddTerm(Ising{}, detail::Scaled<C>(detail::IsingConstant(d, down_minimal), a));
    C const spin = detail::Scaled<C>(detail::IsingSpinFactor(d, down_minimal), a);
    for (std::size_t i = 0; i < d; ++i) {
        result.AddTerm(detail::Mono<Ising>(scratch[i]), spin);
        for (std::size_t j = i + 1; j < d; ++j) {
            result.AddTerm(detail::Mono<Ising>(scratch[i], scratch[j]), a);
        }
    }
    C const cross = detail::Scaled<C>(-2, a);
    for (std::size_t k = 0; k < m; ++k) {
        Index const t = scratch[d + k];
        result.AddTerm(detail::Mono<Ising>(t),
                       detail::Scaled<C>(detail::IsingAuxFactor(d, down_minimal, k), a));
        for (std::size_t i = 0; i < d; ++i)
            result.AddTerm(detail::Mono<Ising>(scratch[i], t), cross);
    }
}

template <class C>
void Quadratizer::IsingReduceTerm(IsingTerm<C> const& term, Poly<Ising, C>& result,
                                  Quadratizer& q) {
    static constexpr std::array<detail::IsingKernel<C>, 7> kDownMinimal = {
        nullptr,
        nullptr,
        nullptr,
        &IsingReduceKernel<3, true, C>,
        &IsingReduceKernel<4, true, C>,
        &IsingReduceKernel<5, true, C>,
        &IsingReduceKernel<6, true, C>};
    static constexpr std::array<detail::IsingKernel<C>, 7> kDownMaximal = {
        nullptr,
        nullptr,
        nullptr,
        &IsingReduceKernel<3, false, C>,
        &IsingReduceKernel<4, false, C>,
        &IsingReduceKernel<5, false, C>,
        &IsingReduceKernel<6, false, C>};
    auto const& [mono, c] = term;
    std::size_t const d = mono.size();
    if (d <= 2) {
        result.AddTerm(mono, c);
        return;
    }
    // Down-minimal: the term is -|c| when every spin is -1.
    bool const down_minimal = (d % 2 == 1) ? c > C(0) : c < C(0);
    std::size_t const m = detail::IsingAuxCount(d, down_minimal);
    Index const first = q.DrawIndices(static_cast<std::uint32_t>(m));
    Scratch& scratch = detail::IsingReductionScratch<C>();
    scratch.assign(mono.begin(), mono.end());
    for (std::size_t k = 0; k < m; ++k) scratch.push_back(first + static_cast<Index>(k));
    C const a = detail::Magnitude(c);
    if (d <= 6) {
        (down_minimal ? kDownMinimal : kDownMaximal)[d](result, scratch, a);
    } else {
        IsingReduceGeneral<C>(result, scratch, d, down_minimal, a);
    }
}

}  // namespace libtarro
