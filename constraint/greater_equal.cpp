// Instantiations of the greater-equal entry points.

#include "constraint/inequality_impl.hpp"

namespace libtarro::constraint {

#define LIBTARRO_INSTANTIATE_GREATER_EQUAL_ENC(V, C, Enc)                          \
    template Constraint<V, C> GreaterEqual<V, C, Enc>(Poly<V, C> const&, Bound<C>, \
                                                      std::string const&, Enc);

#define LIBTARRO_INSTANTIATE_GREATER_EQUAL(V, C)                                                  \
    LIBTARRO_FOR_EACH_ENCODING(LIBTARRO_INSTANTIATE_GREATER_EQUAL_ENC, V, C)                      \
    template Constraint<V, C> GreaterEqual<V, C>(Poly<V, C> const&, Bound<C>, std::string const&, \
                                                 LinearPenaltyRelaxationTag);                     \
    template Constraint<V, C> GreaterEqual<V, C>(Poly<V, C> const&, Bound<C>, std::string const&, \
                                                 QuadraticPenaltyRelaxationTag, double);          \
    template Constraint<V, C> GreaterEqualByFormulation<V, C>(                                    \
        Poly<V, C> const&, Bound<C>, std::string const&, InequalityFormulation, double);

LIBTARRO_FOR_EACH_VC(LIBTARRO_INSTANTIATE_GREATER_EQUAL)

}  // namespace libtarro::constraint
