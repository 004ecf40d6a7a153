#pragma once
// Client of the maker's annealing engine: GET "/health" for its version and
// POST "/solve" with one JSON object holding the parameters and a quadratic
// Binary problem (polynomial terms or the rows of an upper-triangular QUBO
// matrix).
//
// Settings are stored values with `Property` accessors bound to their owner.
// Copying a client (or its `Parameters` / `Outputs`) builds fresh accessors and
// copies the stored values; there is no separate move.

#include <rapidjson/document.h>

#include <boost/container/vector.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/client_error.hpp"
#include "client/json_reader.hpp"
#include "client/json_writer.hpp"
#include "client/result.hpp"
#include "core/poly.hpp"
#include "matrix/matrix.hpp"

namespace libtarro::client {

class VolmoraClient;

/// Error of the annealing engine: `code` is the HTTP status of the reply, or -1
/// when there was no reply or a 2xx reply was not JSON.
class VolmoraError : public ClientError {
public:
    using ClientError::ClientError;
};

template <>
struct Timing<VolmoraClient, std::nullptr_t> : TimingBase<Timing<VolmoraClient, std::nullptr_t>> {
    utility::json::Milliseconds annealing_time{0.0};
    utility::json::Milliseconds queue_time{0.0};
    utility::json::Milliseconds cpu_time{0.0};
    /// Times at which solutions were found.
    std::vector<utility::json::Milliseconds> time_stamps;

    /// The annealing time in milliseconds.
    double operator()() const { return annealing_time.count(); }
};

template <>
struct ClientResult<VolmoraClient, std::nullptr_t> : ClientResultBase<VolmoraClient> {
    /// The parameters the engine reports it ran with.
    struct ExecutionParameters {
        double timeout = 0.0;
        int num_gpus = 0;
        int num_iterations = 0;
        bool penalty_calibration = false;
        std::vector<double> penalty_multipliers;
        std::string version;
    };

    Timing<VolmoraClient, std::nullptr_t> timing;
    ExecutionParameters execution_parameters;
    /// One flag per entry of the reply's list, independent of the solutions.
    boost::container::vector<bool> feasibilities;

    ClientResult() = default;
    /// Reads a "/solve" reply leniently (absent or ill-typed members take
    /// defaults; a missing energy is NaN) and hands a non-empty "message" to
    /// `output_warning` once the result is complete. Keeps no reference to it.
    explicit ClientResult(rapidjson::Value const& reply);

    std::int64_t annealing_time_ms() const { return TruncateMilliseconds(timing()); }
};

class VolmoraClient : public IClient<VolmoraClient> {
public:
    using Result = ClientResult<VolmoraClient, std::nullptr_t>;

    static constexpr char kDefaultUrl[] = "https://engine.volmora.com/v1";
    /// Largest number of variables the engine takes.
    static constexpr int kNumBits = 65536;

    struct Parameters {
        struct Outputs {
            Property<bool, std::optional<bool> const&> spins{detail::OptionalGetter(spins_),
                                                             detail::OptionalSetter(spins_)};
            Property<bool, std::optional<bool> const&> energies{detail::OptionalGetter(energies_),
                                                                detail::OptionalSetter(energies_)};
            Property<bool, std::optional<bool> const&> sort{detail::OptionalGetter(sort_),
                                                            detail::OptionalSetter(sort_)};
            Property<bool, std::optional<bool> const&> duplicate{
                detail::OptionalGetter(duplicate_), detail::OptionalSetter(duplicate_)};
            Property<bool, std::optional<bool> const&> feasibilities{
                detail::OptionalGetter(feasibilities_), detail::OptionalSetter(feasibilities_)};
            Property<int, std::optional<int> const&> num_outputs{
                detail::OptionalGetter(num_outputs_), [this](int const& v) {
                    if (v < 0) throw std::invalid_argument("num_outputs must be >= 0");
                    num_outputs_ = v;
                }};

            std::optional<bool> spins_;
            std::optional<bool> energies_;
            std::optional<bool> sort_;
            std::optional<bool> duplicate_;
            std::optional<bool> feasibilities_;
            std::optional<int> num_outputs_;

