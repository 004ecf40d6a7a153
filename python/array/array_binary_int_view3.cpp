// Members of the Poly<Binary, int> array's views of depth 3.

#include "python/array/array_bind.hpp"
#include "python/common/common.hpp"

namespace libtarro::python {
LIBTARRO_ARRAY_VIEW_METHODS(, Binary, int, View3)
}  // namespace libtarro::python
