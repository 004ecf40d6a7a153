// Instantiations of the substitution reduction for double and int coefficients.

#include "core/reduction_substitution_impl.hpp"

namespace libtarro {

#define LIBTARRO_INSTANTIATE_SUBSTITUTION(C)                                                   \
    template Poly<Binary, C> Quadratizer::SubstituteTermInOrder<C>(                            \
        BinaryTerm<C> const&, SubstitutionTable&, PairWeights<C>&, Quadratizer&, std::size_t); \
    template Poly<Binary, C> Quadratizer::SubstituteTerm<C>(                                   \
        BinaryTerm<C> const&, SubstitutionTable&, PairWeights<C>&, Quadratizer&, std::size_t); \
    template Binary Quadratizer::SubstitutedMonomialInOrder<C>(                                \
        BinaryTerm<C> const&, SubstitutionTable&, PairWeights<C>&, Quadratizer&, std::size_t); \
    template Binary Quadratizer::SubstitutedMonomial<C>(                                       \
        BinaryTerm<C> const&, SubstitutionTable&, PairWeights<C>&, Quadratizer&, std::size_t); \
    template void Quadratizer::AddSubstitutionPenalties<C>(                                    \
        SubstitutionTable const&, PairWeights<C> const&, Poly<Binary, C>&);
LIBTARRO_INSTANTIATE_SUBSTITUTION(double)
LIBTARRO_INSTANTIATE_SUBSTITUTION(int)

}  // namespace libtarro
