// Request bodies of the Digital Annealer V3/V4 clients: the "terms" array of a
// large polynomial written in parallel chunks (as sent) against one thread,
// and the V4 document with zero-filled linear terms.

#include <benchmark/benchmark.h>

#include <random>

#include "client/fujitsu/da3_client.hpp"
#include "client/fujitsu/da4_client.hpp"

namespace {

using libtarro::Binary;
using libtarro::Poly;
using DA3 = libtarro::client::FujitsuDA3Client<libtarro::client::DA3SolverClientParameters>;
using DA4 = libtarro::client::FujitsuDA4Client<libtarro::client::DA4SolverClientParameters>;
namespace da_job = libtarro::client::da_job;

/// A sparse quadratic polynomial of n variables with about 4n terms.
Poly<Binary, double> RandomPoly(std::uint32_t n) {
    Poly<Binary, double> p;
    std::mt19937_64 rng(3);
    std::uniform_int_distribution<std::uint32_t> var(0, n - 1);
    std::uniform_real_distribution<double> coef(-10.0, 10.0);
    for (std::uint32_t i = 0; i < n; ++i) {
        p.AddTerm(Binary{i}, coef(rng));
        for (int k = 0; k < 3; ++k) p.AddTerm(Binary{i, var(rng)}, coef(rng));
    }
    return p;
}

void BM_DA3BodyParallelTerms(benchmark::State& state) {
    auto p = RandomPoly(static_cast<std::uint32_t>(state.range(0)));
    DA3 client;
    for (auto _ : state) benchmark::DoNotOptimize(client.MakeRequestJson(p));
    state.SetItemsProcessed(state.iterations() * static_cast<long>(p.size()));
}
BENCHMARK(BM_DA3BodyParallelTerms)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_DA3TermsOneThread(benchmark::State& state) {
    auto p = RandomPoly(static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) {
        std::string out;
        libtarro::client::utility::json::Serialize(out, p, &da_job::TermText<double>, false);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(p.size()));
}
BENCHMARK(BM_DA3TermsOneThread)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_DA4BodyWithConstraints(benchmark::State& state) {
    auto p = RandomPoly(static_cast<std::uint32_t>(state.range(0)));
    std::vector<libtarro::ConstraintTerm<Binary, double, double>> none;
    DA4 client;
    for (auto _ : state) benchmark::DoNotOptimize(client.MakeRequestJson(p, none));
    state.SetItemsProcessed(state.iterations() * static_cast<long>(p.size()));
}
BENCHMARK(BM_DA4BodyWithConstraints)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
