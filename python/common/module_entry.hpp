#pragma once
// The module-definition entry: interpreter version gate, creation of the module,
// and the conversion of failures during the declarations into ImportError.

#include <exception>
#include <string>

#include "python/common/common.hpp"
#include "python/common/version_gate.hpp"

namespace libtarro::python {

#define LIBTARRO_STRINGIFY_IMPL(x) #x
#define LIBTARRO_STRINGIFY(x) LIBTARRO_STRINGIFY_IMPL(x)

/// The "major.minor" release of the interpreter this module is compiled against.
inline constexpr char kCompiledPythonVersion[] =
    LIBTARRO_STRINGIFY(PY_MAJOR_VERSION) "." LIBTARRO_STRINGIFY(PY_MINOR_VERSION);

/// Creates (or finds) the module `<parent>.<name>` in sys.modules and sets it as
/// the attribute `name` of `parent`.
inline py::module_ CreateSubmodule(py::module_& parent, char const* name) {
    std::string const full = parent.attr("__name__").cast<std::string>() + "." + name;
    PyObject* found = PyImport_AddModule(full.c_str());  // borrowed reference
    if (found == nullptr) throw py::error_already_set();
    auto submodule = py::reinterpret_borrow<py::module_>(found);
    parent.attr(name) = submodule;
    return submodule;
}

/// Runs a module entry: returns a new reference to the module, or nullptr with a
/// Python exception set. `body` declares the module's contents; a Python error it
/// raises becomes ImportError "initialization failed" with that error as cause and
/// context, any other std::exception an ImportError carrying its message.
template <class Body>
PyObject* RunModuleEntry(PyModuleDef* definition, char const* name, Body&& body) {
    char const* running = Py_GetVersion();
    if (!InterpreterVersionMatches(kCompiledPythonVersion, running)) {
        PyErr_Format(PyExc_ImportError,
                     "Python version mismatch: module was compiled for Python %s, but the "
                     "interpreter version is incompatible: %s.",
                     kCompiledPythonVersion, running);
        return nullptr;
    }
    py::detail::get_internals();
    py::module_ module;
    try {
        module = py::module_::create_extension_module(name, nullptr, definition);
    } catch (py::error_already_set& e) {
        e.restore();
        return nullptr;
    }
    try {
        body(module);
        return module.release().ptr();
    } catch (py::error_already_set& e) {
        py::raise_from(e, PyExc_ImportError, "initialization failed");
    } catch (std::exception const& e) {
        PyErr_SetString(PyExc_ImportError, e.what());
    }
    return nullptr;
}

}  // namespace libtarro::python
