// Reduction benchmarks: the class-form folds over variables and the sum of a
// range of polynomials. Each case reports the terms of its result per second.

#include <benchmark/benchmark.h>

#include <numeric>
#include <vector>

#include "core/reduce.hpp"

namespace {

using libtarro::Binary;
using libtarro::Index;
using P = libtarro::Poly<Binary, double>;

std::vector<Index> Iota(Index n) {
    std::vector<Index> v(n);
    std::iota(v.begin(), v.end(), Index{0});
    return v;
}

template <class Fold>
void RunFold(benchmark::State& state, Fold fold) {
    std::vector<Index> const idx = Iota(static_cast<Index>(state.range(0)));
    std::size_t terms = 0;
    for (auto _ : state) {
        P p = fold(idx);
        terms = p.size();
        benchmark::DoNotOptimize(p);
    }
    state.counters["terms/s"] = benchmark::Counter(static_cast<double>(terms),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PairSumOfVariables(benchmark::State& state) {
    RunFold(state,
            [](auto const& idx) { return libtarro::PairSumOfVariables<Binary, double>(idx); });
}
BENCHMARK(BM_PairSumOfVariables)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_UnionOfVariables(benchmark::State& state) {
    RunFold(state, [](auto const& idx) { return libtarro::UnionOfVariables<double>(idx); });
}
BENCHMARK(BM_UnionOfVariables)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_SymmetricDifferenceOfVariables(benchmark::State& state) {
    RunFold(state,
            [](auto const& idx) { return libtarro::SymmetricDifferenceOfVariables<double>(idx); });
}
BENCHMARK(BM_SymmetricDifferenceOfVariables)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_SumPolyOfSingleVariables(benchmark::State& state) {
    std::vector<P> polys;
    for (Index i = 0; i < static_cast<Index>(state.range(0)); ++i) {
        P p;
        p += Binary{i};
        polys.push_back(std::move(p));
    }
    for (auto _ : state) {
        P p = libtarro::SumPoly(polys.begin(), polys.end());
        benchmark::DoNotOptimize(p);
    }
    state.counters["terms/s"] = benchmark::Counter(static_cast<double>(polys.size()),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SumPolyOfSingleVariables)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
