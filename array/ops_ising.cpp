// The element-wise operators of Poly<Ising, double> arrays.

#include "array/ops_impl.hpp"

namespace libtarro {

LIBTARRO_ARRAY_OPS(Ising, double)

}  // namespace libtarro
