#pragma once
// Python-side helpers of the QAOA clients; include only from client/qaoa/*.cpp.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "client/qaoa/qaoa_client.hpp"

namespace libtarro::client {

/// Takes over the reference of `object`.
PyRef MakePyRef(pybind11::object object);
/// A borrowed handle of the referenced object.
pybind11::handle Handle(PyRef const& ref);

}  // namespace libtarro::client
