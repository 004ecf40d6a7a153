#pragma once
// Client of the Digital Annealer QUBO API version 3: asynchronous jobs of one
// quadratic binary problem, optionally with one-hot groups, linear
// inequalities and a separate penalty polynomial.
//
// Settings are stored values with `Property` accessors bound to their owner.
// Copying a client (or its parameters) default-constructs the copy, so that its
// accessors are its own, and then copies the values; there is no separate move.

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

/// Solver parameters of the V3 service; unset values are left out of the
/// request so that the service applies its defaults. Nothing here checks a
/// value: the service refuses what it does not accept.
class DA3SolverClientParameters {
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

#define LIBTARRO_DA3_SETTING(T, name) \
    Setting<T> name{detail::OptionalGetter(name##_), detail::OptionalSetter(name##_)};
    LIBTARRO_DA3_SETTING(long long, time_limit_sec)
    LIBTARRO_DA3_SETTING(double, target_energy)
    LIBTARRO_DA3_SETTING(long long, num_run)
    LIBTARRO_DA3_SETTING(long long, num_group)
    LIBTARRO_DA3_SETTING(long long, num_output_solution)
    LIBTARRO_DA3_SETTING(long long, gs_level)
    LIBTARRO_DA3_SETTING(long long, gs_cutoff)
    LIBTARRO_DA3_SETTING(long long, penalty_auto_mode)
    LIBTARRO_DA3_SETTING(long long, penalty_coef)
    LIBTARRO_DA3_SETTING(long long, penalty_inc_rate)
    LIBTARRO_DA3_SETTING(long long, max_penalty_coef)
    LIBTARRO_DA3_SETTING(Config, guidance_config)
    LIBTARRO_DA3_SETTING(Config, fixed_config)
#undef LIBTARRO_DA3_SETTING

    DA3SolverClientParameters() = default;
    DA3SolverClientParameters(DA3SolverClientParameters const& other) { *this = other; }
    DA3SolverClientParameters(DA3SolverClientParameters&& other) { *this = other; }
    /// Copies the values; the accessors stay bound to this object.
    DA3SolverClientParameters& operator=(DA3SolverClientParameters const& other);
    DA3SolverClientParameters& operator=(DA3SolverClientParameters&& other) {
        return *this = static_cast<DA3SolverClientParameters const&>(other);
    }

    /// One member per set value, in the fixed order. The two maps are read when
    /// the object is dumped: this object must outlive that dump, unchanged.
    utility::json::Object ToJsonObject() const;
};

template <class P>
class FujitsuDA3Client : public IClient<FujitsuDA3Client<P>> {
public:
    using Parameters = P;
    using Result = ClientResult<FujitsuDA3Client, std::nullptr_t>;
    using Error = FujitsuDA3Error;
    using RequestLimitError = FujitsuDA3RequestLimitError;
    using InvalidJobIdError = FujitsuDA3InvalidJobIdError;
    using JobMissingError = FujitsuDA3JobMissingError;

    /// The vendor's Digital Annealer API endpoint.
    static constexpr char kDefaultUrl[] = "https://api.aispf.global.fujitsu.com/da";
    static constexpr char kVersionPath[] = "/v3";
    static constexpr char kVersion[] = "v3";
    /// Largest number of variables of a problem.
    static constexpr int kNumBits = 100000;

    std::string token_;
    std::string url_ = kDefaultUrl;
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

    /// Run the service's health check before the next request.
    bool health_check_pending = true;

    FujitsuDA3Client() = default;
    /// A client of its own (fresh accessors, health check pending) with the
    /// settings and parameter values of `other`.
    FujitsuDA3Client(FujitsuDA3Client const& other) { *this = other; }
    /// Copies the settings and parameter values; accessors stay as they are.
    FujitsuDA3Client& operator=(FujitsuDA3Client const& other);

    /// The endpoint of the next request: the url.
    std::string ResolveUrl() const { return url_; }

    // Request documents.
    template <class T>
    std::string MakeRequestJson(Poly<Binary, T> const& poly) const;
    std::string MakeRequestJson(QuboMatrix<double> const& matrix, double constant) const;
    std::string MakeRequestJson(QuboMatrix<int> const& matrix, int constant) const;
    /// The request of an objective with weighted constraints: one-hot groups,
    /// inequalities and the penalty polynomial as the four flags select.
    /// Penalties missing from `terms` are computed on a copy.
    template <class V, class C, class CC, class M>
    std::string MakeRequestJson(Poly<V, C> const& objective,
                                std::vector<ConstraintTerm<V, CC, M>> const& terms) const;

    // Jobs.
    /// Runs one job with the request text and reads its final reply.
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
    /// An objective with constraints; Ising input comes back as spins.
    template <class V, class C, class CC, class M>
    Result Solve(Poly<V, C> const& objective, std::vector<ConstraintTerm<V, CC, M>> const& terms);
};

extern template class FujitsuDA3Client<DA3SolverClientParameters>;

}  // namespace libtarro::client
