#pragma once
// Client of the Toshiba SBM (Simulated Bifurcation Machine) service: posts a
// constant-free QUBO as Matrix Market text, or a problem text of the "tsp",
// "qap" and "shift" solvers, to "/solver/<solver>" with the calculation
// parameters as URL query, and reads the JSON reply.
//
// Settings are stored values with `Property` accessors bound to their owner;
// copying builds fresh accessors and copies the values only.

#include <rapidjson/document.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/client_error.hpp"
#include "client/result.hpp"
#include "client/toshiba/toshiba_common.hpp"
#include "core/poly.hpp"
#include "matrix/matrix.hpp"

namespace libtarro::client {

class ToshibaSbmClient;

/// Error of the SBM service: `code` is the HTTP status of a refused request,
/// -1 for every other failure.
class ToshibaSbmClientError : public ClientError {
public:
    ToshibaSbmClientError(std::string const& message, int code)
        : ClientError(message), code(code) {}
    int code;
};

template <>
struct Timing<ToshibaSbmClient, std::nullptr_t>
    : TimingBase<Timing<ToshibaSbmClient, std::nullptr_t>> {
    /// Seconds waited in the service's queue.
    double wait = 0.0;
    /// Calculation seconds.
    double time = 0.0;
    /// The calculation time in milliseconds.
    double operator()() const { return time * 1000.0; }
};

template <>
struct ClientResult<ToshibaSbmClient, std::nullptr_t> : ClientResultBase<ToshibaSbmClient> {
    Timing<ToshibaSbmClient, std::nullptr_t> timing;
    std::string id;
    int runs = 0;
    toshiba::FinishReason message = toshiba::FinishReason::Finished;
    /// The best objective value as the service reported it (no constant).
    double value = 0.0;
    /// The reply's further solutions by ascending energy (spins are not mapped).
    std::optional<std::vector<ClientSolution<double>>> others;
    std::optional<std::string> NAME;
    std::optional<double> dt;
    std::optional<int> deeper;
    std::optional<int> algo;
    std::optional<int> steps;
    std::optional<double> C;
    std::optional<toshiba::StatisticalInformation> stats;

    ClientResult() = default;
    /// Reads a reply leniently; `constant` is added to every energy. A reply
    /// that is not an object throws ToshibaSbmClientError "timing json data is
    /// not in the object form." (code -1).
    ClientResult(rapidjson::Value const& reply, double constant);

    std::int64_t annealing_time_ms() const { return TruncateMilliseconds(timing()); }
};

class ToshibaSbmClient : public IClient<ToshibaSbmClient> {
public:
    using Result = ClientResult<ToshibaSbmClient, std::nullptr_t>;
    using Seconds = std::chrono::duration<double>;

    /// Largest number of variables the service takes.
    static constexpr int kNumBits = 100000;
    /// A token issued by the maker's proxy for this client: length and prefix.
    static constexpr std::size_t kProxyTokenLength = 38;
    static constexpr char kProxyTokenPrefix[] = "vksbm-";

    class Parameters {
        std::optional<int> steps_;
        std::optional<int> loops_;
        std::optional<Seconds> timeout_;
        std::optional<Seconds> maxwait_;
        std::optional<int> target_;
        std::optional<toshiba::Prefer> prefer_;
        std::optional<toshiba::Stats> stats_;
        std::optional<float> C_;
        std::optional<float> dt_;
        std::optional<int> maxout_;
        std::optional<int> deeper_;
        std::optional<float> algo_;

    public:
        template <class T>
        using Optional = Property<T, std::optional<T> const&>;

        Optional<int> steps{detail::OptionalGetter(steps_), detail::OptionalSetter(steps_)};
        Optional<int> loops{detail::OptionalGetter(loops_), detail::OptionalSetter(loops_)};
        Optional<Seconds> timeout{detail::OptionalGetter(timeout_), [this](Seconds const& v) {
                                      if (v.count() < 0) {
                                          throw std::invalid_argument("time_out must be >= 0");
                                      }
                                      timeout_ = v;
                                  }};
        Optional<Seconds> maxwait{detail::OptionalGetter(maxwait_), [this](Seconds const& v) {
                                      if (v.count() < 0) {
                                          throw std::invalid_argument("maxwait must be >= 0");
                                      }
                                      maxwait_ = v;
                                  }};
        Optional<int> target{detail::OptionalGetter(target_), detail::OptionalSetter(target_)};
        Optional<toshiba::Prefer> prefer{detail::OptionalGetter(prefer_),
                                         detail::OptionalSetter(prefer_)};
        Optional<toshiba::Stats> stats{detail::OptionalGetter(stats_),
                                       detail::OptionalSetter(stats_)};
        Optional<float> C{detail::OptionalGetter(C_), detail::OptionalSetter(C_)};
        Optional<float> dt{detail::OptionalGetter(dt_), detail::OptionalSetter(dt_)};
        Optional<int> deeper{detail::OptionalGetter(deeper_), detail::OptionalSetter(deeper_)};
        Optional<float> algo{detail::OptionalGetter(algo_), detail::OptionalSetter(algo_)};
        Optional<int> maxout{detail::OptionalGetter(maxout_), detail::OptionalSetter(maxout_)};

