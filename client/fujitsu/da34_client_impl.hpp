#pragma once
// Bodies of the job client template: request documents and solve entry
// points. Included only by da3_client.cpp and da4_client.cpp, which
// instantiate them for their version.

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "client/fujitsu/da34_client.hpp"
#include "client/fujitsu/da34_job_impl.hpp"
#include "client/fujitsu/da34_request_impl.hpp"
#include "client/fujitsu/da34_result_impl.hpp"
#include "client/solve_fan_out_impl.hpp"
#include "client/variable_count.hpp"

namespace libtarro::client {

namespace da_job {

/// Whether the record sets `internal_penalty` to 1 (a record without that
/// parameter never does).
template <class P>
bool InternalPenalty(P const& parameters) {
    if constexpr (requires { parameters.internal_penalty_; }) {
        return parameters.internal_penalty_ && *parameters.internal_penalty_ == 1;
    } else {
        return false;
    }
}

}  // namespace da_job

// ---------------------------------------------------------------------------
// Request documents
// ---------------------------------------------------------------------------

template <class Version, class P>
template <class T>
std::string DA34Client<Version, P>::MakeRequestJson(Poly<Binary, T> const& poly) const {
    utility::json::Object root;
    root.Append(std::string_view("fujitsuDA3"), parameters.ToJsonObject());
    root.Append("binary_polynomial", PolyToJsonObject(poly));
    return root.Dump(false);
}

template <class Version, class P>
std::string DA34Client<Version, P>::MakeRequestJson(QuboMatrix<double> const& matrix,
                                                    double constant) const {
    Poly<Binary, double> poly = matrix.to_Poly();
    poly += constant;
    return MakeRequestJson(poly);
}

template <class Version, class P>
std::string DA34Client<Version, P>::MakeRequestJson(QuboMatrix<int> const& matrix,
                                                    int constant) const {
    Poly<Binary, int> poly = matrix.to_Poly();
    poly += constant;
    return MakeRequestJson(poly);
}

template <class Version, class P>
template <class V, class C, class CC, class M>
std::string DA34Client<Version, P>::MakeRequestJson(
    Poly<V, C> const& objective, std::vector<ConstraintTerm<V, CC, M>> const& given) const {
    using PC = da_job::PenaltyCoef<C, CC, M>;
    using Term = ConstraintTerm<V, CC, M>;
    constexpr bool kBinary = std::is_same_v<V, Binary>;
    utility::json::Object params = parameters.ToJsonObject();
    if constexpr (kBinary && Version::kExclusiveOneHotKinds) {
        // Refused before any penalty is built.
        if (set_one_way_one_hot_groups_ && set_two_way_one_hot_groups_) {
            static_cast<void>(Version::FindOneHotGroups(given, true, true));
        }
    }
    // Every road below builds all missing penalties; build them first.
    std::optional<std::vector<Term>> storage;
    std::vector<Term> const& terms = da_job::WithPenalties(given, storage);
    std::vector<Term> const* sent = &terms;
    std::vector<Term> ungrouped;
    if constexpr (kBinary) {
        da_job::OneHotGroups groups = Version::FindOneHotGroups(terms, set_one_way_one_hot_groups_,
                                                                set_two_way_one_hot_groups_);
        if (!groups.one_way_numbers.empty()) {
            params.Append("one_way_one_hot_groups", da_job::GroupObject(groups.one_way_numbers));
        }
        if (!groups.two_way_numbers.empty()) {
            params.Append("two_way_one_hot_groups", da_job::GroupObject(groups.two_way_numbers));
        }
        // With internal_penalty 1 the service builds the grouped constraints'
        // penalties itself.
        if (da_job::InternalPenalty(parameters) && !groups.grouped_constraints.empty()) {
            auto const& grouped = groups.grouped_constraints;
            ungrouped.reserve(terms.size());
            for (std::size_t k = 0, g = 0; k < terms.size(); ++k) {
                while (g < grouped.size() && grouped[g] < k) ++g;
                if (g < grouped.size() && grouped[g] == k) continue;
                ungrouped.push_back(terms[k]);
            }
            sent = &ungrouped;
        }
    }
    utility::json::Object root;
    root.Append(std::string_view("fujitsuDA3"), std::move(params));

    Poly<Binary, PC> penalty;
    if (set_inequalities_) {
        auto [entries, rest] = da_job::ClassifyConstraints<PC>(*sent, Version::kStrictMargin);
        root.Append("inequalities", std::move(entries));
        penalty = std::move(rest);
    } else {
        penalty = da_job::BinaryPenaltySum<PC>(*sent);
    }

    // Writes a reference to `binary` or takes the sum: both outlive the dump.
    auto objective_json = [](auto&& poly) {
        if constexpr (kBinary && Version::kZeroFilledObjective) {
            // The service sizes a Binary problem from the objective's linear terms.
            return da_job::PolyToJsonObjectWithDiagonalZero(poly);
        } else {
            return PolyToJsonObject(std::forward<decltype(poly)>(poly));
        }
    };
    std::optional<Poly<Binary, C>> converted;
    Poly<Binary, C> const& binary = da_job::BinaryForm(objective, converted);
    if (set_penalty_binary_polynomial_) {
        root.Append("binary_polynomial", objective_json(binary));
        root.Append("penalty_binary_polynomial", PolyToJsonObject(penalty));
    } else {
        Poly<Binary, C> sum;
        sum += binary;
        sum += penalty;
        root.Append("binary_polynomial", objective_json(std::move(sum)));
    }
    return root.Dump(false);
}

// ---------------------------------------------------------------------------
// Jobs
// ---------------------------------------------------------------------------

template <class Version, class P>
auto DA34Client<Version, P>::Solve(std::string const& request, std::size_t num_variables) const
    -> Result {
    return da_job::Solve(*this, request, num_variables);
}

template <class Version, class P>
template <class V, class C, class CC, class M>
auto DA34Client<Version, P>::Solve(Poly<V, C> const& objective,
                                   std::vector<ConstraintTerm<V, CC, M>> const& terms) const
    -> Result {
    std::string request = MakeRequestJson(objective, terms);
    Result result = Solve(request, VariableCount(objective, terms));
    if constexpr (std::is_same_v<V, Ising>) ToSpins(result);
    return result;
}

/// The instantiations of one version's client with record `P`.
#define LIBTARRO_INSTANTIATE_DA34_CLIENT(Version, P)                                            \
    template class DA34Client<Version, P>;                                                      \
    template class SolveFanOut<DA34Client<Version, P>>;                                         \
    template struct ClientResult<DA34Client<Version, P>, std::nullptr_t>;                       \
    template std::string DA34Client<Version, P>::MakeRequestJson<double>(                       \
        Poly<Binary, double> const&) const;                                                     \
    template std::string DA34Client<Version, P>::MakeRequestJson<int>(Poly<Binary, int> const&) \
        const;                                                                                  \
    LIBTARRO_INSTANTIATE_DA34_CONSTRAINED(Version, P, Binary, double, double, double)           \
    LIBTARRO_INSTANTIATE_DA34_CONSTRAINED(Version, P, Binary, int, int, int)                    \
    LIBTARRO_INSTANTIATE_DA34_CONSTRAINED(Version, P, Binary, double, int, double)              \
    LIBTARRO_INSTANTIATE_DA34_CONSTRAINED(Version, P, Ising, double, double, double)            \
    LIBTARRO_INSTANTIATE_DA34_CONSTRAINED(Version, P, Ising, int, int, int)

#define LIBTARRO_INSTANTIATE_DA34_CONSTRAINED(Version, P, V, C, CC, M)                  \
    template std::string DA34Client<Version, P>::MakeRequestJson<V, C, CC, M>(          \
        Poly<V, C> const&, std::vector<ConstraintTerm<V, CC, M>> const&) const;         \
    template DA34Client<Version, P>::Result DA34Client<Version, P>::Solve<V, C, CC, M>( \
        Poly<V, C> const&, std::vector<ConstraintTerm<V, CC, M>> const&) const;

}  // namespace libtarro::client
