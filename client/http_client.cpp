#include "client/http_client.hpp"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <regex>
#include <stdexcept>
#include <unordered_map>

namespace libtarro::client {

struct HttpClient::Impl {
    explicit Impl(std::string const& base_url) : client(base_url) {}
    httplib::Client client;
};

namespace {

std::regex const& UrlExpression() {
    // Function-local static: compiled once, thread-safe initialisation.
    static std::regex const expression(
        R"(^(?:([a-z]+)://)?(?:([^:@]+?):([^:@]+?)@)?([^:/?#]+)(?::(\d+))?(/[^:?#]*[^:/?#])?/?)",
        std::regex::ECMAScript);
    return expression;
}

/// Keep-alive probes after 60 s of idle time on every connection, so that a
/// long wait for the service is not cut by idle timers on the way.
void KeepAliveOptions(socket_t sock) {
    if (sock == INVALID_SOCKET) return;
    int on = 1;
    static_cast<void>(setsockopt(sock, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on)));
    int idle = 60;
#ifdef TCP_KEEPIDLE
    static_cast<void>(setsockopt(sock, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof(idle)));
#elif defined(TCP_KEEPALIVE)
    static_cast<void>(setsockopt(sock, IPPROTO_TCP, TCP_KEEPALIVE, &idle, sizeof(idle)));
#endif
}

/// Failures that another attempt cannot cure end the attempts at once.
bool WorthAnotherAttempt(httplib::Error error) {
    switch (error) {
        case httplib::Error::ExceedRedirectCount:
        case httplib::Error::SSLLoadingCerts:
        case httplib::Error::SSLServerVerification:
        case httplib::Error::UnsupportedMultipartBoundaryChars:
        case httplib::Error::Compression:
            return false;
        default:
            return true;
    }
}

}  // namespace

HttpClient::UrlParts HttpClient::ParseUrl(std::string const& url) {
    std::smatch match;
    if (!std::regex_match(url, match, UrlExpression())) {
        throw std::invalid_argument("Invalid URL: " + url);
    }
    UrlParts parts{match[1].str(), match[4].str(), match[5].str(),
                   match[6].str(), match[2].str(), match[3].str()};
    if (parts.scheme.empty()) parts.scheme = "http";
    if (parts.scheme != "http" && parts.scheme != "https") {
        throw std::invalid_argument("Invalid URL: " + url);
    }
    if (parts.port.empty()) parts.port = parts.scheme == "https" ? "443" : "80";
    return parts;
}

HttpClient::HttpClient(std::string const& url, std::string const& proxy, PlaceHolder) {
    UrlParts const parts = ParseUrl(url);
    // Parse the proxy before anything is built, so a bad one builds nothing.
    UrlParts proxy_parts;
    if (!proxy.empty()) {
        proxy_parts = ParseUrl(proxy);
        static_cast<void>(std::stoi(proxy_parts.port));
    }
    InitClient(parts.scheme, parts.host, parts.port, parts.path, parts.user, parts.password);
    httplib::Client& c = client_->client;
    if (!proxy.empty()) {
        c.set_proxy(proxy_parts.host, std::stoi(proxy_parts.port));
        if (!proxy_parts.user.empty() && !proxy_parts.password.empty()) {
            c.set_proxy_basic_auth(proxy_parts.user, proxy_parts.password);
        }
    }
    c.set_connection_timeout(1, 0);
    c.set_read_timeout(86400, 0);
    c.set_write_timeout(3600, 0);
    c.set_follow_location(true);
    c.enable_server_certificate_verification(true);
}

void HttpClient::InitClient(std::string const& scheme, std::string const& host,
                            std::string const& port, std::string const& path,
                            std::string const& user, std::string const& password) {
    static_cast<void>(std::stoi(port));  // a port too long for an int: std::out_of_range
    base_url_ = scheme + "://" + host + ":" + port;
    base_path_ = path;
    client_ = std::make_unique<Impl>(base_url_);
    httplib::Client& c = client_->client;
    c.set_tcp_nodelay(true);
    c.set_socket_options(&KeepAliveOptions);
    c.set_default_headers({{"User-Agent", "VolmoraKestrin/0.12.1"}});
    if (!user.empty() && !password.empty()) c.set_basic_auth(user, password);
}

HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

