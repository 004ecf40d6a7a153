#pragma once
// The test by which the polynomial classes leave an operand to the reflected
// operators of the polynomial array classes.

#include "python/common/common.hpp"

namespace libtarro {

/// True for numpy arrays and for the polynomial array and view classes.
bool IsArrayOperand(py::handle object);

}  // namespace libtarro
