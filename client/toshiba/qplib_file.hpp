#pragma once
// The SQBM+ "qplib" problem file: a quadratic objective over binary variables
// with linear constraints bounded below and above, as one HDF5 file.
//
// Groups, in the order written: "/qubo" (the objective, twice the QUBO
// coefficients, dense or CSR), "/linear" (zeros), "/constraints/coeff" (CSR,
// one row per constraint), "/constraints/lower" and "/constraints/upper"
// (±infinity for an open side).

#include <cstddef>
#include <string>
#include <vector>

#include "client/toshiba/hdf5_file.hpp"
#include "core/constraint.hpp"
#include "matrix/matrix.hpp"

namespace libtarro::client::toshiba2 {

/// The constraint rows of the file: lower_i <= sum_j coeff(i, j) x_j <= upper_i.
struct LinearConstraints {
    CsrMatrix coeff;
    std::vector<float> lower;
    std::vector<float> upper;
};

/// The polynomial that decides how a constraint term is sent: the constraint's
/// polynomial in logical indices when it has a condition and still holds it,
/// else its penalty. `constraint` must have a penalty.
template <class CC>
Poly<Binary, CC> const& ExaminedPoly(Constraint<Binary, CC> const& constraint);

/// One row per term of `terms` over `columns` columns; the bounds come from
/// the condition (the penalty's rows require 0), a row's constant moves to its
/// bounds. A term of two or more variables in a row throws
/// std::invalid_argument "Constraint conditions with degree 2 or more cannot
/// be accepted". Terms without a penalty get one computed on a copy.
template <class CC, class M>
LinearConstraints BuildLinearConstraints(std::vector<ConstraintTerm<Binary, CC, M>> const& terms,
                                         std::size_t columns);

/// Writes the five groups and flushes the file.
void WriteQplibGroups(Hdf5File& file, DenseMatrix const& objective,
                      std::vector<float> const& linear, LinearConstraints const& constraints);
void WriteQplibGroups(Hdf5File& file, CsrMatrix const& objective, std::vector<float> const& linear,
                      LinearConstraints const& constraints);

/// The bytes of the problem file of a QUBO matrix objective (always dense) and
/// the linear terms `terms`; the matrix's constant is the caller's.
template <class T, class CC, class M>
std::string WriteQplibFile(QuboMatrix<T> const& objective,
                           std::vector<ConstraintTerm<Binary, CC, M>> const& terms);
/// The bytes of the problem file of a quadratic polynomial objective (dense or
/// CSR by density; an objective without terms gets a dummy variable) and the
/// linear terms `terms`; the polynomial's constant is the caller's.
template <class T, class CC, class M>
std::string WriteQplibFile(Poly<Binary, T> const& objective,
                           std::vector<ConstraintTerm<Binary, CC, M>> const& terms);

}  // namespace libtarro::client::toshiba2
