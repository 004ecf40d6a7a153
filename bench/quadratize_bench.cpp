// Degree reduction of a random degree-4 polynomial: 100 000 terms on 1000
// variables, coefficients of both signs, reduced with each method.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/quadratizer.hpp"

namespace {

using libtarro::Index;
using libtarro::Poly;
using libtarro::QuadratizationMethod;
using libtarro::Quadratizer;

constexpr Index kVariables = 1000;
constexpr int kTerms = 100000;

template <class V>
Poly<V, double> const& RandomQuartic() {
    static Poly<V, double> const p = [] {
        std::mt19937 rng(12345);
        std::uniform_int_distribution<Index> var(0, kVariables - 1);
        std::uniform_real_distribution<double> coef(-1.0, 1.0);
        Poly<V, double> out;
        while (static_cast<int>(out.size()) < kTerms) {
            Index idx[4];
            for (Index& i : idx) i = var(rng);
            V m(idx, idx + 4);
            if (m.size() == 4) out.AddTerm(std::move(m), coef(rng));
        }
        return out;
    }();
    return p;
}

void BM_Quadratize(benchmark::State& state) {
    auto const& p = RandomQuartic<libtarro::Binary>();
    Index aux = 0;
    for (auto _ : state) {
        Quadratizer q;
        q.method = static_cast<QuadratizationMethod>(state.range(0));
        q.next_index = kVariables;
        auto r = Quadratizer::Quadratize(p, q);
        benchmark::DoNotOptimize(r);
        aux = q.next_index - kVariables;
    }
    state.counters["auxiliaries"] = aux;
    state.counters["terms/s"] = benchmark::Counter(static_cast<double>(kTerms) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}
// 0 ISHIKAWA_KZFD, 1 SUBSTITUTION, 2 SUBSTITUTION_KZFD, 4 in-order substitution.
BENCHMARK(BM_Quadratize)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_IsingReduce(benchmark::State& state) {
    auto const& p = RandomQuartic<libtarro::Ising>();
    Index aux = 0;
    for (auto _ : state) {
        Quadratizer q;
        q.next_index = kVariables;
        auto r = Quadratizer::IsingReduce(p, q);
        benchmark::DoNotOptimize(r);
        aux = q.next_index - kVariables;
    }
    state.counters["auxiliaries"] = aux;
    state.counters["terms/s"] = benchmark::Counter(static_cast<double>(kTerms) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IsingReduce)->Unit(benchmark::kMillisecond);

}  // namespace
