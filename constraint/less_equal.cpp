// Instantiations of the less-equal entry points and the builders they share.

#include "constraint/inequality_impl.hpp"

namespace libtarro::constraint {

// Instantiates the two builders that depend on an encoding type. Explicit instantiation must match
// the template declarations exactly, so a changed parameter list in the header has to be repeated
// here. The macro ends in its own semicolon, which lets it be expanded back to back.
#define LIBTARRO_INSTANTIATE_LESS_EQUAL_ENC(V, C, Enc)                                  \
    template Constraint<V, C> LessEqual<V, C, Enc>(Poly<V, C> const&, Bound<C>,         \
                                                   std::string const&, Enc);            \
    template Constraint<V, C> ClampImpl<V, C, Enc>(Poly<V, C> const&, C, C, bool, bool, \
                                                   typename Constraint<V, C>::TextFunc, \
                                                   std::string const&, Enc);

// V and C are passed on through the encoding loop, while the remaining entry points are written
// once because they take no encoding. Overloads are told apart by their last arguments: the linear
// tag stands alone, the quadratic tag is followed by a double, and LessEqualByFormulation receives
// its choice as an ordinary argument.
#define LIBTARRO_INSTANTIATE_LESS_EQUAL(V, C)                                                  \
    LIBTARRO_FOR_EACH_ENCODING(LIBTARRO_INSTANTIATE_LESS_EQUAL_ENC, V, C)                      \
    template Constraint<V, C> LessEqual<V, C>(Poly<V, C> const&, Bound<C>, std::string const&, \
                                              LinearPenaltyRelaxationTag);                     \
    template Constraint<V, C> LessEqual<V, C>(Poly<V, C> const&, Bound<C>, std::string const&, \
                                              QuadraticPenaltyRelaxationTag, double);          \
    template Constraint<V, C> LessEqualByFormulation<V, C>(                                    \
        Poly<V, C> const&, Bound<C>, std::string const&, InequalityFormulation, double);

// Covers Binary and Ising, each with double and int. The two relaxation Impl builders below are
// instantiated for Binary only.
LIBTARRO_FOR_EACH_VC(LIBTARRO_INSTANTIATE_LESS_EQUAL)

#define LIBTARRO_INSTANTIATE_RELAXATION(C)                                           \
    template Constraint<Binary, C> LinearPenaltyRelaxationImpl<Binary, C>(           \
        Poly<Binary, C>, C, C, bool, typename Constraint<Binary, C>::TextFunc,       \
        std::string const&);                                                         \
    template Constraint<Binary, C> QuadraticPenaltyRelaxationImpl<Binary, C>(        \
        Poly<Binary, C>, C, C, bool, bool, typename Constraint<Binary, C>::TextFunc, \
        std::string const&, double);

LIBTARRO_INSTANTIATE_RELAXATION(double)
LIBTARRO_INSTANTIATE_RELAXATION(int)

}  // namespace libtarro::constraint
