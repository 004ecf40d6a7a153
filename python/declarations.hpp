#pragma once
// The declaration routines the module entry calls, in the order it calls them.

#include <string>

#include "python/common.hpp"

namespace libtarro::python {

/// `BinaryPoly`, `BinaryIntPoly`, `IsingPoly`, `IsingIntPoly` (each prefix +
/// `name`) and the module function `replace_all`.
void DeclarePoly(py::module_& m, std::string const& name);

/// `BinaryMatrix`, `BinaryIntMatrix`, `IsingMatrix`, `IsingIntMatrix` (each
/// prefix + `name`) and `convert_to_matrix`.
void DeclareMatrix(py::module_& m, std::string const& name);

}  // namespace libtarro::python
