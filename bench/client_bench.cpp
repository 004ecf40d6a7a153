// Request bodies of the annealing-engine client: a dense QUBO matrix written
// with its rows in parallel chunks (as sent) against one thread, and the number
// texts that dominate both.

#include <benchmark/benchmark.h>

#include <numeric>
#include <random>
#include <span>
#include <vector>

#include "client/http/json_writer.hpp"
#include "client/volmora/volmora_client.hpp"

namespace {

using libtarro::QuboMatrix;
using libtarro::client::VolmoraClient;
namespace json = libtarro::client::utility::json;

QuboMatrix<double> RandomMatrix(std::size_t n) {
    QuboMatrix<double> m(n);
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> d(-10.0, 10.0);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i; j < n; ++j) m.at(i, j) = d(rng);
    }
    return m;
}

void BM_MatrixBodyParallelRows(benchmark::State& state) {
    auto m = RandomMatrix(static_cast<std::size_t>(state.range(0)));
    VolmoraClient client;
    for (auto _ : state) benchmark::DoNotOptimize(client.ToJson(m, 1.0));
    state.SetItemsProcessed(state.iterations() * static_cast<long>(m.packed_size()));
}
BENCHMARK(BM_MatrixBodyParallelRows)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_MatrixBodyOneThread(benchmark::State& state) {
    auto m = RandomMatrix(static_cast<std::size_t>(state.range(0)));
    std::size_t const n = m.size();
    auto row_text = [&m, n](std::size_t i) {
        std::string text;
        json::Serialize(text, std::span<double const>(m.data() + m.RowOffset(i), n - i), false);
        return text;
    };
    // An index vector: clang 14 rejects libstdc++ 12's iota_view.
    std::vector<std::size_t> rows(n);
    std::iota(rows.begin(), rows.end(), std::size_t{0});
    for (auto _ : state) {
        std::string out;
        json::Serialize(out, rows, row_text, false);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(m.packed_size()));
}
BENCHMARK(BM_MatrixBodyOneThread)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_DoubleText(benchmark::State& state) {
    std::vector<double> values(4096);
    std::mt19937_64 rng(2);
    std::uniform_real_distribution<double> d(-1e6, 1e6);
    for (double& v : values) v = d(rng);
    for (auto _ : state) {
        for (double v : values) benchmark::DoNotOptimize(json::ToString(v));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(values.size()));
}
BENCHMARK(BM_DoubleText);

}  // namespace
