// The solve paths of the simulated-bifurcation clients and their
// instantiations for the five model kinds.
//
// SBM: every constraint's weighted penalty is folded into the QUBO that is
// sent. SQBM+: the logical objective goes with the model's constraint terms,
// and the client sorts them (quadratic penalties folded in, linear terms as
// rows of a "qplib" problem file); Ising models fold every penalty as on SBM.

#include "solver/solver.hpp"
#include "solver/solver_impl.hpp"

namespace libtarro {

namespace {

template <class Model>
constexpr bool kIsBinaryModel = std::is_same_v<typename detail::ModelVariable<Model>::type, Binary>;

/// Sends the objective with every weighted penalty folded in through the
/// client's plain solve; stores the client result and returns the logical
/// solutions, energies recomputed on the problem sent where missing.
template <class Client, class Model>
std::vector<client::LogicalSolution<double>> SolvePenalised(Solver<Client>& solver, Model& model) {
    if (model.from_matrix()) {
        auto [matrix, constant] = model.logical_model_matrix();
        solver.client_result = solver.client.Solve(matrix, constant);
        return ToLogicalSolutions(solver.client_result->solutions, matrix, constant);
    }
    static_cast<void>(model.logical_poly());
    auto poly = model.ConstraintPenalty();
    poly += model.logical_poly();
    solver.client_result = solver.client.Solve(poly);
    return PadToModel(ToLogicalSolutions(solver.client_result->solutions, poly),
                      model.num_logical_vars());
}

}  // namespace

template <class Model>
std::vector<client::LogicalSolution<double>> ClientExchange(
    Solver<client::ToshibaSbmClient>& solver, Model& model) {
    CheckProblemSize(model.num_logical_vars(), client::ToshibaSbmClient::kNumBits);
    return SolvePenalised(solver, model);
}

template <class Model>
std::vector<client::LogicalSolution<double>> ClientExchange(
    Solver<client::ToshibaSqbm2Client>& solver, Model& model) {
    CheckProblemSize(model.num_logical_vars(), client::ToshibaSqbm2Client::kNumBits);
    if constexpr (kIsBinaryModel<Model>) {
        if (model.from_matrix()) {
            auto [matrix, constant] = model.logical_matrix();
            solver.client_result = solver.client.Solve(matrix, model.constraint_terms(), constant);
            return ToLogicalSolutions(solver.client_result->solutions, matrix, constant);
        }
        auto const& poly = model.logical_poly();
        solver.client_result = solver.client.Solve(poly, model.constraint_terms());
        return PadToModel(ToLogicalSolutions(solver.client_result->solutions, poly),
                          model.num_logical_vars());
    } else {
        return SolvePenalised(solver, model);
    }
}

template class Solver<client::ToshibaSbmClient>;
template class Solver<client::ToshibaSqbm2Client>;

#define LIBTARRO_INSTANTIATE_TOSHIBA_SOLVE(V, C, CC, M)                       \
    template client::SolverResult<C>                                          \
    Solver<client::ToshibaSbmClient>::Solve<QuadraticModel<V, C, CC, M>>(     \
        QuadraticModel<V, C, CC, M>&);                                        \
    template client::SolverResult<C>                                          \
    Solver<client::ToshibaSbmClient>::Execute<QuadraticModel<V, C, CC, M>>(   \
        QuadraticModel<V, C, CC, M>&);                                        \
    template client::SolverResult<C>                                          \
    Solver<client::ToshibaSqbm2Client>::Solve<QuadraticModel<V, C, CC, M>>(   \
        QuadraticModel<V, C, CC, M>&);                                        \
    template client::SolverResult<C>                                          \
    Solver<client::ToshibaSqbm2Client>::Execute<QuadraticModel<V, C, CC, M>>( \
        QuadraticModel<V, C, CC, M>&);
LIBTARRO_FOR_EACH_SOLVER_MODEL(LIBTARRO_INSTANTIATE_TOSHIBA_SOLVE)
#undef LIBTARRO_INSTANTIATE_TOSHIBA_SOLVE

}  // namespace libtarro
