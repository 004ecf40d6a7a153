#pragma once
// HTTP(S) access to one service endpoint.
//
// An HttpClient is built for one operation from the service URL and an optional
// proxy URL, used by one thread at a time (it may be moved into a worker task)
// and dropped afterwards. Each request prefixes the URL's path, attaches the
// caller's credentials and compression flags, returns the body of a 2xx
// response and hands every other outcome to the caller's handlers, which are
// expected to throw the client's own exception. If a handler returns, the
// request returns the empty string. Nothing here throws on a failed request;
// a request that a header value (a token, a key, a content type, the host)
// with a NUL, CR or LF would break is not sent at all: it throws
// std::runtime_error "Invalid header value: <header name>" before a
// connection is made.
//
// A request is sent again (four attempts, no pause) only when the connection
// could not be made, so no byte of it reached the service: a POST that may
// have started a paid job is never repeated. Redirects are followed only
// within the service's origin (scheme, host and port); one that leaves it is
// reported through the error handler with its status and target, and nothing
// (least of all a credential) is sent there. URLs in messages have their
// user:password part masked (MaskUrl).
//
// A reply body is read within `max_reply_size` bytes (counted after gzip is
// undone): one that announces more in its Content-Length, or delivers more,
// ends the request before it is held, through the error handler with
// "reply of at least <n> bytes exceeds max_reply_size (<limit> bytes)". The
// header section (status line, header lines, trailers) counts against the
// same limit on its own tally, as it arrives, and is never held: one beyond
// the limit ends the request with that message. Whatever the limit, a header
// section beyond 300 KiB (libcurl's own bound), a status or header line
// beyond 8 KiB, or a malformed status line ends it with "Response error".
//
// The transport is libcurl. The time-outs: 1 s to make the TCP connection
// once the name is resolved, and 1 s for the TLS handshake; `read_timeout`
// for a proxy's answer to a CONNECT, and for the reply to move (from the
// last complete header line or body bytes received); an hour for the request
// to move while it is sent. TLS verifies the service against the CA
// locations of OpenSSL's defaults (SSL_CERT_FILE and SSL_CERT_DIR override
// them). An https service behind a proxy is reached through a CONNECT tunnel
// that carries the proxy's credentials only, and the request inside it the
// service's only. A proxy that refuses the tunnel (a status of 300 or more
// to the CONNECT) has answered: its status and reason go to the status
// handler, once, with an empty body (the proxy's is not read, a Location in
// it not followed). A transfer on a worker of utility::RunInterruptible runs
// with thread cancellation disabled and ends within 100 ms of
// utility::StopRequested, also while libcurl reads a proxy's answer. A
// pending SIGINT (utility::SigintScope::Interrupted) holds back a request not
// yet written; on a thread that is no such worker it also ends one being sent
// or awaiting its reply, within 100 ms: the request throws
// utility::Interrupted.
//
// What must not go here: <curl/curl.h>, <zlib.h>, OpenSSL's headers: only
// http_client.cpp includes them, so that only this library links them.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/client_error.hpp"

namespace libtarro::client {

/// Extra request headers (name -> value; names may repeat).
using Headers = std::multimap<std::string, std::string>;

/// One part of a multipart/form-data body. The part's "filename" and
/// "Content-Type" headers are sent only when those texts are not empty.
struct FormPart {
    std::string name;
    std::string content;
    std::string filename;
    std::string content_type;
};

class HttpClient {
public:
    struct PlaceHolder {};

    struct UrlParts {
        std::string scheme;
        std::string host;
        std::string port;
        std::string path;
        std::string user;
        std::string password;
    };

    /// Throws std::invalid_argument "Invalid URL: <url>" (userinfo masked) for a
    /// service or proxy URL that ParseUrl refuses; an empty proxy means a
    /// direct connection. `read_timeout`: seconds, refused as by
    /// detail::CheckReadTimeout. `max_reply_size`: bytes, refused as by
    /// detail::CheckMaxReplySize.
    HttpClient(std::string const& url, std::string const& proxy, PlaceHolder = {},
               double read_timeout = kDefaultReadTimeout,
               std::int64_t max_reply_size = kDefaultMaxReplySize);
    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;
    ~HttpClient();

    /// Splits "[scheme://][user:password@]host[:port][/path][/]"; the scheme
    /// defaults to "http", the port to 443 for https and 80 otherwise. A query,
    /// a fragment, or a scheme other than lower-case http/https is refused.
    static UrlParts ParseUrl(std::string const& url);

