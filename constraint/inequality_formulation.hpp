#pragma once
// How an inequality or range on a polynomial becomes a penalty: an integer
// slack encoding (fresh variables drawn when the penalty is built) or, for
// Binary polynomials, a penalty relaxation without fresh variables.

#include <cstdint>

namespace libtarro {

/// Values are part of the Python API (`InequalityFormulation`, alias
/// `IntegerEncodingMethod`). Native callers may pass any other value; it acts
/// as `Default`.
enum class InequalityFormulation : std::uint32_t {
    Unary = 0,
    Binary = 1,
    InverseBinary = 2,
    Linear = 3,
    InverseLinear = 4,
    Relaxation = 5,
    RelaxationLinear = 6,
    RelaxationQuadra = 7,
    Default = 8,
};

}  // namespace libtarro
