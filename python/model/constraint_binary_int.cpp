#include "python/common/common.hpp"
#include "python/model/constraint_bind.hpp"

namespace libtarro::python {
template void DeclareConstraintFamily<Binary, int>(py::module_&, std::string const&,
                                                   std::string const&);
template void DeclareConstraintFunctions<Binary, int>(py::module_&);
}  // namespace libtarro::python
