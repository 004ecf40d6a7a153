// Solvers of the Digital Annealer clients of API version 2.

#include "solver/solver.hpp"

#include "solver/solver_fujitsu_impl.hpp"

namespace libtarro {

LIBTARRO_INSTANTIATE_DA_SOLVER(client::fujitsu::DA2SolverClientParameters,
                               client::fujitsu::EndpointVersion::V2)
LIBTARRO_INSTANTIATE_DA_SOLVER(client::fujitsu::DA2MixedModeSolverClientParameters,
                               client::fujitsu::EndpointVersion::V2)
LIBTARRO_INSTANTIATE_DA_SOLVER(client::fujitsu::DA2SolverExpertClientParameters,
                               client::fujitsu::EndpointVersion::V2)
LIBTARRO_INSTANTIATE_DA_SOLVER(client::fujitsu::DA2PTSolverClientParameters,
                               client::fujitsu::EndpointVersion::V2)

}  // namespace libtarro
