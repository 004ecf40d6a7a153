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
    CheckProblemSize(model.num_logical_vars(), client::GurobiClient::kNumBits);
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
        return ExchangePenalised(solver, model);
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
