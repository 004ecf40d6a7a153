#include "python/common.hpp"

#include "python/bind_array.hpp"

namespace libtarro::python {
template void DeclareArrayClasses<Binary,double>(py::module_&, py::module_&, std::string const&);
}  // namespace libtarro::python
