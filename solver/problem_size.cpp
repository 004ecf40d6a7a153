/*
 * Stops a solve whose logical variables outnumber what a client accepts: a count equal to `limit`
 * passes, one more throws.
 */
#include <cstddef>
#include <stdexcept>
#include <string>

#include "solver/solver.hpp"

namespace libtarro {

void CheckProblemSize(std::size_t num_variables, std::size_t limit) {
    if (num_variables > limit) {
        throw std::out_of_range("The problem size is " + std::to_string(num_variables) +
                                " and exceeds the maximum number of bits of " +
                                std::to_string(limit));
    }
}

}  // namespace libtarro
