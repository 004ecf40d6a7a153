#pragma once
// Client of the Digital Annealer QUBO API version 4: the V3 job client on the
// version 4 paths, with range-checked parameters (three more of them), one-hot
// group search of its own, and an endpoint chosen per request while no url is
// set (the maker's proxy for a proxy token, else the vendor's endpoint).

#include <rapidjson/document.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/fujitsu/da34_common.hpp"
#include "core/constraint.hpp"
#include "matrix/matrix.hpp"

namespace libtarro::client {

/// Solver parameters of the V4 service. Every scalar setter refuses a value
/// outside its range with std::invalid_argument and then stores nothing.
class DA4SolverClientParameters {
public:
    using Config = std::unordered_map<std::string, bool>;
    template <class T>
    using Setting = Property<T, std::optional<T> const&>;

    std::optional<long long> time_limit_sec_;
    std::optional<double> target_energy_;
    std::optional<long long> num_run_;
    std::optional<long long> num_group_;
    std::optional<long long> num_output_solution_;
    std::optional<long long> gs_level_;
    std::optional<long long> gs_cutoff_;
    std::optional<long long> penalty_auto_mode_;
    std::optional<long long> penalty_coef_;
    std::optional<long long> penalty_inc_rate_;
    std::optional<long long> max_penalty_coef_;
    std::optional<Config> guidance_config_;
    std::optional<Config> fixed_config_;
    std::optional<long long> one_hot_level_;
    std::optional<long long> one_hot_cutoff_;
    std::optional<long long> internal_penalty_;

