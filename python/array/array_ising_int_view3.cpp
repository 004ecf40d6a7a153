// Members of the Poly<Ising, int> array's views of depth 3.

#include "python/array/array_bind.hpp"
#include "python/common/common.hpp"

namespace libtarro::python {
LIBTARRO_ARRAY_VIEW_METHODS(, Ising, int, View3)
}  // namespace libtarro::python
