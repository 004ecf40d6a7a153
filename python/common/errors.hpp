#pragma once
// Translation of the library's own exceptions into Python exceptions, beyond
// pybind11's standard mapping (std::invalid_argument -> ValueError, ...).

namespace libtarro::python {

/// Installs the module's translators. Call once, before the declarations.
void RegisterErrorTranslators();

}  // namespace libtarro::python
