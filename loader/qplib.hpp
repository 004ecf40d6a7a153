#pragma once
// QPLIB rows turned into constraints, exposed for the reader and its tests.
// Include only from loader/*.cpp.

#include <cstdint>
#include <string>
#include <vector>

#include "loader/formulation.hpp"
#include "loader/loader.hpp"

namespace libtarro::loader::qplib {

/// One weighted constraint (weight 1.0) per row, in row order, by the row's
/// bounds; a bound at or beyond `infinity` (or its negation) is no bound:
/// none -> always satisfied; upper only -> less-equal (formulation); lower only
/// -> greater-equal (formulation); bounds less than 1e-10 apart -> equality;
/// otherwise the range, always with the inverse automatic encoding. A lower
/// bound at or above `infinity`, or an upper one at or below its negation,
/// throws std::runtime_error "Cannot set constraint bound to infinity on
/// constraint <row>" (1-based). Rows are taken in order, so the first row that
/// fails decides, whether its bound is at infinity or its builder refuses it
/// (std::invalid_argument).
template <class Enc>
BinaryTermList MakeConstraints(std::vector<Poly<Binary, double>> const& rows, double infinity,
                               std::vector<double> const& lower, std::vector<double> const& upper,
                               std::vector<std::string> const& names, std::uint64_t count, Enc tag);

}  // namespace libtarro::loader::qplib
