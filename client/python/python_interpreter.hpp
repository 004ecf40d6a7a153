#pragma once
// The clients that drive Python packages (D-Wave, QAOA) need an interpreter.
// When the module is imported by Python one is always running; a native
// program that links these clients gets one started at load time, so that
// the clients also work without a Python host.
//
// Every translation unit that needs Python includes this header; the guard
// object below is one shared inline variable, so that at most one
// initialiser acts however many units include it.

#include <pybind11/embed.h>

namespace libtarro::client {

struct PythonInterpreterGuard {
    /// True when this guard started the interpreter. Nothing reads it.
    bool started = true;

    PythonInterpreterGuard() {
        if (Py_IsInitialized()) {
            started = false;
            return;
        }
        // The standard configuration, without reading a command line; the
        // interpreter installs its own signal handlers. It is never finalised:
        // Python objects cached by clients may outlive main().
        PyConfig config;
        PyConfig_InitPythonConfig(&config);
        config.parse_argv = 0;
        config.install_signal_handlers = 1;
        pybind11::initialize_interpreter(&config, 0, nullptr, true);
    }
};

inline PythonInterpreterGuard python_interpreter_guard;

}  // namespace libtarro::client
