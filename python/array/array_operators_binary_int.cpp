// The element-wise operators of the Poly<Binary, int> array class and its views.

#include "python/array/array_operators_impl.hpp"
#include "python/common/common.hpp"

namespace libtarro::python {

LIBTARRO_INSTANTIATE_ARRAY_OPERATORS(Binary, int)

}  // namespace libtarro::python
