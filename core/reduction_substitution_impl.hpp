#pragma once
// Substitution of index pairs by auxiliary variables, and the penalties that
// make each auxiliary equal to the product of its pair at the minimum.
// Included only by reduction_substitution.cpp.
//
// The working sequences are short (one term's indices), so they are small
// vectors: removing from the middle costs a few moves, and sorting distinct
// indices gives the same order as any stable sort.

#include <algorithm>
#include <boost/container/small_vector.hpp>
#include <climits>
#include <cmath>
#include <type_traits>

#include "core/quadratizer.hpp"
#include "core/reduction_util.hpp"

namespace libtarro {

namespace detail {

using WorkList = boost::container::small_vector<Index, 16>;

/// Integer weight of a pair: w0 · multiplier truncated toward zero, or the
/// sign of w0 when that truncates to 0. Products beyond the int range
/// saturate: a wrapped weight could turn negative and reward y != x_i x_j.
inline int IntPenaltyWeight(int w0, double multiplier) {
    double t = std::trunc(static_cast<double>(w0) * multiplier);
    int w;
    if (std::isnan(t)) {
        w = 0;
    } else if (t >= static_cast<double>(INT_MAX)) {
        w = INT_MAX;
    } else if (t <= static_cast<double>(INT_MIN)) {
        w = INT_MIN;
    } else {
        w = static_cast<int>(t);
    }
    if (w != 0) return w;
    return (w0 > 0) - (w0 < 0);
}

}  // namespace detail

template <class C, class Sequence>
void Quadratizer::PushSubstitute(Index aux, Sequence& sequence, IndexPair const& pair,
                                 PairWeights<C>& weights, C a) {
    sequence.push_back(aux);
    auto it = weights.find(pair);
    if (it == weights.end()) {
        weights.emplace(pair, PairWeight<C>{std::min(a, C(0)), std::max(a, C(0))});
    } else if (a > C(0)) {
        auto& w = MutableCoef(it);
        w.positive = detail::Add(w.positive, a);
    } else if (a < C(0)) {
        auto& w = MutableCoef(it);
        w.negative = detail::Add(w.negative, a);
    }
}

template <class C>
Poly<Binary, C> Quadratizer::SubstituteTermInOrder(BinaryTerm<C> const& term,
                                                   SubstitutionTable& table,
                                                   PairWeights<C>& weights, Quadratizer& q,
                                                   std::size_t target_degree) {
    Poly<Binary, C> out;
    out.AddTerm(SubstitutedMonomialInOrder<C>(term, table, weights, q, target_degree), term.second);
    return out;
}

template <class C>
Poly<Binary, C> Quadratizer::SubstituteTerm(BinaryTerm<C> const& term, SubstitutionTable& table,
                                            PairWeights<C>& weights, Quadratizer& q,
                                            std::size_t target_degree) {
    Poly<Binary, C> out;
    out.AddTerm(SubstitutedMonomial<C>(term, table, weights, q, target_degree), term.second);
    return out;
}

template <class C>
Binary Quadratizer::SubstitutedMonomialInOrder(BinaryTerm<C> const& term, SubstitutionTable& table,
                                               PairWeights<C>& weights, Quadratizer& q,
                                               std::size_t target_degree) {
    auto const& [m, a] = term;
    if (m.size() <= target_degree) return m;
    // A FIFO queue: pairs are taken from the front, auxiliaries go to the back.
    detail::WorkList queue(m.begin(), m.end());
    std::size_t head = 0;
    while (queue.size() - head > target_degree) {
        IndexPair pair{queue[head], queue[head + 1]};
        auto it = table.find(pair);
        Index y;
        if (it != table.end()) {
            y = it->second;
        } else {
            y = q.DrawIndices(1);
            table.emplace(pair, y);
        }
        PushSubstitute<C>(y, queue, pair, weights, a);
        head += 2;
    }
    return Binary(queue.begin() + static_cast<std::ptrdiff_t>(head), queue.end());
}

template <class C>
Binary Quadratizer::SubstitutedMonomial(BinaryTerm<C> const& term, SubstitutionTable& table,
                                        PairWeights<C>& weights, Quadratizer& q,
                                        std::size_t target_degree) {
    auto const& [m, a] = term;
    detail::WorkList pending(m.begin(), m.end());
    detail::WorkList leftover;
    detail::WorkList found;

    // Passes: replace pairs already in the table, pending entries first, then
    // against the leftovers of earlier passes. The auxiliaries found go round
    // again, since they may form known pairs themselves.
    while (!pending.empty()) {
        std::size_t h = 0;
        while (h < pending.size()) {
            Index const x = pending[h];
            bool matched = false;
            for (std::size_t c = h + 1; c < pending.size() && !matched; ++c) {
                IndexPair pair{x, pending[c]};
                auto it = table.find(pair);
                if (it == table.end()) continue;
                PushSubstitute<C>(it->second, found, pair, weights, a);
                pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(c));
                matched = true;
            }
            for (std::size_t c = 0; c < leftover.size() && !matched; ++c) {
                IndexPair pair = std::minmax(x, leftover[c]);
                auto it = table.find(pair);
                if (it == table.end()) continue;
                PushSubstitute<C>(it->second, found, pair, weights, a);
                leftover.erase(leftover.begin() + static_cast<std::ptrdiff_t>(c));
                matched = true;
            }
            if (matched) {
                // The entry that followed x moves into position h.
                pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(h));
            } else {
                ++h;
            }
        }
        leftover.insert(leftover.end(), pending.begin(), pending.end());
        pending.assign(found.begin(), found.end());
        std::sort(pending.begin(), pending.end());
        found.clear();
    }

    // Pair off the rest with new auxiliaries. Each new auxiliary exceeds every
    // index in the list, so the pairs are (smaller, larger) and were all looked
    // up and found absent above.
    std::sort(leftover.begin(), leftover.end());
    std::size_t head = 0;
    while (leftover.size() - head > target_degree) {
        IndexPair pair{leftover[head], leftover[head + 1]};
        Index y = q.DrawIndices(1);
        table.emplace(pair, y);
        PushSubstitute<C>(y, leftover, pair, weights, a);
        head += 2;
    }
    return Binary(leftover.begin() + static_cast<std::ptrdiff_t>(head), leftover.end());
}

template <class C>
void Quadratizer::AddSubstitutionPenalties(SubstitutionTable const& table,
                                           PairWeights<C> const& weights, Poly<Binary, C>& result) {
    double const multiplier = substituion_multiplier;
    result.terms.reserve(result.size() + 4 * weights.size());
    for (auto const& [pair, sums] : weights) {
        Index const y = table.at(pair);
        C w;
        if constexpr (std::is_same_v<C, double>) {
            w = multiplier * std::max(sums.positive, -sums.negative);
            if (detail::IsZero(w)) continue;
        } else {
            w = detail::IntPenaltyWeight(std::max(sums.positive, detail::WrapNeg(sums.negative)),
                                         multiplier);
            if (w == 0) continue;
        }
        auto const [i, j] = pair;
        result.AddTerm(detail::Mono<Binary>(i, j), detail::Scaled<C>(1, w));
        result.AddTerm(detail::Mono<Binary>(i, y), detail::Scaled<C>(-2, w));
        result.AddTerm(detail::Mono<Binary>(j, y), detail::Scaled<C>(-2, w));
        result.AddTerm(detail::Mono<Binary>(y), detail::Scaled<C>(3, w));
    }
}

}  // namespace libtarro
