#pragma once
// Template bodies of the Quadratizer entry points and routines. Included only
// by quadratizer.cpp; the per-term reductions live in reduction_*_impl.hpp.

#include <type_traits>

#include "core/quadratizer.hpp"

namespace libtarro {

namespace detail {

/// Upper bound of the terms a reduction adds for the terms of p, so that the
/// result's table is sized once instead of growing through many rehashes.
/// `added(d, c)` is the number of additions for a term of degree d >= 3.
template <class V, class C, class F>
std::size_t ReducedSizeBound(Poly<V, C> const& p, F added) {
    std::size_t n = 0;
    for (auto const& [m, c] : p.terms) n += m.size() <= 2 ? 1 : added(m.size(), c);
    return n;
}

}  // namespace detail

template <class V, class C>
Poly<V, C> Quadratizer::MapVariables(Poly<V, C> const& p, Quadratizer& q) {
    Poly<V, C> result;
    if constexpr (std::is_same_v<V, Ising>) result.symbol = p.symbol;
    IndexList mapped;
    for (auto const& [m, c] : p.terms) {
        mapped.clear();
        for (Index i : m) {
            auto it = q.index_map.find(i);
            if (it != q.index_map.end()) {
                mapped.push_back(it->second);
            } else {
                Index fresh = q.DrawIndices(1);
                q.index_map.emplace(i, fresh);
                mapped.push_back(fresh);
            }
        }
        // The map need not be monotone, so the rewritten list is normalised again.
        result.AddTerm(V(mapped.begin(), mapped.end()), c);
    }
    return result;
}

template <class C>
Poly<Binary, C> Quadratizer::Quadratize(Poly<Binary, C> const& p, Quadratizer& q) {
    switch (static_cast<std::int32_t>(q.method)) {
        case 1:
            return Substitution(p, q.substitution_table, q);
        case 2:
            return SubstitutionKZFD(p, q.substitution_table, q);
        case 4:
            return SubstitutionInOrder(p, q.substitution_table, q);
        default:
            return IshikawaKZFD(p, q);
    }
}

template <class C>
Poly<Binary, C> Quadratizer::IshikawaKZFD(Poly<Binary, C> const& p, Quadratizer& q) {
    Poly<Binary, C> result;
    result.terms.reserve(detail::ReducedSizeBound(p, [](std::size_t d, C c) {
        std::size_t const k = (d - 1) / 2;
        return c < C(0) ? d + 1 : k + d * k + d * (d - 1) / 2;
    }));
    for (auto const& term : p.terms) {
        // Strict: a coefficient of exactly 0 (left by in-place scaling) goes
        // the Ishikawa way and adds nothing.
        if (term.second < C(0)) {
            KZFDTerm<C>(term, result, q);
        } else {
            IshikawaTerm<C>(term, result, q);
        }
    }
    return result;
}

template <class C>
Poly<Binary, C> Quadratizer::Substitution(Poly<Binary, C> const& p, SubstitutionTable& table,
                                          Quadratizer& q) {
    Poly<Binary, C> result;
    PairWeights<C> weights;
    result.terms.reserve(p.size());
    for (auto const& term : p.terms) {
        result.AddTerm(SubstitutedMonomial<C>(term, table, weights, q, 2), term.second);
    }
    AddSubstitutionPenalties<C>(table, weights, result);
    return result;
}

template <class C>
Poly<Binary, C> Quadratizer::SubstitutionKZFD(Poly<Binary, C> const& p, SubstitutionTable& table,
                                              Quadratizer& q) {
    Poly<Binary, C> result;
    PairWeights<C> weights;
    for (auto const& term : p.terms) {
        if (term.second < C(0)) {
            KZFDTerm<C>(term, result, q);
        } else {
            result.AddTerm(SubstitutedMonomial<C>(term, table, weights, q, 2), term.second);
        }
    }
    AddSubstitutionPenalties<C>(table, weights, result);
    return result;
}

template <class C>
Poly<Binary, C> Quadratizer::SubstitutionInOrder(Poly<Binary, C> const& p, SubstitutionTable& table,
                                                 Quadratizer& q) {
    Poly<Binary, C> result;
    PairWeights<C> weights;
    result.terms.reserve(p.size());
    for (auto const& term : p.terms) {
        result.AddTerm(SubstitutedMonomialInOrder<C>(term, table, weights, q, 2), term.second);
    }
    AddSubstitutionPenalties<C>(table, weights, result);
    return result;
}

template <class C>
Poly<Ising, C> Quadratizer::IsingReduce(Poly<Ising, C> const& p, Quadratizer& q) {
    Poly<Ising, C> result;
    result.terms.reserve(detail::ReducedSizeBound(p, [](std::size_t d, C c) {
        // Constant, single spins (odd d), pairs, auxiliaries, their products.
        bool const down_minimal = (d % 2 == 1) ? c > C(0) : c < C(0);
        std::size_t const m = down_minimal ? d / 2 : (d - 1) / 2;
        return 1 + d % 2 * d + d * (d - 1) / 2 + m * (d + 1);
    }));
    for (auto const& term : p.terms) IsingReduceTerm<C>(term, result, q);
    return result;
}

}  // namespace libtarro
