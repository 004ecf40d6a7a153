#include "python/common/common.hpp"

#include "python/common/errors.hpp"

#include <cstring>

#include "client/interruptible.hpp"
#include "core/file_path.hpp"
#include "core/poly.hpp"

namespace libtarro::python {

void RegisterErrorTranslators() {
    // Module-local: other pybind11 extensions in the process keep their own
    // mapping. The last translator registered is tried first.
    py::register_local_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (DivisionByZero const& e) {
            PyErr_SetString(PyExc_ZeroDivisionError, e.what());
        } catch (FileWriteError const& e) {
            // OSError(errno, text, filename) picks the subclass of the errno
            // and shows the path, as a failed write of Python's own would.
            try {
                py::object error = py::reinterpret_borrow<py::object>(PyExc_OSError)(
                    e.code(), std::strerror(e.code()), e.path());
                PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
            } catch (py::error_already_set const&) {
                PyErr_SetString(PyExc_OSError, e.what());
            }
        } catch (client::utility::Interrupted const& e) {
            PyErr_SetString(PyExc_KeyboardInterrupt, e.what());
        }
    });
}

}  // namespace libtarro::python
