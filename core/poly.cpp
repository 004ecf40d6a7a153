// Explicit instantiation of the Poly class members for the four types.

#include "core/poly_impl.hpp"

namespace libtarro {

#define LIBTARRO_INSTANTIATE_POLY(V, C) template class Poly<V, C>;
LIBTARRO_FOR_EACH_VC(LIBTARRO_INSTANTIATE_POLY)
template Poly<Binary, double>& Poly<Binary, double>::operator+=<int>(Poly<Binary, int> const&);
template Poly<Ising, double>& Poly<Ising, double>::operator+=<int>(Poly<Ising, int> const&);

}  // namespace libtarro
