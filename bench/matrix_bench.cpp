// Matrix storage: the packed row-major upper triangle of QuboMatrix against Boost
// uBLAS's triangular_matrix, on filling from a dense row-major buffer and on the
// energy x^T U x; plus the kind conversion and to_Poly / convert_to_matrix.

#include <benchmark/benchmark.h>

#include <boost/numeric/ublas/triangular.hpp>
#include <boost/numeric/ublas/vector.hpp>
#include <random>
#include <vector>

#include "matrix/matrix.hpp"
#include "matrix/poly_conversion.hpp"

namespace {

namespace ublas = boost::numeric::ublas;
// Boost 1.74's default unbounded_array calls std::allocator::construct, which C++20
// removed; std::vector is the storage that still compiles.
using UblasUpper =
    ublas::triangular_matrix<double, ublas::upper, ublas::row_major, std::vector<double>>;

std::vector<double> DenseBuffer(std::size_t n) {
    std::mt19937_64 random(1);
    std::uniform_real_distribution<double> value(-1, 1);
    std::vector<double> dense(n * n);
    for (auto& v : dense) v = value(random);
    return dense;
}

std::vector<double> RandomBits(std::size_t n) {
    std::mt19937_64 random(2);
    std::vector<double> x(n);
    for (auto& v : x) v = static_cast<double>(random() & 1);
    return x;
}

/// Rows of a dense row-major buffer, as the numpy square constructor sees them.
struct DenseRows {
    struct Row {
        double const* data;
        std::size_t length;
        std::size_t size() const { return length; }
        double operator[](std::size_t k) const { return data[k]; }
    };
    double const* data;
    std::size_t n;
    std::size_t size() const { return n; }
    Row operator[](std::size_t i) const { return {data + i * n, n}; }
};

void BM_PackedFromDense(benchmark::State& state) {
    auto const n = static_cast<std::size_t>(state.range(0));
    auto const dense = DenseBuffer(n);
    for (auto _ : state) {
        auto m = libtarro::QuboMatrix<double>::FromRows(DenseRows{dense.data(), n});
        benchmark::DoNotOptimize(m.data());
    }
    state.SetItemsProcessed(state.iterations() * n * (n + 1) / 2);
}
BENCHMARK(BM_PackedFromDense)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_UblasFromDense(benchmark::State& state) {
    auto const n = static_cast<std::size_t>(state.range(0));
    auto const dense = DenseBuffer(n);
    for (auto _ : state) {
        UblasUpper m(n, n);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = i; j < n; ++j) m(i, j) = dense[i * n + j];
        }
        benchmark::DoNotOptimize(&m.data()[0]);
    }
    state.SetItemsProcessed(state.iterations() * n * (n + 1) / 2);
}
BENCHMARK(BM_UblasFromDense)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_PackedEvaluate(benchmark::State& state) {
    auto const n = static_cast<std::size_t>(state.range(0));
    auto const dense = DenseBuffer(n);
    auto const m = libtarro::QuboMatrix<double>::FromRows(DenseRows{dense.data(), n});
    auto const x = RandomBits(n);
    for (auto _ : state) benchmark::DoNotOptimize(m.Evaluate(std::span<double const>(x)));
    state.SetItemsProcessed(state.iterations() * n * (n + 1) / 2);
}
BENCHMARK(BM_PackedEvaluate)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_UblasEvaluate(benchmark::State& state) {
    auto const n = static_cast<std::size_t>(state.range(0));
    auto const dense = DenseBuffer(n);
    UblasUpper m(n, n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i; j < n; ++j) m(i, j) = dense[i * n + j];
    }
    auto const bits = RandomBits(n);
    ublas::vector<double, std::vector<double>> x(n);
    std::copy(bits.begin(), bits.end(), x.begin());
    for (auto _ : state) {
        ublas::vector<double, std::vector<double>> const ux = ublas::prod(m, x);
        benchmark::DoNotOptimize(ublas::inner_prod(x, ux));
    }
    state.SetItemsProcessed(state.iterations() * n * (n + 1) / 2);
}
BENCHMARK(BM_UblasEvaluate)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_ToIsingMatrix(benchmark::State& state) {
    auto const n = static_cast<std::size_t>(state.range(0));
    auto const dense = DenseBuffer(n);
    auto const m = libtarro::QuboMatrix<double>::FromRows(DenseRows{dense.data(), n});
    for (auto _ : state) benchmark::DoNotOptimize(libtarro::ToIsingMatrix(m).second);
    state.SetItemsProcessed(state.iterations() * n * (n + 1) / 2);
}
BENCHMARK(BM_ToIsingMatrix)->Arg(2000)->Unit(benchmark::kMillisecond);

// 2000 x 2000 dense: 2,001,000 terms.
void BM_MatrixToPoly(benchmark::State& state) {
    std::size_t const n = 2000;
    auto const dense = DenseBuffer(n);
    auto const m = libtarro::QuboMatrix<double>::FromRows(DenseRows{dense.data(), n});
    for (auto _ : state) benchmark::DoNotOptimize(m.to_Poly().size());
    state.SetItemsProcessed(state.iterations() * n * (n + 1) / 2);
}
BENCHMARK(BM_MatrixToPoly)->Unit(benchmark::kMillisecond);

void BM_ConvertToMatrix(benchmark::State& state) {
    std::size_t const n = 2000;
    auto const dense = DenseBuffer(n);
    auto const poly = libtarro::QuboMatrix<double>::FromRows(DenseRows{dense.data(), n}).to_Poly();
    for (auto _ : state) benchmark::DoNotOptimize(libtarro::convert_to_matrix(poly).second);
    state.SetItemsProcessed(state.iterations() * poly.size());
}
BENCHMARK(BM_ConvertToMatrix)->Unit(benchmark::kMillisecond);

}  // namespace
