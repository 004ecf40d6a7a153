#pragma once
// Template bodies of the Quadratizer entry points and routines. Included only
// by quadratizer.cpp; the per-term reductions live in reduction_*_impl.hpp.

#include <type_traits>

#include "core/quadratizer.hpp"

namespace libtarro {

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
    for (auto const& term : p.terms) result += SubstituteTerm<C>(term, table, weights, q, 2);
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
            result += SubstituteTerm<C>(term, table, weights, q, 2);
        }
    }
    AddSubstitutionPenalties<C>(table, weights, result);
    return result;
}

template <class C>
Poly<Binary, C> Quadratizer::SubstitutionInOrder(Poly<Binary, C> const& p,
                                                 SubstitutionTable& table, Quadratizer& q) {
    Poly<Binary, C> result;
    PairWeights<C> weights;
    for (auto const& term : p.terms) {
        result += SubstituteTermInOrder<C>(term, table, weights, q, 2);
    }
    AddSubstitutionPenalties<C>(table, weights, result);
    return result;
}

template <class C>
Poly<Ising, C> Quadratizer::IsingReduce(Poly<Ising, C> const& p, Quadratizer& q) {
    Poly<Ising, C> result;
    for (auto const& term : p.terms) IsingReduceTerm<C>(term, result, q);
    return result;
}

}  // namespace libtarro
