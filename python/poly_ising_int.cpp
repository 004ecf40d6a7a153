/*
 * Instantiates the polynomial class bindings for Ising variables with int coefficients.
 */
#include "python/common.hpp"

#include "python/bind_poly.hpp"

namespace libtarro::python {
template void DeclarePolyClass<Ising, int>(py::module_&, std::string const&);
}  // namespace libtarro::python
