#pragma once
// Brute-force oracle of the degree-reduction tests: a reduction is exact when,
// at every assignment of the input's variables, the least value of the result
// over its auxiliary variables equals the input's value.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <type_traits>
#include <vector>

#include "core/poly.hpp"

namespace libtarro::testing {

template <class V, class C>
std::size_t Degree(Poly<V, C> const& p) {
    std::size_t d = 0;
    for (auto const& [m, c] : p) d = std::max(d, m.size());
    return d;
}

/// Variables 0 .. n-1 are the input's; every other variable of `reduced` is an
/// auxiliary and is minimised over. Values are {0, 1} or {-1, 1} by kind.
template <class V, class C>
::testing::AssertionResult ExactOverAuxiliaries(Poly<V, C> const& original,
                                                Poly<V, C> const& reduced, Index n) {
    if (Degree(reduced) > 2) return ::testing::AssertionFailure() << "degree above 2";
    std::vector<Index> aux;
    Index top = n;
    for (Index i : reduced.VariableSet()) {
        if (i >= n) aux.push_back(i);
        top = std::max(top, i + 1);
    }
    if (aux.size() > 20) return ::testing::AssertionFailure() << "too many auxiliaries";
    int const lo = std::is_same_v<V, Binary> ? 0 : -1;
    std::vector<int> values(top, lo);
    for (std::uint64_t xs = 0; xs < (std::uint64_t{1} << n); ++xs) {
        for (Index i = 0; i < n; ++i) values[i] = (xs >> i) & 1 ? 1 : lo;
        C const want = original.Evaluate(values);
        C best{};
        for (std::uint64_t ys = 0; ys < (std::uint64_t{1} << aux.size()); ++ys) {
            for (std::size_t k = 0; k < aux.size(); ++k) values[aux[k]] = (ys >> k) & 1 ? 1 : lo;
            C const v = reduced.Evaluate(values);
            if (ys == 0 || v < best) best = v;
        }
        bool same;
        if constexpr (std::is_same_v<C, double>) {
            same = std::fabs(best - want) <= 1e-9 * (1 + std::fabs(want));
        } else {
            same = best == want;
        }
        if (!same) {
            std::ostringstream os;
            for (Index i = 0; i < n; ++i) os << values[i] << ' ';
            return ::testing::AssertionFailure()
                   << "at x = [ " << os.str() << "] min over auxiliaries " << best << ", input "
                   << want << "\ninput: " << original << "\nreduced: " << reduced;
        }
    }
    return ::testing::AssertionSuccess();
}

/// c · x_0 ··· x_{d-1}.
template <class V, class C>
Poly<V, C> FullTerm(Index d, C c) {
    std::vector<Index> idx(d);
    for (Index i = 0; i < d; ++i) idx[i] = i;
    Poly<V, C> p;
    p.AddTerm(V(idx.begin(), idx.end()), c);
    return p;
}

}  // namespace libtarro::testing