    static constexpr long long kMax = 9223372036854775807LL;
    /// 2^126, the service's bound of target_energy.
    static constexpr double kTargetEnergyBound = 85070591730234615865843651857942052864.0;

#define LIBTARRO_DA4_CHECKED(T, name, lo, hi, message) \
    Setting<T> name{detail::OptionalGetter(name##_),   \
                    da_job::CheckedSetter<T>(name##_, lo, hi, message)};
    LIBTARRO_DA4_CHECKED(long long, time_limit_sec, 1, 3600,
                         "time_limit_sec must be between 1 and 3600")
    LIBTARRO_DA4_CHECKED(double, target_energy, -kTargetEnergyBound, kTargetEnergyBound,
                         "target_energy must be between -2^126 and 2^126")
    LIBTARRO_DA4_CHECKED(long long, num_run, 1, 1024, "num_run must be between 1 and 1024")
    LIBTARRO_DA4_CHECKED(long long, num_group, 1, 16, "num_group must be between 1 and 16")
    LIBTARRO_DA4_CHECKED(long long, num_output_solution, 1, 1024,
                         "num_output_solution must be between 1 and 1024")
    LIBTARRO_DA4_CHECKED(long long, gs_level, 0, 100, "gs_level must be between 0 and 100")
    LIBTARRO_DA4_CHECKED(long long, gs_cutoff, 0, 1000000,
                         "gs_cutoff must be between 0 and 1000000")
    LIBTARRO_DA4_CHECKED(long long, penalty_auto_mode, 0, 10000,
                         "penalty_auto_mode must be between 0 and 10000")
    LIBTARRO_DA4_CHECKED(long long, penalty_coef, 1, kMax, "penalty_coef must be >= 1")
    LIBTARRO_DA4_CHECKED(long long, penalty_inc_rate, 100, 200,
                         "penalty_inc_rate must be between 100 and 200")
    LIBTARRO_DA4_CHECKED(long long, max_penalty_coef, 0, kMax, "max_penalty_coef must be >= 0")
    Setting<Config> guidance_config{detail::OptionalGetter(guidance_config_),
                                    detail::OptionalSetter(guidance_config_)};
    Setting<Config> fixed_config{detail::OptionalGetter(fixed_config_),
                                 detail::OptionalSetter(fixed_config_)};
    LIBTARRO_DA4_CHECKED(long long, one_hot_level, 0, 100,
                         "one_hot_level must be between 0 and 100")
    LIBTARRO_DA4_CHECKED(long long, one_hot_cutoff, 0, 1000000,
                         "one_hot_cutoff must be between 0 and 1000000")
    LIBTARRO_DA4_CHECKED(long long, internal_penalty, 0, 1, "internal_penalty must be 0 or 1")
#undef LIBTARRO_DA4_CHECKED

    DA4SolverClientParameters() = default;
    DA4SolverClientParameters(DA4SolverClientParameters const& other) { *this = other; }
    DA4SolverClientParameters(DA4SolverClientParameters&& other) { *this = other; }
    DA4SolverClientParameters& operator=(DA4SolverClientParameters const& other);
    DA4SolverClientParameters& operator=(DA4SolverClientParameters&& other) {
        return *this = static_cast<DA4SolverClientParameters const&>(other);
    }

    /// As the V3 parameters; the V4-only members follow max_penalty_coef and
    /// precede the two maps.
    utility::json::Object ToJsonObject() const;
};

namespace fujitsuDA4 {

using client::PolyToJsonObject;

/// "terms" of a copy of `poly` in which every variable from 0 to the largest
/// index has a linear term (missing ones added with coefficient 0).
template <class T>
utility::json::Object PolyToJsonObjectWithDiagonalZero(Poly<Binary, T> const& poly);

/// Result of the one-hot group search.
struct OneHotGroups {
    std::vector<std::size_t> one_way_numbers;
    std::vector<std::size_t> two_way_numbers;
    /// Positions of the constraint terms that the groups cover, ascending.
    std::vector<std::size_t> grouped_constraints;
};

/// A one-hot constraint whose sorted indices are first, first + step, ..., last.
struct OneHotRun {
    std::size_t first;
    std::size_t last;
    std::size_t step;
    std::size_t constraint;
};

}  // namespace fujitsuDA4

template <class P>
class FujitsuDA4Client : public IClient<FujitsuDA4Client<P>> {
public:
    using Parameters = P;
    using Result = ClientResult<FujitsuDA4Client, std::nullptr_t>;
    using Error = FujitsuDA4Error;
    using RequestLimitError = FujitsuDA4RequestLimitError;
    using InvalidJobIdError = FujitsuDA4InvalidJobIdError;
    using JobMissingError = FujitsuDA4JobMissingError;

    static constexpr char kVersionPath[] = "/v4";
    static constexpr char kVersion[] = "v4";
    static constexpr int kNumBits = 100000;
    /// Length of the tokens that the maker's proxy issues.
    static constexpr std::size_t kProxyTokenLength = 35;

    /// Endpoints chosen while no url is set: process-wide settings.
    static inline std::string vendor_url = "https://api.aispf.global.fujitsu.com/da";
    static inline std::string proxy_url = "https://proxy.volmora.com/api/da";
    /// The first three characters of the maker's proxy tokens.
    static inline std::string proxy_token_prefix = "VMK";

    std::string token_;
    std::string url_;
    std::optional<std::string> proxy_;
    double read_timeout_ = kDefaultReadTimeout;
    std::optional<std::string> write_request_data_;
    std::optional<std::string> write_response_data_;
    bool set_penalty_binary_polynomial_ = true;
    bool set_one_way_one_hot_groups_ = false;
    bool set_two_way_one_hot_groups_ = false;
    bool set_inequalities_ = true;
    P parameters;

    Property<std::string> url{[this]() -> std::string const& { return url_; },
                              [this](std::string const& v) {
                                  if (v.empty()) throw std::invalid_argument("url is empty");
                                  url_ = v;
                              }};
    Property<std::string> token{[this]() -> std::string const& { return token_; },
                                [this](std::string const& v) { token_ = v; }};
    Property<std::string, std::optional<std::string> const&> proxy{detail::OptionalGetter(proxy_),
                                                                   detail::OptionalSetter(proxy_)};
    Property<double, double> read_timeout = detail::ReadTimeoutProperty(read_timeout_);
    Property<std::string, std::optional<std::string> const&> write_request_data{
        detail::OptionalGetter(write_request_data_), detail::OptionalSetter(write_request_data_)};
    Property<std::string, std::optional<std::string> const&> write_response_data{
        detail::OptionalGetter(write_response_data_), detail::OptionalSetter(write_response_data_)};
    Property<bool> set_penalty_binary_polynomial{
        [this]() -> bool const& { return set_penalty_binary_polynomial_; },
        [this](bool const& v) { set_penalty_binary_polynomial_ = v; }};
    Property<bool> set_one_way_one_hot_groups{
        [this]() -> bool const& { return set_one_way_one_hot_groups_; },
        [this](bool const& v) { set_one_way_one_hot_groups_ = v; }};
    Property<bool> set_two_way_one_hot_groups{
        [this]() -> bool const& { return set_two_way_one_hot_groups_; },
        [this](bool const& v) { set_two_way_one_hot_groups_ = v; }};
    Property<bool> set_inequalities{[this]() -> bool const& { return set_inequalities_; },
                                    [this](bool const& v) { set_inequalities_ = v; }};

    bool health_check_pending = true;

    FujitsuDA4Client() = default;
    FujitsuDA4Client(FujitsuDA4Client const& other) { *this = other; }
    FujitsuDA4Client& operator=(FujitsuDA4Client const& other);

    /// The url when set; otherwise the proxy endpoint for a token of the
    /// proxy's form (35 characters with its prefix), else the vendor's.
    std::string ResolveUrl() const;

    template <class T>
    std::string MakeRequestJson(Poly<Binary, T> const& poly) const;
    std::string MakeRequestJson(QuboMatrix<double> const& matrix, double constant) const;
    std::string MakeRequestJson(QuboMatrix<int> const& matrix, int constant) const;
    /// Binary objective: one-hot groups (never both kinds), constraints the
    /// groups cover left out when `internal_penalty` is 1, inequalities and the
    /// penalty polynomial as the flags select, the objective zero-filled.
    /// Ising objective: no groups, no zero filling.
    template <class V, class C, class CC, class M>
    std::string MakeRequestJson(Poly<V, C> const& objective,
                                std::vector<ConstraintTerm<V, CC, M>> const& terms) const;

    /// Throws FujitsuDA4Error when both flags are set.
    template <class C, class M>
    static fujitsuDA4::OneHotGroups FindOneHotGroups(
        std::vector<ConstraintTerm<Binary, C, M>> const& terms, bool one_way, bool two_way);

    /// Reply keys at or above `num_variables` are refused.
    Result Solve(std::string const& request,
                 std::size_t num_variables = da_job::kMaxReplyVariables);
    Result Solve(Poly<Binary, double> const& poly);
    Result Solve(Poly<Binary, int> const& poly);
    Result Solve(Poly<Ising, double> const& poly);
    Result Solve(Poly<Ising, int> const& poly);
    Result Solve(QuboMatrix<double> const& matrix, double constant);
    Result Solve(QuboMatrix<int> const& matrix, int constant);
    Result Solve(IsingMatrix<double> const& matrix, double constant);
    Result Solve(IsingMatrix<int> const& matrix, int constant);
    template <class V, class C, class CC, class M>
    Result Solve(Poly<V, C> const& objective, std::vector<ConstraintTerm<V, CC, M>> const& terms);
};

extern template class FujitsuDA4Client<DA4SolverClientParameters>;

}  // namespace libtarro::client
