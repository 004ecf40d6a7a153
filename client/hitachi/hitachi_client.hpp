#pragma once
// Client of the Hitachi CMOS annealing machine (web API version 2).
//
// The machine anneals Ising spins on a 512 x 512 grid; spin index i is sent as
// the grid site (i / 512, i mod 512). One solve is a reachability POST and then
// one JSON POST of the problem to "/solve"; the reply holds the spins and
// energies. Binary inputs are sent in Ising form (x = (1 + s) / 2) and their
// returned spins -1 read back as 0.
//
// Settings are stored values with `Property` accessors bound to their owner;
// a copy gets fresh accessors and copies only the values.

#include <rapidjson/document.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/client_error.hpp"
#include "client/result.hpp"
#include "core/poly.hpp"
#include "matrix/matrix.hpp"

namespace libtarro::client {

class HitachiClient;

namespace detail {

/// Setter of an optional int that refuses values below 1.
inline auto AtLeastOneSetter(std::optional<int>& stored, char const* message) {
    return [&stored, message](int const& v) {
        if (v < 1) throw std::invalid_argument(message);
        stored = v;
    };
}
/// Setter of an optional double that refuses 0, negatives and NaN.
inline auto PositiveSetter(std::optional<double>& stored, char const* message) {
    return [&stored, message](double const& v) {
        if (!(v > 0.0)) throw std::invalid_argument(message);
        stored = v;
    };
}

}  // namespace detail

/// Error reply to the solve request whose body is JSON: the body's "message"
/// string (else the status) and the status as code.
class HitachiCMOSError : public ClientError {
public:
    HitachiCMOSError(rapidjson::Document const& body, int status);
    int code;
};

/// Any other failure of an exchange: `code` is the HTTP status, or -1 when there
/// was no reply or the reply was not JSON.
class HitachiCMOSResponseError : public ClientError {
public:
    HitachiCMOSResponseError(std::string const& message, int code)
        : ClientError(ClientErrorMessage(message, code)), code(code) {}
    int code;
};

template <>
struct Timing<HitachiClient, std::nullptr_t> : TimingBase<Timing<HitachiClient, std::nullptr_t>> {
    /// Nanoseconds.
    std::uint64_t execution_time = 0;

    /// Milliseconds with a fraction.
    double operator()() const { return static_cast<double>(execution_time) / 1000000.0; }
};

template <>
struct ClientResult<HitachiClient, std::nullptr_t> : ClientResultBase<HitachiClient> {
    Timing<HitachiClient, std::nullptr_t> timing;
    std::string job_id;
    int status = 255;
    /// Averaged energy plus the constant; NaN when not returned.
    double averaged_energy;
    /// Averaged spin values indexed by spin index.
    std::vector<double> averaged_spins;

    /// Reads a reply leniently: absent or ill-typed members take defaults.
    /// `constant` is added to every energy. Throws std::invalid_argument
    /// "response json is not in the object from." for a reply that is not an
    /// object.
    ClientResult(rapidjson::Value const& reply, double constant);

    std::int64_t annealing_time_ms() const {
        return static_cast<std::int64_t>(timing.execution_time / 1000000u);
    }
};

class HitachiClient : public IClient<HitachiClient> {
public:
    using Result = ClientResult<HitachiClient, std::nullptr_t>;

    /// The vendor's version-2 endpoint, used while `url` is empty.
    static constexpr char kDefaultUrl[] = "https://annealing.hitachi.com/api/v2";
    /// The maker's relay of the service, used while `url` is empty for a token
    /// of the maker's form (36 characters starting with `kMakerTokenPrefix`).
    static constexpr char kMakerProxyUrl[] = "https://relay.volmora.com/api/acw";
    static constexpr char kMakerTokenPrefix[] = "VLM/";
    static constexpr char kVersion[] = "v2";
    /// Spins of the grid.
    static constexpr int kNumBits = 262144;

    struct Parameters {
        struct Outputs {
            Property<bool, std::optional<bool> const&> energies{detail::OptionalGetter(energies_),
                                                                detail::OptionalSetter(energies_)};
            Property<bool, std::optional<bool> const&> spins{detail::OptionalGetter(spins_),
                                                             detail::OptionalSetter(spins_)};
            Property<bool, std::optional<bool> const&> execution_time{
                detail::OptionalGetter(execution_time_), detail::OptionalSetter(execution_time_)};
            Property<int, std::optional<int> const&> num_outputs{
                detail::OptionalGetter(num_outputs_), [this](int const& v) {
                    if (v < 0) throw std::invalid_argument("num_outputs must be >= 0");
                    num_outputs_ = v;
                }};
            Property<bool, std::optional<bool> const&> averaged_spins{
                detail::OptionalGetter(averaged_spins_), detail::OptionalSetter(averaged_spins_)};
            Property<bool, std::optional<bool> const&> averaged_energy{
                detail::OptionalGetter(averaged_energy_), detail::OptionalSetter(averaged_energy_)};

