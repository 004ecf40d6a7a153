// The annealing-engine solver for the five model kinds. Binary models send
// their constraints beside the unpenalised objective in the client's own
// request body (client/volmora/volmora_request.hpp); the reply goes back to the
// client's result reader.

#include "solver/solver.hpp"

#include "solver/solver_impl.hpp"

namespace libtarro {

template <class Model>
std::vector<client::LogicalSolution<double>> ClientExchange(Solver<client::VolmoraClient>& solver,
                                                            Model& model) {
    using V = typename detail::ModelVariable<Model>::type;
    auto& client = solver.client;
    auto& client_result = solver.client_result;
    using ClientResultType = typename Solver<client::VolmoraClient>::ClientResultType;
    if constexpr (std::is_same_v<V, Binary>) {
        if (model.from_matrix()) {
            auto [matrix, constant] = model.logical_matrix();
            auto reply = client.PostSolve(
                client::MatrixRequestBody(client, matrix, constant, model.constraint_terms()));
            ClientResultType fresh(reply);
            client_result = std::move(fresh);
            return ToLogicalSolutions(client_result->solutions, matrix, constant);
        } else {
            auto const& poly = model.logical_poly();
            auto reply =
                client.PostSolve(client::PolyRequestBody(client, poly, model.constraint_terms()));
            ClientResultType fresh(reply);
            client_result = std::move(fresh);
            return ToLogicalSolutions(client_result->solutions, poly);
        }
    } else {
        // The engine takes no Ising constraints: the weighted penalties are
        // folded into the problem, and missing energies are recomputed on it.
        return ExchangePenalised(solver, model);
    }
}

template class Solver<client::VolmoraClient>;

#define LIBTARRO_INSTANTIATE_SOLVE(V, C, CC, M)                          \
    template client::SolverResult<C>                                     \
    Solver<client::VolmoraClient>::Solve<QuadraticModel<V, C, CC, M>>(   \
        QuadraticModel<V, C, CC, M>&);                                   \
    template client::SolverResult<C>                                     \
    Solver<client::VolmoraClient>::Execute<QuadraticModel<V, C, CC, M>>( \
        QuadraticModel<V, C, CC, M>&);
LIBTARRO_FOR_EACH_SOLVER_MODEL(LIBTARRO_INSTANTIATE_SOLVE)

}  // namespace libtarro
