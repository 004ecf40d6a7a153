// Instantiations of the clamp entry points.

#include "constraint/inequality_impl.hpp"

namespace libtarro::constraint {

#define LIBTARRO_INSTANTIATE_CLAMP_ENC(V, C, Enc)                                     \
    template Constraint<V, C> Clamp<V, C, Enc>(Poly<V, C> const&, Bound<C>, Bound<C>, \
                                               std::string const&, Enc);

#define LIBTARRO_INSTANTIATE_CLAMP(V, C)                                                      \
    LIBTARRO_FOR_EACH_ENCODING(LIBTARRO_INSTANTIATE_CLAMP_ENC, V, C)                          \
    template Constraint<V, C> ClampByFormulation<V, C>(Poly<V, C> const&, Bound<C>, Bound<C>, \
                                                       std::string const&, InequalityFormulation);

LIBTARRO_FOR_EACH_VC(LIBTARRO_INSTANTIATE_CLAMP)

}  // namespace libtarro::constraint