            std::optional<bool> energies_;
            std::optional<bool> spins_;
            std::optional<bool> execution_time_;
            std::optional<int> num_outputs_;
            std::optional<bool> averaged_spins_;
            std::optional<bool> averaged_energy_;

            Outputs() = default;
            Outputs(Outputs const& other) { *this = other; }
            Outputs& operator=(Outputs const& other);
        };

        Outputs outputs;
        Property<int, std::optional<int> const&> num_executions{
            detail::OptionalGetter(num_executions_),
            detail::AtLeastOneSetter(num_executions_, "num_executions must be >= 1")};
        Property<int, std::optional<int> const&> temperature_num_steps{
            detail::OptionalGetter(temperature_num_steps_),
            detail::AtLeastOneSetter(temperature_num_steps_, "temperature_num_steps must be >= 1")};
        Property<int, std::optional<int> const&> temperature_step_length{
            detail::OptionalGetter(temperature_step_length_),
            detail::AtLeastOneSetter(temperature_step_length_,
                                     "temperature_step_length must be >= 1")};
        Property<double, std::optional<double> const&> temperature_initial{
            detail::OptionalGetter(temperature_initial_),
            detail::PositiveSetter(temperature_initial_, "temperature_initial must be > 0.0")};
        Property<double, std::optional<double> const&> temperature_target{
            detail::OptionalGetter(temperature_target_),
            detail::PositiveSetter(temperature_target_, "temperature_target must be > 0.0")};

        std::optional<int> num_executions_;
        std::optional<int> temperature_num_steps_;
        std::optional<int> temperature_step_length_;
        std::optional<double> temperature_initial_;
        std::optional<double> temperature_target_;

        Parameters() = default;
        Parameters(Parameters const& other) { *this = other; }
        Parameters& operator=(Parameters const& other);
    };

    /// A request body and the problem's constant, which the service never sees.
    template <class T>
    struct Request {
        std::string body;
        T constant;
    };

    std::string token_;
    std::string url_;
    std::optional<std::string> proxy_;
    double read_timeout_ = kDefaultReadTimeout;
    std::optional<std::string> write_request_data_;
    std::optional<std::string> write_response_data_;

    /// An empty string leaves the URL as it is.
    Property<std::string> url{[this]() -> std::string const& { return url_; },
                              [this](std::string const& v) {
                                  if (!v.empty()) url_ = v;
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

    Parameters parameters;

    HitachiClient() = default;
    /// Non-empty arguments are applied: the token stored, the URL and the proxy
    /// through their setters.
    HitachiClient(std::string const& token, std::string const& url, std::string const& proxy);
    HitachiClient(HitachiClient const& other) { *this = other; }
    HitachiClient& operator=(HitachiClient const& other);

    /// The API version text; no request is made.
    static std::string GetVersion() { return kVersion; }

    /// The endpoint of the next request: the URL when set; else the maker's
    /// relay for a token of the maker's form; else the vendor's endpoint.
    std::string ResolveUrl() const;

    /// "type", "num_executions" when set, "parameters" and "outputs".
    rapidjson::Document ParametersToJson() const;

    /// Request bodies. A polynomial term of degree above 2 throws
    /// std::invalid_argument "Input polynomial must be quadratic"; a coefficient
    /// that is not a finite number throws std::invalid_argument.
    Request<double> ToJson(Poly<Ising, double> const& poly) const;
    Request<double> ToJson(Poly<Ising, int> const& poly) const;
    Request<double> ToJson(IsingMatrix<double> const& matrix, double constant) const;
    Request<int> ToJson(IsingMatrix<int> const& matrix, int constant) const;

    /// Reachability POST, request dump, solve POST in an interruptible wait,
    /// response dump, parse.
    rapidjson::Document PostSolve(std::string body) const;

    Result Solve(Poly<Binary, double> const& poly) const;
    Result Solve(Poly<Binary, int> const& poly) const;
    Result Solve(Poly<Ising, double> const& poly) const;
    Result Solve(Poly<Ising, int> const& poly) const;
    Result Solve(QuboMatrix<double> const& matrix, double constant) const;
    Result Solve(QuboMatrix<int> const& matrix, int constant) const;
    Result Solve(IsingMatrix<double> const& matrix, double constant) const;
    Result Solve(IsingMatrix<int> const& matrix, int constant) const;
};

}  // namespace libtarro::client
