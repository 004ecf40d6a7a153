#pragma once
// Client of the maker's annealing engine: GET "/health" for its version and
// POST "/solve" with one JSON object holding the parameters and a quadratic
// Binary problem (polynomial terms or the rows of an upper-triangular QUBO
// matrix).
//
// Settings are stored values with `Property` accessors that act on the object
// they are members of, so copies and assignments are the defaulted ones.

#include <rapidjson/document.h>

#include <boost/container/vector.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/client_error.hpp"
#include "client/client_interface.hpp"
#include "client/connection_settings.hpp"
#include "client/json_reader.hpp"
#include "client/json_writer.hpp"
#include "client/result.hpp"
#include "client/solve_fan_out.hpp"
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

namespace volmora {

/// The url rule of the Volmora client: the service's url; an empty url is
/// refused.
struct ConnectionRules : NonEmptyUrl {
    static constexpr char kInitial[] = "https://engine.volmora.com/v1";
};

}  // namespace volmora

class VolmoraClient : public IClient<VolmoraClient>,
                      public SolveFanOut<VolmoraClient>,
                      public ConnectionSettings<volmora::ConnectionRules> {
public:
    using Result = ClientResult<VolmoraClient, std::nullptr_t>;

    static constexpr auto const& kDefaultUrl = volmora::ConnectionRules::kInitial;
    /// Largest number of variables the engine takes.
    static constexpr int kNumBits = 65536;

    struct Parameters {
        struct Outputs {
            std::optional<bool> spins_;
            std::optional<bool> energies_;
            std::optional<bool> sort_;
            std::optional<bool> duplicate_;
            std::optional<bool> feasibilities_;
            std::optional<int> num_outputs_;

            Property<bool, std::optional<bool> const&> spins = Stored<&Outputs::spins_>(this);
            Property<bool, std::optional<bool> const&> energies = Stored<&Outputs::energies_>(this);
            Property<bool, std::optional<bool> const&> sort = Stored<&Outputs::sort_>(this);
            Property<bool, std::optional<bool> const&> duplicate =
                Stored<&Outputs::duplicate_>(this);
            Property<bool, std::optional<bool> const&> feasibilities =
                Stored<&Outputs::feasibilities_>(this);
            Property<int, std::optional<int> const&> num_outputs =
                Stored<&Outputs::num_outputs_, [](int const& v) {
                    if (v < 0) throw std::invalid_argument("num_outputs must be >= 0");
                }>(this);
        };

        std::optional<std::chrono::milliseconds> timeout_;
        std::optional<int> num_gpus_;
        std::optional<bool> penalty_calibration_;

        Outputs outputs;
        Property<std::chrono::milliseconds, std::optional<std::chrono::milliseconds> const&>
            timeout = Stored<&Parameters::timeout_, [](std::chrono::milliseconds const& v) {
                if (v.count() < 0) throw std::invalid_argument("time_out must be >= 0");
            }>(this);
        Property<int, std::optional<int> const&> num_gpus =
            Stored<&Parameters::num_gpus_, [](int const& v) {
                if (v < 0) throw std::invalid_argument("num_gpus must be >= 0");
            }>(this);
        Property<bool, std::optional<bool> const&> penalty_calibration =
            Stored<&Parameters::penalty_calibration_>(this);
    };

    bool compression_ = true;
    Property<bool, bool> compression = Stored<&VolmoraClient::compression_, nullptr, bool>(this);

    Parameters parameters;

    VolmoraClient() = default;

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
    std::string version() const;
    std::string GetVersion() const { return version(); }

    /// One solve exchange: probe "/health", write the request dump, POST
    /// "/solve" in an interruptible wait, write the response dump, parse.
    rapidjson::Document PostSolve(std::string body) const;

    /// The forms the engine takes (`Solve`, from `SolveFanOut`, sends every other
    /// input as one of them: Ising inputs as their Binary equivalent).
    template <class C>
    Result SolveNative(Poly<Binary, C> const& poly) const;
    template <class C>
    Result SolveNative(QuboMatrix<C> const& matrix, C constant) const;
};

extern template class SolveFanOut<VolmoraClient>;

static_assert(ServiceClient<VolmoraClient>);

}  // namespace libtarro::client
