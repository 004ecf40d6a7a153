#include "python/common/common.hpp"
#include "python/model/constraint_bind.hpp"

namespace libtarro::python {
template void DeclareConstraintFamily<Binary, double>(py::module_&, std::string const&,
                                                      std::string const&);
template void DeclareConstraintFunctions<Binary, double>(py::module_&);
}  // namespace libtarro::python
