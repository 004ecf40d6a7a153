#include "python/common.hpp"

#include "python/declarations.hpp"
#include "python/errors.hpp"
#include "python/poly.hpp"

namespace libtarro::python {

void DeclarePoly(py::module_& m, std::string const& name) {
    RegisterErrorTranslators();
    DeclarePolyClass<Binary, double>(m, "Binary" + name);
    DeclarePolyClass<Binary, int>(m, "BinaryInt" + name);
    DeclarePolyClass<Ising, double>(m, "Ising" + name);
    DeclarePolyClass<Ising, int>(m, "IsingInt" + name);
    // The reduction functions (sum_poly, pair_sum, product, union, intersection,
    // symmetric_difference) are declared here, once the four classes exist.
}

}  // namespace libtarro::python