    /// `url` with everything from the start of its authority up to its last
    /// "@" replaced by "***" ("http://***@host/x"); a URL without "@" unchanged.
    /// Every message that shows a URL shows it through this.
    static std::string MaskUrl(std::string const& url);

    /// Reason phrase of an HTTP status, "" for a status not in the table.
    static std::string StatusMessage(int status);

    /// Text of a transport error kind (numbered as cpp-httplib 0.11 numbered
    /// them: 2 "Connection failed", 4 "Response error", ...).
    static char const* ErrorText(int error_kind);

    std::string const& base_url() const noexcept { return base_url_; }
    std::string const& base_path() const noexcept { return base_path_; }

    /// GET with a bearer token (none when empty).
    template <class OnError, class OnResponse>
    std::string GetRequest(std::string const& path, OnError on_error, OnResponse on_response,
                           std::string const& token, bool decompress) {
        return Handle(Send(Method::kGet, path, {}, nullptr, {}, &token, false, decompress),
                      on_error, on_response);
    }
    /// GET with the caller's headers.
    template <class OnError, class OnResponse>
    std::string GetRequest(std::string const& path, Headers headers, OnError on_error,
                           OnResponse on_response, bool decompress) {
        return Handle(
            Send(Method::kGet, path, std::move(headers), nullptr, {}, nullptr, false, decompress),
            on_error, on_response);
    }
    /// POST of `body` (streamed from the caller's string) with a bearer token.
    template <class OnError, class OnResponse>
    std::string PostRequest(std::string const& path, std::string const& body,
                            std::string const& content_type, OnError on_error,
                            OnResponse on_response, std::string const& token, bool compress,
                            bool decompress) {
        return Handle(
            Send(Method::kPost, path, {}, &body, content_type, &token, compress, decompress),
            on_error, on_response);
    }
    /// POST with the caller's headers.
    template <class OnError, class OnResponse>
    std::string PostRequest(std::string const& path, std::string const& body,
                            std::string const& content_type, Headers headers, OnError on_error,
                            OnResponse on_response, bool compress, bool decompress) {
        return Handle(Send(Method::kPost, path, std::move(headers), &body, content_type, nullptr,
                           compress, decompress),
                      on_error, on_response);
    }
    /// POST of a multipart/form-data body made of `parts`, in order. When `user`
    /// and `password` are both non-empty, HTTP Basic authentication is set and
    /// stays set for every later request of this client.
    template <class OnError, class OnResponse>
    std::string PostMultipartRequest(std::string const& path, std::vector<FormPart> const& parts,
                                     std::string const& user, std::string const& password,
                                     OnError on_error, OnResponse on_response, bool compress,
                                     bool decompress) {
        return Handle(SendMultipart(path, parts, user, password, compress, decompress), on_error,
                      on_response);
    }
    /// DELETE with the caller's headers.
    template <class OnError, class OnResponse>
    std::string DeleteRequest(std::string const& path, Headers headers, OnError on_error,
                              OnResponse on_response, bool decompress) {
        return Handle(Send(Method::kDelete, path, std::move(headers), nullptr, {}, nullptr, false,
                           decompress),
                      on_error, on_response);
    }

    /// Outcome of a request after its attempts.
    struct Outcome {
        bool responded = false;
        int status = 0;
        std::string body;
        /// Transport-error text of the last attempt, or the refused redirect,
        /// when nothing usable responded.
        std::string error_text;
    };

private:
    enum class Method { kGet, kPost, kDelete };
    struct Impl;

    void InitClient(std::string const& scheme, std::string const& host, std::string const& port,
                    std::string const& path, std::string const& user, std::string const& password);

    Outcome SendMultipart(std::string const& path, std::vector<FormPart> const& parts,
                          std::string const& user, std::string const& password, bool compress,
                          bool decompress);

    Outcome Send(Method method, std::string const& path, Headers headers, std::string const* body,
                 std::string const& content_type, std::string const* token, bool compress,
                 bool decompress);

    template <class OnError, class OnResponse>
    static std::string Handle(Outcome&& outcome, OnError& on_error, OnResponse& on_response) {
        if (!outcome.responded) {
            on_error(outcome.error_text.c_str());
            return {};
        }
        if (outcome.status >= 200 && outcome.status <= 299) return std::move(outcome.body);
        on_response(outcome.status, StatusMessage(outcome.status), outcome.body);
        return {};
    }

    std::string base_url_;
    std::string base_path_;
    std::int64_t max_reply_size_ = kDefaultMaxReplySize;
    std::unique_ptr<Impl> client_;
};

}  // namespace libtarro::client
