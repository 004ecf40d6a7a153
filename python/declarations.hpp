#pragma once
// The declaration routines the module entry calls, in the order it calls them.

#include <string>

#include "python/common.hpp"

namespace libtarro::python {

}  // namespace libtarro::python
