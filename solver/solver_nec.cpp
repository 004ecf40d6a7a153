// The solver of the NEC vector annealing client for the five model kinds.

#include "solver/solver.hpp"
#include "solver/solver_impl.hpp"

namespace libtarro {

template <class Model>
std::vector<client::LogicalSolution<double>> ClientExchange(Solver<client::NECClient>& solver,
                                                            Model& model) {
    using V = typename detail::ModelVariable<Model>::type;
    CheckProblemSize(model.num_logical_vars(), client::NECClient::kNumBits);
    if (model.from_matrix()) {
        // The penalised matrix alone: no constraint groups, whatever the flags.
        auto [matrix, constant] = model.logical_model_matrix();
        solver.client_result = solver.client.Solve(matrix, constant);
        return ToLogicalSolutions(solver.client_result->solutions, matrix, constant);
    }
    if constexpr (std::is_same_v<V, Binary>) {
        // The request folds the penalties in and lists the recognised
        // constraints beside them; every reply solution carries an energy.
        solver.client_result = solver.client.Solve(model.logical_poly(), model.constraint_terms());
        return detail::CopySolutions(solver.client_result->solutions);
    } else {
        auto poly = model.logical_model_poly();
        solver.client_result = solver.client.Solve(poly);
        return ToLogicalSolutions(solver.client_result->solutions, poly);
    }
}

#define LIBTARRO_INSTANTIATE_NEC_SOLVE(V, C, CC, M) \
    template client::SolverResult<C>                \
    Solver<client::NECClient>::Solve<QuadraticModel<V, C, CC, M>>(QuadraticModel<V, C, CC, M>&);
LIBTARRO_FOR_EACH_SOLVER_MODEL(LIBTARRO_INSTANTIATE_NEC_SOLVE)
#undef LIBTARRO_INSTANTIATE_NEC_SOLVE

}  // namespace libtarro
