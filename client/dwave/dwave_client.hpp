#pragma once
// Clients of D-Wave's quantum annealers (`DWaveSamplerClient`) and of the Leap
// hybrid solver (`LeapHybridSamplerClient`). They speak no HTTP of their own:
// every exchange goes through D-Wave's Python packages, on the calling thread,
// with the interpreter lock held by the caller (a Python call, or a native
// program that started an interpreter; see python_interpreter.hpp).
//
// Both clients hold the connection settings, a cache of the Python objects made
// from them (the imported samplers module and the sampler), their sampling
// parameters and `Property` accessors that act on the object they are members
// of (copies are the defaulted ones). Copies share the cached Python objects;
// every setter of a connection setting drops the sampler so that the next
// solve builds one from the new settings.
//
// This header names no Python type beyond a forward declaration, so that the
// solver and other native code can hold clients without the Python headers.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/client_error.hpp"
#include "client/client_interface.hpp"
#include "client/parameter_rows.hpp"
#include "client/result.hpp"
#include "client/solve_fan_out.hpp"
#include "client/text_table.hpp"
#include "core/poly.hpp"
#include "matrix/matrix.hpp"

namespace pybind11 {
class object;
class module_;
}  // namespace pybind11

namespace libtarro::client {

class DWaveSamplerClient;
class LeapHybridSamplerClient;

namespace dwave {

/// D-Wave's cloud solver API: the default `url` of both clients.
inline constexpr char kDefaultEndpoint[] = "https://cloud.dwavesys.com/sapi";
/// The maker's D-Wave proxy, which takes the digest of the maker's tokens.
inline constexpr char kProxyEndpoint[] = "https://dwave.volmora.com/api/dwave";
/// The first bytes of a maker-issued D-Wave token, and its whole length.
inline constexpr std::string_view kMakerTokenMarker = "VLMDW-";
inline constexpr std::size_t kMakerTokenLength = 38;

enum class sapi_SolverParameterAnswerMode : std::uint32_t { Histogram = 0, Raw = 1 };
enum class sapi_Postprocess : std::uint32_t {
    NoPostprocessing = 0,
    Sampling = 1,
    Optimization = 2
};

/// The texts the sampler takes.
inline constexpr TextTable<sapi_SolverParameterAnswerMode, 2> kAnswerModeTable{
    {{{sapi_SolverParameterAnswerMode::Histogram, "histogram"},
      {sapi_SolverParameterAnswerMode::Raw, "raw"}}}};
inline constexpr TextTable<sapi_Postprocess, 3> kPostprocessTable{
    {{{sapi_Postprocess::NoPostprocessing, ""},
      {sapi_Postprocess::Sampling, "sampling"},
      {sapi_Postprocess::Optimization, "optimization"}}}};

template <class T>
using OptionalProperty = Property<T, std::optional<T> const&>;

/// Sampling parameters of a QPU sampler; unset ones are not sent. Rows in
/// Python order.
#define LIBTARRO_DWAVE_PARAMETER_ROWS(ROW, HIDDEN)                                                 \
    ROW(std::optional<int>, annealing_time, {}, Above<0, "annealing_time must be > 0">)            \
    ROW(std::optional<sapi_SolverParameterAnswerMode>, answer_mode, {},                            \
        Below<2, "answer_mode is out of range">)                                                   \
    ROW(std::optional<bool>, auto_scale, {}, nullptr)                                              \
    ROW(std::optional<double>, beta, {}, Above<0, "beta must be > 0.0">)                           \
    ROW(std::optional<Chains>, chains, {}, nullptr)                                                \
    ROW(std::optional<int>, max_answers, {}, Above<0, "max_answers must be > 0">)                  \
    ROW(std::optional<int>, num_reads, {}, Above<0, "num_reads must be > 0">)                      \
    ROW(std::optional<int>, num_spin_reversal_transforms, {},                                      \
        Above<0, "num_spin_reversal_transforms must be > 0">)                                      \
    ROW(std::optional<sapi_Postprocess>, postprocess, {}, Below<3, "postprocess is out of range">) \
    ROW(std::optional<int>, programming_thermalization, {},                                        \
        Above<0, "programming_thermalization must be > 0">)                                        \
    ROW(std::optional<int>, readout_thermalization, {},                                            \
        Above<0, "readout_thermalization must be > 0">)                                            \
    ROW(std::optional<std::vector<double>>, anneal_offsets, {}, nullptr)                           \
    ROW(std::optional<Schedule>, anneal_schedule, {}, nullptr)                                     \
    ROW(std::optional<InitialState>, initial_state, {}, nullptr)                                   \
    ROW(std::optional<bool>, reinitialize_state, {}, nullptr)                                      \
    ROW(std::optional<std::vector<double>>, flux_biases, {}, nullptr)                              \
    ROW(std::optional<bool>, flux_drift_compensation, {}, nullptr)                                 \
    ROW(std::optional<bool>, reduce_intersample_correlation, {}, nullptr)                          \
    ROW(std::optional<Schedule>, h_gain_schedule, {}, nullptr)
class QuantumSolverParametersOcean {
public:
    using Chains = std::vector<std::vector<int>>;
    using Schedule = std::vector<std::vector<double>>;
    using InitialState = std::vector<std::pair<int, int>>;

