// The solve pipeline's own helpers that every client path shares.

#include <cstddef>
#include <stdexcept>
#include <string>

#include "solver/solver.hpp"

namespace libtarro {

// The bound is inclusive: with a limit of 512, 512 variables pass and 513 throw.
void CheckProblemSize(std::size_t num_variables, std::size_t limit) {
    if (num_variables > limit) {
        throw std::out_of_range("The problem size is " + std::to_string(num_variables) +
                                " and exceeds the maximum number of bits of " +
                                std::to_string(limit));
    }
}

std::vector<client::LogicalSolution<double>> PadToModel(
    std::vector<client::LogicalSolution<double>> solutions, std::size_t n) {
    for (auto& s : solutions) {
        // Empty solutions stay empty and longer ones are not cut. With n = 5, {1, 0, 1} becomes
        // {1, 0, 1, 0, 0}.
        if (!s.values.empty() && s.values.size() < n) s.values.resize(n, 0);
    }
    return solutions;
}

}  // namespace libtarro
