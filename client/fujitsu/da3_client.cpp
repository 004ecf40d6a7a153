// The V3 client: parameters, request documents, solve entry points, and the
// instantiations of the shared job protocol and result reader.

#include "client/fujitsu/da3_client.hpp"

#include "client/fujitsu/da34_job_impl.hpp"
#include "client/fujitsu/da34_request_impl.hpp"
#include "client/fujitsu/da34_result_impl.hpp"
#include "client/variable_count.hpp"

namespace libtarro::client {

using utility::json::Object;

DA3SolverClientParameters& DA3SolverClientParameters::operator=(
    DA3SolverClientParameters const& other) {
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
    return *this;
}

Object DA3SolverClientParameters::ToJsonObject() const {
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
    da_job::AppendConfig(object, "guidance_config", guidance_config_);
    da_job::AppendConfig(object, "fixed_config", fixed_config_);
    return object;
}

template <class P>
FujitsuDA3Client<P>& FujitsuDA3Client<P>::operator=(FujitsuDA3Client const& other) {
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

// ---------------------------------------------------------------------------
// Request documents
// ---------------------------------------------------------------------------

template <class P>
template <class T>
std::string FujitsuDA3Client<P>::MakeRequestJson(Poly<Binary, T> const& poly) const {
    Object root;
    root.Append(std::string_view("fujitsuDA3"), parameters.ToJsonObject());
    root.Append("binary_polynomial", PolyToJsonObject(poly));
    return root.Dump(false);
}

template <class P>
std::string FujitsuDA3Client<P>::MakeRequestJson(QuboMatrix<double> const& matrix,
                                                 double constant) const {
    Poly<Binary, double> poly = matrix.to_Poly();
    poly += constant;
    return MakeRequestJson(poly);
}

template <class P>
std::string FujitsuDA3Client<P>::MakeRequestJson(QuboMatrix<int> const& matrix,
                                                 int constant) const {
    Poly<Binary, int> poly = matrix.to_Poly();
    poly += constant;
    return MakeRequestJson(poly);
}

template <class P>
template <class V, class C, class CC, class M>
std::string FujitsuDA3Client<P>::MakeRequestJson(
    Poly<V, C> const& objective, std::vector<ConstraintTerm<V, CC, M>> const& given) const {
    using PC = da_job::PenaltyCoef<C, CC, M>;
    using Term = ConstraintTerm<V, CC, M>;
    Object params = parameters.ToJsonObject();
    // Every road below builds all missing penalties; build them first.
    std::optional<std::vector<Term>> storage;
    std::vector<Term> const& terms = da_job::WithPenalties(given, storage);

    if constexpr (std::is_same_v<V, Binary>) {
        auto [one_way, two_way] = da_job::FindOneHotGroupsV3(terms, set_one_way_one_hot_groups_,
                                                             set_two_way_one_hot_groups_);
        if (!one_way.empty()) params.Append("one_way_one_hot_groups", da_job::GroupObject(one_way));
        if (!two_way.empty()) params.Append("two_way_one_hot_groups", da_job::GroupObject(two_way));
    }
    Object root;
    root.Append(std::string_view("fujitsuDA3"), std::move(params));

    Poly<Binary, PC> penalty;
    if (set_inequalities_) {
        auto [entries, rest] = da_job::ClassifyConstraints<PC>(terms, false);
        root.Append("inequalities", std::move(entries));
        penalty = std::move(rest);
    } else {
        penalty = da_job::BinaryPenaltySum<PC>(terms);
    }

    std::optional<Poly<Binary, C>> converted;
    Poly<Binary, C> const& binary = da_job::BinaryForm(objective, converted);
    if (set_penalty_binary_polynomial_) {
        root.Append("binary_polynomial", PolyToJsonObject(binary));
        root.Append("penalty_binary_polynomial", PolyToJsonObject(penalty));
    } else {
        Poly<Binary, C> sum;
        sum += binary;
        sum += penalty;
        root.Append("binary_polynomial", PolyToJsonObject(std::move(sum)));
    }
    return root.Dump(false);
}

// ---------------------------------------------------------------------------
// Jobs
// ---------------------------------------------------------------------------

template <class P>
typename FujitsuDA3Client<P>::Result FujitsuDA3Client<P>::Solve(std::string const& request,
                                                                std::size_t num_variables) {
    return da_job::Solve(*this, request, num_variables);
}
template <class P>
typename FujitsuDA3Client<P>::Result FujitsuDA3Client<P>::Solve(Poly<Binary, double> const& poly) {
    return Solve(MakeRequestJson(poly), VariableCount(poly));
}
template <class P>
typename FujitsuDA3Client<P>::Result FujitsuDA3Client<P>::Solve(Poly<Binary, int> const& poly) {
    return Solve(MakeRequestJson(poly), VariableCount(poly));
}
template <class P>
typename FujitsuDA3Client<P>::Result FujitsuDA3Client<P>::Solve(Poly<Ising, double> const& poly) {
    Result result = Solve(MakeRequestJson(poly.to_Binary(true)), VariableCount(poly));
    ToSpins(result);
    return result;
}
template <class P>
typename FujitsuDA3Client<P>::Result FujitsuDA3Client<P>::Solve(Poly<Ising, int> const& poly) {
    Result result = Solve(MakeRequestJson(poly.to_Binary(true)), VariableCount(poly));
    ToSpins(result);
    return result;
}
template <class P>
typename FujitsuDA3Client<P>::Result FujitsuDA3Client<P>::Solve(QuboMatrix<double> const& matrix,
                                                                double constant) {
    return Solve(MakeRequestJson(matrix, constant), matrix.size());
}
template <class P>
typename FujitsuDA3Client<P>::Result FujitsuDA3Client<P>::Solve(QuboMatrix<int> const& matrix,
                                                                int constant) {
    return Solve(MakeRequestJson(matrix, constant), matrix.size());
}
template <class P>
typename FujitsuDA3Client<P>::Result FujitsuDA3Client<P>::Solve(IsingMatrix<double> const& matrix,
                                                                double constant) {
    auto [qubo, offset] = matrix.to_BinaryMatrix(true);
    Result result = Solve(MakeRequestJson(qubo, constant + offset), qubo.size());
    ToSpins(result);
    return result;
}
template <class P>
typename FujitsuDA3Client<P>::Result FujitsuDA3Client<P>::Solve(IsingMatrix<int> const& matrix,
                                                                int constant) {
    auto [qubo, offset] = matrix.to_BinaryMatrix(true);
    Result result =
        Solve(MakeRequestJson(qubo, libtarro::detail::Add(constant, offset)), qubo.size());
    ToSpins(result);
    return result;
}
template <class P>
template <class V, class C, class CC, class M>
typename FujitsuDA3Client<P>::Result FujitsuDA3Client<P>::Solve(
    Poly<V, C> const& objective, std::vector<ConstraintTerm<V, CC, M>> const& terms) {
    std::string request = MakeRequestJson(objective, terms);
    Result result = Solve(request, VariableCount(objective, terms));
    if constexpr (std::is_same_v<V, Ising>) ToSpins(result);
    return result;
}

template class FujitsuDA3Client<DA3SolverClientParameters>;
template struct ClientResult<FujitsuDA3Client<DA3SolverClientParameters>, std::nullptr_t>;

using DA3 = FujitsuDA3Client<DA3SolverClientParameters>;
template std::string DA3::MakeRequestJson<double>(Poly<Binary, double> const&) const;
template std::string DA3::MakeRequestJson<int>(Poly<Binary, int> const&) const;

#define LIBTARRO_DA3_CONSTRAINED(V, C, CC, M)                                   \
    template std::string DA3::MakeRequestJson<V, C, CC, M>(                     \
        Poly<V, C> const&, std::vector<ConstraintTerm<V, CC, M>> const&) const; \
    template DA3::Result DA3::Solve<V, C, CC, M>(Poly<V, C> const&,             \
                                                 std::vector<ConstraintTerm<V, CC, M>> const&);
LIBTARRO_DA3_CONSTRAINED(Binary, double, double, double)
LIBTARRO_DA3_CONSTRAINED(Binary, int, int, int)
LIBTARRO_DA3_CONSTRAINED(Binary, double, int, double)
LIBTARRO_DA3_CONSTRAINED(Ising, double, double, double)
LIBTARRO_DA3_CONSTRAINED(Ising, int, int, int)
#undef LIBTARRO_DA3_CONSTRAINED

}  // namespace libtarro::client
