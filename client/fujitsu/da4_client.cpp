// The V4 client: checked parameters, endpoint choice, one-hot group search,
// request documents, solve entry points, and the instantiations of the shared
// job protocol and result reader.

#include "client/fujitsu/da4_client.hpp"

#include "client/fujitsu/da34_job_impl.hpp"
#include "client/fujitsu/da34_request_impl.hpp"
#include "client/fujitsu/da34_result_impl.hpp"
#include "client/variable_count.hpp"

namespace libtarro::client {

using utility::json::Object;

DA4SolverClientParameters& DA4SolverClientParameters::operator=(
    DA4SolverClientParameters const& other) {
    time_limit_sec_ = other.time_limit_sec_;
    target_energy_ = other.target_energy_;
    num_run_ = other.num_run_;
    num_group_ = other.num_group_;
    num_output_solution_ = other.num_output_solution_;
    gs_level_ = other.gs_level_;
    gs_cutoff_ = other.gs_cutoff_;
    penalty_auto_mode_ = other.penalty_auto_mode_;
    penalty_coef_ = other.penalty_coef_;
    penalty_inc_rate_ = other.penalty_inc_rate_;
    max_penalty_coef_ = other.max_penalty_coef_;
    guidance_config_ = other.guidance_config_;
    fixed_config_ = other.fixed_config_;
    one_hot_level_ = other.one_hot_level_;
    one_hot_cutoff_ = other.one_hot_cutoff_;
    internal_penalty_ = other.internal_penalty_;
    return *this;
}

Object DA4SolverClientParameters::ToJsonObject() const {
    using da_job::AppendIfSet;
    Object object;
    AppendIfSet(object, "time_limit_sec", time_limit_sec_);
    AppendIfSet(object, "target_energy", target_energy_);
    AppendIfSet(object, "num_run", num_run_);
    AppendIfSet(object, "num_group", num_group_);
    AppendIfSet(object, "num_output_solution", num_output_solution_);
    AppendIfSet(object, "gs_level", gs_level_);
    AppendIfSet(object, "gs_cutoff", gs_cutoff_);
    AppendIfSet(object, "penalty_auto_mode", penalty_auto_mode_);
    AppendIfSet(object, "penalty_coef", penalty_coef_);
    AppendIfSet(object, "penalty_inc_rate", penalty_inc_rate_);
    AppendIfSet(object, "max_penalty_coef", max_penalty_coef_);
    AppendIfSet(object, "one_hot_level", one_hot_level_);
    AppendIfSet(object, "one_hot_cutoff", one_hot_cutoff_);
    AppendIfSet(object, "internal_penalty", internal_penalty_);
    da_job::AppendConfig(object, "guidance_config", guidance_config_);
    da_job::AppendConfig(object, "fixed_config", fixed_config_);
    return object;
}

namespace fujitsuDA4 {

template <class T>
Object PolyToJsonObjectWithDiagonalZero(Poly<Binary, T> const& poly) {
    Poly<Binary, T> filled = poly;
    std::uint32_t largest = 0;
    bool any = false;
    for (auto const& [m, coef] : poly) {
        if (m.size() == 0) continue;
        largest = any ? std::max<std::uint32_t>(largest, m.back()) : m.back();
        any = true;
    }
    // Zero coefficients are written on purpose: the service sizes the problem
    // from the linear terms.
    for (std::uint32_t i = 0; any && i < largest; ++i) filled.terms.emplace(Binary{i}, T(0));
    return PolyToJsonObject(std::move(filled));
}

template Object PolyToJsonObjectWithDiagonalZero<double>(Poly<Binary, double> const&);
template Object PolyToJsonObjectWithDiagonalZero<int>(Poly<Binary, int> const&);

}  // namespace fujitsuDA4

template <class P>
FujitsuDA4Client<P>& FujitsuDA4Client<P>::operator=(FujitsuDA4Client const& other) {
    token_ = other.token_;
    url_ = other.url_;
    proxy_ = other.proxy_;
    read_timeout_ = other.read_timeout_;
    write_request_data_ = other.write_request_data_;
    write_response_data_ = other.write_response_data_;
    set_penalty_binary_polynomial_ = other.set_penalty_binary_polynomial_;
    set_one_way_one_hot_groups_ = other.set_one_way_one_hot_groups_;
    set_two_way_one_hot_groups_ = other.set_two_way_one_hot_groups_;
    set_inequalities_ = other.set_inequalities_;
    parameters = other.parameters;
    return *this;
}

template <class P>
std::string FujitsuDA4Client<P>::ResolveUrl() const {
    if (!url_.empty()) return url_;
    if (token_.size() == kProxyTokenLength && token_.starts_with(proxy_token_prefix)) {
        return proxy_url;
    }
    return vendor_url;
}

// ---------------------------------------------------------------------------
// One-hot groups
// ---------------------------------------------------------------------------

template <class P>
template <class C, class M>
fujitsuDA4::OneHotGroups FujitsuDA4Client<P>::FindOneHotGroups(
    std::vector<ConstraintTerm<Binary, C, M>> const& given, bool one_way, bool two_way) {
    using fujitsuDA4::OneHotRun;
    using Term = ConstraintTerm<Binary, C, M>;
    fujitsuDA4::OneHotGroups groups;
    if (!one_way && !two_way) return groups;
    if (one_way && two_way) {
        throw FujitsuDA4Error(
            "two_way_one_hot_groups: Parameters for one way one hot search and two way one hot "
            "search cannot be specified at the same time.",
            0);
    }
    std::optional<std::vector<Term>> storage;
    std::vector<Term> const& terms = da_job::WithPenalties(given, storage);

    std::vector<OneHotRun> runs;
    for (std::size_t k = 0; k < terms.size(); ++k) {
        // The penalty is built, so this reads the constraint only.
        auto& constraint = const_cast<Constraint<Binary, C>&>(terms[k].first);
        auto found = constraint.GetOneHotIndices();
        if (!found) continue;
        std::vector<std::uint32_t> indices(found->begin(), found->end());
        std::sort(indices.begin(), indices.end());
        std::uint32_t step = 1;
        if (indices.size() > 1) {
            step = indices[1] - indices[0];
            bool regular = true;
            for (std::size_t i = 1; i < indices.size(); ++i) {
                if (indices[i] - indices[i - 1] != step) regular = false;
            }
            if (!regular) continue;
        }
        runs.push_back(OneHotRun{indices.front(), indices.back(), step, k});
    }

    // The chain of step-1 runs covering 0, 1, ... without gaps.
    std::vector<OneHotRun> unit;
    for (auto const& r : runs) {
        if (r.step == 1) unit.push_back(r);
    }
    std::stable_sort(unit.begin(), unit.end(),
                     [](OneHotRun const& a, OneHotRun const& b) { return a.first < b.first; });
    std::vector<OneHotRun> chain;
    std::size_t expected = 0;
    for (auto const& r : unit) {
        if (r.first > expected) break;
        if (r.first < expected) continue;
        chain.push_back(r);
        expected = r.last + 1;
    }

    std::vector<std::size_t> covered;
    if (one_way) {
        for (auto const& r : chain) {
            groups.one_way_numbers.push_back(r.last - r.first + 1);
            covered.push_back(r.constraint);
        }
    } else {
        std::vector<std::size_t> sizes;
        for (auto const& r : chain) {
            sizes.push_back(r.last - r.first + 1);
            if (r.last != r.first) covered.push_back(r.constraint);
        }
        std::size_t e = 0;
        std::size_t p = 0;
        while (p < sizes.size()) {
            std::size_t const f = sizes[p];
            if (f < 2 || sizes.size() - p < f) break;
            if (!std::all_of(sizes.begin() + p, sizes.begin() + p + f,
                             [f](std::size_t s) { return s == f; })) {
                break;
            }
            std::vector<std::size_t> columns;
            for (std::size_t c = 0; c < f; ++c) {
                auto it = std::find_if(runs.begin(), runs.end(), [&](OneHotRun const& r) {
                    return r.first == e + c && r.last == e + c + f * (f - 1) && r.step == f;
                });
                if (it == runs.end()) break;
                columns.push_back(it->constraint);
            }
            if (columns.size() != f) break;
            groups.two_way_numbers.push_back(f * f);
            covered.insert(covered.end(), columns.begin(), columns.end());
            e += f * f;
            p += f;
        }
    }
    std::sort(covered.begin(), covered.end());
    covered.erase(std::unique(covered.begin(), covered.end()), covered.end());
    groups.grouped_constraints = std::move(covered);
    return groups;
}

// ---------------------------------------------------------------------------
// Request documents
// ---------------------------------------------------------------------------

template <class P>
template <class T>
std::string FujitsuDA4Client<P>::MakeRequestJson(Poly<Binary, T> const& poly) const {
    Object root;
    root.Append(std::string_view("fujitsuDA3"), parameters.ToJsonObject());
    root.Append("binary_polynomial", fujitsuDA4::PolyToJsonObject(poly));
    return root.Dump(false);
}

template <class P>
std::string FujitsuDA4Client<P>::MakeRequestJson(QuboMatrix<double> const& matrix,
                                                 double constant) const {
    Poly<Binary, double> poly = matrix.to_Poly();
    poly += constant;
    return MakeRequestJson(poly);
}

template <class P>
std::string FujitsuDA4Client<P>::MakeRequestJson(QuboMatrix<int> const& matrix,
                                                 int constant) const {
    Poly<Binary, int> poly = matrix.to_Poly();
    poly += constant;
    return MakeRequestJson(poly);
}

template <class P>
template <class V, class C, class CC, class M>
std::string FujitsuDA4Client<P>::MakeRequestJson(
    Poly<V, C> const& objective, std::vector<ConstraintTerm<V, CC, M>> const& given) const {
    using PC = da_job::PenaltyCoef<C, CC, M>;
    using Term = ConstraintTerm<V, CC, M>;
    Object params = parameters.ToJsonObject();
    Object root;
    Poly<Binary, PC> penalty;

    if constexpr (std::is_same_v<V, Binary>) {
        bool const one_way = set_one_way_one_hot_groups_;
        bool const two_way = set_two_way_one_hot_groups_;
        if (one_way && two_way) {
            // Refused before any penalty is built.
            static_cast<void>(FindOneHotGroups(given, one_way, two_way));
        }
        std::optional<std::vector<Term>> storage;
        std::vector<Term> const& terms = da_job::WithPenalties(given, storage);
        fujitsuDA4::OneHotGroups groups = FindOneHotGroups(terms, one_way, two_way);
        if (!groups.one_way_numbers.empty()) {
            params.Append("one_way_one_hot_groups", da_job::GroupObject(groups.one_way_numbers));
        }
        if (!groups.two_way_numbers.empty()) {
            params.Append("two_way_one_hot_groups", da_job::GroupObject(groups.two_way_numbers));
        }
        root.Append(std::string_view("fujitsuDA3"), std::move(params));

        // With internal_penalty 1 the service builds the grouped constraints'
        // penalties itself.
        std::vector<Term> working;
        bool const internal = parameters.internal_penalty_ && *parameters.internal_penalty_ == 1;
        working.reserve(terms.size());
        for (std::size_t k = 0, g = 0; k < terms.size(); ++k) {
            auto const& grouped = groups.grouped_constraints;
            while (g < grouped.size() && grouped[g] < k) ++g;
            if (internal && g < grouped.size() && grouped[g] == k) continue;
            working.push_back(terms[k]);
        }
        if (set_inequalities_) {
            auto [entries, rest] = da_job::ClassifyConstraints<PC>(working, true);
            root.Append("inequalities", std::move(entries));
            penalty = std::move(rest);
        } else {
            penalty = da_job::BinaryPenaltySum<PC>(working);
        }
        if (set_penalty_binary_polynomial_) {
            root.Append("binary_polynomial",
                        fujitsuDA4::PolyToJsonObjectWithDiagonalZero(objective));
            root.Append("penalty_binary_polynomial", fujitsuDA4::PolyToJsonObject(penalty));
        } else {
            Poly<Binary, C> sum;
            sum += objective;
            sum += penalty;
            root.Append("binary_polynomial", fujitsuDA4::PolyToJsonObjectWithDiagonalZero(sum));
        }
        return root.Dump(false);
    } else {
        root.Append(std::string_view("fujitsuDA3"), std::move(params));
        std::optional<std::vector<Term>> storage;
        std::vector<Term> const& terms = da_job::WithPenalties(given, storage);
        Poly<Binary, C> const binary = objective.to_Binary(true);
        if (set_inequalities_) {
            auto [entries, rest] = da_job::ClassifyConstraints<PC>(terms, true);
            root.Append("inequalities", std::move(entries));
            penalty = std::move(rest);
        } else {
            penalty = da_job::BinaryPenaltySum<PC>(terms);
        }
        if (set_penalty_binary_polynomial_) {
            root.Append("binary_polynomial", fujitsuDA4::PolyToJsonObject(binary));
            root.Append("penalty_binary_polynomial", fujitsuDA4::PolyToJsonObject(penalty));
        } else {
            Poly<Binary, C> sum;
            sum += binary;
            sum += penalty;
            root.Append("binary_polynomial", fujitsuDA4::PolyToJsonObject(std::move(sum)));
        }
        return root.Dump(false);
    }
}

// ---------------------------------------------------------------------------
// Jobs
// ---------------------------------------------------------------------------

template <class P>
typename FujitsuDA4Client<P>::Result FujitsuDA4Client<P>::Solve(std::string const& request,
                                                                std::size_t num_variables) {
    return da_job::Solve(*this, request, num_variables);
}
template <class P>
typename FujitsuDA4Client<P>::Result FujitsuDA4Client<P>::Solve(Poly<Binary, double> const& poly) {
    return Solve(MakeRequestJson(poly), VariableCount(poly));
}
template <class P>
typename FujitsuDA4Client<P>::Result FujitsuDA4Client<P>::Solve(Poly<Binary, int> const& poly) {
    return Solve(MakeRequestJson(poly), VariableCount(poly));
}
template <class P>
typename FujitsuDA4Client<P>::Result FujitsuDA4Client<P>::Solve(Poly<Ising, double> const& poly) {
    Result result = Solve(MakeRequestJson(poly.to_Binary(true)), VariableCount(poly));
    ToSpins(result);
    return result;
}
template <class P>
typename FujitsuDA4Client<P>::Result FujitsuDA4Client<P>::Solve(Poly<Ising, int> const& poly) {
    Result result = Solve(MakeRequestJson(poly.to_Binary(true)), VariableCount(poly));
    ToSpins(result);
    return result;
}
template <class P>
typename FujitsuDA4Client<P>::Result FujitsuDA4Client<P>::Solve(QuboMatrix<double> const& matrix,
                                                                double constant) {
    return Solve(MakeRequestJson(matrix, constant), matrix.size());
}
template <class P>
typename FujitsuDA4Client<P>::Result FujitsuDA4Client<P>::Solve(QuboMatrix<int> const& matrix,
                                                                int constant) {
    return Solve(MakeRequestJson(matrix, constant), matrix.size());
}
template <class P>
typename FujitsuDA4Client<P>::Result FujitsuDA4Client<P>::Solve(IsingMatrix<double> const& matrix,
                                                                double constant) {
    auto [qubo, offset] = matrix.to_BinaryMatrix(true);
    Result result = Solve(MakeRequestJson(qubo, constant + offset), qubo.size());
    ToSpins(result);
    return result;
}
template <class P>
typename FujitsuDA4Client<P>::Result FujitsuDA4Client<P>::Solve(IsingMatrix<int> const& matrix,
                                                                int constant) {
    auto [qubo, offset] = matrix.to_BinaryMatrix(true);
    Result result =
        Solve(MakeRequestJson(qubo, libtarro::detail::Add(constant, offset)), qubo.size());
    ToSpins(result);
    return result;
}
template <class P>
template <class V, class C, class CC, class M>
typename FujitsuDA4Client<P>::Result FujitsuDA4Client<P>::Solve(
    Poly<V, C> const& objective, std::vector<ConstraintTerm<V, CC, M>> const& terms) {
    std::string request = MakeRequestJson(objective, terms);
    Result result = Solve(request, VariableCount(objective, terms));
    if constexpr (std::is_same_v<V, Ising>) ToSpins(result);
    return result;
}

template class FujitsuDA4Client<DA4SolverClientParameters>;
template struct ClientResult<FujitsuDA4Client<DA4SolverClientParameters>, std::nullptr_t>;

using DA4 = FujitsuDA4Client<DA4SolverClientParameters>;
template std::string DA4::MakeRequestJson<double>(Poly<Binary, double> const&) const;
template std::string DA4::MakeRequestJson<int>(Poly<Binary, int> const&) const;
template fujitsuDA4::OneHotGroups DA4::FindOneHotGroups<double, double>(
    std::vector<ConstraintTerm<Binary, double, double>> const&, bool, bool);

#define LIBTARRO_DA4_CONSTRAINED(V, C, CC, M)                                   \
    template std::string DA4::MakeRequestJson<V, C, CC, M>(                     \
        Poly<V, C> const&, std::vector<ConstraintTerm<V, CC, M>> const&) const; \
    template DA4::Result DA4::Solve<V, C, CC, M>(Poly<V, C> const&,             \
                                                 std::vector<ConstraintTerm<V, CC, M>> const&);
LIBTARRO_DA4_CONSTRAINED(Binary, double, double, double)
LIBTARRO_DA4_CONSTRAINED(Binary, int, int, int)
LIBTARRO_DA4_CONSTRAINED(Binary, double, int, double)
LIBTARRO_DA4_CONSTRAINED(Ising, double, double, double)
LIBTARRO_DA4_CONSTRAINED(Ising, int, int, int)
#undef LIBTARRO_DA4_CONSTRAINED

}  // namespace libtarro::client
