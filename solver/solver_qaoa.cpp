// The solvers of the QAOA clients. A model built from a matrix goes to the
// client as one matrix with the weighted penalties folded in; a polynomial
// model goes as its logical objective with the constraint terms beside it, so
// that the client can hand one-hot constraints to the runner as groups.

#include <vector>

#include "client/qaoa/qaoa_client.hpp"
#include "solver/solver.hpp"
#include "solver/solver_impl.hpp"

namespace libtarro {

using client::QiskitClient;
using client::QulacsClient;

namespace detail {

template <class Client, class Model>
std::vector<client::LogicalSolution<double>> ExchangeQaoa(Solver<Client>& solver, Model& model) {
    CheckProblemSize(model.num_logical_vars(), Client::kNumBits);
    if (model.from_matrix()) {
        auto [matrix, constant] = model.logical_model_matrix();
        solver.client_result = solver.client.Solve(matrix, constant);
        return ToLogicalSolutions(solver.client_result->solutions, matrix, constant);
    }
    auto const& poly = model.logical_poly();
    solver.client_result = solver.client.Solve(poly, model.constraint_terms());
    return ToLogicalSolutions(solver.client_result->solutions, poly);
}

}  // namespace detail

template <class Model>
std::vector<client::LogicalSolution<double>> ClientExchange(Solver<QiskitClient>& solver,
                                                            Model& model) {
    return detail::ExchangeQaoa(solver, model);
}

template <class Model>
std::vector<client::LogicalSolution<double>> ClientExchange(Solver<QulacsClient>& solver,
                                                            Model& model) {
    return detail::ExchangeQaoa(solver, model);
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
