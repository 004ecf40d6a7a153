#pragma once
// Request documents of the V3 and V4 clients for an objective with weighted
// constraints; included only by the clients' .cpp files.
//
// Every document is a lazily written Object: the writers of the objective and
// of the penalty polynomial refer to locals of the builder, which dumps the
// root before it returns.
//
// Both builders are generic over the three number types of a model: objective
// coefficients C, constraint coefficients CC and weights M. Weighted penalties
// are summed in double unless all three are int.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "client/fujitsu/da34_client.hpp"
#include "client/fujitsu/da34_common.hpp"
#include "core/constraint.hpp"

namespace libtarro::client::da_job {

using utility::json::Object;

/// Coefficient type of the penalty polynomial.
template <class C, class CC, class M>
using PenaltyCoef =
    std::conditional_t<std::is_same_v<C, int> && std::is_same_v<CC, int> && std::is_same_v<M, int>,
                       int, double>;

/// `terms` when every penalty is built, else a copy (kept in `storage`) in
/// which the missing penalties are built, in list order. The refusal of a
/// penalty that would need auxiliary variables propagates.
template <class Term>
std::vector<Term> const& WithPenalties(std::vector<Term> const& terms,
                                       std::optional<std::vector<Term>>& storage) {
    bool const missing =
        std::any_of(terms.begin(), terms.end(), [](Term const& t) { return !t.first.penalty; });
    if (!missing) return terms;
    storage.emplace(terms);
    for (Term& t : *storage) {
        if (!t.first.penalty) t.first.ComputePenalty();
    }
    return *storage;
}

/// The polynomial the constraint keeps beside its penalty when it has a
/// condition and keeps one, else its penalty (which must be built).
template <class V, class CC>
Poly<V, CC> const& WorkingPoly(Constraint<V, CC> const& c) {
    return c.condition && c.logical_poly ? *c.logical_poly : *c.penalty;
}

template <class V, class C>
bool HasProductTerm(Poly<V, C> const& poly) {
    return std::any_of(poly.begin(), poly.end(),
                       [](auto const& term) { return term.first.size() >= 2; });
}

/// "lambda" of an inequality: the weight truncated toward zero, clamped into
/// 1 ... 1000000000 (NaN gives 1).
template <class M>
long long Lambda(M weight) {
    constexpr long long kMaxLambda = 1000000000;
    if constexpr (std::is_floating_point_v<M>) {
        if (!(weight >= 1.0)) return 1;
        if (weight >= static_cast<M>(kMaxLambda)) return kMaxLambda;
        return static_cast<long long>(weight);
    } else {
        return std::clamp<long long>(weight, 1, kMaxLambda);
    }
}

/// The Binary form (s = 2q - 1) of a polynomial; Binary input unchanged.
template <class V, class C>
Poly<Binary, C> ToBinary(Poly<V, C> const& poly) {
    if constexpr (std::is_same_v<V, Binary>) {
        return poly;
    } else {
        return poly.to_Binary(true);
    }
}

/// A reference to the Binary form: `poly` itself, or its conversion kept in
/// `storage`.
template <class V, class C>
Poly<Binary, C> const& BinaryForm(Poly<V, C> const& poly, std::optional<Poly<Binary, C>>& storage) {
    if constexpr (std::is_same_v<V, Binary>) {
        return poly;
    } else {
        return storage.emplace(poly.to_Binary(true));
    }
}

/// Sum of weight times penalty over the terms, in the terms' own variables.
template <class PC, class V, class CC, class M>
Poly<V, PC> SumWeightedPenalties(std::vector<ConstraintTerm<V, CC, M>> const& terms) {
    Poly<V, PC> sum;
    for (auto const& term : terms) sum += *term.first.penalty * term.second;
    return sum;
}

/// Sum of the weighted penalties as one Binary polynomial.
template <class PC, class V, class CC, class M>
Poly<Binary, PC> BinaryPenaltySum(std::vector<ConstraintTerm<V, CC, M>> const& terms) {
    return ToBinary(SumWeightedPenalties<PC>(terms));
}

/// Linear comparison constraints as inequality entries {"terms", "lambda"}
/// (the polynomial is at most 0); every other constraint's weighted penalty
/// goes into the returned polynomial. `strict_margin` is added to the
/// constant of the strict relations.
template <class PC, class V, class CC, class M>
std::pair<std::vector<Object>, Poly<Binary, PC>> ClassifyConstraints(
    std::vector<ConstraintTerm<V, CC, M>> const& terms, bool strict_margin) {
    std::vector<Object> entries;
    entries.reserve(terms.size());
    Poly<Binary, PC> penalty;
    for (auto const& term : terms) {
        auto const& c = term.first;
        auto add_penalty = [&] { penalty += ToBinary(*c.penalty) * term.second; };
        if (!c.condition || !c.logical_poly) {
            add_penalty();
            continue;
        }
        Poly<V, CC> const& f = *c.logical_poly;
        if (HasProductTerm(f)) {
            add_penalty();
            continue;
        }
        auto const op = c.condition->op;
        CC const v = c.condition->value;
        Poly<Binary, CC> written;
        switch (op) {
            case Condition<CC>::LE:
            case Condition<CC>::LT:
                written = ToBinary(f) - v;
                break;
            case Condition<CC>::GE:
            case Condition<CC>::GT:
                written = -ToBinary(f);
                written += v;
                break;
            default:
                add_penalty();
                continue;
        }
        if constexpr (std::is_floating_point_v<CC>) {
            if (strict_margin && (op == Condition<CC>::LT || op == Condition<CC>::GT)) {
                // Adding 1e-10 as a term of its own would meet the zero rule
                // and vanish: the margin goes into the constant's value, and
                // only the sum is tested.
                CC const constant = written.constant();
                written -= constant;
                written += constant + CC(1e-10);
            }
        }
        Object entry = PolyToJsonObject(std::move(written));
        entry.Append("lambda", Lambda(term.second));
        entries.push_back(std::move(entry));
    }
    return {std::move(entries), std::move(penalty)};
}

/// {"numbers": [...]}.
inline Object GroupObject(std::vector<std::size_t> const& numbers) {
    Object group;
    group.Append("numbers", numbers);
    return group;
}

/// The run of a one-hot constraint (its penalty built) at `position` when its
/// sorted indices are evenly spaced; none for another constraint.
template <class CC>
std::optional<OneHotRun> EvenOneHotRun(Constraint<Binary, CC> const& given, std::size_t position) {
    // The penalty is built, so this reads the constraint only.
    auto& constraint = const_cast<Constraint<Binary, CC>&>(given);
    auto found = constraint.GetOneHotIndices();
    if (!found) return std::nullopt;
    std::vector<std::uint32_t> indices(found->begin(), found->end());
    std::sort(indices.begin(), indices.end());
    std::uint32_t step = 1;
    if (indices.size() > 1) {
        step = indices[1] - indices[0];
        for (std::size_t i = 1; i < indices.size(); ++i) {
            if (indices[i] - indices[i - 1] != step) return std::nullopt;
        }
    }
    return OneHotRun{indices.front(), indices.back(), step, position};
}

/// The V3 one-hot groups: runs of variables 0, 1, ... owned by one one-hot
/// constraint each (one-way), and square blocks whose rows and columns are
/// one-hot (two-way). `terms` must have their penalties built.
template <class CC, class M>
std::pair<std::vector<std::size_t>, std::vector<std::size_t>> FindOneHotGroupsV3(
    std::vector<ConstraintTerm<Binary, CC, M>> const& terms, bool one_way, bool two_way) {
    using Record = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;
    if ((!one_way && !two_way) || terms.empty()) return {};
    std::uint32_t largest = 0;
    for (auto const& term : terms) {
        for (auto const& [m, coef] : WorkingPoly(term.first)) {
            if (m.size() > 0) largest = std::max<std::uint32_t>(largest, m.back());
        }
    }
    std::vector<std::uint32_t> owner(static_cast<std::size_t>(largest) + 2, 0);
    std::vector<Record> records;
    for (std::size_t j = 0; j < terms.size(); ++j) {
        std::optional<OneHotRun> run = EvenOneHotRun(terms[j].first, j);
        if (!run) continue;
        auto const first = static_cast<std::uint32_t>(run->first);
        auto const last = static_cast<std::uint32_t>(run->last);
        auto const stride = static_cast<std::uint32_t>(run->step);
        records.emplace_back(first, last, stride);
        if (stride == 1 && std::all_of(owner.begin() + first, owner.begin() + last + 1,
                                       [](std::uint32_t o) { return o == 0; })) {
            std::fill(owner.begin() + first, owner.begin() + last + 1,
                      static_cast<std::uint32_t>(j + 1));
        }
    }
    std::vector<std::size_t> numbers;
    for (std::size_t i = 0; i < owner.size() && owner[i] != 0;) {
        std::size_t k = i;
        while (k < owner.size() && owner[k] == owner[i]) ++k;
        numbers.push_back(k - i);
        i = k;
    }
    std::vector<std::size_t> two_way_numbers;
    if (two_way) {
        std::sort(records.begin(), records.end());
        std::size_t p = 0;
        std::size_t cursor = 0;
        while (cursor < numbers.size()) {
            std::size_t const f = numbers[cursor];
            if (f < 2 || numbers.size() - cursor < f) break;
            if (!std::all_of(numbers.begin() + cursor, numbers.begin() + cursor + f,
                             [f](std::size_t n) { return n == f; })) {
                break;
            }
            bool complete = true;
            for (std::size_t c = 0; c < f && complete; ++c) {
                Record column(static_cast<std::uint32_t>(p + c),
                              static_cast<std::uint32_t>(p + c + f * (f - 1)),
                              static_cast<std::uint32_t>(f));
                complete = std::binary_search(records.begin(), records.end(), column);
            }
            if (!complete) break;
            two_way_numbers.push_back(f * f);
            p += f * f;
            cursor += f;
        }
    }
    if (!one_way) numbers.clear();
    return {std::move(numbers), std::move(two_way_numbers)};
}

}  // namespace libtarro::client::da_job
