#pragma once
// The solve path of the Digital Annealer clients of API versions 1 and 2;
// included only by solver/solver_fujitsu*.cpp.
//
// The service takes one unconstrained problem: the weighted constraint
// penalties are folded into it, and the problem sent (matrix with its
// constant, or polynomial with its constant term) is also the one on which
// missing energies would be recomputed.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "solver/solver_impl.hpp"

namespace libtarro {

template <class P, client::fujitsu::EndpointVersion E, bool B, class Model>
std::vector<client::LogicalSolution<double>> ClientExchange(
    Solver<client::FujitsuClient<P, E, B>>& solver, Model& model) {
    using Client = client::FujitsuClient<P, E, B>;
    using V = typename detail::ModelVariable<Model>::type;
    auto const n = static_cast<std::uint32_t>(model.num_logical_vars());
    CheckProblemSize(n, Client::kNumBits);
    if (model.from_matrix()) {
        auto [matrix, constant] = model.logical_model_matrix();
        solver.client_result = solver.client.Solve(matrix, constant);
        return PadToModel(ToLogicalSolutions(solver.client_result->solutions, matrix, constant), n);
    } else {
        auto const poly = model.logical_model_poly();
        if constexpr (std::is_same_v<V, Binary>) {
            solver.client_result = solver.client.Solve(poly, 0.0);
        } else {
            solver.client_result = solver.client.Solve(poly);
        }
        return PadToModel(ToLogicalSolutions(solver.client_result->solutions, poly), n);
    }
}

/// Instantiates the solver of the Digital Annealer client with parameters `P`
/// at endpoint version `E`, with its solve paths for the model kinds the
/// bindings take (one instantiation file per API version).
#define LIBTARRO_INSTANTIATE_DA_SOLVE_MODEL(P, E, V, C, CC, M)            \
    template client::SolverResult<C>                                      \
    Solver<detail::DAClient<P, E>>::Solve<QuadraticModel<V, C, CC, M>>(   \
        QuadraticModel<V, C, CC, M>&);                                    \
    template client::SolverResult<C>                                      \
    Solver<detail::DAClient<P, E>>::Execute<QuadraticModel<V, C, CC, M>>( \
        QuadraticModel<V, C, CC, M>&);
#define LIBTARRO_INSTANTIATE_DA_SOLVER(P, E)                                  \
    template class Solver<detail::DAClient<P, E>>;                            \
    LIBTARRO_INSTANTIATE_DA_SOLVE_MODEL(P, E, Binary, double, double, double) \
    LIBTARRO_INSTANTIATE_DA_SOLVE_MODEL(P, E, Binary, int, int, int)          \
    LIBTARRO_INSTANTIATE_DA_SOLVE_MODEL(P, E, Ising, double, double, double)  \
    LIBTARRO_INSTANTIATE_DA_SOLVE_MODEL(P, E, Ising, int, int, int)           \
    LIBTARRO_INSTANTIATE_DA_SOLVE_MODEL(P, E, Binary, double, int, double)

}  // namespace libtarro
