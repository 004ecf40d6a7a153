#pragma once
// Clients of the Fujitsu Digital Annealer API, versions 1 and 2.
//
// One class template serves eight solver variants, fixed by their parameter
// record and endpoint version. A version-1 client posts its problem to the
// synchronous endpoint and receives the solutions in the reply; a version-2
// client submits a job, polls its result with DELETE requests (which remove the
// job once its result is returned) and handles the service's request limit by
// removing the oldest finished job listed for its key.
//
// Every request carries "Accept: application/json" and the API key, and is
// preceded by a health check. Nothing is compressed. Each operation builds its
// own connection; a client is only read while it solves.
//
// Bodies live in fujitsu_client_impl.hpp, instantiated in fujitsu_client.cpp.

#include <rapidjson/document.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "client/client_error.hpp"
#include "client/fujitsu/fujitsu_error.hpp"
#include "client/fujitsu/fujitsu_parameters.hpp"
#include "client/http/connection_settings.hpp"
#include "client/http/exchange.hpp"
#include "client/http/http_client.hpp"
#include "client/http/json_reader.hpp"
#include "client/http/json_writer.hpp"
#include "client/result.hpp"
#include "client/solve_fan_out.hpp"
#include "client/text_table.hpp"
#include "client/variable_count.hpp"
#include "core/poly.hpp"
#include "matrix/matrix.hpp"

