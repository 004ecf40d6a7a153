#pragma once
// Client of the Toshiba SQBM+ service: posts a constant-free QUBO, as an HDF5
// problem file (the default) or as Matrix Market text, to "/solver/qubo" with
// the calculation parameters as URL query, and reads the JSON reply. The
// service's "no result" answer gives an empty result.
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
#include "core/constraint.hpp"
#include "core/poly.hpp"
#include "matrix/matrix.hpp"

namespace libtarro::client {

class ToshibaSqbm2Client;

/// Error of the SQBM+ service: `code` is the HTTP status of a refused request,
/// -1 for every other failure.
class ToshibaSqbm2ClientError : public ClientError {
public:
    ToshibaSqbm2ClientError(std::string const& message, int code)
        : ClientError(message), code(code) {}
    int code;
};

namespace toshiba2 {

/// Format of the request body.
enum class RequestDataType : std::int32_t { Hdf5 = 0, MatrixMarket = 1 };
/// Solver path the solve pipeline posts to ("auto" picks by the constraints).
enum class SolverType : std::int32_t { Auto = 0, Qubo = 1, Qplib = 2 };
/// Why an SQBM+ calculation ended.
enum class FinishReason : std::int32_t {
    Finished = 0,
    Timeout = 1,
    Reached = 2,
    MaxResults = 3,
    Saturated = 4
};

inline constexpr toshiba::TextTable<RequestDataType, 2> kRequestDataTypeTable{
    {{{RequestDataType::Hdf5, "hdf5"}, {RequestDataType::MatrixMarket, "matrixmarket"}}}};
inline constexpr toshiba::TextTable<SolverType, 3> kSolverTypeTable{
    {{{SolverType::Auto, "auto"}, {SolverType::Qubo, "qubo"}, {SolverType::Qplib, "qplib"}}}};
inline constexpr toshiba::TextTable<FinishReason, 5> kFinishReasonTable{
    {{{FinishReason::Finished, "finished"},
      {FinishReason::Timeout, "timeout"},
      {FinishReason::Reached, "reached"},
      {FinishReason::MaxResults, "max results"},
      {FinishReason::Saturated, "saturated"}}}};

/// The algorithm numbers the `algo` setter takes: 0 lets the service try a
/// variety of algorithms.
inline constexpr char const* kAlgorithms[] = {"0",  "15",  "151", "154", "155",
                                              "20", "201", "204", "205"};

}  // namespace toshiba2

template <>
struct Timing<ToshibaSqbm2Client, std::nullptr_t>
    : TimingBase<Timing<ToshibaSqbm2Client, std::nullptr_t>> {
    /// Seconds waited in the service's queue.
    double wait = 0.0;
    /// Net calculation seconds.
    double time = 0.0;
    /// The calculation time in milliseconds.
    double operator()() const { return time * 1000.0; }
};

template <>
struct ClientResult<ToshibaSqbm2Client, std::nullptr_t> : ClientResultBase<ToshibaSqbm2Client> {
    /// The parameters with which a solution was found (0 when not reported).
    struct ToshibaSqbm2ResultParameters {
        int algo = 0;
        double C = 0.0;
        double dt = 0.0;
        int steps = 0;
    };
    /// A further solution of the reply with its own parameters.
    struct ToshibaSqbm2ClientSolution : ClientSolution<double> {
        ToshibaSqbm2ResultParameters parameters;
    };

    Timing<ToshibaSqbm2Client, std::nullptr_t> timing;
    std::string id;
    int runs = 0;
    toshiba2::FinishReason message = toshiba2::FinishReason::Finished;
    /// The best objective value as the service reported it (no constant).
    double value = 0.0;
    ToshibaSqbm2ResultParameters parameters;
    /// The reply's further solutions by ascending energy (spins are not mapped).
    std::optional<std::vector<ToshibaSqbm2ClientSolution>> others;

    ClientResult() = default;
    /// Reads a reply leniently; `constant` is added to every energy. A reply
    /// that is not an object (the "no result" answer) gives the empty result.
    ClientResult(rapidjson::Value const& reply, double constant);

    std::int64_t annealing_time_ms() const { return TruncateMilliseconds(timing()); }
};

class ToshibaSqbm2Client : public IClient<ToshibaSqbm2Client> {
public:
    using Result = ClientResult<ToshibaSqbm2Client, std::nullptr_t>;
    using Seconds = std::chrono::duration<double>;

    /// Largest number of variables the service takes.
    static constexpr int kNumBits = 100000;
    /// A token issued by the maker's proxy for this client: length and prefix.
    static constexpr std::size_t kProxyTokenLength = 39;
    static constexpr char kProxyTokenPrefix[] = "vksqbm-";

    class Parameters {
        std::optional<int> steps_;
        std::optional<int> loops_;
        std::optional<Seconds> timeout_;
        std::optional<Seconds> maxwait_;
        std::optional<int> target_;
        std::optional<int> maxout_;
        std::optional<float> dt_;
        std::optional<float> C_;
        std::optional<std::string> algo_;
        std::optional<std::string> algos_;

    public:
        template <class T>
        using Optional = Property<T, std::optional<T> const&>;

