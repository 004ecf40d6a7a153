// The solvers of the QAOA clients. A model built from a matrix goes to the
// client as one matrix with the weighted penalties folded in; a polynomial
// model goes as its logical objective with the constraint terms beside it, so
// that the client can hand one-hot constraints to the runner as groups.

#include <string>

#include "client/qaoa/qaoa_client.hpp"
#include "solver/solver.hpp"
#include "solver/solver_impl.hpp"

namespace libtarro {

namespace {

using client::QiskitClient;
using client::QulacsClient;

template <class Client, class Model>
client::SolverResult<SolverEnergyOf<Model>> ExecuteQaoa(Solver<Client>& solver, Model& model) {
    std::size_t const n = model.num_logical_vars();
    if (n > static_cast<std::size_t>(Client::kNumBits)) {
        throw std::out_of_range("The problem size is " + std::to_string(n) +
                                " and exceeds the maximum number of bits of " +
                                std::to_string(Client::kNumBits));
    }
    std::vector<client::LogicalSolution<double>> logical;
    if (model.from_matrix()) {
        auto [matrix, constant] = model.logical_model_matrix();
        solver.client_result = solver.client.Solve(matrix, constant);
        logical = ToLogicalSolutions(solver.client_result->solutions, matrix, constant);
    } else {
        auto const& poly = model.logical_poly();
        solver.client_result = solver.client.Solve(poly, model.constraint_terms());
        logical = ToLogicalSolutions(solver.client_result->solutions, poly);
    }
    client::LogicalResult<double> fresh_logical;
    fresh_logical.solutions = std::move(logical);
    solver.logical_result = std::move(fresh_logical);
    if (solver.deduplicate) Deduplicate(*solver.logical_result);
    if (solver.sort_solution) SortByEnergy(solver.logical_result->solutions);
    return MakeSolverResult(*solver.logical_result, model);
}

}  // namespace

template <>
template <class Model>
client::SolverResult<SolverEnergyOf<Model>> Solver<QiskitClient>::Execute(Model& model) {
    return ExecuteQaoa(*this, model);
}

template <>
template <class Model>
client::SolverResult<SolverEnergyOf<Model>> Solver<QulacsClient>::Execute(Model& model) {
    return ExecuteQaoa(*this, model);
}

template class Solver<QiskitClient>;
template class Solver<QulacsClient>;

#define LIBTARRO_INSTANTIATE_QAOA_SOLVE(V, C, CC, M)                                           \
    template client::SolverResult<C> Solver<QiskitClient>::Solve<QuadraticModel<V, C, CC, M>>( \
        QuadraticModel<V, C, CC, M>&);                                                         \
    template client::SolverResult<C> Solver<QulacsClient>::Solve<QuadraticModel<V, C, CC, M>>( \
        QuadraticModel<V, C, CC, M>&);
LIBTARRO_FOR_EACH_SOLVER_MODEL(LIBTARRO_INSTANTIATE_QAOA_SOLVE)
#undef LIBTARRO_INSTANTIATE_QAOA_SOLVE

}  // namespace libtarro
