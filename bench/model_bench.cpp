// The model and output phases on a 2000-variable dense quadratic (1 999 000
// terms): the model of a polynomial whose variables are 0..n-1 (the logical
// objective is a copy), of one with gaps (renumbered term by term), its matrix,
// and the polynomial of a matrix-form model.

#include <benchmark/benchmark.h>

#include "model/quadratic_model.hpp"

namespace {

using libtarro::Binary;
using libtarro::Index;
using P = libtarro::Poly<Binary, double>;
using Model = libtarro::DoubleModel<Binary>;

constexpr Index kVars = 2000;

/// Σ_{i<j} ((i j) % 7 + 1) x_{s i} x_{s j}: stride s = 1 keeps the variables dense.
P DensePairs(Index n, Index stride) {
    P p;
    p.terms.reserve(std::size_t{n} * (n - 1) / 2);
    for (Index i = 0; i < n; ++i) {
        for (Index j = i + 1; j < n; ++j)
            p.AddTerm(Binary{stride * i, stride * j}, (i * j) % 7 + 1);
    }
    return p;
}

void SetRate(benchmark::State& state, double terms) {
    state.counters["terms/s"] =
        benchmark::Counter(terms, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ModelOfPoly(benchmark::State& state) {
    P const p = DensePairs(kVars, static_cast<Index>(state.range(0)));
    for (auto _ : state) {
        Model model(p);
        benchmark::DoNotOptimize(model.num_logical_vars());
    }
    SetRate(state, static_cast<double>(p.size()));
}
BENCHMARK(BM_ModelOfPoly)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_LogicalMatrixOfPolyModel(benchmark::State& state) {
    P const p = DensePairs(kVars, 1);
    for (auto _ : state) {
        state.PauseTiming();
        Model model(p);
        state.ResumeTiming();
        benchmark::DoNotOptimize(model.logical_matrix().first.data());
    }
    SetRate(state, static_cast<double>(p.size()));
}
BENCHMARK(BM_LogicalMatrixOfPolyModel)->Unit(benchmark::kMillisecond);

void BM_LogicalPolyOfMatrixModel(benchmark::State& state) {
    auto const matrix = libtarro::convert_to_matrix(DensePairs(kVars, 1), kVars).first;
    for (auto _ : state) {
        Model model(matrix, 0.0);
        benchmark::DoNotOptimize(model.logical_poly().size());
    }
    SetRate(state, static_cast<double>(kVars) * (kVars - 1) / 2);
}
BENCHMARK(BM_LogicalPolyOfMatrixModel)->Unit(benchmark::kMillisecond);

}  // namespace
