// Explicit instantiation of the logical operators of Binary polynomials.

#include "core/poly_impl.hpp"

namespace libtarro {

#define LIBTARRO_INSTANTIATE_LOGIC(C)                                                      \
    template Poly<Binary, C> operator|<C>(Poly<Binary, C> const&, Poly<Binary, C> const&); \
    template Poly<Binary, C> operator^<C>(Poly<Binary, C> const&, Poly<Binary, C> const&); \
    template Poly<Binary, C> operator&<C>(Poly<Binary, C> const&, Poly<Binary, C> const&); \
    template Poly<Binary, C> operator~<C>(Poly<Binary, C> const&);

LIBTARRO_INSTANTIATE_LOGIC(double)
LIBTARRO_INSTANTIATE_LOGIC(int)

}  // namespace libtarro