        Parameters() = default;
        Parameters(Parameters const& other) { *this = other; }
        /// Copies the stored values; the accessors stay bound to this object.
        Parameters& operator=(Parameters const& other);

        /// The set parameters as query pairs.
        QueryParams ToQueryParams() const;
    };

    ToshibaSbmClient() = default;
    ToshibaSbmClient(ToshibaSbmClient const& other) { *this = other; }
    /// Copies the stored values; the accessors stay bound to this object.
    ToshibaSbmClient& operator=(ToshibaSbmClient const& other);

    Parameters parameters;

private:
    std::string token_;
    std::string url_;
    std::optional<std::string> proxy_;
    double read_timeout_ = kDefaultReadTimeout;
    std::string solver_ = "ising";
    std::optional<std::string> write_request_data_;
    std::optional<std::string> write_response_data_;

public:
    Property<std::string> url{[this]() -> std::string const& { return url_; },
                              [this](std::string const& v) {
                                  if (v.empty()) throw std::invalid_argument("url is empty");
                                  url_ = v.back() == '/' ? v : v + "/";
                              }};
    Property<std::string> token{[this]() -> std::string const& { return token_; },
                                [this](std::string const& v) { token_ = v; }};
    Property<std::string, std::optional<std::string> const&> proxy{detail::OptionalGetter(proxy_),
                                                                   detail::OptionalSetter(proxy_)};
    Property<double, double> read_timeout = detail::ReadTimeoutProperty(read_timeout_);
    Property<std::string> solver{
        [this]() -> std::string const& { return solver_; },
        [this](std::string const& v) {
            if (v != "ising" && v != "autoising" && v != "tsp" && v != "qap" && v != "shift") {
                throw std::invalid_argument("solver is not appropriately chosen");
            }
            solver_ = v;
        }};
    Property<std::string, std::optional<std::string> const&> write_request_data{
        detail::OptionalGetter(write_request_data_), detail::OptionalSetter(write_request_data_)};
    Property<std::string, std::optional<std::string> const&> write_response_data{
        detail::OptionalGetter(write_response_data_), detail::OptionalSetter(write_response_data_)};

    /// The URL a request goes to: `url`, or the maker's proxy for an empty url
    /// and a proxy token.
    std::string ResolveUrl() const;
    /// The service's version text ("unknown" when it cannot be had). An
    /// unparsable URL throws std::invalid_argument "Invalid URL: <url>".
    std::string version() const;

    /// Health check, request dump, POST to "/solver/<solver>?<query>" on an
    /// interruptible worker, response dump, parse.
    rapidjson::Document PostSolve(std::string body, std::string const& solver,
                                  QueryParams const& query) const;
    /// As PostSolve, with an empty POST to "/solver/ising" in place of the
    /// health check, no token on either request, and the content type
    /// "application/json".
    rapidjson::Document PostSolveJson(std::string body, std::string const& solver,
                                      QueryParams const& query) const;

    /// Solves a model sent as Matrix Market text to the client's `solver`.
    /// Ising models are sent as their Binary form (s = 2q - 1) and the values 0
    /// of `solutions` become -1.
    Result Solve(Poly<Binary, double> const& poly) const;
    Result Solve(Poly<Binary, int> const& poly) const;
    Result Solve(Poly<Ising, double> const& poly) const;
    Result Solve(Poly<Ising, int> const& poly) const;
    Result Solve(QuboMatrix<double> const& matrix, double constant) const;
    Result Solve(QuboMatrix<int> const& matrix, int constant) const;
    Result Solve(IsingMatrix<double> const& matrix, double constant) const;
    Result Solve(IsingMatrix<int> const& matrix, int constant) const;
    /// Solves a problem text of the application solvers ("tsp", "qap",
    /// "shift"), whatever `solver` holds.
    Result Solve(toshiba::TSPData const& data) const;
    Result Solve(toshiba::QAPData const& data) const;
    Result Solve(toshiba::ShiftData const& data) const;

private:
    toshiba::detail::ExchangeSettings Settings() const;
};

}  // namespace libtarro::client
