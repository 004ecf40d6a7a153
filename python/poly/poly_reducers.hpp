#pragma once
// The callable forms of the module functions sum_poly, pair_sum, product, union,
// intersection and symmetric_difference.

#include "python/common/common.hpp"

namespace libtarro::python {

/// Registers, on `m`, for each of the six names in the order sum_poly, pair_sum,
/// product, union, intersection, symmetric_difference, the overloads
/// (stop, func), (start, stop, func), (start, stop, step, func) and
/// (iterable, func). Call it once the four polynomial classes exist and before
/// the array forms are added under the same names: overloads accumulate in
/// registration order, so these are tried first.
void DeclarePolyReducers(py::module_& m);

}  // namespace libtarro::python
