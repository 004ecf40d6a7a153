#include "python/common.hpp"
#include "python/constraint_bind.hpp"

namespace libtarro::python {
template void DeclareConstraintFamily<Binary, double>(py::module_&, std::string const&,
                                                      std::string const&);
template void DeclareConstraintFunctions<Binary, double>(py::module_&);
}  // namespace libtarro::python