    LIBTARRO_PARAMETER_RECORD(QuantumSolverParametersOcean, LIBTARRO_DWAVE_PARAMETER_ROWS)
};
#undef LIBTARRO_DWAVE_PARAMETER_ROWS

/// The one parameter of the Leap hybrid solver.
#define LIBTARRO_LEAP_PARAMETER_ROWS(ROW, HIDDEN) \
    ROW(std::optional<Seconds>, time_limit, {}, Above<0, "time_limit must be > 0">)
class LeapHybridSolverParameters {
public:
    using Seconds = std::chrono::duration<double>;

    LIBTARRO_PARAMETER_RECORD(LeapHybridSolverParameters, LIBTARRO_LEAP_PARAMETER_ROWS)
};
#undef LIBTARRO_LEAP_PARAMETER_ROWS

/// Connection settings and the Python objects made from them. Copies share the
/// cached objects; releasing a handle needs the interpreter lock.
// The binding library's types have hidden visibility; the clients live in one
// binary with them, so their default visibility does no harm.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
struct OceanConnection {
    std::optional<std::string> solver = std::string();
    std::optional<std::string> token;
    std::optional<std::string> proxy;
    std::optional<std::string> url = std::string(kDefaultEndpoint);
    /// A cache that solving fills.
    mutable std::shared_ptr<pybind11::module_> samplers_module;
    mutable std::shared_ptr<pybind11::object> sampler;
};
#pragma GCC diagnostic pop

/// Timing of a QPU sample set, in microseconds.
struct DWaveTiming {
    double qpu_access_time = 0.0;
    double qpu_programming_time = 0.0;
    double qpu_sampling_time = 0.0;
    double qpu_anneal_time_per_sample = 0.0;
    double qpu_readout_time_per_sample = 0.0;
    double qpu_delay_time_per_sample = 0.0;
    double total_post_processing_time = 0.0;
    double post_processing_overhead_time = 0.0;
    double qpu_access_overhead_time = 0.0;
};

/// Timing of a hybrid sample set, in microseconds.
struct HybridTiming {
    std::int64_t run_time = 0;
    std::int64_t charge_time = 0;
    std::int64_t qpu_access_time = 0;
};

/// Token and endpoint to hand to the packages: a maker-issued token is replaced
/// by its digest, and D-Wave's default endpoint by the maker's proxy.
std::pair<std::optional<std::string>, std::optional<std::string>> RouteToken(
    std::optional<std::string> const& token, std::optional<std::string> const& url);
/// SHA-256 of the fixed digest prefix followed by `token`, as 64 lower-case
/// hex digits. Throws std::runtime_error when OpenSSL fails.
std::string DigestToken(std::string const& token);

/// Names of the online solvers (hybrid: those that take "bqm"), in the order the
/// package lists them.
std::vector<std::string> ListQpuSolverNames(OceanConnection const& connection);
std::vector<std::string> ListHybridSolverNames(OceanConnection const& connection);
/// The id of the solver the package picks when none is named.
std::string GetSolverId(DWaveSamplerClient const& client);
std::string GetSolverId(LeapHybridSamplerClient const& client);

}  // namespace dwave

template <>
struct Timing<DWaveSamplerClient, std::nullptr_t>
    : TimingBase<Timing<DWaveSamplerClient, std::nullptr_t>>, dwave::DWaveTiming {
    /// QPU access time in milliseconds.
    double operator()() const { return qpu_access_time / 1000.0; }
};

template <>
struct Timing<LeapHybridSamplerClient, std::nullptr_t>
    : TimingBase<Timing<LeapHybridSamplerClient, std::nullptr_t>>, dwave::HybridTiming {
    /// Run time in milliseconds.
    double operator()() const { return static_cast<double>(run_time) / 1000.0; }
};

template <>
struct ClientResult<DWaveSamplerClient, std::nullptr_t> : ClientResultBase<DWaveSamplerClient> {
    Timing<DWaveSamplerClient, std::nullptr_t> timing;

