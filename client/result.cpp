#include "client/result.hpp"

#include <cmath>
#include <stdexcept>

namespace libtarro::client {

std::int64_t TruncateMilliseconds(double ms) {
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!(std::fabs(ms) < 9223372036854775808.0)) {
        throw std::overflow_error("annealing time is not a representable number of milliseconds");
    }
    return static_cast<std::int64_t>(ms);
}

}  // namespace libtarro::client
