#include "python/common/common.hpp"

#include "python/poly/poly_bind.hpp"

namespace libtarro::python {
template void DeclarePolyClass<Binary, int>(py::module_&, std::string const&);
}  // namespace libtarro::python