        Optional<int> steps{detail::OptionalGetter(steps_), detail::OptionalSetter(steps_)};
        Optional<int> loops{detail::OptionalGetter(loops_), detail::OptionalSetter(loops_)};
        Optional<Seconds> timeout{detail::OptionalGetter(timeout_), [this](Seconds const& v) {
                                      if (v.count() < 0) {
                                          throw std::invalid_argument("timeout must be >= 0");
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
        Optional<int> maxout{detail::OptionalGetter(maxout_), detail::OptionalSetter(maxout_)};
        Optional<float> dt{detail::OptionalGetter(dt_), detail::OptionalSetter(dt_)};
        Optional<float> C{detail::OptionalGetter(C_), detail::OptionalSetter(C_)};
        Optional<std::string> algo{detail::OptionalGetter(algo_), [this](std::string const& v) {
                                       for (char const* known : toshiba2::kAlgorithms) {
                                           if (v == known) {
                                               algo_ = v;
                                               return;
                                           }
                                       }
                                       throw std::invalid_argument("This algo is not supported.");
                                   }};
        Optional<std::string> algos{detail::OptionalGetter(algos_), detail::OptionalSetter(algos_)};

        Parameters() = default;
        Parameters(Parameters const& other) { *this = other; }
        /// Copies the stored values; the accessors stay bound to this object.
        Parameters& operator=(Parameters const& other);

        /// The set parameters as query pairs.
        QueryParams ToQueryParams() const;
    };

    ToshibaSqbm2Client() = default;
    ToshibaSqbm2Client(ToshibaSqbm2Client const& other) { *this = other; }
    /// Copies the stored values; the accessors stay bound to this object.
    ToshibaSqbm2Client& operator=(ToshibaSqbm2Client const& other);

    Parameters parameters;

private:
    std::string token_;
    std::string url_;
    std::optional<std::string> proxy_;
    double read_timeout_ = kDefaultReadTimeout;
    std::optional<std::string> write_request_data_;
    std::optional<std::string> write_response_data_;
    toshiba2::RequestDataType request_data_type_ = toshiba2::RequestDataType::Hdf5;
    toshiba2::SolverType solver_type_ = toshiba2::SolverType::Auto;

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
    Property<std::string, std::optional<std::string> const&> write_request_data{
        detail::OptionalGetter(write_request_data_), detail::OptionalSetter(write_request_data_)};
    Property<std::string, std::optional<std::string> const&> write_response_data{
        detail::OptionalGetter(write_response_data_), detail::OptionalSetter(write_response_data_)};
    Property<toshiba2::RequestDataType> request_data_type{
        [this]() -> toshiba2::RequestDataType const& { return request_data_type_; },
        [this](toshiba2::RequestDataType const& v) { request_data_type_ = v; }};
    Property<toshiba2::SolverType> solver_type{
        [this]() -> toshiba2::SolverType const& { return solver_type_; },
        [this](toshiba2::SolverType const& v) { solver_type_ = v; }};

    /// The URL a request goes to: `url`, or the maker's proxy for an empty url
    /// and a proxy token.
    std::string ResolveUrl() const;
    /// The service's version text ("unknown" when it cannot be had). An
    /// unparsable URL throws std::invalid_argument "Invalid URL: <url>".
    std::string version() const;

    /// Health check, request dump, POST to "/solver/<solver>?<query>" on an
    /// interruptible worker, response dump, parse. The "no result" answer
    /// returns the JSON null document.
    rapidjson::Document PostSolve(std::string body, std::string const& solver,
                                  QueryParams const& query) const;

    /// Solves a model on the "qubo" solver with the body `request_data_type`
    /// selects. Ising models are sent as their Binary form (s = 2q - 1) and the
    /// values 0 of `solutions` become -1.
    Result Solve(Poly<Binary, double> const& poly) const;
    Result Solve(Poly<Binary, int> const& poly) const;
    Result Solve(Poly<Ising, double> const& poly) const;
    Result Solve(Poly<Ising, int> const& poly) const;
    Result Solve(QuboMatrix<double> const& matrix, double constant) const;
    Result Solve(QuboMatrix<int> const& matrix, int constant) const;
    Result Solve(IsingMatrix<double> const& matrix, double constant) const;
    Result Solve(IsingMatrix<int> const& matrix, int constant) const;

    /// Solves a Binary model with constraint terms: penalties of terms that
    /// need a quadratic penalty are folded into the objective with their
    /// weights; linear terms go to the "qplib" solver as rows of the problem
    /// file, or are folded in as well for the "qubo" solver (`solver_type`).
    /// Terms without a penalty get one computed on a copy.
    template <class T, class CC, class M>
    Result Solve(QuboMatrix<T> const& matrix,
                 std::vector<ConstraintTerm<Binary, CC, M>> const& terms, T constant) const;
    template <class T, class CC, class M>
    Result Solve(Poly<Binary, T> const& poly,
                 std::vector<ConstraintTerm<Binary, CC, M>> const& terms) const;

private:
    toshiba::detail::ExchangeSettings Settings() const;
    template <class T>
    Result SolveBinary(Poly<Binary, T> const& poly) const;
    template <class T>
    Result SolveBinary(QuboMatrix<T> const& matrix, T constant) const;
};

#define LIBTARRO_EXTERN_SQBM_SOLVE(T, CC, M)                                               \
    extern template ToshibaSqbm2Client::Result ToshibaSqbm2Client::Solve(                  \
        QuboMatrix<T> const&, std::vector<ConstraintTerm<Binary, CC, M>> const&, T) const; \
    extern template ToshibaSqbm2Client::Result ToshibaSqbm2Client::Solve(                  \
        Poly<Binary, T> const&, std::vector<ConstraintTerm<Binary, CC, M>> const&) const;
LIBTARRO_EXTERN_SQBM_SOLVE(double, double, double)
LIBTARRO_EXTERN_SQBM_SOLVE(int, int, int)
LIBTARRO_EXTERN_SQBM_SOLVE(double, int, double)
#undef LIBTARRO_EXTERN_SQBM_SOLVE

}  // namespace libtarro::client
