// The element-wise operators of Poly<Binary, double> arrays.

#include "array/ops_impl.hpp"

namespace libtarro {

LIBTARRO_ARRAY_OPS(Binary, double)
LIBTARRO_ARRAY_LOGIC_OPS(double)

}  // namespace libtarro
