/*
 * Instantiates the model class registration for Binary variables with double coefficients; the
 * binding header supplies the body.
 */
#include "python/common/common.hpp"
#include "python/model/model_bind.hpp"

namespace libtarro::python {
template void DeclareQuadraticModelClass<Binary, double>(py::module_&, std::string const&,
                                                         Docstrings&);
}  // namespace libtarro::python
