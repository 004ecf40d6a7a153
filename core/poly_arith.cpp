// Explicit instantiation of the free arithmetic operators for the four types.

#include "core/poly_impl.hpp"

namespace libtarro {

#define LIBTARRO_INSTANTIATE_ARITH(V, C)                                                    \
    template Poly<V, C> operator+<V, C>(Poly<V, C> const&, Poly<V, C> const&);              \
    template Poly<V, C> operator+<V, C>(Poly<V, C> const&, std::type_identity_t<C> const&); \
    template Poly<V, C> operator+<V, C>(std::type_identity_t<C> const&, Poly<V, C> const&); \
    template Poly<V, C> operator-<V, C>(Poly<V, C> const&, Poly<V, C> const&);              \
    template Poly<V, C> operator-<V, C>(Poly<V, C>&&, Poly<V, C>&&);                        \
    template Poly<V, C> operator-<V, C>(std::type_identity_t<C> const&, Poly<V, C> const&); \
    template Poly<V, C> operator-<V, C>(std::type_identity_t<C> const&, Poly<V, C>&&);      \
    template Poly<V, C> operator-<V, C>(Poly<V, C> const&, std::type_identity_t<C> const&); \
    template Poly<V, C> operator-<V, C>(Poly<V, C> const&);                                 \
    template Poly<V, double> operator*<V, C>(Poly<V, C> const&, double const&);             \
    template Poly<V, double> operator*<V, C>(double const&, Poly<V, C> const&);             \
    template Poly<V, C> operator*<V, C>(Poly<V, C> const&, int const&);                     \
    template Poly<V, C> operator*<V, C>(int const&, Poly<V, C> const&);                     \
    template Poly<V, C> operator*<V, C>(Poly<V, C> const&, Poly<V, C> const&);              \
    template Poly<V, C> operator/<V, C>(Poly<V, C> const&, std::type_identity_t<C> const&); \
    template Poly<V, C> Pow<V, C>(Poly<V, C> const&, unsigned long);

LIBTARRO_FOR_EACH_VC(LIBTARRO_INSTANTIATE_ARITH)

}  // namespace libtarro
