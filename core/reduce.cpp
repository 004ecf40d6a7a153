// Explicit instantiation of the reductions for the four polynomial types.

#include "core/reduce_impl.hpp"

namespace libtarro {

// Each line needs its twin in LIBTARRO_EXTERN_REDUCE_VC of core/reduce.hpp. Callers see only the
// extern declaration there, so a reduction declared but left out here compiles everywhere and then
// fails at link time.
#define LIBTARRO_INSTANTIATE_REDUCE_VC(V, C)                              \
    template Poly<V, C>& operator*=<V, C>(Poly<V, C>&, V const&);         \
    template Poly<V, C> operator*<V, C>(Poly<V, C> const&, V const&);     \
    template Poly<V, C> SumPolyOfVariables<V, C>(std::span<Index const>); \
    template Poly<V, C> PairSumOfVariables<V, C>(std::span<Index const>); \
    template Poly<V, C> ProductOfVariables<V, C>(std::span<Index const>);
// Supplies the kind and coefficient pairs. The logical folds below exist for Binary alone, so
// their macro takes just C and is expanded by hand for double and int.
LIBTARRO_FOR_EACH_VC(LIBTARRO_INSTANTIATE_REDUCE_VC)

#define LIBTARRO_INSTANTIATE_REDUCE_BINARY(C)                                    \
    template Poly<Binary, C>& operator|=<C>(Poly<Binary, C>&, Binary const&);    \
    template Poly<Binary, C>& operator^=<C>(Poly<Binary, C>&, Binary const&);    \
    template Poly<Binary, C> UnionOfVariables<C>(std::span<Index const>);        \
    template Poly<Binary, C> IntersectionOfVariables<C>(std::span<Index const>); \
    template Poly<Binary, C> SymmetricDifferenceOfVariables<C>(std::span<Index const>);
LIBTARRO_INSTANTIATE_REDUCE_BINARY(double)
LIBTARRO_INSTANTIATE_REDUCE_BINARY(int)

}  // namespace libtarro
