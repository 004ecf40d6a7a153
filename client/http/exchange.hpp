#pragma once
// The exchange every HTTP service client runs, written once:
//
//     connection -> health check (optional) -> request dump (if set)
//       -> transfer (on an interruptible worker, or on the calling thread)
//       -> response dump (if set) -> the client's reader
//
// What differs between the services is data: the requests (`Request`: method,
// path, content type, headers or bearer token, compression and the failure
// handlers), how a refused request is repeated (`LimitRule`), and the reader
// of the reply text (`ReadJson` for the JSON services). A step that fails
// ends the exchange: the url and proxy are parsed before anything is sent;
// both dump paths are checked where the request dump is written, after the
// health check and before the transfer, so a path that cannot be written
// sends nothing that runs a job. Once the service has answered, nothing
// discards its reply: a response dump that cannot be written is a warning
// (`output_warning`).
//
// The health check always waits on an interruptible worker, so Ctrl-C ends a
// stalled check, also before a transfer that runs on the calling thread. Such
// a transfer ends on Ctrl-C too (utility::RunOnCallingThread): the transport
// cuts its request at any stage, while it is sent or while its reply is
// awaited, and a failure once Ctrl-C came is utility::Interrupted.
//
// A transfer on a worker owns what it uses (the connection, the body and its
// requests, all copied or shared): an interrupted worker is detached and may
// outlive the call and the client.

#include <rapidjson/document.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "client/client_error.hpp"
#include "client/http/http_client.hpp"
#include "client/http/json_reader.hpp"
#include "client/interruptible.hpp"

