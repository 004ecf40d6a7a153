#include "python/common.hpp"

#include "python/declarations.hpp"
#include "python/errors.hpp"
#include "python/poly.hpp"
#include "python/poly_reducers.hpp"

namespace libtarro::python {

void DeclarePoly(py::module_& m, std::string const& name) {
    RegisterErrorTranslators();
    DeclarePolyClass<Binary, double>(m, "Binary" + name);
    DeclarePolyClass<Binary, int>(m, "BinaryInt" + name);
    DeclarePolyClass<Ising, double>(m, "Ising" + name);
    DeclarePolyClass<Ising, int>(m, "IsingInt" + name);
    // The reduction functions need the four classes for their results.
    DeclarePolyReducers(m);
}

}  // namespace libtarro::python
