#include "python/common.hpp"

#include "client/interruptible.hpp"
#include "core/poly.hpp"
#include "python/errors.hpp"

namespace libtarro::python {

void RegisterErrorTranslators() {
    // Module-local: other pybind11 extensions in the process keep their own
    // mapping. The last translator registered is tried first.
    py::register_local_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (DivisionByZero const& e) {
            PyErr_SetString(PyExc_ZeroDivisionError, e.what());
        } catch (client::utility::Interrupted const& e) {
            PyErr_SetString(PyExc_KeyboardInterrupt, e.what());
        }
    });
}

}  // namespace libtarro::python
