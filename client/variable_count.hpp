#pragma once
// How many variables a problem sent to a service has: the bound that a reply
// naming variables by index must stay below. A reply key at or above it names
// no variable of the problem, and reading it would size a value list by what
// the service wrote.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/constraint.hpp"
#include "core/poly.hpp"

namespace libtarro::client {

/// 1 + the largest variable index of `poly`; 0 without variables.
template <class V, class C>
std::size_t VariableCount(Poly<V, C> const& poly) {
    std::size_t n = 0;
    for (auto const& [m, c] : poly) {
        for (auto index : m) n = std::max<std::size_t>(n, std::size_t{index} + 1);
    }
    return n;
}

/// The same over an objective and the polynomials of its constraint terms,
/// including the penalties computed so far (their auxiliary variables are sent
/// too): call it after the request is made.
template <class V, class C, class CC, class M>
std::size_t VariableCount(Poly<V, C> const& objective,
                          std::vector<ConstraintTerm<V, CC, M>> const& terms) {
    std::size_t n = VariableCount(objective);
    for (auto const& term : terms) {
        auto const& c = term.first;
        n = std::max(n, VariableCount(c.poly));
        if (c.penalty) n = std::max(n, VariableCount(*c.penalty));
        if (c.logical_poly) n = std::max(n, VariableCount(*c.logical_poly));
    }
    return n;
}

}  // namespace libtarro::client
