// Instantiations of the Ishikawa and negative-term reductions.

#include "core/reduction_ishikawa_impl.hpp"

namespace libtarro {

// The kernel degrees listed here must match the static_assert in the kernels and the non-null
// entries of the kKernels tables, 3 to 6. Terms of degree 2 or less are added unchanged and need
// no kernel; a degree 7 term goes to KZFDGeneral or IshikawaGeneral. Widening the unrolled range
// means changing the assertion, the tables, the d <= 6 tests and this list together.
#define LIBTARRO_INSTANTIATE_ISHIKAWA(C)                                                          \
    template void Quadratizer::KZFDTerm<C>(BinaryTerm<C> const&, Poly<Binary, C>&, Quadratizer&); \
    template void Quadratizer::KZFDGeneral<C>(Poly<Binary, C>&, Scratch const&, C);               \
    template void Quadratizer::IshikawaTerm<C>(BinaryTerm<C> const&, Poly<Binary, C>&,            \
                                               Quadratizer&);                                     \
    template void Quadratizer::IshikawaGeneral<C>(Poly<Binary, C>&, Scratch const&, std::size_t,  \
                                                  C);                                             \
    template void Quadratizer::KZFDKernel<3, C>(Poly<Binary, C>&, Scratch const&, C);             \
    template void Quadratizer::KZFDKernel<4, C>(Poly<Binary, C>&, Scratch const&, C);             \
    template void Quadratizer::KZFDKernel<5, C>(Poly<Binary, C>&, Scratch const&, C);             \
    template void Quadratizer::KZFDKernel<6, C>(Poly<Binary, C>&, Scratch const&, C);             \
    template void Quadratizer::IshikawaKernel<3, C>(Poly<Binary, C>&, Scratch const&, C);         \
    template void Quadratizer::IshikawaKernel<4, C>(Poly<Binary, C>&, Scratch const&, C);         \
    template void Quadratizer::IshikawaKernel<5, C>(Poly<Binary, C>&, Scratch const&, C);         \
    template void Quadratizer::IshikawaKernel<6, C>(Poly<Binary, C>&, Scratch const&, C);
// One expansion per coefficient type. A further type needs its own line, since the bodies are
// included by this source file alone.
LIBTARRO_INSTANTIATE_ISHIKAWA(double)
LIBTARRO_INSTANTIATE_ISHIKAWA(int)

}  // namespace libtarro
