#include "python/common/common.hpp"

#include "python/array/array_bind.hpp"

namespace libtarro::python {
template void DeclareArrayClasses<Ising, int>(py::module_&, py::module_&, std::string const&);
}  // namespace libtarro::python
