#pragma once
// The Ishikawa reduction of terms with a >= 0 and the negative-term (KZFD)
// reduction of terms with a < 0. Included only by reduction_ishikawa.cpp.
//
// Degrees 3 to 6 go through kernels unrolled at compile time, reached through
// seven-slot tables indexed by degree; higher degrees through a loop that
// emits the same terms. Every coefficient is one product factor · a, so the
// two paths agree bit for bit.

#include <array>
#include <cstddef>
#include <utility>

#include "core/quadratizer.hpp"
#include "core/reduction_util.hpp"

namespace libtarro {

namespace detail {

/// Ishikawa: c_m = 1 for the last auxiliary of an odd degree, 2 otherwise.
constexpr std::int64_t IshikawaWeight(std::size_t d, std::size_t m) {
    return (d % 2 == 1 && m == (d - 1) / 2) ? 1 : 2;
}
/// Ishikawa: factor of the auxiliary w_m alone, 2·c_m·m - 1.
constexpr std::int64_t IshikawaAuxFactor(std::size_t d, std::size_t m) {
    return 2 * IshikawaWeight(d, m) * static_cast<std::int64_t>(m) - 1;
}

template <class C>
using BinaryKernel = void (*)(Poly<Binary, C>&, std::vector<Index> const&, C);

}  // namespace detail

// ----------------------------------------------------------------------
// Negative-term reduction: a·y·(x_1 + ... + x_d - (d - 1))
// ----------------------------------------------------------------------

template <int D, class C>
void Quadratizer::KZFDKernel(Poly<Binary, C>& result, Scratch const& scratch, C a) {
    static_assert(D >= 3 && D <= 6);
    Index const y = scratch[D];
    // (1 - D)·a: a is negative, so the auxiliary's own factor is positive.
    result.AddTerm(detail::Mono<Binary>(y), detail::Scaled<C>(1 - D, a));
    detail::StaticFor<D>([&](auto L) { result.AddTerm(detail::Mono<Binary>(scratch[L], y), a); });
}

template <class C>
void Quadratizer::KZFDGeneral(Poly<Binary, C>& result, Scratch const& scratch, C a) {
    std::size_t const d = scratch.size() - 1;
    Index const y = scratch[d];
    result.AddTerm(detail::Mono<Binary>(y), detail::Scaled<C>(1 - static_cast<std::int64_t>(d), a));
    for (std::size_t l = 0; l < d; ++l) result.AddTerm(detail::Mono<Binary>(scratch[l], y), a);
}

template <class C>
void Quadratizer::KZFDTerm(BinaryTerm<C> const& term, Poly<Binary, C>& result, Quadratizer& q) {
    static constexpr std::array<detail::BinaryKernel<C>, 7> kKernels = {
        nullptr,           nullptr,           nullptr,          &KZFDKernel<3, C>,
        &KZFDKernel<4, C>, &KZFDKernel<5, C>, &KZFDKernel<6, C>};
    auto const& [m, a] = term;
    std::size_t const d = m.size();
    if (d <= 2) {
        result.AddTerm(m, a);
        return;
    }
    Scratch& scratch = detail::ReductionScratch<C>();
    scratch.assign(m.begin(), m.end());
    scratch.push_back(q.DrawIndices(1));
    if (d <= 6) {
        kKernels[d](result, scratch, a);
    } else {
        KZFDGeneral<C>(result, scratch, a);
    }
}

// ----------------------------------------------------------------------
// Ishikawa reduction:
//   a·S2 + sum over m = 1..k of ((2·c_m·m - 1)·a·w_m - c_m·a·w_m·S1)
// ----------------------------------------------------------------------

template <int D, class C>
void Quadratizer::IshikawaKernel(Poly<Binary, C>& result, Scratch const& scratch, C a) {
    static_assert(D >= 3 && D <= 6);
    constexpr std::size_t k = (D - 1) / 2;
    C const neg = detail::Neg(a);
    // Auxiliaries, then their products with every x, then the pairs.
    detail::StaticFor<k>([&](auto M) {
        constexpr std::int64_t factor = detail::IshikawaAuxFactor(D, M + 1);
        result.AddTerm(detail::Mono<Binary>(scratch[D + M]), detail::Scaled<C>(factor, a));
    });
    detail::StaticFor<k>([&](auto M) {
        Index const w = scratch[D + M];
        C const product = detail::Scaled<C>(detail::IshikawaWeight(D, M + 1), neg);
        detail::StaticFor<D>(
            [&](auto L) { result.AddTerm(detail::Mono<Binary>(scratch[L], w), product); });
    });
    detail::StaticFor<D - 1>([&](auto I) {
        detail::StaticFor<D - 1 - I>([&](auto J) {
            result.AddTerm(detail::Mono<Binary>(scratch[I], scratch[I + 1 + J]), a);
        });
    });
}

template <class C>
void Quadratizer::IshikawaGeneral(Poly<Binary, C>& result, Scratch const& scratch, std::size_t d,
                                  C a) {
    std::size_t const k = (d - 1) / 2;
    for (std::size_t i = 0; i + 1 < d; ++i) {
        for (std::size_t j = i + 1; j < d; ++j) {
            result.AddTerm(detail::Mono<Binary>(scratch[i], scratch[j]), a);
        }
    }
    C const neg = detail::Neg(a);
    for (std::size_t m = 1; m <= k; ++m) {
        Index const w = scratch[d + m - 1];
        result.AddTerm(detail::Mono<Binary>(w),
                       detail::Scaled<C>(detail::IshikawaAuxFactor(d, m), a));
        C const product = detail::Scaled<C>(detail::IshikawaWeight(d, m), neg);
        for (std::size_t l = 0; l < d; ++l)
            result.AddTerm(detail::Mono<Binary>(scratch[l], w), product);
    }
}

template <class C>
void Quadratizer::IshikawaTerm(BinaryTerm<C> const& term, Poly<Binary, C>& result, Quadratizer& q) {
    static constexpr std::array<detail::BinaryKernel<C>, 7> kKernels = {nullptr,
                                                                        nullptr,
                                                                        nullptr,
                                                                        &IshikawaKernel<3, C>,
                                                                        &IshikawaKernel<4, C>,
                                                                        &IshikawaKernel<5, C>,
                                                                        &IshikawaKernel<6, C>};
    auto const& [m, a] = term;
    std::size_t const d = m.size();
    if (d <= 2) {
        result.AddTerm(m, a);
        return;
    }
    std::size_t const k = (d - 1) >> 1;
    Index const first = q.DrawIndices(static_cast<std::uint32_t>(k));
    Scratch& scratch = detail::ReductionScratch<C>();
    scratch.assign(m.begin(), m.end());
    for (std::size_t i = 0; i < k; ++i) scratch.push_back(first + static_cast<Index>(i));
    if (d <= 6) {
        kKernels[d](result, scratch, a);
    } else {
        IshikawaGeneral<C>(result, scratch, d, a);
    }
}

}  // namespace libtarro
