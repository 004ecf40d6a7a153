#pragma once
// First include of every binding file: the casters and opaque declarations below
// must be the same in every translation unit of the module.

#include <pybind11/functional.h>
#include <pybind11/numpy.h>
#include <pybind11/operators.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

namespace py = pybind11;

// Constraint lists are bound as their own Python classes (`BinaryConstraints`
// and siblings); a plain Python list never converts to one.
#include <vector>
namespace libtarro {
class Binary;
class Ising;
template <class V, class C, class M>
struct ConstraintTerm;
}  // namespace libtarro
PYBIND11_MAKE_OPAQUE(std::vector<libtarro::ConstraintTerm<libtarro::Binary, double, double>>)
PYBIND11_MAKE_OPAQUE(std::vector<libtarro::ConstraintTerm<libtarro::Binary, int, int>>)
PYBIND11_MAKE_OPAQUE(std::vector<libtarro::ConstraintTerm<libtarro::Ising, double, double>>)
PYBIND11_MAKE_OPAQUE(std::vector<libtarro::ConstraintTerm<libtarro::Ising, int, int>>)