HttpClient::Outcome HttpClient::Send(Method method, std::string const& path, Headers headers,
                                     std::string const* body, std::string const& content_type,
                                     std::string const* token, bool compress, bool decompress) {
    httplib::Client& c = client_->client;
    std::string const full_path = base_path_ + path;
    c.set_decompress(decompress);
    if (method == Method::kPost) c.set_compress(compress);
    if (token != nullptr && !token->empty()) c.set_bearer_token_auth(*token);
    httplib::Headers request_headers(headers.begin(), headers.end());
    if (decompress) request_headers.emplace("Accept-Encoding", "gzip");

    Outcome outcome;
    for (int attempt = 0; attempt < 4; ++attempt) {
        httplib::Result result = [&] {
            switch (method) {
                case Method::kGet:
                    return c.Get(full_path, request_headers);
                case Method::kDelete:
                    return c.Delete(full_path, request_headers);
                case Method::kPost:
                default:
                    return c.Post(
                        full_path, request_headers, body->size(),
                        [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                            sink.write(body->data() + offset, length);
                            return true;
                        },
                        content_type);
            }
        }();
        if (result) {
            outcome.responded = true;
            outcome.status = result->status;
            outcome.body = std::move(result->body);
            return outcome;
        }
        outcome.error_text = ErrorText(static_cast<int>(result.error()));
        if (!WorthAnotherAttempt(result.error())) break;
    }
    return outcome;
}

HttpClient::Outcome HttpClient::SendMultipart(std::string const& path,
                                              std::vector<FormPart> const& parts,
                                              std::string const& user, std::string const& password,
                                              bool compress, bool decompress) {
    httplib::Client& c = client_->client;
    std::string const full_path = base_path_ + path;
    c.set_decompress(decompress);
    c.set_compress(compress);
    if (!user.empty() && !password.empty()) c.set_basic_auth(user, password);
    httplib::Headers request_headers;
    if (decompress) request_headers.emplace("Accept-Encoding", "gzip");
    httplib::MultipartFormDataItems items;
    items.reserve(parts.size());
    for (FormPart const& part : parts) {
        items.push_back({part.name, part.content, part.filename, part.content_type});
    }

    Outcome outcome;
    for (int attempt = 0; attempt < 4; ++attempt) {
        httplib::Result result = c.Post(full_path, request_headers, items);
        if (result) {
            outcome.responded = true;
            outcome.status = result->status;
            outcome.body = std::move(result->body);
            return outcome;
        }
        outcome.error_text = ErrorText(static_cast<int>(result.error()));
        if (!WorthAnotherAttempt(result.error())) break;
    }
    return outcome;
}

char const* HttpClient::ErrorText(int error_kind) {
    switch (static_cast<httplib::Error>(error_kind)) {
        case httplib::Error::Connection:
            return "Connection failed";
        case httplib::Error::BindIPAddress:
            return "Socket bind error";
        case httplib::Error::Read:
            return "Response error";
        case httplib::Error::Write:
            return "Request error";
        case httplib::Error::ExceedRedirectCount:
            return "Redirect count exceeded";
        case httplib::Error::Canceled:
            return "Request canceled";
        case httplib::Error::SSLConnection:
            return "SSL connection failed";
        case httplib::Error::SSLLoadingCerts:
            return "SSL certificate error";
        case httplib::Error::SSLServerVerification:
            return "SSL certificate verification failed";
        case httplib::Error::UnsupportedMultipartBoundaryChars:
            return "Unsupported multipart/form-data";
        case httplib::Error::Compression:
            return "Compression error";
        case httplib::Error::ConnectionTimeout:
            return "Connection timeout";
        default:
            return "Unknown error";
    }
}

std::string HttpClient::StatusMessage(int status) {
    static std::unordered_map<int, char const*> const table = {
        {100, "Continue"},
        {101, "Switching Protocols"},
        {102, "Processing"},
        {103, "Early Hints"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non-Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {207, "Multi-Status"},
        {208, "Already Reported"},
        {226, "IM Used"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {305, "Use Proxy"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Payload Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {418, "I'm a teapot"},
        {422, "Unprocessable Entity"},
        {423, "Locked"},
        {424, "Failed Dependency"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Time-out"},
        {505, "HTTP Version Not Supported"},
        {506, "Variant Also Negotiates"},
        {507, "Insufficient Storage"},
        {508, "Loop Detected"},
        {510, "Not Extended"},
        {511, "Network Authentication Required"},
    };
    auto it = table.find(status);
    return it == table.end() ? std::string() : std::string(it->second);
}

}  // namespace libtarro::client
