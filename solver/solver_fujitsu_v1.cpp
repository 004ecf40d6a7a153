// Solvers of the Digital Annealer clients of API version 1.

#include "solver/solver.hpp"

#include "solver/solver_fujitsu_impl.hpp"

namespace libtarro {

// Each use emits the solver class and its Solve and Execute for five model kinds. Another
// parameter type at this endpoint version needs its own use here, or its solver is not
// instantiated in this unit.
LIBTARRO_INSTANTIATE_DA_SOLVER(client::fujitsu::DASolverClientParameters,
                               client::fujitsu::EndpointVersion::V1)
LIBTARRO_INSTANTIATE_DA_SOLVER(client::fujitsu::DAMixedModeSolverClientParameters,
                               client::fujitsu::EndpointVersion::V1)
LIBTARRO_INSTANTIATE_DA_SOLVER(client::fujitsu::DASolverExpertClientParameters,
                               client::fujitsu::EndpointVersion::V1)
LIBTARRO_INSTANTIATE_DA_SOLVER(client::fujitsu::DAPTSolverClientParameters,
                               client::fujitsu::EndpointVersion::V1)

}  // namespace libtarro
