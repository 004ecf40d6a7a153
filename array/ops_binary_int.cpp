// The element-wise operators of Poly<Binary, int> arrays.

#include "array/ops_impl.hpp"

namespace libtarro {

LIBTARRO_ARRAY_OPS(Binary, int)
LIBTARRO_ARRAY_LOGIC_OPS(int)
template void TrueDivideEach<Binary>(StridedRef<Poly<Binary, int>>, double);

}  // namespace libtarro
