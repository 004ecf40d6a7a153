#pragma once
// The engine's request for a model with constraints: the parameter members,
// the problem member(s), then "constraints", one object per weighted term with
// its penalty and the condition it stands for. The solver asks for these bodies
// and posts them with `VolmoraClient::PostSolve`; a direct solve without
// constraints writes `VolmoraClient::ToJson` instead.
//
// Bodies live in volmora_request.cpp, instantiated for the problem and
// constraint types of LIBTARRO_FOR_EACH_VOLMORA_REQUEST only.

#include <string>
#include <vector>

#include "client/http/json_writer.hpp"
#include "client/volmora/volmora_client.hpp"
#include "core/constraint.hpp"
#include "core/poly.hpp"
#include "matrix/matrix.hpp"

namespace libtarro::client {

/// (problem coefficient, constraint coefficient, weight) of the models that
/// send their constraints: Binary double, Binary int, and Binary double with
/// int constraints.
#define LIBTARRO_FOR_EACH_VOLMORA_REQUEST(X) \
    X(double, double, double) X(int, int, int) X(double, int, double)

/// The JSON text of one constraint term: "multiplier", "penalty", "condition".
/// A term without a computed penalty gets one computed on a copy. The
/// condition is the constraint's own, on its logical polynomial, when it has
/// both; otherwise the penalty stands in for it as penalty == 0.
template <class CC, class M>
std::string ConstraintToJson(VolmoraClient const& client,
                             ConstraintTerm<Binary, CC, M> const& term);

/// Appends "constraints"; its writer refers to `terms` and `client`, which must
/// outlive the dump. The list is written on several threads, in `terms` order.
template <class CC, class M>
void AddConstraintsToJson(VolmoraClient const& client, utility::json::Object& object,
                          std::vector<ConstraintTerm<Binary, CC, M>> const& terms);

/// Request bodies of a constrained problem: the parameters, "matrix" (and
/// "constant" when not zero) or "polynomial", then "constraints".
template <class T, class CC, class M>
std::string MatrixRequestBody(VolmoraClient const& client, QuboMatrix<T> const& matrix, T constant,
                              std::vector<ConstraintTerm<Binary, CC, M>> const& terms);
template <class T, class CC, class M>
std::string PolyRequestBody(VolmoraClient const& client, Poly<Binary, T> const& poly,
                            std::vector<ConstraintTerm<Binary, CC, M>> const& terms);

}  // namespace libtarro::client
