// The solver of the ABS QUBO solver client for the five model kinds.

#include "solver/solver.hpp"
#include "solver/solver_impl.hpp"

namespace libtarro {

template <>
template <class Model>
client::SolverResult<SolverEnergyOf<Model>> Solver<client::ABSClient>::Execute(Model& model) {
    CheckProblemSize(model.num_logical_vars(), client::ABSClient::kNumBits);
    // The service takes no constraints: the weighted penalties are folded into
    // the problem, and energies are those of the problem sent.
    std::vector<client::LogicalSolution<double>> logical;
    if (model.from_matrix()) {
        auto [matrix, constant] = model.logical_model_matrix();
        client_result = client.Solve(matrix, constant);
        logical = ToLogicalSolutions(client_result->solutions, matrix, constant);
    } else {
        auto poly = model.logical_model_poly();
        client_result = client.Solve(poly);
        logical = ToLogicalSolutions(client_result->solutions, poly);
    }
    client::LogicalResult<double> fresh_logical;
    fresh_logical.solutions = std::move(logical);
    logical_result = std::move(fresh_logical);
    if (deduplicate) Deduplicate(*logical_result);
    if (sort_solution) SortByEnergy(logical_result->solutions);
    return MakeSolverResult(*logical_result, model);
}

#define LIBTARRO_INSTANTIATE_ABS_SOLVE(V, C, CC, M) \
    template client::SolverResult<C>                \
    Solver<client::ABSClient>::Solve<QuadraticModel<V, C, CC, M>>(QuadraticModel<V, C, CC, M>&);
LIBTARRO_FOR_EACH_SOLVER_MODEL(LIBTARRO_INSTANTIATE_ABS_SOLVE)
#undef LIBTARRO_INSTANTIATE_ABS_SOLVE

}  // namespace libtarro