namespace libtarro::client {

namespace fujitsu {

/// V1: synchronous endpoint; V2: asynchronous job API.
enum class EndpointVersion : int { V1 = 0, V2 = 1 };

/// Status of a returned result.
enum class Status : std::int32_t { Done = 0, Deleted = 1 };

/// State of a job in the service's job list (bit flags).
enum class JobStatus : std::int32_t {
    Done = 1,
    Running = 2,
    Waiting = 4,
    Canceled = 8,
    Error = 16,
};
/// Done, Canceled and Error.
inline constexpr std::int32_t kFinishedJobMask = 0x19;

inline constexpr TextTable<Status, 2> kStatusTable{
    {{{Status::Done, "Done"}, {Status::Deleted, "Deleted"}}}};
inline constexpr TextTable<JobStatus, 5> kJobStatusTable{{{{JobStatus::Done, "Done"},
                                                           {JobStatus::Running, "Running"},
                                                           {JobStatus::Waiting, "Waiting"},
                                                           {JobStatus::Canceled, "Canceled"},
                                                           {JobStatus::Error, "Error"}}}};

struct JobInfo {
    std::string job_id;
    JobStatus job_status = JobStatus::Done;
    /// The service's start time, compared only as text.
    std::string start_time;
};

/// The well-formed entries of a job list reply ("job_status_list"): objects
/// with "job_id", "job_status" and "start_time"; other entries are skipped.
/// Throws std::invalid_argument for a status text outside the five.
std::vector<JobInfo> ParseJobStatusList(JsonValue const& reply);
JobStatus ToJobStatus(std::string const& text);
/// Position of the finished job with the smallest start time (the first of
/// equal ones), or none.
std::optional<std::size_t> OldestFinishedJob(std::vector<JobInfo> const& jobs);

/// Poll interval after `interval` ms: doubled while below `max_interval`,
/// `max_interval` once above it.
std::int64_t NextPollInterval(std::int64_t interval, std::int64_t max_interval);

/// What a Digital Annealer reply holds, read by `ReadQuboResponse`.
struct QuboResponse {
    std::vector<ClientSolution<double>> solutions;
    /// cpu, queue, solve, total elapsed, anneal time (ms).
    std::int64_t cpu_time = 0, queue_time = 0, solve_time = 0, total_elapsed_time = 0,
                 anneal_time = 0;
    Status status = Status::Done;
    std::unordered_map<std::string, std::string> solver_input_parameters;
};

/// Reads a reply; every energy gets `constant` added. Configuration keys must
/// name variables below `num_variables` (the size of the problem sent), so a
/// reply cannot make the values list grow without bound.
QuboResponse ReadQuboResponse(JsonValue const& reply, double constant, std::size_t num_variables);

/// The request parts of the problem. The writers refer to their argument,
/// which must stay alive and unchanged until the object is dumped; terms and
/// rows are written in parallel.
struct FujitsuBinaryPolynomial {
    /// {"terms":[{"coefficient":c,"polynomials":[i,j]},...]}. A term of
    /// degree above two throws std::out_of_range "Poly must be quadratic".
    template <class T>
    static utility::json::Object ToJsonObject(Poly<Binary, T> const& poly);
};
struct FujitsuQuboMatrix {
    /// {"qubo":[{"qubo_row":[...]},...]}: N rows of N numbers, zero left of
    /// the diagonal.
    template <class T>
    static utility::json::Object ToJsonObject(QuboMatrix<T> const& matrix);
};

namespace detail {

/// How the clients pause: a plain sleep. Tests replace it to run without
/// waiting; every pause (between polls, after a refusal for the request
/// limit) calls it on the worker of InterruptiblePause.
extern std::function<void(std::chrono::milliseconds)> sleep_for;

/// Sleeps `ms` on a worker thread through the interruptible wait; SIGINT
/// ends it with utility::Interrupted.
void InterruptiblePause(std::int64_t ms);

}  // namespace detail

}  // namespace fujitsu

template <class Params, fujitsu::EndpointVersion E, bool B = true>
class FujitsuClient;

template <class Params, fujitsu::EndpointVersion E, bool B>
struct Timing<FujitsuClient<Params, E, B>, std::nullptr_t>
    : TimingBase<Timing<FujitsuClient<Params, E, B>, std::nullptr_t>> {
    struct Detailed {
        /// Processing time of the annealing hardware (ms).
        std::int64_t anneal_time = 0;
    };
    std::int64_t cpu_time = 0;
    std::int64_t queue_time = 0;
    std::int64_t solve_time = 0;
    std::int64_t total_elapsed_time = 0;
    Detailed detailed;

    /// The solve time in milliseconds.
    double operator()() const { return static_cast<double>(solve_time); }
};

template <class Params, fujitsu::EndpointVersion E, bool B>
struct ClientResult<FujitsuClient<Params, E, B>, std::nullptr_t>
    : ClientResultBase<FujitsuClient<Params, E, B>> {
    Timing<FujitsuClient<Params, E, B>, std::nullptr_t> timing;
    fujitsu::Status status = fujitsu::Status::Done;
    /// The solver's echo of its input parameters.
    std::unordered_map<std::string, std::string> solver_input_parameters;

    ClientResult() = default;
    /// Reads a reply (see fujitsu::ReadQuboResponse); keeps no reference to it.
    ClientResult(JsonValue const& reply, double constant,
                 std::size_t num_variables = std::numeric_limits<std::size_t>::max()) {
        fujitsu::QuboResponse read = fujitsu::ReadQuboResponse(reply, constant, num_variables);
        this->solutions = std::move(read.solutions);
        timing.cpu_time = read.cpu_time;
        timing.queue_time = read.queue_time;
        timing.solve_time = read.solve_time;
        timing.total_elapsed_time = read.total_elapsed_time;
        timing.detailed.anneal_time = read.anneal_time;
        status = read.status;
        solver_input_parameters = std::move(read.solver_input_parameters);
    }

    /// The solve time, unchanged.
    std::int64_t annealing_time_ms() const { return timing.solve_time; }
};

namespace fujitsu {

/// The service's url; an empty url or token is refused.
struct ConnectionRules {
    static constexpr char kInitial[] = "https://api.aispf.global.fujitsu.com/da";
    static void Check(std::string const& v) {
        if (v.empty()) throw std::invalid_argument("url is empty.");
    }
    static void CheckToken(std::string const& v) {
        if (v.empty()) throw std::invalid_argument("token is not provided.");
    }
};

}  // namespace fujitsu

template <class Params, fujitsu::EndpointVersion E, bool B>
class FujitsuClient : public IClient<FujitsuClient<Params, E, B>>,
                      public SolveFanOut<FujitsuClient<Params, E, B>>,
                      public ConnectionSettings<fujitsu::ConnectionRules> {
public:
    using Parameters = Params;
    using Result = ClientResult<FujitsuClient, std::nullptr_t>;
    static constexpr fujitsu::EndpointVersion kEndpoint = E;

    static constexpr auto const& kDefaultUrl = fujitsu::ConnectionRules::kInitial;
    /// The API version text of every variant.
    static constexpr char kVersion[] = "v2";
    /// Largest number of binary variables the service takes.
    static constexpr int kNumBits = E == fujitsu::EndpointVersion::V1 ? 1024 : 8192;
    /// The API version text (the client has no version request).
    static std::string version() { return kVersion; }
    static std::string GetVersion() { return version(); }
    /// Name of the API-key header (the two versions differ in letter case).
    static constexpr char const* kKeyHeader =
        E == fujitsu::EndpointVersion::V1 ? "X-API-Key" : "X-Api-Key";

    Params parameters;

    FujitsuClient() = default;
    /// Empty arguments keep the defaults; the others go through their setters.
    FujitsuClient(std::string const& token, std::string const& url = {},
                  std::string const& proxy = {}) {
        if (!token.empty()) token_ = token;
        if (!url.empty()) this->url.set(url);
        if (!proxy.empty()) this->proxy.set(proxy);
    }

    // ------------------------------------------------------------------
    // Request body
    // ------------------------------------------------------------------

    /// {"binary_polynomial":...,"<variant key>":{parameters}}.
    template <class T>
    std::string MakeRequestJson(Poly<Binary, T> const& poly) const;
    /// {"qubo_matrix":...,"<variant key>":{parameters}}.
    template <class T>
    std::string MakeRequestJson(QuboMatrix<T> const& matrix) const;

    // ------------------------------------------------------------------
    // Solve: `Solve` on every input comes from `SolveFanOut`; Ising inputs
    // travel as Binary problems (s = 2x - 1) and their values 0 come back as
    // -1; `constant` is added to every energy.
    // ------------------------------------------------------------------

    /// The forms the service takes.
    template <class C>
    Result SolveNative(Poly<Binary, C> const& poly) const {
        return Exchange(poly, 0.0, VariableCount(poly));
    }
    template <class C>
    Result SolveNative(QuboMatrix<C> const& matrix, C constant) const {
        return Exchange(matrix, static_cast<double>(constant), matrix.size());
    }
    using SolveFanOut<FujitsuClient>::Solve;
    /// Binary problems with a real constant.
    Result Solve(Poly<Binary, double> const& poly, double constant) const;
    Result Solve(Poly<Binary, int> const& poly, double constant) const;
    Result Solve(QuboMatrix<int> const& matrix, double constant) const;

    // ------------------------------------------------------------------
    // Requests shared by both versions
    // ------------------------------------------------------------------

    /// "Accept" and the API key.
    Headers MakeHeaders() const;
    /// A request of the service with the headers above.
    exchange::Request MakeRequest(exchange::Method method, std::string path) const;
    /// The exchange of every request: GET /v1/healthcheck first (request-limit
    /// replies retried after 1 s, 180 times at most; every failure becomes
    /// FujitsuDAError "Health Check failed: ..." (code 0)), then `transfer`,
    /// with the request and response dumps when asked.
    std::string Run(exchange::Transfer const& transfer, std::string body, bool request_dump,
                    bool response_dump) const;
    /// Parses a reply text into `doc`; FujitsuDAError (code -1) when it is not JSON.
    static void ParseResponse(std::string const& text, JsonDocument& doc);

    /// V1: health check, request dump, POST /v1/qubo/solve on an interruptible
    /// worker (repeated after request-limit replies, with a pause), response
    /// dump, parse. V2: submits the job (see below) and returns the submit reply.
    JsonDocument PostSolve(std::string body) const;

    // ------------------------------------------------------------------
    // The job API (V2)
    // ------------------------------------------------------------------

    /// Polls the result of `job_id` until a reply reads "Deleted", pausing
    /// min_interval, 2x, ... up to max_interval ms between polls.
    JsonDocument WaitResult(std::string const& job_id, std::int64_t const& min_interval,
                            std::int64_t const& max_interval) const
        requires(E == fujitsu::EndpointVersion::V2);
    /// GET /v2/async/jobs. (This and the next are left unconstrained: clang 14
    /// instantiates their V2-only callers in PostSolve for V1 too, where a
    /// reference to a member whose constraint fails does not compile.)
    JsonDocument GetJobs() const;
    /// DELETE /v2/async/jobs/result/<job_id>: one fetch; the reply goes to the
    /// response dump.
    JsonDocument DeleteJobResult(std::string const& job_id) const;

private:
    /// Request, send, parse: the part of every solve after its conversion.
    template <class Problem>
    Result Exchange(Problem const& problem, double constant, std::size_t num_variables) const;
};

/// The eight clients, in the order of their Python declaration.
#define LIBTARRO_FOR_EACH_DA_CLIENT(X)                                           \
    X(fujitsu::DAPTSolverClientParameters, fujitsu::EndpointVersion::V1)         \
    X(fujitsu::DA2PTSolverClientParameters, fujitsu::EndpointVersion::V2)        \
    X(fujitsu::DASolverExpertClientParameters, fujitsu::EndpointVersion::V1)     \
    X(fujitsu::DA2SolverExpertClientParameters, fujitsu::EndpointVersion::V2)    \
    X(fujitsu::DAMixedModeSolverClientParameters, fujitsu::EndpointVersion::V1)  \
    X(fujitsu::DA2MixedModeSolverClientParameters, fujitsu::EndpointVersion::V2) \
    X(fujitsu::DASolverClientParameters, fujitsu::EndpointVersion::V1)           \
    X(fujitsu::DA2SolverClientParameters, fujitsu::EndpointVersion::V2)

#define LIBTARRO_EXTERN_DA_CLIENT(P, E)              \
    extern template class FujitsuClient<P, E, true>; \
    extern template class SolveFanOut<FujitsuClient<P, E, true>>;
LIBTARRO_FOR_EACH_DA_CLIENT(LIBTARRO_EXTERN_DA_CLIENT)
#undef LIBTARRO_EXTERN_DA_CLIENT

}  // namespace libtarro::client
