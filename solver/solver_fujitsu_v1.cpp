// Solvers of the Digital Annealer clients of API version 1.

#include "solver/solver.hpp"

#include "solver/fujitsu_path.hpp"

namespace libtarro {

#define LIBTARRO_INSTANTIATE_DA_SOLVE_MODEL(P, E, V, C, CC, M)                           \
    template client::SolverResult<C>                                                    \
    Solver<detail::DAClient<P, E>>::Solve<QuadraticModel<V, C, CC, M>>(                 \
        QuadraticModel<V, C, CC, M>&);                                                  \
    template client::SolverResult<C>                                                    \
    Solver<detail::DAClient<P, E>>::Execute<QuadraticModel<V, C, CC, M>>(               \
        QuadraticModel<V, C, CC, M>&);
#define LIBTARRO_INSTANTIATE_DA_SOLVER(P, E)                                             \
    template class Solver<detail::DAClient<P, E>>;                                      \
    LIBTARRO_INSTANTIATE_DA_SOLVE_MODEL(P, E, Binary, double, double, double)            \
    LIBTARRO_INSTANTIATE_DA_SOLVE_MODEL(P, E, Binary, int, int, int)                     \
    LIBTARRO_INSTANTIATE_DA_SOLVE_MODEL(P, E, Ising, double, double, double)             \
    LIBTARRO_INSTANTIATE_DA_SOLVE_MODEL(P, E, Ising, int, int, int)                      \
    LIBTARRO_INSTANTIATE_DA_SOLVE_MODEL(P, E, Binary, double, int, double)
LIBTARRO_INSTANTIATE_DA_SOLVER(client::fujitsu::DASolverClientParameters, client::fujitsu::EndpointVersion::V1)
LIBTARRO_INSTANTIATE_DA_SOLVER(client::fujitsu::DAMixedModeSolverClientParameters, client::fujitsu::EndpointVersion::V1)
LIBTARRO_INSTANTIATE_DA_SOLVER(client::fujitsu::DASolverExpertClientParameters, client::fujitsu::EndpointVersion::V1)
LIBTARRO_INSTANTIATE_DA_SOLVER(client::fujitsu::DAPTSolverClientParameters, client::fujitsu::EndpointVersion::V1)
#undef LIBTARRO_INSTANTIATE_DA_SOLVER
#undef LIBTARRO_INSTANTIATE_DA_SOLVE_MODEL

}  // namespace libtarro
