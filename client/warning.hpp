#pragma once
// The one sink for non-fatal service messages. It writes to standard error
// until the Python layer installs a hook that raises a RuntimeWarning; client
// code stays free of any Python dependence.

#include <functional>
#include <string>

namespace libtarro::client {

/// Always holds a callable. Assigned only while the module is imported.
extern std::function<void(std::string const&)> output_warning;

}  // namespace libtarro::client
