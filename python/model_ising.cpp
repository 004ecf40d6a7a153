#include "python/common.hpp"
#include "python/model_bind.hpp"

namespace libtarro::python {
template void DeclareQuadraticModelClass<Ising, double>(py::module_&, std::string const&,
                                                        Docstrings&);
}  // namespace libtarro::python
