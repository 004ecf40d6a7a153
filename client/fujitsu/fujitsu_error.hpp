#pragma once
// Errors of the Digital Annealer clients and the readers of the service's
// error bodies.
//
// The service answers a failed request with one of three JSON shapes: an
// "error" object (code, title, message), a "message" list of objects (message,
// method, detail, time), or a plain "message". Two cases are told apart by the
// first "message" list entry: the request limit and an invalid job id. The
// readers below never fail on an unexpected shape; members that are missing or
// not strings read as empty texts.

#include <rapidjson/document.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include "client/client_error.hpp"
#include "client/detail/job_id.hpp"
#include "client/http/exchange.hpp"
#include "client/http/json_reader.hpp"
#include "client/interruptible.hpp"

namespace libtarro::client {

/// A failed Digital Annealer request. `code` is the HTTP status of a refused
/// reply, 0 for transport failures and the client's own checks, -1 for a reply
/// that is not JSON.
class FujitsuDAError : public ClientError {
public:
    /// An empty message is replaced by the code in decimal.
    FujitsuDAError(std::string const& message, int code);
    /// The message is the body text of `body` (see fujitsu::BodyText), even
    /// when that text is empty.
    FujitsuDAError(JsonValue const& body, int code);
    int code;
};

/// The service refused the request because too many were made.
class FujitsuDARequestLimitError : public ClientError {
public:
    FujitsuDARequestLimitError() : ClientError("Exceed limit of number of request.") {}
};

/// The service did not know the job id of the request.
class FujitsuDAInvalidJobIdError : public ClientError {
public:
    FujitsuDAInvalidJobIdError() : ClientError("Invalid job ID was used in the request.") {}
};

/// A job that ended in an error: the final reply's "message" and "code".
class FujitsuDAJobError : public ClientError {
public:
    explicit FujitsuDAJobError(JsonValue const& reply);
    int code;
};

/// The result reply of a polled job carried no "status".
class FujitsuDAJobMissingError : public ClientError {
public:
    FujitsuDAJobMissingError() : ClientError("Missing the waiting job.") {}
};

namespace fujitsu {

/// The "qubo_solution" object of a reply object; std::invalid_argument naming
/// the key when it is missing or not an object.
JsonValue const& QuboSolutionBlock(JsonValue const& reply);
/// The "solutions" array of a "qubo_solution" object; std::invalid_argument
/// naming the key when it is missing or not an array.
JsonValue const& SolutionsArray(JsonValue const& block);

/// The first entry of a "message" list is exactly the request-limit text.
bool IsRequestLimitError(JsonValue const& body);
/// The first entry of a "message" list contains "Invalid job ID.".
bool IsInvalidJobIdError(JsonValue const& body);
/// The message of an error body: "code title: message" for an "error" object,
/// one line per entry of a "message" list, a "message" text, "no error
/// message" for an object with neither, "" for anything but an object.
std::string BodyText(JsonValue const& body);

/// Response handler for replies outside 2xx: parses the body into `doc` and
/// throws `LimitError`, `InvalidIdError`, or `Error(doc, status)`; a body that
/// is not JSON gives `Error("<status>: <reason>", status)`. Shared by the
/// clients whose service speaks these error bodies.
template <class Error, class LimitError, class InvalidIdError>
auto MakeResponseErrorHandler(JsonDocument& doc) {
    return [&doc](int status, std::string const& reason, std::string const& body) {
        if (!utility::json::ParseReply(doc, body))
            throw Error(std::to_string(status) + ": " + reason, status);
        if (IsRequestLimitError(doc)) throw LimitError();
        if (IsInvalidJobIdError(doc)) throw InvalidIdError();
        throw Error(static_cast<JsonValue const&>(doc), status);
    };
}

/// A request of the Digital Annealer services with `headers`: no reply gives
/// `Error(text, 0)`, a refused one goes to `on_status`.
template <class Error>
exchange::Request DARequest(exchange::Method method, std::string path, Headers headers,
                            exchange::OnStatus on_status) {
    return {.method = method,
            .path = std::move(path),
            .headers = std::move(headers),
            .on_transport = exchange::TransportError<Error>(0),
            .on_status = std::move(on_status)};
}

/// Health checks refused for the request limit before the check gives up.
inline constexpr int kMaxHealthChecks = 180;

/// GET "/v1/healthcheck" with `headers` before a request: a refusal for the
/// request limit (`on_status` throws `LimitError`) is repeated after
/// `pause()`, 180 times at most; every failure becomes
/// `Error("Health Check failed: ...", 0)`.
template <class Error, class LimitError>
exchange::HealthCheck DAHealthCheck(Headers headers, exchange::OnStatus on_status,
                                    std::function<void()> pause) {
    return {DARequest<Error>(exchange::Method::kGet, "/v1/healthcheck", std::move(headers),
                             std::move(on_status)),
            exchange::Repeat<Error, LimitError>(
                {.attempts = kMaxHealthChecks,
                 .after_refusal = std::move(pause),
                 .exhausted = "Health Check failed: reached the maximum number of retries.",
                 .failure_prefix = "Health Check failed: "})};
}

/// Attempts of a job submission refused for the request limit.
inline constexpr int kMaxSubmissions = 60;

/// How a job submission refused for the request limit is repeated: 60
/// attempts; after each refusal a random pause of 0 to 5 s, then the removal
/// (`remove(id)`) of the finished job that started first (`oldest_finished()`
/// lists the jobs) and, when one was removed, a pause of 1 s. A removal that
/// fails for another reason than an unknown id ends the submission; an id that
/// could leave its path segment is refused before anything is sent. Ctrl-C
/// (utility::Interrupted) passes unchanged, also from the removal.
template <class Error, class LimitError, class InvalidIdError>
exchange::Runner SubmissionRepeat(std::function<void(std::chrono::milliseconds)> pause,
                                  std::function<std::optional<std::string>()> oldest_finished,
                                  std::function<void(std::string const&)> remove) {
    auto free_slot = [pause, oldest_finished = std::move(oldest_finished),
                      remove = std::move(remove)] {
        // A random pause spreads the retries of clients that hit the limit together.
        std::random_device device;
        std::mt19937 engine(device());
        int const seconds = std::uniform_int_distribution<int>(0, 5)(engine);
        if (seconds > 0) pause(std::chrono::milliseconds(1000 * seconds));
        std::optional<std::string> const job = oldest_finished();
        if (!job) return;
        if (!detail::IsSafeJobId(*job)) throw Error(detail::kInvalidJobIdMessage, 0);
        try {
            remove(*job);
        } catch (InvalidIdError const&) {
            return;
        } catch (utility::Interrupted const&) {
            throw;
        } catch (std::exception const&) {
            throw Error("Failed to delete a job.", 0);
        }
        pause(std::chrono::milliseconds(1000));
    };
    return exchange::Repeat<Error, LimitError>(
        {.attempts = kMaxSubmissions,
         .after_refusal = std::move(free_slot),
         .exhausted = "Exceeded the maximum number of retries in POST /async/qubo/solve."});
}

/// The status handler of the DA V1/V2 clients (see MakeResponseErrorHandler).
inline void DAStatusError(int status, std::string const& reason, std::string const& body) {
    JsonDocument doc;
    MakeResponseErrorHandler<FujitsuDAError, FujitsuDARequestLimitError,
                             FujitsuDAInvalidJobIdError>(doc)(status, reason, body);
}

/// The response handler of the DA clients, bound to `doc`.
inline auto ErrorFuncResponseWrapper(JsonDocument& doc) {
    return MakeResponseErrorHandler<FujitsuDAError, FujitsuDARequestLimitError,
                                    FujitsuDAInvalidJobIdError>(doc);
}

/// The no-response handler of the DA clients: FujitsuDAError(text, 0).
[[noreturn]] void error_func_no_response(char const* text);

}  // namespace fujitsu
}  // namespace libtarro::client
