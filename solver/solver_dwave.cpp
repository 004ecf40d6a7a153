// The solvers of the D-Wave clients. The QPU sampler path embeds the logical
// model on the solver's hardware graph (built-in data or the D-Wave packages),
// samples the physical polynomial and reads each sample back by a majority vote
// per chain. The Leap hybrid path folds the constraint penalties into the
// problem and sends it as it is.

#include <array>
#include <string>

#include "client/dwave/graph_cache.hpp"
#include "solver/chain_embedding.hpp"
#include "solver/solver.hpp"
#include "solver/solver_impl.hpp"

namespace libtarro {

namespace {

using client::DWaveSamplerClient;
using client::LeapHybridSamplerClient;

/// The embedding of n variables for the client's solver: the built-in data
/// when the solver has some, else a clique embedding found by the packages.
chain_embedding::Embedding MakeEmbedding(DWaveSamplerClient const& client, std::uint64_t n) {
    chain_embedding::Embedding embedding(n);
    auto const name = client.solver.get();
    if (!name) throw std::invalid_argument("Solver name is not specified in the client");
    if (auto cached = client::dwave::EmbedFromGraphCache(*name, n)) {
        cached->num_variables = embedding.num_variables;
        embedding = std::move(*cached);
    } else {
        client::dwave::FindCliqueEmbedding(embedding, client, n);
    }
    return embedding;
}

/// Solvers outside the built-in data sample with the embedding's chains.
void SetChainsParameter(DWaveSamplerClient& client,
                        std::vector<std::vector<std::uint32_t>> const& chains) {
    static std::array<char const*, 3> const cached = {"Advantage_system6.3", "Advantage_system4.1",
                                                      "Advantage2_prototype1.1"};
    auto const& name = client.connection.solver;
    for (char const* c : cached) {
        if (name && *name == c) return;
    }
    std::vector<std::vector<int>> value;
    value.reserve(chains.size());
    for (auto const& chain : chains) value.emplace_back(chain.begin(), chain.end());
    client.parameters.chains.set(value);
}

}  // namespace

/// The QPU path: embed, sample the physical polynomial, read each sample back
/// by a majority vote per chain.
template <class Model>
std::vector<client::LogicalSolution<double>> ClientExchange(Solver<DWaveSamplerClient>& solver,
                                                            Model& model) {
    using V = typename detail::ModelVariable<Model>::type;
    std::size_t const n = model.num_logical_vars();
    model.logical_poly();
    auto const logical = model.logical_model_poly();
    using C = typename std::remove_cvref_t<decltype(logical)>::Coef;

    chain_embedding::EmbeddedProblem<V, C> problem{convert_to_matrix(logical, n).first, {}, {}};
    problem.embedding = MakeEmbedding(solver.client, n);
    chain_embedding::EmbedPolynomial(problem, logical);
    auto physical = chain_embedding::ApplyChainStrength(problem, solver.chain_strength);
    SetChainsParameter(solver.client, physical.chains);
    solver.client_result = solver.client.Solve(physical.physical);

    std::vector<client::LogicalSolution<double>> solutions;
    solutions.reserve(solver.client_result->solutions.size());
    for (auto const& s : solver.client_result->solutions) {
        solutions.push_back(chain_embedding::UnembedSolution(problem.embedding, logical, s));
    }
    return solutions;
}

/// The Leap hybrid path: the penalties folded into the problem, which is sent
/// as it is; missing energies are recomputed on it.
template <class Model>
std::vector<client::LogicalSolution<double>> ClientExchange(Solver<LeapHybridSamplerClient>& solver,
                                                            Model& model) {
    CheckProblemSize(model.num_logical_vars(), LeapHybridSamplerClient::kNumBits);
    if (model.from_matrix()) {
        auto [matrix, constant] = model.logical_model_matrix();
        solver.client_result = solver.client.Solve(matrix, constant);
        return ToLogicalSolutions(solver.client_result->solutions, matrix, constant);
    }
    model.logical_poly();
    auto poly = model.logical_model_poly();
    solver.client_result = solver.client.Solve(poly);
    return ToLogicalSolutions(solver.client_result->solutions, poly);
}

template class Solver<DWaveSamplerClient>;
template class Solver<LeapHybridSamplerClient>;

#define LIBTARRO_INSTANTIATE_DWAVE_SOLVE(CLIENT, V, C, CC, M)                              \
    template client::SolverResult<C> Solver<CLIENT>::Solve<QuadraticModel<V, C, CC, M>>(   \
        QuadraticModel<V, C, CC, M>&);                                                     \
    template client::SolverResult<C> Solver<CLIENT>::Execute<QuadraticModel<V, C, CC, M>>( \
        QuadraticModel<V, C, CC, M>&);
#define LIBTARRO_INSTANTIATE_SAMPLER(V, C, CC, M) \
    LIBTARRO_INSTANTIATE_DWAVE_SOLVE(DWaveSamplerClient, V, C, CC, M)
#define LIBTARRO_INSTANTIATE_HYBRID(V, C, CC, M) \
    LIBTARRO_INSTANTIATE_DWAVE_SOLVE(LeapHybridSamplerClient, V, C, CC, M)
LIBTARRO_FOR_EACH_SOLVER_MODEL(LIBTARRO_INSTANTIATE_SAMPLER)
LIBTARRO_FOR_EACH_SOLVER_MODEL(LIBTARRO_INSTANTIATE_HYBRID)

}  // namespace libtarro
