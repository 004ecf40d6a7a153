// The element-wise operators of Poly<Ising, int> arrays.

#include "array/ops_impl.hpp"

namespace libtarro {

LIBTARRO_ARRAY_OPS(Ising, int)
template void TrueDivideEach<Ising>(StridedRef<Poly<Ising, int>>, double);

}  // namespace libtarro
