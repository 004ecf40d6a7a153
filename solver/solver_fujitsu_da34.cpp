// The solve path of the Digital Annealer V3 and V4 clients: the logical
// objective goes to the client's request builder together with the model's
// constraint terms, which the builder sends as one-hot groups, inequalities or
// a penalty polynomial; nothing is folded into the objective here.

#include "solver/solver.hpp"

#include <string>

#include "solver/solver_fujitsu_impl.hpp"
#include "solver/solver_impl.hpp"

namespace libtarro {

namespace detail {

using DA3Client = client::FujitsuDA3Client<client::DA3SolverClientParameters>;
using DA4Client = client::FujitsuDA4Client<client::DA4SolverClientParameters>;

/// Largest number of logical variables that the two services take.
constexpr std::uint32_t kDA34MaxBits = 100000;

// Does the exchange alone: it checks the size, sends the problem, stores the raw reply in
// solver.client_result and returns the decoded solutions. It neither sets logical_result nor
// removes duplicates or sorts.
template <class Client, class Model>
std::vector<client::LogicalSolution<double>> ExchangeDA34(Solver<Client>& solver, Model& model) {
    using V = typename ModelVariable<Model>::type;
    auto const n = static_cast<std::uint32_t>(model.num_logical_vars());
    // Checked ahead of every branch, so an oversized model throws before a request is built and
    // client_result is not assigned.
    CheckProblemSize(n, kDA34MaxBits);
    // The branch not taken is discarded at compile time, so the prepared-body calls are
    // instantiated only for binary models.
    if constexpr (std::is_same_v<V, Binary>) {
        if (model.from_matrix()) {
            // The objective without penalties; the constraints are passed separately to the
            // request builder.
            auto [matrix, constant] = model.logical_matrix();
            std::string body;
            {
                auto poly = matrix.to_Poly();
                // The constant joins the polynomial here because the builder receives no separate
                // offset.
                poly += constant;
                body = solver.client.MakeRequestJson(poly, model.constraint_terms());
            }
            solver.client_result = solver.client.Solve(body);
            // A reply may leave out variables, so solutions are padded to the model's n. With n =
            // 2, values {1} become {1, 0}; client_result keeps the short form.
            return PadToModel(ToLogicalSolutions(solver.client_result->solutions, matrix, constant),
                              n);
        } else {
            auto const& poly = model.logical_poly();
            solver.client_result =
                solver.client.Solve(solver.client.MakeRequestJson(poly, model.constraint_terms()));
            return PadToModel(ToLogicalSolutions(solver.client_result->solutions, poly), n);
        }
    } else {
        if (model.from_matrix()) {
            // The penalties are folded into the matrix, which goes without constraints.
            auto [matrix, constant] = model.logical_model_matrix();
            solver.client_result = solver.client.Solve(matrix, constant);
            return PadToModel(ToLogicalSolutions(solver.client_result->solutions, matrix, constant),
                              n);
        } else {
            auto const& poly = model.logical_poly();
            // The constraint terms accompany the polynomial, unlike the matrix case above, where
            // they are already part of the coefficients.
            solver.client_result = solver.client.Solve(poly, model.constraint_terms());
            return PadToModel(ToLogicalSolutions(solver.client_result->solutions, poly), n);
        }
    }
}

}  // namespace detail

// Overload resolution on the solver's client type selects this function; it and the V4 overload
// share one implementation, so a change there affects both services.
template <class Model>
std::vector<client::LogicalSolution<double>> ClientExchange(Solver<detail::DA3Client>& solver,
                                                            Model& model) {
    return detail::ExchangeDA34(solver, model);
}

template <class Model>
std::vector<client::LogicalSolution<double>> ClientExchange(Solver<detail::DA4Client>& solver,
                                                            Model& model) {
    return detail::ExchangeDA34(solver, model);
}

template class Solver<detail::DA3Client>;
template class Solver<detail::DA4Client>;

// Solve and Execute are member templates, which the class instantiations above do not cover, so
// each is emitted for every model kind.
#define LIBTARRO_INSTANTIATE_DA34_SOLVE(Client, V, C, CC, M)                               \
    template client::SolverResult<C> Solver<Client>::Solve<QuadraticModel<V, C, CC, M>>(   \
        QuadraticModel<V, C, CC, M>&);                                                     \
    template client::SolverResult<C> Solver<Client>::Execute<QuadraticModel<V, C, CC, M>>( \
        QuadraticModel<V, C, CC, M>&);
// The model list macro supplies only the four model arguments, so this wrapper and the next one
// bind the client.
#define LIBTARRO_INSTANTIATE_DA3_SOLVE(V, C, CC, M) \
    LIBTARRO_INSTANTIATE_DA34_SOLVE(detail::DA3Client, V, C, CC, M)
#define LIBTARRO_INSTANTIATE_DA4_SOLVE(V, C, CC, M) \
    LIBTARRO_INSTANTIATE_DA34_SOLVE(detail::DA4Client, V, C, CC, M)
LIBTARRO_FOR_EACH_SOLVER_MODEL(LIBTARRO_INSTANTIATE_DA3_SOLVE)
LIBTARRO_FOR_EACH_SOLVER_MODEL(LIBTARRO_INSTANTIATE_DA4_SOLVE)
#undef LIBTARRO_INSTANTIATE_DA3_SOLVE
#undef LIBTARRO_INSTANTIATE_DA4_SOLVE
#undef LIBTARRO_INSTANTIATE_DA34_SOLVE

}  // namespace libtarro
