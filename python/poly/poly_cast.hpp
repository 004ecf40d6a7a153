#pragma once
// Reading Python values as polynomial terms.
//
// Two families share one set of shapes (a bare number, a sequence
// `(i, j, ..., coefficient)` or `((i, j, ...), coefficient)`, a dict
// `{(i, j, ...): coefficient, i: coefficient}`):
// - the constructors and `==` read every coefficient as the class's own
//   coefficient type C (`ReadTerm<V, C>`, `ReadDictInto`);
// - the arithmetic operators keep the kind of the Python value: an `int` gives an
//   int coefficient, anything else a double one (`CastToPolyTerm`,
//   `CastDictToPoly`), so that an int polynomial stays int only when the operand
//   is int-valued.
// Indices are read before coefficients, so a bad index is reported first.

#include <utility>
#include <variant>

#include "core/poly.hpp"
#include "python/common/common.hpp"

namespace libtarro::python {

/// Message of every coefficient that does not convert.
inline constexpr char kTermCastError[] = "Unable to cast Python object to Poly term";

/// One term whose coefficient is int (alternative 0) or double (alternative 1).
template <class V>
using TermVariant = std::variant<std::pair<V, int>, std::pair<V, double>>;

/// A polynomial with int (alternative 0) or double (alternative 1) coefficients.
template <class V>
using PolyVariant = std::variant<Poly<V, int>, Poly<V, double>>;

/// `obj` read as one term with a coefficient of type C (C's conversion only).
template <class V, class C>
std::pair<V, C> ReadTerm(py::handle obj);

/// Adds every item of `d` to `p`, each read with a coefficient of type C.
template <class V, class C>
void ReadDictInto(py::dict d, Poly<V, C>& p);

/// `obj` read as one term whose coefficient kind follows the Python type.
template <class V>
TermVariant<V> CastToPolyTerm(py::handle obj);

/// `d` read as a polynomial: int while every value is an `int`, double from the
/// first other value on.
template <class V>
PolyVariant<V> CastDictToPoly(py::dict d);

/// The term as a polynomial of its own coefficient kind (empty when the
/// coefficient is zero by the zero rule).
template <class V>
PolyVariant<V> TermToPoly(TermVariant<V> const& term);

}  // namespace libtarro::python
