#pragma once
// The solve path of the Hitachi annealer: the logical problem is embedded onto
// the machine's King's graph (the fixed clique layout up to 512 variables, a
// searched embedding above), sent with chain couplings scaled by
// `chain_strength`, and the returned spins are decoded chain by chain, with
// energies recomputed on the logical problem.
//
// Included by solver/solver.hpp only, after the Solver template; the exchange
// itself (`ClientExchange`) and the instantiations are in solver_hitachi.cpp.

#include "client/hitachi/hitachi_client.hpp"

namespace libtarro {

/// Largest number of logical variables of a Hitachi solve: one per spin.
inline constexpr std::size_t kHitachiMaxVariables = client::HitachiClient::kNumBits;

#define LIBTARRO_EXTERN_HITACHI_SOLVE(V, C, CC, M)                       \
    extern template client::SolverResult<C>                              \
    Solver<client::HitachiClient>::Solve<QuadraticModel<V, C, CC, M>>(   \
        QuadraticModel<V, C, CC, M>&);                                   \
    extern template client::SolverResult<C>                              \
    Solver<client::HitachiClient>::Execute<QuadraticModel<V, C, CC, M>>( \
        QuadraticModel<V, C, CC, M>&);
LIBTARRO_FOR_EACH_SOLVER_MODEL(LIBTARRO_EXTERN_HITACHI_SOLVE)
#undef LIBTARRO_EXTERN_HITACHI_SOLVE

extern template class Solver<client::HitachiClient>;

}  // namespace libtarro
