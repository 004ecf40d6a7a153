#pragma once
// How an inequality or range constraint is turned into a penalty: one of the
// integer slack encodings or a penalty relaxation. The values are part of the
// Python interface (`InequalityFormulation`, also `IntegerEncodingMethod`).

#include <cstdint>

namespace libtarro {

enum class InequalityFormulation : std::int32_t {
    Unary = 0,
    Binary = 1,
    InverseBinary = 2,
    Linear = 3,
    InverseLinear = 4,
    /// Linear relaxation when some term has two or more variables, else quadratic.
    Relaxation = 5,
    RelaxationLinear = 6,
    RelaxationQuadra = 7,
    /// Automatic choice among the unary, linear and binary encodings.
    Default = 8,
};

}  // namespace libtarro
