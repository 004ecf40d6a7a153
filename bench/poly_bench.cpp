// Polynomial core benchmarks. Each case reports terms (or products) per second;
// run one case under /usr/bin/time -v to read its peak memory, e.g.
//   /usr/bin/time -v build/bench/kestrin_bench --benchmark_filter=PairSumByAccumulation

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/poly.hpp"

namespace {

using libtarro::Binary;
using libtarro::Index;
using P = libtarro::Poly<Binary, double>;

constexpr Index kPairVars = 2000;  // 1 999 000 quadratic terms

P Var(Index i) {
    P p;
    p += Binary{i};
    return p;
}

P PairSumPoly(Index n) {
    P p;
    for (Index i = 0; i < n; ++i) {
        for (Index j = i + 1; j < n; ++j) p.AddTerm(Binary{i, j}, 1.0);
    }
    return p;
}

void SetRate(benchmark::State& state, double items) {
    state.counters["terms/s"] =
        benchmark::Counter(items, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["terms"] = items;
}

// Baseline for (a): the same keys straight into the bare term map.
void BM_BareMapInsert(benchmark::State& state) {
    Index const n = static_cast<Index>(state.range(0));
    for (auto _ : state) {
        libtarro::TermMap<Binary, double> map;
        for (Index i = 0; i < n; ++i) {
            for (Index j = i + 1; j < n; ++j) map.try_emplace(Binary{i, j}, 1.0);
        }
        benchmark::DoNotOptimize(map.size());
    }
    SetRate(state, n * (n - 1) / 2.0);
}
BENCHMARK(BM_BareMapInsert)->Arg(kPairVars)->Unit(benchmark::kMillisecond);

// (a) Σ_{i<j} x_i x_j built term by term with the accumulation rule.
void BM_PairSumByAccumulation(benchmark::State& state) {
    Index const n = static_cast<Index>(state.range(0));
    for (auto _ : state) {
        P p = PairSumPoly(n);
        benchmark::DoNotOptimize(p.size());
    }
    SetRate(state, n * (n - 1) / 2.0);
}
BENCHMARK(BM_PairSumByAccumulation)->Arg(kPairVars)->Unit(benchmark::kMillisecond);

// (a') the same polynomial through PairSum over single-variable polynomials
// (one polynomial product per pair, as the Python pair_sum does).
void BM_PairSumFold(benchmark::State& state) {
    Index const n = static_cast<Index>(state.range(0));
    std::vector<P> vars;
    for (Index i = 0; i < n; ++i) vars.push_back(Var(i));
    for (auto _ : state) {
        P p = libtarro::PairSum(vars.begin(), vars.end());
        benchmark::DoNotOptimize(p.size());
    }
    SetRate(state, n * (n - 1) / 2.0);
}
BENCHMARK(BM_PairSumFold)->Arg(kPairVars)->Unit(benchmark::kMillisecond);

// (b) the square of a 1000-term linear polynomial: 10^6 term products.
void BM_SquareOfLinear(benchmark::State& state) {
    Index const n = static_cast<Index>(state.range(0));
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> coef(-1.0, 1.0);
    P lin;
    for (Index i = 0; i < n; ++i) lin.AddTerm(Binary{i}, coef(rng));
    for (auto _ : state) {
        P sq = lin * lin;
        benchmark::DoNotOptimize(sq.size());
    }
    state.counters["products/s"] =
        benchmark::Counter(double(n) * n, benchmark::Counter::kIsIterationInvariantRate);
    SetRate(state, n * (n + 1) / 2.0);
}
BENCHMARK(BM_SquareOfLinear)->Arg(1000)->Unit(benchmark::kMillisecond);

// (c) TSP objective Σ_t Σ_{i,j} d_ij x_{i,t} x_{j,t+1} (cyclic in t), built the
// way a user writes it: per (t, i) the product of x_{i,t} with the weighted
// next-step row Σ_j d_ij x_{j,t+1}, accumulated.
void BM_TspObjective(benchmark::State& state) {
    Index const n = static_cast<Index>(state.range(0));
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> dist(1.0, 100.0);
    std::vector<double> d(n * n);
    for (auto& v : d) v = dist(rng);
    auto x = [n](Index city, Index t) { return Var(city * n + t % n); };
    for (auto _ : state) {
        P obj;
        for (Index t = 0; t < n; ++t) {
            for (Index i = 0; i < n; ++i) {
                P row;
                for (Index j = 0; j < n; ++j) {
                    if (i != j) row.AddTerm(Binary{j * n + (t + 1) % n}, d[i * n + j]);
                }
                obj += x(i, t) * row;
            }
        }
        benchmark::DoNotOptimize(obj.size());
    }
    SetRate(state, double(n) * n * (n - 1));
}
BENCHMARK(BM_TspObjective)->Arg(40)->Unit(benchmark::kMillisecond);

// (c') the same objective by one product per term: d_ij * x_{i,t} * x_{j,t+1}.
void BM_TspObjectiveTermwise(benchmark::State& state) {
    Index const n = static_cast<Index>(state.range(0));
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> dist(1.0, 100.0);
    std::vector<double> d(n * n);
    for (auto& v : d) v = dist(rng);
    std::vector<P> x;
    for (Index v = 0; v < n * n; ++v) x.push_back(Var(v));
    for (auto _ : state) {
        P obj;
        for (Index t = 0; t < n; ++t) {
            for (Index i = 0; i < n; ++i) {
                for (Index j = 0; j < n; ++j) {
                    if (i != j) obj += (x[i * n + t] * d[i * n + j]) * x[j * n + (t + 1) % n];
                }
            }
        }
        benchmark::DoNotOptimize(obj.size());
    }
    SetRate(state, double(n) * n * (n - 1));
}
BENCHMARK(BM_TspObjectiveTermwise)->Arg(40)->Unit(benchmark::kMillisecond);

// (d) evaluation of (a) on a value list.
void BM_EvaluatePairSum(benchmark::State& state) {
    Index const n = static_cast<Index>(state.range(0));
    P p = PairSumPoly(n);
    std::vector<int> values(n);
    std::mt19937 rng(3);
    for (auto& v : values) v = static_cast<int>(rng() & 1);
    for (auto _ : state) benchmark::DoNotOptimize(p.Evaluate(values));
    SetRate(state, static_cast<double>(p.size()));
}
BENCHMARK(BM_EvaluatePairSum)->Arg(kPairVars)->Unit(benchmark::kMillisecond);

// Copy of (a): the cost every value-semantics hand-over pays.
void BM_CopyPairSum(benchmark::State& state) {
    P p = PairSumPoly(static_cast<Index>(state.range(0)));
    for (auto _ : state) {
        P copy = p;
        benchmark::DoNotOptimize(copy.size());
    }
    SetRate(state, static_cast<double>(p.size()));
}
BENCHMARK(BM_CopyPairSum)->Arg(kPairVars)->Unit(benchmark::kMillisecond);

}  // namespace