    ClientResult() = default;
    ClientResult(std::vector<ClientSolution<double>>&& solutions,
                 Timing<DWaveSamplerClient, std::nullptr_t> const& t)
        : timing(t) {
        this->solutions = std::move(solutions);
    }
    std::int64_t annealing_time_ms() const { return TruncateMilliseconds(timing()); }
};

template <>
struct ClientResult<LeapHybridSamplerClient, std::nullptr_t>
    : ClientResultBase<LeapHybridSamplerClient> {
    Timing<LeapHybridSamplerClient, std::nullptr_t> timing;

    ClientResult() = default;
    ClientResult(std::vector<ClientSolution<double>>&& solutions,
                 Timing<LeapHybridSamplerClient, std::nullptr_t> const& t)
        : timing(t) {
        this->solutions = std::move(solutions);
    }
    std::int64_t annealing_time_ms() const { return timing.run_time / 1000; }
};

namespace dwave {

/// What the two clients share: settings, accessors and the solve road. `Client`
/// is the client class itself.
template <class Client, class Parameters>
class OceanClient : public IClient<Client>, public SolveFanOut<Client> {
public:
    using Result = ClientResult<Client, std::nullptr_t>;
    using StringProperty = OptionalProperty<std::string>;

    OceanConnection connection;

    /// The solver name when set and not empty; else, with a token, the id of the
    /// solver the service picks (asked on every read); else unset.
    Property<std::string, std::optional<std::string>> solver{
        this, [](OceanClient const& c) { return c.SolverName(); },
        [](OceanClient& c, std::string const& v) {
            c.connection.solver = v;
            c.connection.sampler.reset();
        }};
    StringProperty url = ConnectionSetting<&OceanConnection::url>(this);
    StringProperty token = ConnectionSetting<&OceanConnection::token>(this);
    StringProperty proxy = ConnectionSetting<&OceanConnection::proxy>(this);
    /// Online solvers, asked of the service on every read; read-only.
    Property<std::vector<std::string>, std::vector<std::string>> solver_names{
        this, [](OceanClient const& c) { return c.SolverNames(); },
        [](OceanClient&, std::vector<std::string> const&) {
            throw std::logic_error("solver_names is read-only");
        }};
    Parameters parameters;

    explicit OceanClient(std::string const& token_value = "") { connection.token = token_value; }

    /// The solver name when set and not empty; else the id of the solver the
    /// service picks (asked on every call).
    std::string version() const;

    /// One problem through the packages, in the form given (`Solve` on every
    /// input comes from `SolveFanOut`): imports the samplers module and builds
    /// the sampler when they are not cached, then samples, retrying a request
    /// that timed out. Polynomial terms above degree two throw
    /// std::invalid_argument "Input polynomial must be quadratic".
    template <class V, class C>
    Result SolveNative(Poly<V, C> const& poly) const {
        return SolveAny(poly);
    }
    template <class C>
    Result SolveNative(QuboMatrix<C> const& matrix, C constant) const {
        return SolveAny(matrix, constant);
    }
    template <class C>
    Result SolveNative(IsingMatrix<C> const& matrix, C constant) const {
        return SolveAny(matrix, constant);
    }

private:
    /// A connection setting; setting it drops the sampler.
    template <std::optional<std::string> OceanConnection::*Field>
    static StringProperty ConnectionSetting(OceanClient* owner) {
        return {owner,
                [](OceanClient const& c) -> std::optional<std::string> const& {
                    return c.connection.*Field;
                },
                [](OceanClient& c, std::string const& v) {
                    c.connection.*Field = v;
                    c.connection.sampler.reset();
                }};
    }
    std::optional<std::string> SolverName() const;
    std::vector<std::string> SolverNames() const;
    template <class... Problem>
    Result SolveAny(Problem const&... problem) const;
};

}  // namespace dwave

/// Samples on a D-Wave quantum annealer through `DWaveSampler`.
class DWaveSamplerClient
    : public dwave::OceanClient<DWaveSamplerClient, dwave::QuantumSolverParametersOcean> {
public:
    static constexpr char kSamplerClass[] = "DWaveSampler";
    /// The sampler client sets no limit of its own.
    static constexpr std::uint64_t kNumBits = UINT64_MAX;
    using OceanClient::OceanClient;
};

/// Sends problems to the Leap hybrid solver through `LeapHybridSampler`.
class LeapHybridSamplerClient
    : public dwave::OceanClient<LeapHybridSamplerClient, dwave::LeapHybridSolverParameters> {
public:
    static constexpr char kSamplerClass[] = "LeapHybridSampler";
    /// Largest number of problem variables the hybrid solver takes.
    static constexpr std::uint64_t kNumBits = 1000000;
    using OceanClient::OceanClient;
};

extern template class SolveFanOut<DWaveSamplerClient>;
extern template class SolveFanOut<LeapHybridSamplerClient>;
extern template class dwave::OceanClient<DWaveSamplerClient, dwave::QuantumSolverParametersOcean>;
extern template class dwave::OceanClient<LeapHybridSamplerClient,
                                         dwave::LeapHybridSolverParameters>;

static_assert(ServiceClient<DWaveSamplerClient>);
static_assert(ServiceClient<LeapHybridSamplerClient>);

}  // namespace libtarro::client
