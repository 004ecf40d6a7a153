#pragma once
// Python polynomial classes: one declaration template, instantiated once per
// class in python/poly_<class>.cpp so that the four build in parallel.

#include <string>

#include "core/poly.hpp"
#include "python/common/common.hpp"

namespace libtarro::python {

/// Registers the class `name` for Poly<V, C> in `m`, then its three module-level
/// `replace_all` overloads. Declare the classes in the order BinaryPoly,
/// BinaryIntPoly, IsingPoly, IsingIntPoly (overload lists accumulate).
template <class V, class C>
void DeclarePolyClass(py::module_& m, std::string const& name);

#define LIBTARRO_EXTERN_DECLARE_POLY_CLASS(V, C) \
    extern template void DeclarePolyClass<V, C>(py::module_&, std::string const&);
LIBTARRO_FOR_EACH_VC(LIBTARRO_EXTERN_DECLARE_POLY_CLASS)

}  // namespace libtarro::python
