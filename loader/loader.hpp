#pragma once
// Model files: reading LP and QPLIB files into a binary quadratic model, and
// writing a model's logical form back as either format.
//
// Readers turn every inequality of a file into a penalty constraint with the
// formulation the caller chooses (formulation.hpp) and return the model with
// the map from the file's variable names to the model's input indices. Every
// constraint term gets the weight 1.0 and keeps the file's order; labels are the
// names the file gives, or "". Failures are exceptions; nothing partial is
// returned.
//
// Writers write the logical model: the logical polynomial as the objective and
// the rows of each constraint term over the logical variables x_0 ... x_{n-1},
// so that a reader gets the same objective and, on every assignment, the same
// feasible set: a comparison as its bound, a two-sided range as both bounds,
// a constraint of neither kind (or of a degree above 2) as "penalty == 0".
// A row's constant moves into its bounds; a bound beyond the polynomial's
// attainable range by no more than the 1e-10 allowance is moved onto the
// range's end, and one further out, which no assignment meets and the readers
// refuse, throws std::invalid_argument "constraint <k> [(<label>)] is never
// satisfied: ..." before the file is touched.
// Numbers are written with as many digits as reading them back exactly takes.
// A non-finite number is refused with std::invalid_argument before the file is
// touched. The text is built first; the file is then created or truncated and
// written, and a failed write, flush or close throws FileWriteError (OSError in
// Python) naming the path, leaving the file as far as it got.
//
// Every path is refused with std::invalid_argument "embedded null byte" when
// it holds a NUL byte, and a directory is refused with a message that says so.

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/constraint.hpp"
#include "core/inequality_formulation.hpp"
#include "core/poly.hpp"
#include "core/quadratizer.hpp"
#include "model/quadratic_model.hpp"

namespace libtarro::loader {

using BinaryModel = QuadraticModel<Binary, double, double, double>;
using BinaryTerm = ConstraintTerm<Binary, double, double>;
using BinaryTermList = std::vector<BinaryTerm>;
/// File variable name -> index of that variable in the model's input.
using NameMap = std::unordered_map<std::string, unsigned int>;
using LoadResult = std::pair<BinaryModel, NameMap>;

/// Reads the LP file at `path`. A formulation value outside 0 ... 8 reads as
/// `Default`. Parse errors are also reported on the standard error stream
/// (message, source line, caret) before they propagate. A file that cannot be
/// opened or mapped, a directory included, throws
/// std::filesystem::filesystem_error. Every refusal of the reader's own is a
/// std::runtime_error (a parse error one of its kind); only the builders' range
/// refusals are std::invalid_argument. "Variable <x> is fixed more than once"
/// and "Fixed variable <x> cannot be binary" refuse Bounds lines. A number
/// beyond the double range throws "Number out of range on line <n>: <text>",
/// and so does a finished number that is not finite although every number of
/// the file is: a coefficient once the terms of its monomial in one expression
/// are summed ("x + 1e308 x + 1e308 x"), a constant once its terms are summed
/// (a fixed variable's value times its coefficient included), a right-hand side
/// once the row's constant has moved across; <n> and <text> are then those of
/// the term, or of the right-hand number, at which it left the range. Sums are
/// taken in file order in double: one that leaves the range on the way is
/// refused even where later terms would bring the exact sum back ("1e308 x +
/// 1e308 x - 1e308 x"). A row without a term of nonzero coefficient ("0 x >=
/// 0", "x - x = 0") that 0 meets is no constraint; one that 0 does not meet is
/// refused as the builders refuse it.
LoadResult LoadLp(std::string const& path, InequalityFormulation formulation,
                  QuadratizationMethod method);

/// Writes the model's logical form as an LP file; works on its own copy, so a
/// logical polynomial it has to build is not kept by the caller's model.
/// Throws std::runtime_error "File <path> not found" when the file cannot be
/// opened for writing ("File <path> is a directory" for a directory).
///
/// The file is one that other LP readers take too: rows are named by their
/// labels made valid LP names (a character other than a letter, digit or one
/// of _.!"#$%&';?@`~(), becomes '_', a name not starting with a letter or '_'
/// gets a leading '_', a keyword such as "end" or "st" a trailing '_', names are
/// cut to 100 characters, and a repeated name gets "_2", "_3", ...); a
/// two-sided range is written as a ">=" row with the label and a "<=" row
/// with the label and "_upper"; a row whose polynomial has no variable and
/// that its constant satisfies is left out (one it does not satisfy throws
/// std::invalid_argument); only variables that a written term uses are
/// declared binary; an empty objective is written as "0 x_k" when a row uses
/// x_k. A file that would have no row gets the row "0 x_k >= 0" (x_k the
/// objective's first variable, x_0 when it has none), since other LP readers
/// refuse a file without one; `LoadLp` takes that row as no constraint.
void SaveLp(BinaryModel model, std::string const& path);

/// Reads the QPLIB file at `path` (problems over binary variables only).
/// Every refusal of the file's content is a std::runtime_error: "Invalid
/// problem type", "Invalid problem sense", an index outside 1 ... n (or 1 ...
/// m) "Invalid index <k>", a file that ends early "File unexpectedly ended";
/// the refusals of numeric fields name their line: "nan" and "inf" where a
/// number stands "Non-finite number on line <n>: <text>"; a count or index
/// beyond its type's range or negative, a coefficient or constant beyond the
/// double range, and a coefficient that a sum of entries takes beyond it (at
/// the entry that does) "Number out of range on line <n>: <text>"; a numeric
/// field that is not one whole number of its kind ("2.7" for an index, "1.5x",
/// "0x10") "Invalid number on line <n>: <text>", and a missing one "Missing
/// number on line <n>". In the infinity field and the row-bound fields
/// (defaults and entries) a literal beyond the double range reads as the
/// infinity of its sign instead, so published files, whose infinity is
/// 1.79769313486232E+308 (just beyond the largest double), load, and a bound
/// at that literal or its negation is no bound. Once the file is read, its rows
/// are classified in order and the first that fails ends the load: a lower
/// bound at or above the infinity value, or an upper one at or below its
/// negation, with "Cannot set constraint bound to infinity on constraint
/// <row>", a bound that the builder refuses with the builder's
/// std::invalid_argument. A file that cannot be opened throws
/// std::runtime_error "Could not open file <path>".
LoadResult LoadQplib(std::string const& path, InequalityFormulation formulation,
                     QuadratizationMethod method);

/// Has the model build its logical polynomial when it has none (the model keeps
/// it), then writes it with `SaveQplib`.
void SaveQplibModel(BinaryModel& model, std::string const& path);

/// Writes a logical polynomial and its constraint terms as a QPLIB file, a
/// two-sided range as one row with both bounds, or, when the row takes only
/// integer values and no integer lies between its bounds (a range the reader
/// refuses), as a row with the lower bound and a row "<label>_upper" with the
/// upper one, as `SaveLp` writes every range. Throws std::runtime_error
/// "could not open file <path>" when the file cannot be opened; constraints
/// without a cached penalty get one computed on a copy first (its failure
/// propagates before the file is opened).
void SaveQplib(Poly<Binary, double> const& logical_poly, BinaryTermList const& terms,
               std::string const& path);

}  // namespace libtarro::loader
