// The solver of the ABS QUBO solver client for the five model kinds.

#include "solver/solver.hpp"
#include "solver/solver_impl.hpp"

namespace libtarro {

/// The service takes no constraints: the weighted penalties are folded into
/// the problem, and energies are those of the problem sent.
template <class Model>
std::vector<client::LogicalSolution<double>> ClientExchange(Solver<client::ABSClient>& solver,
                                                            Model& model) {
    CheckProblemSize(model.num_logical_vars(), client::ABSClient::kNumBits);
    return ExchangePenalised(solver, model);
}

#define LIBTARRO_INSTANTIATE_ABS_SOLVE(V, C, CC, M) \
    template client::SolverResult<C>                \
    Solver<client::ABSClient>::Solve<QuadraticModel<V, C, CC, M>>(QuadraticModel<V, C, CC, M>&);
LIBTARRO_FOR_EACH_SOLVER_MODEL(LIBTARRO_INSTANTIATE_ABS_SOLVE)
#undef LIBTARRO_INSTANTIATE_ABS_SOLVE

}  // namespace libtarro
