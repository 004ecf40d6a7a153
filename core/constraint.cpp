// Instantiations of the constraint record and its builders' helpers.

#include "core/constraint_impl.hpp"

namespace libtarro {

// The detail functions are listed separately because instantiating the class emits only its
// members, while the inline builders in constraint.hpp refer to these functions from other
// translation units.
#define LIBTARRO_INSTANTIATE_CONSTRAINT(V, C)                                                    \
    template class Constraint<V, C>;                                                             \
    template Poly<V, C> detail::ReducePenalty<V, C>(Poly<V, C> const&, Quadratizer&);            \
    template Poly<V, C> detail::EqualityPenalty<V, C>(Poly<V, C> const&, Quadratizer&, C, bool); \
    template bool detail::CheckEqualityValue<V, C>(Poly<V, C> const&, C);
LIBTARRO_FOR_EACH_VC(LIBTARRO_INSTANTIATE_CONSTRAINT)

template Constraint<Binary, double>::Constraint(Constraint<Binary, int> const&);
// A constructor template is not covered by instantiating its class, so each conversion is named.
template Constraint<Ising, double>::Constraint(Constraint<Ising, int> const&);

}  // namespace libtarro
