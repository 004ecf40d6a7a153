// Members of the Poly<Ising, int> array's views of depth 2.

#include "python/array/array_bind.hpp"
#include "python/common/common.hpp"

namespace libtarro::python {
LIBTARRO_ARRAY_VIEW_METHODS(, Ising, int, View2)
}  // namespace libtarro::python
