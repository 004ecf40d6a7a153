// Instantiations of the Ising reduction.

#include "core/reduction_ising_impl.hpp"

namespace libtarro {

// D and the bool are template arguments, so each degree needs two separate instantiations, one per
// flag value. IsingReduceGeneral instead takes its size and flag as ordinary arguments and needs
// only one per coefficient type.
#define LIBTARRO_INSTANTIATE_ISING_KERNELS(D, C)                                                  \
    template void Quadratizer::IsingReduceKernel<D, true, C>(Poly<Ising, C>&, Scratch const&, C); \
    template void Quadratizer::IsingReduceKernel<D, false, C>(Poly<Ising, C>&, Scratch const&, C);
// Expands the kernel macro for degrees 3 to 6, giving eight kernels per coefficient type. Those
// lines carry no semicolon because the inner macro already ends each instantiation with one.
#define LIBTARRO_INSTANTIATE_ISING(C)                                                              \
    template void Quadratizer::IsingReduceTerm<C>(IsingTerm<C> const&, Poly<Ising, C>&,            \
                                                  Quadratizer&);                                   \
    template void Quadratizer::IsingReduceGeneral<C>(Poly<Ising, C>&, Scratch const&, std::size_t, \
                                                     bool, C);                                     \
    LIBTARRO_INSTANTIATE_ISING_KERNELS(3, C)                                                       \
    LIBTARRO_INSTANTIATE_ISING_KERNELS(4, C)                                                       \
    LIBTARRO_INSTANTIATE_ISING_KERNELS(5, C)                                                       \
    LIBTARRO_INSTANTIATE_ISING_KERNELS(6, C)
LIBTARRO_INSTANTIATE_ISING(double)
LIBTARRO_INSTANTIATE_ISING(int)

}  // namespace libtarro
