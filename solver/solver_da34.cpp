// The solve path of the Digital Annealer V3 and V4 clients: the logical
// objective goes to the client's request builder together with the model's
// constraint terms, which the builder sends as one-hot groups, inequalities or
// a penalty polynomial; nothing is folded into the objective here.

#include "solver/solver.hpp"

#include <string>

#include "solver/solver_impl.hpp"

namespace libtarro {

namespace detail {

using DA3Client = client::FujitsuDA3Client<client::DA3SolverClientParameters>;
using DA4Client = client::FujitsuDA4Client<client::DA4SolverClientParameters>;

/// Largest number of logical variables that the two services take.
constexpr std::uint32_t kDA34MaxBits = 100000;

// Runs one solve in four ways, split by variable type and by whether the model came from a matrix.
// The raw reply stays in solver.client_result and the processed one in solver.logical_result. An
// exception from the size check or the client leaves both as the previous call left them.
template <class Client, class Model>
client::SolverResult<SolverEnergyOf<Model>> ExecuteDA34(Solver<Client>& solver, Model& model) {
    using V = typename ModelVariable<Model>::type;
    auto const n = static_cast<std::uint32_t>(model.num_logical_vars());
    // The limit itself passes: 100000 variables go on, 100001 throw before anything is sent.
    if (n > kDA34MaxBits) {
        throw std::out_of_range("The problem size is " + std::to_string(n) +
                                " and exceeds the maximum number of bits of " +
                                std::to_string(kDA34MaxBits));
    }
    std::vector<client::LogicalSolution<double>> logical;
    if constexpr (std::is_same_v<V, Binary>) {
        if (model.from_matrix()) {
            // The matrix is taken without penalties, since the constraint terms travel beside it
            // in the request.
            auto [matrix, constant] = model.logical_matrix();
            std::string body;
            {
                // The inner scope frees the polynomial before the network call, so only the body
                // string and the matrix are held while waiting.
                auto poly = matrix.to_Poly();
                poly += constant;
                body = solver.client.MakeRequestJson(poly, model.constraint_terms());
            }
            solver.client_result = solver.client.Solve(body);
            logical = ToLogicalSolutions(solver.client_result->solutions, matrix, constant);
        } else {
            auto const& poly = model.logical_poly();
            solver.client_result =
                solver.client.Solve(solver.client.MakeRequestJson(poly, model.constraint_terms()));
            logical = ToLogicalSolutions(solver.client_result->solutions, poly);
        }
    } else {
        if (model.from_matrix()) {
            // The penalties are folded into the matrix, which goes without constraints.
            auto [matrix, constant] = model.logical_model_matrix();
            solver.client_result = solver.client.Solve(matrix, constant);
            logical = ToLogicalSolutions(solver.client_result->solutions, matrix, constant);
        } else {
            auto const& poly = model.logical_poly();
            // Here the terms go to the client's own Solve instead of into a body built beforehand
            // as in the binary branch.
            solver.client_result = solver.client.Solve(poly, model.constraint_terms());
            logical = ToLogicalSolutions(solver.client_result->solutions, poly);
        }
    }
    client::LogicalResult<double> fresh;
    fresh.solutions = std::move(logical);
    solver.logical_result = std::move(fresh);
    // Both steps change the stored logical result in place, while client_result keeps the reply as
    // received. Duplicates go first, so the sort handles only what remains.
    if (solver.deduplicate) Deduplicate(*solver.logical_result);
    if (solver.sort_solution) SortByEnergy(solver.logical_result->solutions);
    return MakeSolverResult(*solver.logical_result, model);
}

}  // namespace detail

// The first parameter list fixes the client, the second keeps the model open. A specialization
// must be declared before anything instantiates the member, so both stand ahead of the explicit
// instantiations.
template <>
template <class Model>
client::SolverResult<SolverEnergyOf<Model>> Solver<detail::DA3Client>::Execute(Model& model) {
    return detail::ExecuteDA34(*this, model);
}

template <>
template <class Model>
client::SolverResult<SolverEnergyOf<Model>> Solver<detail::DA4Client>::Execute(Model& model) {
    return detail::ExecuteDA34(*this, model);
}

// Instantiating the class does not instantiate its member templates, so Solve is named separately
// for each model kind below.
template class Solver<detail::DA3Client>;
template class Solver<detail::DA4Client>;

#define LIBTARRO_INSTANTIATE_DA34_SOLVE(V, C, CC, M)                                  \
    template client::SolverResult<C>                                                  \
    Solver<detail::DA3Client>::Solve<QuadraticModel<V, C, CC, M>>(                    \
        QuadraticModel<V, C, CC, M>&);                                                \
    template client::SolverResult<C>                                                  \
    Solver<detail::DA4Client>::Solve<QuadraticModel<V, C, CC, M>>(QuadraticModel<V, C, CC, M>&);
LIBTARRO_FOR_EACH_SOLVER_MODEL(LIBTARRO_INSTANTIATE_DA34_SOLVE)
#undef LIBTARRO_INSTANTIATE_DA34_SOLVE

}  // namespace libtarro
