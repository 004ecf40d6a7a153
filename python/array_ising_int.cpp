#include "python/common.hpp"

#include "python/bind_array.hpp"

namespace libtarro::python {
template void DeclareArrayClasses<Ising,int>(py::module_&, py::module_&, std::string const&);
}  // namespace libtarro::python
