#pragma once
// Python constraint classes: one declaration template per polynomial type,
// instantiated in python/constraint_<class>.cpp so that the four build in
// parallel. python/model/constraint.cpp runs them in order (DeclareConstraint).

#include <string>

#include "core/poly.hpp"
#include "python/common/common.hpp"

namespace libtarro::python {

/// Registers in `m` the classes prefix + name (the constraint class), + "TermRef",
/// + "Term" and + "s" (the list class) of Constraint<V, C>.
template <class V, class C>
void DeclareConstraintFamily(py::module_& m, std::string const& prefix, std::string const& name);

/// Registers `penalty` (two overloads), `equal_to` and `one_hot` for Poly<V, C>
/// in the `constraint` submodule.
template <class V, class C>
void DeclareConstraintFunctions(py::module_& constraint_module);

#define LIBTARRO_EXTERN_DECLARE_CONSTRAINT(V, C)                                         \
    extern template void DeclareConstraintFamily<V, C>(py::module_&, std::string const&, \
                                                       std::string const&);              \
    extern template void DeclareConstraintFunctions<V, C>(py::module_&);
LIBTARRO_FOR_EACH_VC(LIBTARRO_EXTERN_DECLARE_CONSTRAINT)
#undef LIBTARRO_EXTERN_DECLARE_CONSTRAINT

}  // namespace libtarro::python
