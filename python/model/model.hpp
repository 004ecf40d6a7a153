#pragma once
// Python quadratic model classes: one declaration template per polynomial type,
// instantiated in python/model/model_<class>.cpp; python/model/model.cpp runs them in order
// (DeclareQuadraticModel).

#include <string>

#include "core/poly.hpp"
#include "python/common/common.hpp"
#include "python/common/docstrings.hpp"

namespace libtarro::python {

/// Registers the class `name` for QuadraticModel<V, C, C, C> in `m`, its member
/// texts taken from `docs` (the table of that class).
template <class V, class C>
void DeclareQuadraticModelClass(py::module_& m, std::string const& name, Docstrings& docs);

#define LIBTARRO_EXTERN_DECLARE_MODEL_CLASS(V, C)                                           \
    extern template void DeclareQuadraticModelClass<V, C>(py::module_&, std::string const&, \
                                                          Docstrings&);
LIBTARRO_FOR_EACH_VC(LIBTARRO_EXTERN_DECLARE_MODEL_CLASS)
#undef LIBTARRO_EXTERN_DECLARE_MODEL_CLASS

}  // namespace libtarro::python
