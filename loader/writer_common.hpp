#pragma once
// What the LP and QPLIB writers share: the bounds a file states for one
// constraint, exact number texts and the checked write of a finished file.
// Include only from loader/*.cpp.

#include <optional>
#include <string>

#include "core/constraint.hpp"
#include "core/poly.hpp"

namespace libtarro::loader::detail {

/// One constraint as a file states it: lower <= poly <= upper over the
/// logical variables, an absent side unbounded; `poly` keeps its constant.
struct RowForm {
    Poly<Binary, double> poly;
    std::optional<double> lower;
    std::optional<double> upper;
};

/// The row that keeps the feasible set of `c`: its condition or two-sided
/// range on its polynomial in logical indices when the model kept that
/// polynomial (no term above degree 2), else "penalty == 0". A strict bound
/// moves inward by 2e-10, so that a reader's non-strict test, which allows
/// 1e-10, still refuses the bound itself. A constraint without a cached
/// penalty gets one computed on a copy (its refusal propagates).
RowForm RowFormOf(Constraint<Binary, double> const& c);

/// Whether a constant value meets the row's bounds (with the 1e-10 allowance
/// of the constraints' own tests).
bool ConstantMeets(RowForm const& row, double value);

/// `value` in the "%g" layout with the fewest significant digits, at least
/// `min_digits`, that read back as the same double; -0 is written as 0.
/// Independent of the C and C++ locales.
std::string NumberText(double value, int min_digits);

/// Creates or truncates `path` and writes `text`. Throws std::runtime_error
/// `open_error` when the file cannot be opened and FileWriteError when a write,
/// the flush or the close fails.
void WriteWholeFile(std::string const& path, std::string const& text,
                    std::string const& open_error);

}  // namespace libtarro::loader::detail
