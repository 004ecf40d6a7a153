// The Hitachi solve path for the five model kinds.

#include <stdexcept>
#include <string>

#include "solver/embedding/physical_model.hpp"
#include "solver/solver.hpp"
#include "solver/solver_impl.hpp"

namespace libtarro {

namespace {

/// The clique layout up to 512 variables, the searched embedding above.
template <class V, class C>
minor_embedding::PhysicalModel<V, C> EmbedLogical(Poly<V, C> const& logical, std::size_t n,
                                                  std::int64_t time_limit_ms) {
    if (n <= 512) return minor_embedding::PhysicalModel<V, C>(std::in_place_index<0>, logical, n);
    return minor_embedding::PhysicalModel<V, C>(std::in_place_index<1>, logical, n, time_limit_ms);
}

}  // namespace

/// Embeds the logical problem, sends it, stores the client result and decodes
/// every returned solution chain by chain.
template <class Model>
std::vector<client::LogicalSolution<double>> ClientExchange(Solver<client::HitachiClient>& solver,
                                                            Model& model) {
    std::size_t const n = model.num_logical_vars();
    CheckProblemSize(n, kHitachiMaxVariables);
    // Objective plus weighted penalties, at most quadratic, over 0 .. n - 1.
    auto logical = model.ConstraintPenalty();
    logical += model.logical_poly();

    auto physical = EmbedLogical(logical, n, solver.embedding_time_limit);
    auto embedded = std::visit(
        [&](auto& m) { return minor_embedding::ApplyChainStrength(m, solver.chain_strength, 1.0); },
        physical);
    solver.client_result = solver.client.Solve(embedded.polynomial);

    std::vector<client::LogicalSolution<double>> decoded;
    decoded.reserve(solver.client_result->solutions.size());
    for (auto const& solution : solver.client_result->solutions) {
        decoded.push_back(minor_embedding::DecodeSolution(n, logical, physical, solution));
    }
    return decoded;
}

template class Solver<client::HitachiClient>;

#define LIBTARRO_INSTANTIATE_HITACHI_SOLVE(V, C, CC, M)                  \
    template client::SolverResult<C>                                     \
    Solver<client::HitachiClient>::Solve<QuadraticModel<V, C, CC, M>>(   \
        QuadraticModel<V, C, CC, M>&);                                   \
    template client::SolverResult<C>                                     \
    Solver<client::HitachiClient>::Execute<QuadraticModel<V, C, CC, M>>( \
        QuadraticModel<V, C, CC, M>&);
LIBTARRO_FOR_EACH_SOLVER_MODEL(LIBTARRO_INSTANTIATE_HITACHI_SOLVE)
#undef LIBTARRO_INSTANTIATE_HITACHI_SOLVE

}  // namespace libtarro
