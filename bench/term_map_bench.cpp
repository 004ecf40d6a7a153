// Term map benchmarks: what a copy costs, alone and followed by a write (the
// copy a write into shared storage makes), for a one-term map and for the 2
// million terms of a dense quadratic over 2000 variables; filling such a map.
// Header-only dependencies, so the cases also build against an older term map:
//   g++ -std=c++20 -O2 -I<tree> bench/term_map_bench.cpp -lbenchmark -lbenchmark_main

#include <benchmark/benchmark.h>

#include <cstdint>

#include "core/detail/term_map.hpp"
#include "core/monomial.hpp"

namespace {

using libtarro::Binary;
using libtarro::Index;
using Map = libtarro::detail::OrderedTermMap<Binary, double, libtarro::MonomialHasher<Binary>>;

/// Pairs {i, j}, i < j, in row order until n entries.
Map PairMap(std::int64_t n) {
    Map map;
    map.reserve(static_cast<std::size_t>(n));
    std::int64_t count = 0;
    for (Index i = 0; count < n; ++i) {
        for (Index j = i + 1; j <= i + 2000 && count < n; ++j, ++count) {
            map.try_emplace(Binary{i, j}, 1.0);
        }
    }
    return map;
}

void BM_TermMapCopy(benchmark::State& state) {
    Map const map = PairMap(state.range(0));
    for (auto _ : state) {
        Map copy(map);
        benchmark::DoNotOptimize(copy.size());
    }
    state.counters["terms"] = static_cast<double>(map.size());
}
BENCHMARK(BM_TermMapCopy)->Arg(1)->Arg(1999000)->Unit(benchmark::kMicrosecond);

void BM_TermMapCopyThenWrite(benchmark::State& state) {
    Map const map = PairMap(state.range(0));
    for (auto _ : state) {
        Map copy(map);
        copy.try_emplace(Binary{}, 1.0);
        benchmark::DoNotOptimize(copy.size());
    }
    state.counters["terms"] = static_cast<double>(map.size());
}
BENCHMARK(BM_TermMapCopyThenWrite)->Arg(1)->Arg(1999000)->Unit(benchmark::kMicrosecond);

/// Filling without a reserve, then freeing: the insertion path and the growth
/// of entries and index.
void BM_TermMapFill(benchmark::State& state) {
    for (auto _ : state) {
        Map map;
        std::int64_t count = 0;
        for (Index i = 0; count < state.range(0); ++i) {
            for (Index j = i + 1; j <= i + 2000 && count < state.range(0); ++j, ++count) {
                map.try_emplace(Binary{i, j}, 1.0);
            }
        }
        benchmark::DoNotOptimize(map.size());
    }
    state.counters["terms"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_TermMapFill)->Arg(1999000)->Unit(benchmark::kMillisecond);

/// A one-term map built and freed: the allocations of the smallest polynomial.
void BM_TermMapOneTerm(benchmark::State& state) {
    for (auto _ : state) {
        Map map;
        map.try_emplace(Binary{7}, 1.0);
        benchmark::DoNotOptimize(map.size());
    }
}
BENCHMARK(BM_TermMapOneTerm);

}  // namespace
