// The solver of the NEC vector annealing client for the five model kinds.

#include "solver/solver.hpp"
#include "solver/solver_impl.hpp"

namespace libtarro {

template <>
template <class Model>
client::SolverResult<SolverEnergyOf<Model>> Solver<client::NECClient>::Execute(Model& model) {
    using V = typename detail::ModelVariable<Model>::type;
    CheckProblemSize(model.num_logical_vars(), client::NECClient::kNumBits);
    std::vector<client::LogicalSolution<double>> logical;
    if (model.from_matrix()) {
        // The penalised matrix alone: no constraint groups, whatever the flags.
        auto [matrix, constant] = model.logical_model_matrix();
        client_result = client.Solve(matrix, constant);
        logical = ToLogicalSolutions(client_result->solutions, matrix, constant);
    } else if constexpr (std::is_same_v<V, Binary>) {
        // The request folds the penalties in and lists the recognised
        // constraints beside them; every reply solution carries an energy.
        client_result = client.Solve(model.logical_poly(), model.constraint_terms());
        logical = detail::CopySolutions(client_result->solutions);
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

#define LIBTARRO_INSTANTIATE_NEC_SOLVE(V, C, CC, M) \
    template client::SolverResult<C>                \
    Solver<client::NECClient>::Solve<QuadraticModel<V, C, CC, M>>(QuadraticModel<V, C, CC, M>&);
LIBTARRO_FOR_EACH_SOLVER_MODEL(LIBTARRO_INSTANTIATE_NEC_SOLVE)
#undef LIBTARRO_INSTANTIATE_NEC_SOLVE

}  // namespace libtarro
