#pragma once
// First include of every binding file: the casters and opaque declarations below
// must be the same in every translation unit of the module.

#include <pybind11/pybind11.h>
#include <pybind11/functional.h>
#include <pybind11/numpy.h>
#include <pybind11/operators.h>
#include <pybind11/stl.h>

namespace py = pybind11;
