// The Gurobi solver's job and its instantiations for the five model kinds.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "solver/solver.hpp"
#include "solver/solver_impl.hpp"

namespace libtarro {

/// Binary models: constraints become Gurobi constraints beside the unpenalised
/// objective, so missing energies are recomputed without penalties. Ising
/// models: the weighted penalties are folded in, and the problem sent is the
/// one missing energies are recomputed on.
template <class Model>
std::vector<client::LogicalSolution<double>> ClientExchange(Solver<client::GurobiClient>& solver,
                                                            Model& model) {
    using V = typename detail::ModelVariable<Model>::type;
    auto const n = static_cast<std::uint32_t>(model.num_logical_vars());
    if (n > static_cast<std::uint32_t>(client::GurobiClient::kNumBits)) {
        throw std::out_of_range("The problem size is " + std::to_string(n) +
                                " and exceeds the maximum number of bits of " +
                                std::to_string(client::GurobiClient::kNumBits));
    }
    auto& client = solver.client;
    auto& client_result = solver.client_result;
    if constexpr (std::is_same_v<V, Binary>) {
        if (model.from_matrix()) {
            auto [matrix, constant] = model.logical_matrix();
            client_result = client.Solve(matrix, model.constraint_terms(), constant);
            return ToLogicalSolutions(client_result->solutions, matrix, constant);
        } else {
            auto const& poly = model.logical_poly();
            client_result = client.Solve(poly, model.constraint_terms());
            return ToLogicalSolutions(client_result->solutions, poly);
        }
    } else {
        if (model.from_matrix()) {
            auto [matrix, constant] = model.logical_model_matrix();
            client_result = client.Solve(matrix, constant);
            return ToLogicalSolutions(client_result->solutions, matrix, constant);
        } else {
            auto poly = model.logical_model_poly();
            client_result = client.Solve(poly);
            return ToLogicalSolutions(client_result->solutions, poly);
        }
    }
}

template class Solver<client::GurobiClient>;

#define LIBTARRO_INSTANTIATE_GUROBI_SOLVE(V, C, CC, M)                  \
    template client::SolverResult<C>                                    \
    Solver<client::GurobiClient>::Solve<QuadraticModel<V, C, CC, M>>(   \
        QuadraticModel<V, C, CC, M>&);                                  \
    template client::SolverResult<C>                                    \
    Solver<client::GurobiClient>::Execute<QuadraticModel<V, C, CC, M>>( \
        QuadraticModel<V, C, CC, M>&);
LIBTARRO_FOR_EACH_SOLVER_MODEL(LIBTARRO_INSTANTIATE_GUROBI_SOLVE)

}  // namespace libtarro
