#include "client/http/exchange.hpp"

#include <rapidjson/error/en.h>

#include <ios>

#include "client/http/json_reader.hpp"
#include "client/interruptible.hpp"
#include "client/warning.hpp"

namespace libtarro::client::exchange {

std::string Send(HttpClient& http, Request const& request, std::string const& body) {
    bool const with_headers = !request.headers.empty();
    switch (request.method) {
        case Method::kGet:
            if (with_headers) {
                return http.GetRequest(request.path, request.headers, request.on_transport,
                                       request.on_status, false);
            }
            return http.GetRequest(request.path, request.on_transport, request.on_status,
                                   request.token, false);
        case Method::kDelete:
            return http.DeleteRequest(request.path, request.headers, request.on_transport,
                                      request.on_status, false);
        case Method::kPost:
        default:
            if (with_headers) {
                return http.PostRequest(request.path, body, request.content_type, request.headers,
                                        request.on_transport, request.on_status, request.compress,
                                        false);
            }
            return http.PostRequest(request.path, body, request.content_type, request.on_transport,
                                    request.on_status, request.token, request.compress, false);
    }
}

std::string BodyMember(JsonValue const& body, char const* name) {
    if (!body.IsObject()) return {};
    return utility::json::GetValueOr<std::string>(body, name, std::string());
}

HttpClient Open(Connection const& connection) {
    return HttpClient(connection.url, connection.proxy, HttpClient::PlaceHolder{},
                      connection.read_timeout, connection.max_reply_size);
}

namespace {

/// `request` on `http`, on a worker that Ctrl-C can end; the worker shares
/// the connection, so it may outlive the call.
std::string SendInterruptible(std::shared_ptr<HttpClient> const& http, Request request) {
    return utility::RunInterruptible(
        [http, request = std::move(request)] { return Send(*http, request); });
}

}  // namespace

std::string Probe(HttpClient http, Request request) {
    return SendInterruptible(std::make_shared<HttpClient>(std::move(http)), std::move(request));
}

void Dump(std::optional<std::string> const& path, std::string const& text) {
    if (path && !path->empty()) utility::WriteFile(*path, text, std::ios_base::openmode{});
}

void CheckDumps(Connection const& connection) {
    if (!connection.check_dumps) return;
    for (auto const* path : {&connection.write_request_data, &connection.write_response_data,
                             &connection.job_response_data}) {
        if (*path && !(*path)->empty()) utility::CheckWritable(**path);
    }
}

Transfer Single(Request request, Wait wait) {
    return {[request = std::move(request)](HttpClient& http, std::string const& body) {
                return Send(http, request, body);
            },
            nullptr, wait};
}

std::string Run(Connection const& connection, HealthCheck const* check, Transfer const& transfer,
                std::string body) {
    // Shared with the workers, which may outlive this call when interrupted.
    auto http = std::make_shared<HttpClient>(Open(connection));
    bool const interruptible = transfer.wait == Wait::kInterruptible;
    // Held across the steps, so that a SIGINT that came as a step's reply was
    // ready is still pending for the next one: no request is sent after it.
    utility::SigintScope const sigint;
    utility::SigintScope::ThrowIfInterrupted();
    if (check != nullptr) {
        // Always interruptible: the check is a GET that changes nothing, so
        // ending it on Ctrl-C is safe even where the transfer is not.
        std::function<std::string()> const attempt = [&] {
            return SendInterruptible(http, check->request);
        };
        static_cast<void>(check->runner ? check->runner(attempt) : attempt());
        utility::SigintScope::ThrowIfInterrupted();
    }
    // Where the request dump is written, before anything paid is sent: both
    // paths, so that the reply is never lost to a response dump that cannot
    // be opened.
    CheckDumps(connection);
    Dump(connection.write_request_data, body);
    auto shared_body = std::make_shared<std::string const>(std::move(body));
    std::function<std::string()> const attempt = [&]() -> std::string {
        if (!interruptible) {
            return utility::RunOnCallingThread([&] { return transfer.send(*http, *shared_body); });
        }
        return utility::RunInterruptible(
            [http, shared_body, send = transfer.send] { return send(*http, *shared_body); });
    };
    std::string reply = transfer.runner ? transfer.runner(attempt) : attempt();
    try {
        Dump(connection.write_response_data, reply);
    } catch (utility::Interrupted const&) {
        throw;
    } catch (std::runtime_error const& e) {
        output_warning(e.what());
    }
    return reply;
}

JsonDocument ReadJson(std::string const& text, Thrower thrower) {
    JsonDocument doc;
    if (!utility::json::ParseReply(doc, text)) {
        thrower(std::string("Response json parse failed: ") +
                    rapidjson::GetParseError_En(doc.GetParseError()),
                -1);
    }
    return doc;
}

}  // namespace libtarro::client::exchange
