#pragma once
// Helpers shared by the polynomial tests: order-independent term snapshots,
// random small polynomials and exhaustive assignments.

#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/poly.hpp"

namespace libtarro::testing {

/// The terms as an ordered map, so tests compare contents, not map order.
template <class V, class C>
std::map<std::vector<Index>, C> Terms(Poly<V, C> const& p) {
    std::map<std::vector<Index>, C> out;
    for (auto const& [m, c] : p) out.emplace(std::vector<Index>(m.begin(), m.end()), c);
    return out;
}

template <class V, class C>
std::string Str(Poly<V, C> const& p) {
    std::ostringstream os;
    os << p;
    return os.str();
}

/// The single-variable polynomial of index i.
template <class P>
P Var(Index i) {
    P p;
    p += typename P::Monomial{i};
    return p;
}

/// A random polynomial over variables 0..n-1 with small integer coefficients.
template <class P>
P RandomPoly(std::mt19937& rng, Index n, int max_terms = 6, int max_degree = 3) {
    std::uniform_int_distribution<int> terms(0, max_terms), degree(0, max_degree), coef(-3, 3);
    std::uniform_int_distribution<Index> var(0, n - 1);
    P p;
    for (int t = terms(rng); t > 0; --t) {
        std::vector<Index> idx;
        for (int d = degree(rng); d > 0; --d) idx.push_back(var(rng));
        p.AddTerm(typename P::Monomial(idx.begin(), idx.end()),
                  static_cast<typename P::Coef>(coef(rng)));
    }
    return p;
}

/// Every assignment of n variables with values from {lo, hi}.
inline std::vector<std::vector<int>> Assignments(int n, int lo, int hi) {
    std::vector<std::vector<int>> out;
    for (int bits = 0; bits < (1 << n); ++bits) {
        std::vector<int> v(n);
        for (int i = 0; i < n; ++i) v[i] = (bits >> i) & 1 ? hi : lo;
        out.push_back(v);
    }
    return out;
}

/// The values a variable of kind V takes: {0, 1} or {-1, 1}.
template <class V>
std::vector<std::vector<int>> KindAssignments(int n) {
    if constexpr (std::is_same_v<V, Binary>) {
        return Assignments(n, 0, 1);
    } else {
        return Assignments(n, -1, 1);
    }
}

}  // namespace libtarro::testing