            Outputs() = default;
            Outputs(Outputs const& other) { *this = other; }
            Outputs& operator=(Outputs const& other);
        };

        Outputs outputs;
        Property<std::chrono::milliseconds, std::optional<std::chrono::milliseconds> const&>
            timeout{detail::OptionalGetter(timeout_), [this](std::chrono::milliseconds const& v) {
                        if (v.count() < 0) throw std::invalid_argument("time_out must be >= 0");
                        timeout_ = v;
                    }};
        Property<int, std::optional<int> const&> num_gpus{
            detail::OptionalGetter(num_gpus_), [this](int const& v) {
                if (v < 0) {
                    throw std::invalid_argument("num_gpus must be >= 0");
                }
                num_gpus_ = v;
            }};
        Property<bool, std::optional<bool> const&> penalty_calibration{
            detail::OptionalGetter(penalty_calibration_),
            detail::OptionalSetter(penalty_calibration_)};

        std::optional<std::chrono::milliseconds> timeout_;
        std::optional<int> num_gpus_;
        std::optional<bool> penalty_calibration_;

        Parameters() = default;
        Parameters(Parameters const& other) { *this = other; }
        Parameters& operator=(Parameters const& other);
    };

    std::string token_;
    std::string url_ = kDefaultUrl;
    std::optional<std::string> proxy_;
    double read_timeout_ = kDefaultReadTimeout;
    bool compression_ = true;
    std::optional<std::string> write_request_data_;
    std::optional<std::string> write_response_data_;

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
    Property<bool, bool> compression{[this] { return compression_; },
                                     [this](bool const& v) { compression_ = v; }};
    Property<std::string, std::optional<std::string> const&> write_request_data{
        detail::OptionalGetter(write_request_data_), detail::OptionalSetter(write_request_data_)};
    Property<std::string, std::optional<std::string> const&> write_response_data{
        detail::OptionalGetter(write_response_data_), detail::OptionalSetter(write_response_data_)};

    Parameters parameters;

    VolmoraClient() = default;
    VolmoraClient(VolmoraClient const& other) { *this = other; }
    VolmoraClient& operator=(VolmoraClient const& other);

    /// The members of the parameters that are set, in their fixed order; the
    /// values are copied in, so the object never refers back to the client.
    utility::json::Object ParametersToJson() const;

    /// Request bodies: the parameter members, then the problem member(s).
    /// A term of degree above two throws std::out_of_range "Poly must be quadratic".
    std::string ToJson(Poly<Binary, double> const& poly) const;
    std::string ToJson(Poly<Binary, int> const& poly) const;
    std::string ToJson(QuboMatrix<double> const& matrix, double constant) const;
    std::string ToJson(QuboMatrix<int> const& matrix, int constant) const;

    /// Adds "polynomial" with a writer that refers to `poly`, which must stay
    /// alive and unchanged until the object is dumped.
    template <class T>
    void AddPolyToJson(utility::json::Object& object, Poly<Binary, T> const& poly) const;
    /// The "polynomial" array of `poly`, written by the calling thread.
    template <class T>
    std::string SerializePolynomial(Poly<Binary, T> const& poly) const;
    /// One term: [i,j,c], [i,c] or the constant c alone.
    template <class T>
    static std::string TermText(typename Poly<Binary, T>::value_type const& term);
    /// Adds "matrix" with a writer that refers to `matrix` (rows written in
    /// parallel), then "constant" when it is not zero.
    template <class T>
    void AddMatrixToJson(utility::json::Object& object, QuboMatrix<T> const& matrix,
                         T constant) const;

    /// The engine's version text from GET "/health" ("" when the reply has none).
    std::string GetVersion() const;

    /// One solve exchange: probe "/health", write the request dump, POST
    /// "/solve" in an interruptible wait, write the response dump, parse.
    rapidjson::Document PostSolve(std::string body) const;

    /// Direct solves. Ising inputs are sent as their Binary equivalent (s = 2q - 1)
    /// and the returned values 0 become -1.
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
