#pragma once
// What the Digital Annealer V3 and V4 job clients share: their error classes,
// the records of the job list, the reply readers, the result and timing records
// of one job, and the "terms" writer of request documents.
//
// Both clients are instances of one template (DA34Client, da34_client.hpp);
// the job protocol and the request pieces are written once over the client
// type, here and in da34_job_impl.hpp / da34_request_impl.hpp.

#include <rapidjson/document.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "client/client_error.hpp"
#include "client/http/json_reader.hpp"
#include "client/http/json_writer.hpp"
#include "client/result.hpp"
#include "client/text_table.hpp"
#include "core/poly.hpp"

namespace libtarro::client {

template <class Version, class P>
class DA34Client;
class DA3SolverClientParameters;
class DA4SolverClientParameters;

namespace da_job {

/// Most variables a problem of the service has: no reply names a variable at
/// or above it.
inline constexpr std::size_t kMaxReplyVariables = 100000;

/// A JSON member by exact name; a value that is not an object has no members.
JsonValue const* Member(JsonValue const& object, char const* name);
/// The member's text when it is a string (up to its first NUL), else "".
std::string TextMember(JsonValue const& object, char const* name);
/// The member's value when it is a JSON number of any kind, else nothing.
std::optional<double> NumberMember(JsonValue const& object, char const* name);

/// The text of an error reply: "<code> <title>: <message>" of an "error"
/// object, the "message" list or text, "no error message" without "message",
/// and "" for a reply that is not an object.
std::string ReadErrorMessage(JsonValue const& reply);
/// One line "message: ..., method: ..., detail: ..., time: ...\n" per element.
std::string ReadMessageList(JsonValue const& array);
/// The service's "too many requests" body.
bool IsRequestLimitError(JsonValue const& body);
/// An error body that names an invalid job id.
bool IsInvalidJobIdError(JsonValue const& body);

/// Bits of the job states in the job list.
enum JobStatusFlag : int {
    kDone = 1,
    kRunning = 2,
    kWaiting = 4,
    kCanceled = 8,
    kError = 16,
};
/// The job states' texts in the job list.
inline constexpr TextTable<JobStatusFlag, 5> kJobStatusTable{{{{kDone, "Done"},
                                                               {kRunning, "Running"},
                                                               {kWaiting, "Waiting"},
                                                               {kCanceled, "Canceled"},
                                                               {kError, "Error"}}}};
/// The texts of a result's job status: 0 "Done", 1 "Deleted".
inline constexpr TextTable<std::int32_t, 2> kResultStatusTable{{{{0, "Done"}, {1, "Deleted"}}}};
/// A job in one of these states is finished and may be deleted.
inline constexpr int kFinishedMask = kDone | kCanceled | kError;

/// One job of the job list.
struct JobStatus {
    std::string job_id;
    int job_status = 0;
    std::string start_time;
};
using JobStatusList = std::vector<JobStatus>;

/// "Done", "Running", "Waiting", "Canceled" or "Error"; anything else throws
/// std::invalid_argument.
JobStatusFlag ParseJobStatus(std::string const& text);
/// The complete elements of "job_status_list", in reply order.
JobStatusList ParseJobStatusList(JsonValue const& reply);

/// Text of a result's job status: 0 "Done", 1 "Deleted"; other values throw
/// std::out_of_range "bimap<>: invalid key".
std::string_view StatusText(int status);

/// The sleep of the pauses after a refusal for the request limit (of the
/// submission and of the health check), run on the worker of utility::Pause so
/// that Ctrl-C ends them. Replaceable so that the tests need not wait.
extern void (*plain_sleep)(std::chrono::milliseconds);

/// A setter that stores values in [lo, hi] and refuses others (NaN
/// included) with std::invalid_argument(`message`), storing nothing.
template <class T>
auto CheckedSetter(std::optional<T>& stored, T lo, T hi, char const* message) {
    return [&stored, lo, hi, message](T const& v) {
        if (!(v >= lo && v <= hi)) throw std::invalid_argument(message);
        stored = v;
    };
}

/// Whether `Client` is one of the two job clients.
template <class Client>
struct IsJobClient : std::false_type {};
template <class Version, class P>
struct IsJobClient<DA34Client<Version, P>> : std::true_type {};

/// Text of one term of a "terms" array: {"c":c}, {"c":c,"p":[i]} or
/// {"c":c,"p":[i,j]}. Throws std::out_of_range "Poly must be quadratic" for a
/// term of more than two variables.
template <class T>
std::string TermText(typename Poly<Binary, T>::value_type const& term);

/// The "terms" array of `poly`, written in chunks on several threads.
template <class T>
std::string TermsArray(Poly<Binary, T> const& poly);

}  // namespace da_job

// ---------------------------------------------------------------------------
// Errors
// ---------------------------------------------------------------------------

namespace da_job {

/// Error of the service of API version `kVersion` (3 or 4; each version has
/// types of its own): `code` is the HTTP status of the reply, 0, or -1 for a
/// reply that is not JSON.
template <int kVersion>
class Error : public ClientError {
public:
    /// The text, or the code in decimal when the text is empty.
    Error(std::string const& message, int code)
        : ClientError(ClientErrorMessage(message, code)), code(code) {}
    /// The message read from an error reply, unchanged (it may be empty).
    Error(JsonValue const& reply, int code) : ClientError(ReadErrorMessage(reply)), code(code) {}
    int code;
};
template <int kVersion>
class RequestLimitError : public ClientError {
public:
    RequestLimitError() : ClientError("Exceed limit of number of request.") {}
};
template <int kVersion>
class InvalidJobIdError : public ClientError {
public:
    InvalidJobIdError() : ClientError("Invalid job ID was used in the request.") {}
};
template <int kVersion>
class JobMissingError : public ClientError {
public:
    JobMissingError() : ClientError("Missing the waiting job.") {}
};

}  // namespace da_job

using FujitsuDA3Error = da_job::Error<3>;
using FujitsuDA3RequestLimitError = da_job::RequestLimitError<3>;
using FujitsuDA3InvalidJobIdError = da_job::InvalidJobIdError<3>;
using FujitsuDA3JobMissingError = da_job::JobMissingError<3>;
using FujitsuDA4Error = da_job::Error<4>;
using FujitsuDA4RequestLimitError = da_job::RequestLimitError<4>;
using FujitsuDA4InvalidJobIdError = da_job::InvalidJobIdError<4>;
using FujitsuDA4JobMissingError = da_job::JobMissingError<4>;

// ---------------------------------------------------------------------------
// Result of one job
// ---------------------------------------------------------------------------

template <class Client>
requires da_job::IsJobClient<Client>::value struct Timing<Client, std::nullptr_t>
    : TimingBase<Timing<Client, std::nullptr_t>> {
    /// The service's figures in milliseconds; 0 when the reply had none.
    std::int64_t solve_time = 0;
    std::int64_t total_elapsed_time = 0;

    double operator()() const { return static_cast<double>(solve_time); }
};

/// The final reply of a job, read strictly: required members of the wrong type
/// raise std::invalid_argument naming the member; lists keep the reply's order.
template <class Client>
requires da_job::IsJobClient<Client>::value struct ClientResult<Client, std::nullptr_t>
    : ClientResultBase<Client> {
    template <class E, class T>
    struct ProgressElement {
        E energy{};
        E penalty_energy{};
        T time{};
    };
    using Progress = ProgressElement<std::optional<double>,
                                     std::optional<std::chrono::duration<double, std::milli>>>;
    using TimingType = Timing<Client, std::nullptr_t>;

    /// Job status of the reply: 0 "Done", 1 "Deleted".
    enum Status : std::int32_t { Done = 0, Deleted = 1 };

    TimingType timing;
    std::int32_t status = Done;
    /// One entry per solution; empty where the reply gave no number.
    std::vector<std::optional<double>> penalty_energy;
    std::vector<Progress> progress;

    ClientResult() = default;
    /// Reads the reply; `energy_offset` is added to every energy. Throws the
    /// client's error (code 0) for a reply that is not an object.
    /// A configuration key at or above `num_variables` (the variables of the
    /// problem sent; by default the most the service accepts) throws
    /// std::out_of_range.
    ClientResult(JsonValue const& reply, double energy_offset,
                 std::size_t num_variables = da_job::kMaxReplyVariables);

    std::int64_t annealing_time_ms() const { return timing.solve_time; }

    static std::vector<ClientSolution<double>> ParseSolutions(
        JsonValue const& reply, double offset,
        std::size_t num_variables = da_job::kMaxReplyVariables);
    static TimingType ParseTiming(JsonValue const& reply);
    static std::int64_t ParseTimingField(JsonValue const& timing, char const* name);
    static std::int32_t ParseStatus(JsonValue const& reply);
    static std::vector<std::optional<double>> ParsePenaltyEnergies(JsonValue const& reply);
    static std::vector<Progress> ParseProgress(JsonValue const& reply);
    static void CheckResponseObject(JsonValue const& reply);
    static bool HasQuboSolution(JsonValue const& reply);
    static JsonValue const& GetQuboSolution(JsonValue const& reply);
    static JsonValue const& GetSolutionsArray(JsonValue const& reply);
};

/// Ising problems are sent as q with s = 2q - 1: every value 0 becomes -1.
template <class Result>
void ToSpins(Result& result) {
    for (auto& s : result.solutions) {
        for (int& v : s.values) {
            if (v == 0) v = -1;
        }
    }
}

// ---------------------------------------------------------------------------
// Request documents
// ---------------------------------------------------------------------------

/// {"terms": [...]} of `poly`, which must stay alive and unchanged until the
/// object is dumped.
template <class T>
utility::json::Object PolyToJsonObject(Poly<Binary, T> const& poly) {
    utility::json::Object object;
    object.members.emplace_back("terms", [&poly] { return da_job::TermsArray(poly); });
    return object;
}
/// The same with the polynomial moved into the writer.
template <class T>
utility::json::Object PolyToJsonObject(Poly<Binary, T>&& poly) {
    utility::json::Object object;
    auto owned = std::make_shared<Poly<Binary, T> const>(std::move(poly));
    object.members.emplace_back("terms", [owned] { return da_job::TermsArray(*owned); });
    return object;
}

}  // namespace libtarro::client
