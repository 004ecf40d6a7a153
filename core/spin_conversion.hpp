#pragma once
// Expansion of a spin product in binary variables.

#include "core/poly.hpp"

namespace libtarro {

/// The product of the spins of `m` in binary variables: s = 2q - 1 (ascending)
/// or s = 1 - 2q, expanded over every subset T of the indices with 2^|T| times
/// (-1)^(k-|T|) (ascending) or (-1)^|T|. Symbol 'q'. Instances: double, int.
template <class C>
Poly<Binary, C> MonomialToBinary(Ising const& m, bool ascending);

}  // namespace libtarro
