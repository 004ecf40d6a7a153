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
// one row per constraint term over the logical variables x_0 ... x_{n-1}. The
// file is created or truncated; a failure after opening leaves it partly
// written.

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
/// (message, source line, caret) before they propagate.
LoadResult LoadLp(std::string const& path, InequalityFormulation formulation,
                  QuadratizationMethod method);

/// Writes the model's logical form as an LP file; works on its own copy, so a
/// logical polynomial it has to build is not kept by the caller's model.
/// Throws std::runtime_error "File <path> not found" when the file cannot be
/// opened for writing.
void SaveLp(BinaryModel model, std::string const& path);

/// Reads the QPLIB file at `path` (problems over binary variables only).
LoadResult LoadQplib(std::string const& path, InequalityFormulation formulation,
                     QuadratizationMethod method);

/// Has the model build its logical polynomial when it has none (the model keeps
/// it), then writes it with `SaveQplib`.
void SaveQplibModel(BinaryModel& model, std::string const& path);

/// Writes a logical polynomial and its constraint terms as a QPLIB file.
/// Throws std::runtime_error "could not open file <path>" when the file cannot
/// be opened; constraints without a cached penalty get one computed on a copy
/// first (its failure propagates before the file is opened).
void SaveQplib(Poly<Binary, double> const& logical_poly, BinaryTermList const& terms,
               std::string const& path);

}  // namespace libtarro::loader
