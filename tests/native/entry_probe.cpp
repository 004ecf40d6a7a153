// A test-only extension module that runs kestrin's module entry with a body chosen
// by the environment variable KESTRIN_ENTRY_PROBE, so that the conversion of
// failing declarations into ImportError can be observed through a real import.

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "python/common/module_entry.hpp"

namespace {

PyModuleDef probe_definition;

void Declare(py::module_& m) {
    char const* mode_env = std::getenv("KESTRIN_ENTRY_PROBE");
    std::string const mode = mode_env ? mode_env : "";
    m.attr("declared") = true;
    if (mode == "python-error") {
        PyErr_SetString(PyExc_ValueError, "declaration refused");
        throw py::error_already_set();
    }
    if (mode == "std-exception") throw std::runtime_error("declaration failed natively");
}

}  // namespace

extern "C" PYBIND11_EXPORT PyObject* PyInit__kestrin_entry_probe() {
    return libtarro::python::RunModuleEntry(&probe_definition, "_kestrin_entry_probe", Declare);
}
