// Shared pieces of the client classes: `ClientSolution`, the declaration
// counter and the Python hooks of the clients (warnings, Ctrl-C).

#include "client/interruptible.hpp"
#include "client/warning.hpp"
#include "python/client/client_docs.hpp"
#include "python/client/client_result.hpp"
#include "python/common/common.hpp"

namespace libtarro::python {

int client_declaration_count = 0;

void DeclareClientSolution(py::class_<client::ClientSolution<double>>& c, Docstrings& docs) {
    using Solution = client::ClientSolution<double>;
    c.def_property_readonly(
         "values", [](Solution const& s) { return s.values; }, docs.Get("values"))
        .def_property_readonly(
            "energy", [](Solution const& s) { return s.energy; }, docs.Get("energy"))
        .def_property_readonly(
            "frequency", [](Solution const& s) { return s.frequency; }, docs.Get("frequency"));
}

void DeclareSharedClientSolution(py::module_& m, Docstrings& docs) {
    if (client_declaration_count++ != 0) return;
    py::class_<client::ClientSolution<double>> solution(m, "ClientSolution", docs.Get("__class__"));
    DeclareClientSolution(solution, docs);
}

void DeclareSharedClientSolution(py::module_& m) {
    Docstrings docs = client_docs::SolutionDocstrings();
    DeclareSharedClientSolution(m, docs);
}

namespace {

/// `_signal.getsignal` and `_signal.default_int_handler`, looked up once when
/// the clients are declared and kept for the life of the process (null
/// before: no SIGINT is then taken over).
PyObject* get_signal = nullptr;
PyObject* default_int_handler = nullptr;

void LookUpSigintHandlers() {
    if (get_signal != nullptr) return;
    py::module_ const module = py::module_::import("_signal");
    default_int_handler = py::object(module.attr("default_int_handler")).release().ptr();
    get_signal = py::object(module.attr("getsignal")).release().ptr();
}

/// Whether Python's handler for SIGINT is its own, the one that raises
/// KeyboardInterrupt. With the interpreter lock held; leaves any Python error
/// as it was.
bool PythonHandlesSigintItself() noexcept {
    if (get_signal == nullptr || default_int_handler == nullptr) return false;
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyObject* const number = PyLong_FromLong(SIGINT);
    PyObject* const handler = number != nullptr ? PyObject_CallOneArg(get_signal, number) : nullptr;
    bool const own = handler == default_int_handler;
    Py_XDECREF(handler);
    Py_XDECREF(number);
    PyErr_Clear();
    PyErr_Restore(type, value, traceback);
    return own;
}

}  // namespace

void InstallPythonWarningHook() {
    // Called with the interpreter lock held and no Python error pending: the
    // result readers run on the thread that made the Python call.
    client::output_warning = [](std::string const& text) {
        // A SIGINT that ended a blocking call before the warning (Ctrl-C while
        // a dump waits for a FIFO reader) is raised first: printing the warning
        // would run Python's handler and drop its KeyboardInterrupt.
        if (PyErr_CheckSignals() == -1 ||
            PyErr_WarnEx(PyExc_RuntimeWarning, text.c_str(), 1) == -1) {
            throw py::error_already_set();
        }
    };
    // Python's handler only marks a SIGINT and acts on it once Python code
    // runs again, after the call that holds the interpreter lock: a Ctrl-C
    // while a solve converts its model or builds its request would wait for
    // the requests to be sent. The first wait takes it over instead, before
    // anything is sent. Asked only on a thread that holds the lock, which
    // every client call does, and only from Python's own handler: a
    // program's handler (an event loop's, which also hears of the signal
    // through its wakeup fd) answers its Ctrl-C itself, after the call.
    LookUpSigintHandlers();
    client::utility::SigintScope::caught_elsewhere = []() noexcept -> bool {
        return Py_IsInitialized() != 0 && PyGILState_Check() != 0 && PythonHandlesSigintItself() &&
               PyOS_InterruptOccurred() != 0;
    };
}

}  // namespace libtarro::python
