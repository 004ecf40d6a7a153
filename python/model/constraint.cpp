#include "python/model/constraint.hpp"

#include "core/inequality_formulation.hpp"
#include "python/common/common.hpp"
#include "python/common/declarations.hpp"

namespace libtarro::python {

void DeclareConstraint(py::module_& m, py::module_& constraint_module, std::string const& name) {
    py::enum_<InequalityFormulation>(m, "InequalityFormulation")
        .value("Unary", InequalityFormulation::Unary)
        .value("Binary", InequalityFormulation::Binary)
        .value("InverseBinary", InequalityFormulation::InverseBinary)
        .value("Linear", InequalityFormulation::Linear)
        .value("InverseLinear", InequalityFormulation::InverseLinear)
        .value("Relaxation", InequalityFormulation::Relaxation)
        .value("RelaxationLinear", InequalityFormulation::RelaxationLinear)
        .value("RelaxationQuadra", InequalityFormulation::RelaxationQuadra)
        .value("Default", InequalityFormulation::Default)
        .export_values();
    m.attr("IntegerEncodingMethod") = m.attr("InequalityFormulation");

    DeclareConstraintFamily<Binary, double>(m, "Binary", name);
    DeclareConstraintFamily<Binary, int>(m, "BinaryInt", name);
    DeclareConstraintFamily<Ising, double>(m, "Ising", name);
    DeclareConstraintFamily<Ising, int>(m, "IsingInt", name);

    DeclareConstraintFunctions<Binary, double>(constraint_module);
    DeclareConstraintFunctions<Binary, int>(constraint_module);
    DeclareConstraintFunctions<Ising, double>(constraint_module);
    DeclareConstraintFunctions<Ising, int>(constraint_module);

    // After `penalty`, `equal_to` and `one_hot`; each name's overloads keep the
    // type order Binary, BinaryInt, Ising, IsingInt.
    DeclareFormulations(constraint_module);
}

}  // namespace libtarro::python
