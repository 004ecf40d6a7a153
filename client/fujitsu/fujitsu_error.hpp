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

#include <string>

#include "client/client_error.hpp"
#include "client/http/json_reader.hpp"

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
    FujitsuDAError(rapidjson::Value const& body, int code);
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
    explicit FujitsuDAJobError(rapidjson::Value const& reply);
    int code;
};

/// The result reply of a polled job carried no "status".
class FujitsuDAJobMissingError : public ClientError {
public:
    FujitsuDAJobMissingError() : ClientError("Missing the waiting job.") {}
};

namespace fujitsu {

/// The first entry of a "message" list is exactly the request-limit text.
bool IsRequestLimitError(rapidjson::Value const& body);
/// The first entry of a "message" list contains "Invalid job ID.".
bool IsInvalidJobIdError(rapidjson::Value const& body);
/// The message of an error body: "code title: message" for an "error" object,
/// one line per entry of a "message" list, a "message" text, "no error
/// message" for an object with neither, "" for anything but an object.
std::string BodyText(rapidjson::Value const& body);

/// Response handler for replies outside 2xx: parses the body into `doc` and
/// throws `LimitError`, `InvalidIdError`, or `Error(doc, status)`; a body that
/// is not JSON gives `Error("<status>: <reason>", status)`. Shared by the
/// clients whose service speaks these error bodies.
template <class Error, class LimitError, class InvalidIdError>
auto MakeResponseErrorHandler(rapidjson::Document& doc) {
    return [&doc](int status, std::string const& reason, std::string const& body) {
        if (!utility::json::ParseReply(doc, body))
            throw Error(std::to_string(status) + ": " + reason, status);
        if (IsRequestLimitError(doc)) throw LimitError();
        if (IsInvalidJobIdError(doc)) throw InvalidIdError();
        throw Error(static_cast<rapidjson::Value const&>(doc), status);
    };
}

/// The response handler of the DA clients, bound to `doc`.
inline auto ErrorFuncResponseWrapper(rapidjson::Document& doc) {
    return MakeResponseErrorHandler<FujitsuDAError, FujitsuDARequestLimitError,
                                    FujitsuDAInvalidJobIdError>(doc);
}

/// The no-response handler of the DA clients: FujitsuDAError(text, 0).
[[noreturn]] void error_func_no_response(char const* text);

}  // namespace fujitsu
}  // namespace libtarro::client