namespace libtarro::client::exchange {

/// Throws the client's error with a message and a code.
using Thrower = void (*)(std::string const& message, int code);

/// The thrower of an error type built from (message, code).
template <class E>
[[noreturn]] void Throw(std::string const& message, int code) {
    throw E(message, code);
}

/// Handlers of a failed request: no reply (the transport's text), a reply
/// outside 2xx (status, reason phrase, body). They are expected to throw; a
/// request whose handler returns yields "".
using OnTransport = std::function<void(char const*)>;
using OnStatus = std::function<void(int, std::string const&, std::string const&)>;

/// The transport handler that throws through `thrower` with `code`.
inline OnTransport TransportError(Thrower thrower, int code) {
    return [thrower, code](char const* text) { thrower(text, code); };
}
/// The transport handler that throws `E(text, code)`.
template <class E>
OnTransport TransportError(int code) {
    return TransportError(&Throw<E>, code);
}

/// The text member `name` of an error body, "" when the member is not a text
/// or the body is not an object.
std::string BodyMember(JsonValue const& body, char const* name);

/// The status handler of a service whose error bodies are JSON: a body that is
/// not JSON gives `E("<status>: <reason>", status)`, any other
/// `E(message(body), status)`.
template <class E>
OnStatus JsonStatusError(std::function<std::string(JsonValue const&)> message) {
    return [message = std::move(message)](int status, std::string const& reason,
                                          std::string const& body) {
        JsonDocument doc;
        if (!utility::json::ParseReply(doc, body))
            throw E(std::to_string(status) + ": " + reason, status);
        throw E(message(doc), status);
    };
}

enum class Method { kGet, kPost, kDelete };

/// One request, as data.
struct Request {
    Method method = Method::kPost;
    std::string path{};
    /// Content type of a POST body.
    std::string content_type = "application/json";
    /// Extra headers. A request sends either headers or a bearer token.
    Headers headers{};
    /// Bearer token; none when empty.
    std::string token{};
    bool compress = false;
    OnTransport on_transport{};
    OnStatus on_status{};
};

/// Sends `request` (with `body` when it is a POST): the body of a 2xx reply.
std::string Send(HttpClient& http, Request const& request, std::string const& body = {});

/// The connection of one exchange, copied out of the client's settings.
struct Connection {
    std::string url{};
    std::string proxy{};
    double read_timeout = kDefaultReadTimeout;
    std::int64_t max_reply_size = kDefaultMaxReplySize;
    std::optional<std::string> write_request_data{};
    std::optional<std::string> write_response_data{};
    /// Checked with the dumps before the transfer, written by no step of
    /// this exchange: the response dump of the job it submits, which a later
    /// exchange fetches.
    std::optional<std::string> job_response_data{};
    /// False for an exchange that fetches a job's result: the dumps were
    /// checked before the job was submitted, and refusing the fetch would
    /// strand a job that ran.
    bool check_dumps = true;
};

/// The connection to `url` with the proxy, read time-out, reply size limit and
/// dump paths of a client (any object with the connection settings' members).
template <class Settings>
Connection ConnectionOf(Settings const& settings, std::string url) {
    return {std::move(url),
            settings.proxy_.value_or(std::string()),
            settings.read_timeout_,
            settings.max_reply_size_,
            settings.write_request_data_,
            settings.write_response_data_};
}

/// A connection from `connection`'s url, proxy, read time-out and reply size
/// limit; throws as HttpClient does.
HttpClient Open(Connection const& connection);

/// Sends `request` (a GET that changes nothing: a health check or a version
/// probe) on `http`, on a worker that Ctrl-C can end (utility::Interrupted);
/// the body of a 2xx reply.
std::string Probe(HttpClient http, Request request);

/// Writes `text` to `path` when the path is set and not empty (see
/// utility::WriteFile).
void Dump(std::optional<std::string> const& path, std::string const& text);

/// Throws as Dump would fail, before the transfer, when a dump path of
/// `connection` that is set and not empty cannot be opened for writing (see
/// utility::CheckWritable); checks nothing when `check_dumps` is false.
void CheckDumps(Connection const& connection);

/// Runs one attempt of a request: by default once; `Repeat` makes one that
/// repeats it while the service refuses for its request limit.
using Runner = std::function<std::string(std::function<std::string()> const& attempt)>;

/// How a request refused for the service's request limit is repeated.
struct LimitRule {
    /// Attempts before giving up.
    int attempts = 1;
    /// Runs after a refused attempt (a pause, or freeing a slot); may throw.
    std::function<void()> after_refusal{};
    /// Whether `after_refusal` also runs after the last refused attempt.
    bool after_last = true;
    /// The message of the error thrown (code 0) when every attempt was refused.
    std::string exhausted{};
    /// When not empty, any other failure of an attempt is thrown again as the
    /// client's error (code 0) with this prefix before its message; Ctrl-C
    /// (utility::Interrupted) passes unchanged.
    std::string failure_prefix{};
};

/// A runner that repeats an attempt while it throws `Limit`, by `rule`;
/// errors are `Error(message, 0)`.
template <class Error, class Limit>
Runner Repeat(LimitRule rule) {
    return [rule = std::move(rule)](std::function<std::string()> const& attempt) -> std::string {
        for (int n = 1;; ++n) {
            try {
                return attempt();
            } catch (Limit const&) {
            } catch (utility::Interrupted const&) {
                throw;
            } catch (std::exception const& e) {
                if (rule.failure_prefix.empty()) throw;
                throw Error(rule.failure_prefix + e.what(), 0);
            }
            bool const last = n >= rule.attempts;
            if (!last || rule.after_last) rule.after_refusal();
            if (last) throw Error(rule.exhausted, 0);
        }
    };
}

/// The health check before a transfer: its reply is dropped.
struct HealthCheck {
    Request request{};
    /// Null: the request once.
    Runner runner{};
};

/// Where the transfer waits for the service: on a worker that Ctrl-C ends,
/// or on the calling thread, where Ctrl-C ends the transfer itself.
enum class Wait { kInterruptible, kCallingThread };

/// The step that hands the body to the service and returns the reply text.
struct Transfer {
    /// Sends `body` on the connection; `Single(request)` for one request.
    std::function<std::string(HttpClient& http, std::string const& body)> send{};
    /// Null: `send` once.
    Runner runner{};
    Wait wait = Wait::kInterruptible;
};

/// The transfer of one request (a POST sends the body), waiting by `wait`.
Transfer Single(Request request, Wait wait = Wait::kInterruptible);

/// The whole sequence: the reply text of the transfer. Errors are those of
/// the steps (the handlers' own, utility::Interrupted, the dump checks', the
/// request dump's); a failed response dump goes to `output_warning` and the
/// reply is returned.
std::string Run(Connection const& connection, HealthCheck const* check, Transfer const& transfer,
                std::string body);

/// Parses a reply text; a text that is not JSON throws through `thrower`
/// "Response json parse failed: <RapidJSON's text>" with code -1.
JsonDocument ReadJson(std::string const& text, Thrower thrower);

}  // namespace libtarro::client::exchange
