/*
 * Instantiates the model class registration for Binary variables with int coefficients from the
 * binding header.
 */
#include "python/common/common.hpp"
#include "python/model/model_bind.hpp"

namespace libtarro::python {
template void DeclareQuadraticModelClass<Binary, int>(py::module_&, std::string const&,
                                                      Docstrings&);
}  // namespace libtarro::python
