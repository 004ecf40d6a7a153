#include "client/http/http_client.hpp"

#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/x509.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <random>
#include <regex>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "client/interruptible.hpp"

namespace libtarro::client {

namespace {

/// The kinds of transport failure, numbered as the HTTP library before
/// libcurl (cpp-httplib 0.11) numbered them: ErrorText keeps that numbering.
enum class Error : int {
    kSuccess = 0,
    kUnknown,
    kConnection,
    kBindIPAddress,
    kRead,
    kWrite,
    kExceedRedirectCount,
    kCanceled,
    kSSLConnection,
    kSSLLoadingCerts,
    kSSLServerVerification,
    kUnsupportedMultipartBoundaryChars,
    kCompression,
    kConnectionTimeout,
    /// Not a transport failure and never shown: a SIGINT came before the
    /// request was sent, which is then not sent (see HeldBack).
    kInterrupted,
};

constexpr char kUserAgent[] = "VolmoraKestrin/0.12.1";

/// The connection settings of one client and the credentials its requests
/// carry (both stay set once set, as they did with cpp-httplib).
struct ClientSettings {
    bool https = false;
    std::string host;
    int port = 0;
    bool proxied = false;
    std::string proxy_host;
    int proxy_port = 0;
    /// "Basic <base64>" for the proxy, or empty.
    std::string proxy_authorization;
    /// "Basic <base64>" from the URL or a multipart request, or empty.
    std::string basic_authorization;
    /// "Bearer <token>", or empty; a basic authorization goes first.
    std::string bearer_authorization;
    double read_timeout = kDefaultReadTimeout;
};

}  // namespace

struct HttpClient::Impl : ClientSettings {};

namespace {

std::regex const& UrlExpression() {
    // Function-local static: compiled once, thread-safe initialisation.
    static std::regex const expression(
        R"(^(?:([a-z]+)://)?(?:([^:@]+?):([^:@]+?)@)?([^:/?#]+)(?::(\d+))?(/[^:?#]*[^:/?#])?/?)",
        std::regex::ECMAScript);
    return expression;
}

/// The connection time-out: from the name's resolution to the TCP connection,
/// and again for the TLS handshake.
constexpr std::chrono::milliseconds kConnectionTimeout{1000};
/// The write time-out: the longest wait for the service to take more of the
/// request.
constexpr std::chrono::seconds kWriteTimeout{3600};
/// The longest wait between two checks of the worker's stop flag.
constexpr std::chrono::milliseconds kPollSlice{100};
/// The longest status or header line, with its CRLF (cpp-httplib's bound of
/// a header line, now the status line's too).
constexpr std::size_t kMaxHeaderLine = 8192;
/// The largest header section (status line, header lines and the trailers
/// of a chunked body) within max_reply_size: libcurl's own bound since 8.3
/// (and in Debian's 7.88), kept here for a libcurl without it.
constexpr std::uint64_t kMaxHeaderSection = 300 * 1024;

constexpr int kMaxAttempts = 4;
/// The HTTP library's own limit, kept now that redirects are followed here.
constexpr int kMaxRedirects = 20;

/// Why a request must not be sent (yet), or not go on: its worker was asked
/// to stop (kCanceled), or a SIGINT is pending for the waits running now
/// (kInterrupted); kSuccess when it may go. See Attempt for how far each
/// reaches.
Error HeldBack() noexcept {
    if (utility::StopRequested()) return Error::kCanceled;
    if (utility::SigintScope::Interrupted()) return Error::kInterrupted;
    return Error::kSuccess;
}

/// Failures before the connection was made: no byte of the request reached
/// the service, so another attempt cannot repeat what it did.
bool NothingWasSent(Error error) {
    switch (error) {
        case Error::kConnection:
        case Error::kBindIPAddress:
        case Error::kConnectionTimeout:
        case Error::kSSLConnection:
            return true;
        default:
            return false;
    }
}

/// libcurl's global state, set up once for the process before the first
/// handle (curl_global_init is not safe to run on two threads at once); false
/// when it failed.
bool InitCurlOnce() {
    static bool const ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
}

/// Disables thread cancellation while it lives: a cancelled worker of
/// utility::RunInterruptible must not unwind through libcurl's C frames. The
/// transfer polls utility::StopRequested instead; a cancellation requested
/// meanwhile is acted on at the next cancellation point after the guard.
class NoCancellation {
public:
    NoCancellation() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous_); }
    ~NoCancellation() {
        int ignored = 0;
        pthread_setcancelstate(previous_, &ignored);
    }
    NoCancellation(NoCancellation const&) = delete;
    NoCancellation& operator=(NoCancellation const&) = delete;

private:
    int previous_ = PTHREAD_CANCEL_ENABLE;
};

/// `a` before `b` in the order of header names: case-insensitive.
bool NameLess(std::string const& a, std::string const& b) {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

/// A request target as it goes on the request line: spaces, "+", ",", ";",
/// "'", CR, LF and bytes from 0x80 up percent-encoded, everything else as
/// it is, up to a NUL byte (cpp-httplib's encoding of a path).
std::string EncodeTarget(std::string const& target) {
    std::string out;
    out.reserve(target.size());
    for (char const ch : target) {
        auto const byte = static_cast<unsigned char>(ch);
        if (byte == 0) break;
        switch (ch) {
            case ' ':
                out += "%20";
                break;
            case '+':
                out += "%2B";
                break;
            case '\r':
                out += "%0D";
                break;
            case '\n':
                out += "%0A";
                break;
            case '\'':
                out += "%27";
                break;
            case ',':
                out += "%2C";
                break;
            case ';':
                out += "%3B";
                break;
            default:
                if (byte >= 0x80) {
                    char hex[4];
                    std::snprintf(hex, sizeof(hex), "%%%02X", byte);
                    out += hex;
                } else {
                    out += ch;
                }
        }
    }
    return out;
}

/// The value of `count` hex digits of `text` from `at`; false when one is missing.
bool HexValue(std::string const& text, std::size_t at, int count, int& value) {
    value = 0;
    for (; count > 0; --count, ++at) {
        if (at >= text.size()) return false;
        char const ch = text[at];
        int digit = 0;
        if (ch >= '0' && ch <= '9') {
            digit = ch - '0';
        } else if (ch >= 'a' && ch <= 'f') {
            digit = ch - 'a' + 10;
        } else if (ch >= 'A' && ch <= 'F') {
            digit = ch - 'A' + 10;
        } else {
            return false;
        }
        value = value * 16 + digit;
    }
    return true;
}

/// `code` in UTF-8 appended to `out`; nothing for a surrogate or beyond Unicode.
void AppendUtf8(int code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | ((code >> 6) & 0x1F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0xD800 || (code >= 0xE000 && code < 0x10000)) {
        out += static_cast<char>(0xE0 | ((code >> 12) & 0xF));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code >= 0x10000 && code < 0x110000) {
        out += static_cast<char>(0xF0 | ((code >> 18) & 0x7));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

/// A reply header's value with "%XX" and "%uXXXX" decoded, as cpp-httplib
/// 0.11 read every header value (a Location is followed as decoded).
std::string DecodeHeaderValue(std::string const& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        int value = 0;
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'u' &&
            HexValue(text, i + 2, 4, value)) {
            AppendUtf8(value, out);
            i += 5;
        } else if (text[i] == '%' && i + 1 < text.size() && text[i + 1] != 'u' &&
                   HexValue(text, i + 1, 2, value)) {
            out += static_cast<char>(value);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string Base64(std::string const& text) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < text.size(); i += 3) {
        std::uint32_t const n =
            static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])) << 16 |
            static_cast<std::uint32_t>(static_cast<unsigned char>(text[i + 1])) << 8 |
            static_cast<unsigned char>(text[i + 2]);
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += kDigits[(n >> 6) & 63];
        out += kDigits[n & 63];
    }
    if (i + 1 == text.size()) {
        std::uint32_t const n = static_cast<std::uint32_t>(static_cast<unsigned char>(text[i]))
                                << 16;
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += "==";
    } else if (i + 2 == text.size()) {
        std::uint32_t const n =
            static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])) << 16 |
            static_cast<std::uint32_t>(static_cast<unsigned char>(text[i + 1])) << 8;
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += kDigits[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string BasicAuthorization(std::string const& user, std::string const& password) {
    return "Basic " + Base64(user + ":" + password);
}

/// `size` bytes from `data` gzip-compressed into `out` (zlib's default level,
/// fed and flushed as cpp-httplib's compressor did, so the bytes are the
/// same); false when zlib fails.
bool Gzip(char const* data, std::size_t size, std::string& out) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        return false;
    }
    std::array<char, 16384> buffer{};
    bool ok = true;
    do {
        constexpr std::size_t kMaxIn = std::numeric_limits<uInt>::max();
        stream.avail_in = static_cast<uInt>(std::min(size, kMaxIn));
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        size -= stream.avail_in;
        data += stream.avail_in;
        int const flush = size == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.avail_out = static_cast<uInt>(buffer.size());
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            if (deflate(&stream, flush) == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            out.append(buffer.data(), buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    } while (ok && size > 0);
    deflateEnd(&stream);
    return ok;
}

/// A request's header lines as name and value, in the order they were added.
using HeaderList = std::vector<std::pair<std::string, std::string>>;

bool HasHeader(HeaderList const& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(),
                       [name](auto const& header) { return SameName(header.first, name); });
}

/// How a request carries its body.
enum class BodyKind {
    kNone,
    /// Streamed from the caller's string (or a multipart body, which names
    /// its type): a Content-Length, no default type.
    kStreamed,
    /// Compressed here: a Content-Length and a type ("text/plain" unless the
    /// caller gave one).
    kBuilt,
};

/// The request of one attempt.
struct Request {
    char const* method = "GET";
    /// Path and query, before encoding.
    std::string target;
    HeaderList headers;
    BodyKind body_kind = BodyKind::kNone;
    /// The body (POST only); outlives the attempt.
    std::string const* body = nullptr;
};

/// `headers` completed as cpp-httplib 0.11 completed a request's headers and
/// in the order it wrote them: by name, case-insensitively, names that
/// compare equal in the order they were added. The client's User-Agent,
/// "Connection: close", Host (without the port when it is the scheme's),
/// "Accept: */*", Content-Length (and "Content-Type: text/plain" for a built
/// body without a type) and the credentials are added unless the caller gave
/// a header of that name. Deviation: a request through a tunnel carries no
/// Proxy-Authorization (cpp-httplib sent it to the service, inside the tunnel).
/// "host:port" of the service.
std::string HostAndPort(ClientSettings const& impl) {
    return impl.host + ":" + std::to_string(impl.port);
}

/// The Host header's value: the host alone when the port is the scheme's.
std::string HostHeader(ClientSettings const& impl) {
    return impl.port == (impl.https ? 443 : 80) ? impl.host : HostAndPort(impl);
}

HeaderList CompleteHeaders(ClientSettings const& impl, Request const& request) {
    HeaderList headers = request.headers;
    auto add = [&headers](char const* name, std::string value) {
        if (!HasHeader(headers, name)) headers.emplace_back(name, std::move(value));
    };
    add("User-Agent", kUserAgent);
    add("Connection", "close");
    add("Host", HostHeader(impl));
    add("Accept", "*/*");
    bool const post = std::string_view(request.method) == "POST";
    if (request.body_kind == BodyKind::kNone) {
        if (post) headers.emplace_back("Content-Length", "0");
    } else {
        if (request.body_kind == BodyKind::kBuilt) add("Content-Type", "text/plain");
        add("Content-Length", std::to_string(request.body->size()));
    }
    if (!impl.basic_authorization.empty()) add("Authorization", impl.basic_authorization);
    if (impl.proxied && !impl.https && !impl.proxy_authorization.empty()) {
        add("Proxy-Authorization", impl.proxy_authorization);
    }
    if (!impl.bearer_authorization.empty()) add("Authorization", impl.bearer_authorization);
    std::stable_sort(headers.begin(), headers.end(),
                     [](auto const& a, auto const& b) { return NameLess(a.first, b.first); });
    return headers;
}

/// The headers of the CONNECT request that opens a tunnel through the proxy
/// for an https service, as cpp-httplib sent them (Accept, Host, the proxy's
/// credentials, User-Agent; no "Connection: close"). Deviations: no
/// Authorization (cpp-httplib sent the service's credentials to the proxy
/// here), and the client's User-Agent instead of "cpp-httplib/0.11.4".
HeaderList ConnectHeaders(ClientSettings const& impl) {
    HeaderList headers{{"Accept", "*/*"}, {"Host", HostHeader(impl)}};
    if (!impl.proxy_authorization.empty()) {
        headers.emplace_back("Proxy-Authorization", impl.proxy_authorization);
    }
    headers.emplace_back("User-Agent", kUserAgent);
    return headers;
}

/// A libcurl header list, freed with it.
class CurlList {
public:
    CurlList() = default;
    CurlList(CurlList const&) = delete;
    CurlList& operator=(CurlList const&) = delete;
    ~CurlList() { curl_slist_free_all(list_); }
    /// False when libcurl is out of memory.
    bool Append(std::string const& line) {
        curl_slist* next = curl_slist_append(list_, line.c_str());
        if (next == nullptr) return false;
        list_ = next;
        return true;
    }
    curl_slist* get() const { return list_; }

private:
    curl_slist* list_ = nullptr;
};

/// Fills `list` so that libcurl sends `headers` exactly and nothing of its
/// own: first an empty entry for every header libcurl would add itself (which
/// tells it to leave that header out; `removed`), then all of `headers` as one
/// entry of lines joined by CRLF, which libcurl writes as it is. (One entry a
/// header would not do: libcurl writes its own Host first and drops an entry
/// whose value is empty.) A value with a NUL, CR or LF throws
/// std::runtime_error "Invalid header value: <name>" before anything is sent:
/// a NUL would end the entry there, dropping the headers after it, and a CR or
/// LF would write lines of its own into the head.
bool FillHeaderList(CurlList& list, HeaderList const& headers,
                    std::initializer_list<char const*> removed) {
    for (auto const& [name, value] : headers) {
        if (value.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos) {
            throw std::runtime_error("Invalid header value: " + name);
        }
    }
    for (char const* name : removed) {
        if (!list.Append(std::string(name) + ":")) return false;
    }
    std::string block;
    for (auto const& [name, value] : headers) {
        if (!block.empty()) block += "\r\n";
        block += name + ": " + value;
    }
    return list.Append(block);
}

/// The CA certificates the system trusts, where OpenSSL's default verify
/// paths find them (SSL_CERT_FILE and SSL_CERT_DIR override), as cpp-httplib
/// loaded them. A location that does not exist is left out.
void SetTrustedCertificates(CURL* easy) {
    char const* file = std::getenv(X509_get_default_cert_file_env());
    if (file == nullptr) file = X509_get_default_cert_file();
    char const* dir = std::getenv(X509_get_default_cert_dir_env());
    if (dir == nullptr) dir = X509_get_default_cert_dir();
    curl_easy_setopt(easy, CURLOPT_CAINFO, access(file, R_OK) == 0 ? file : nullptr);
    curl_easy_setopt(easy, CURLOPT_CAPATH, *dir != '\0' ? dir : nullptr);
}

bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string Lower(std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

/// Where a Location header points: the origin ("scheme://host:port", as
/// `base_url_` spells it) and the path with its query.
struct RedirectTarget {
    std::string origin;
    std::string path;
};

/// Resolves `location` against the request that got it (`origin` and the
/// request's `path`). A target with userinfo never counts as the service's
/// origin; its userinfo is masked in `origin`.
RedirectTarget ResolveLocation(std::string const& origin, std::string const& path,
                               std::string location) {
    location = location.substr(0, location.find('#'));
    static std::regex const absolute(R"(^([A-Za-z][A-Za-z0-9+.\-]*):(.*)$)");
    std::smatch match;
    std::string scheme;
    std::string rest = location;
    if (std::regex_match(location, match, absolute)) {
        scheme = Lower(match[1].str());
        rest = match[2].str();
        if (rest.rfind("//", 0) != 0) return {HttpClient::MaskUrl(location), ""};
    } else if (location.rfind("//", 0) == 0) {
        scheme = origin.substr(0, origin.find(':'));
    }
    if (scheme.empty()) {
        if (location.empty() || location[0] != '/') {
            // Relative to the directory of the request's path.
            std::string const dir = path.substr(0, path.find('?'));
            location = dir.substr(0, dir.rfind('/') + 1) + location;
        }
        return {origin, location};
    }
    std::size_t const end = rest.find_first_of("/?", 2);
    std::string authority = rest.substr(2, end == std::string::npos ? end : end - 2);
    std::string target = end == std::string::npos ? "/" : rest.substr(end);
    if (target[0] == '?') target.insert(0, "/");
    std::string userinfo;
    if (std::size_t const at = authority.rfind('@'); at != std::string::npos) {
        userinfo = "***@";
        authority = authority.substr(at + 1);
    }
    std::string host = authority;
    std::string port;
    std::size_t const colon = authority.rfind(':');
    if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (port.empty()) port = scheme == "https" ? "443" : scheme == "http" ? "80" : "";
    return {scheme + "://" + userinfo + Lower(host) + ":" + port, target};
}

/// The reply of one request, read within `limit` bytes as it arrives. The
/// header section counts on its own against the limit, line by line as it
/// arrives, and is never held: only its status, Location, Content-Length and
/// Content-Encoding are kept; one beyond kMaxHeaderSection (within the
/// limit) is a malformed reply. The body counts after inflation when it is
/// inflated here (`decompress` and a gzip or deflate Content-Encoding); one
/// whose Content-Length announces more than the limit is refused at the end
/// of the header section (unless it is to be inflated), before any of it is
/// read. A refusal ends the transfer with `refusal` naming the limit and the
/// size seen; the part read so far is dropped.
class BoundedReply {
public:
    BoundedReply(std::int64_t limit, bool decompress)
        : limit_(static_cast<std::uint64_t>(limit)), decompress_(decompress) {}
    BoundedReply(BoundedReply const&) = delete;
    BoundedReply& operator=(BoundedReply const&) = delete;
    ~BoundedReply() { EndInflation(); }

    /// Forgets what an earlier attempt read.
    void Reset() {
        body = std::string();
        refusal.clear();
        status = 0;
        location.clear();
        malformed = false;
        status_seen_ = false;
        header_bytes_ = 0;
        expect_status_ = true;
        headers_done_ = false;
        ClearFields();
        EndInflation();
    }

    /// One line of a header section (libcurl's header callback): false ends
    /// the transfer.
    bool OnHeaderLine(std::string_view line) {
        header_bytes_ += line.size();
        if (header_bytes_ > limit_) return Refuse(header_bytes_);
        if (header_bytes_ > kMaxHeaderSection) return Malformed();
        if (headers_done_) return true;  // a trailer of a chunked body
        if (expect_status_) {
            if (line.size() > kMaxHeaderLine || !ParseStatusLine(line)) return Malformed();
            expect_status_ = false;
            ClearFields();
            return true;
        }
        if (line == "\r\n" || line == "\n") return EndOfSection();
        // Like cpp-httplib: a line that does not end in CRLF is skipped, a
        // longer one than kMaxHeaderLine is a malformed reply, the first
        // header of a name counts and a header with an empty value is none.
        if (line.size() < 2 || line.substr(line.size() - 2) != "\r\n") return true;
        if (line.size() > kMaxHeaderLine) return Malformed();
        line.remove_suffix(2);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        std::size_t const colon = line.find(':');
        if (colon == std::string_view::npos) return true;
        std::string_view const name = line.substr(0, colon);
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.remove_prefix(1);
        }
        if (value.empty()) return true;
        if (SameName(name, "Location") && !has_location_) {
            has_location_ = true;
            location_ = DecodeHeaderValue(std::string(value));
        } else if (SameName(name, "Content-Length") && !has_length_) {
            has_length_ = true;
            length_ = DecodeHeaderValue(std::string(value));
        } else if (SameName(name, "Content-Encoding") && !has_encoding_) {
            has_encoding_ = true;
            encoding_ = DecodeHeaderValue(std::string(value));
        }
        return true;
    }

    /// Body bytes as they arrive (libcurl's write callback): false ends the
    /// transfer.
    bool OnBody(char const* data, std::size_t size) {
        if (!inflating_) return Append(data, size);
        if (inflated_all_) return true;
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        stream_.avail_in = static_cast<uInt>(size);
        std::array<char, 16384> buffer{};
        while (stream_.avail_in > 0) {
            stream_.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream_.avail_out = static_cast<uInt>(buffer.size());
            int const ret = inflate(&stream_, Z_NO_FLUSH);
            if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR) return Malformed();
            if (!Append(buffer.data(), buffer.size() - stream_.avail_out)) return false;
            if (ret == Z_STREAM_END) {
                inflated_all_ = true;
                break;
            }
            if (ret == Z_BUF_ERROR && stream_.avail_out != 0) break;
        }
        return true;
    }

    /// Whether the header section of the final reply ended.
    bool headers_done() const { return headers_done_; }
    /// Whether a status line was read (of an interim reply or the final one).
    bool status_seen() const { return status_seen_; }

    std::string body;
    /// The refusal's message, empty when the reply is within the limit.
    std::string refusal;
    /// The status of the final reply.
    int status = 0;
    /// Its first Location, decoded; empty when it has none.
    std::string location;
    /// True when the status line or a header line was malformed or an
    /// inflated body would not inflate.
    bool malformed = false;

private:
    /// cpp-httplib's expression of a status line, "HTTP/1.[01] <3 digits>"
    /// with an optional reason after a space, ending in CRLF.
    bool ParseStatusLine(std::string_view line) {
        if (line.size() < 14 || line.substr(0, 7) != "HTTP/1." ||
            (line[7] != '0' && line[7] != '1') || line[8] != ' ') {
            return false;
        }
        int code = 0;
        for (std::size_t i = 9; i < 12; ++i) {
            if (line[i] < '0' || line[i] > '9') return false;
            code = code * 10 + (line[i] - '0');
        }
        std::string_view rest = line.substr(12);
        if (rest.size() < 2 || rest.substr(rest.size() - 2) != "\r\n") return false;
        rest.remove_suffix(2);
        if (!rest.empty() && (rest[0] != ' ' || rest.find_first_of(std::string_view("\r\n\0", 3)) !=
                                                    std::string_view::npos)) {
            return false;
        }
        status = code;
        status_seen_ = true;
        return true;
    }

    bool EndOfSection() {
        // libcurl reads another reply after an interim one (1xx but 101).
        if (status >= 100 && status <= 199 && status != 101) {
            expect_status_ = true;
            return true;
        }
        headers_done_ = true;
        location = location_;
        // Content-Length counts the bytes on the wire, which are what the
        // caller gets unless they are inflated on the way.
        if (!(decompress_ && has_encoding_) && has_length_) {
            std::uint64_t announced = 0;
            auto const [end, error] =
                std::from_chars(length_.data(), length_.data() + length_.size(), announced);
            if (error == std::errc() && end == length_.data() + length_.size() &&
                announced > limit_) {
                return Refuse(announced);
            }
        }
        if (decompress_ && (encoding_ == "gzip" || encoding_ == "deflate")) {
            // Either header, as cpp-httplib's inflater read both.
            if (inflateInit2(&stream_, 32 + 15) != Z_OK) return Malformed();
            inflating_ = true;
        }
        return true;
    }

    bool Append(char const* data, std::size_t size) {
        if (size > limit_ - body.size()) return Refuse(body.size() + size);
        body.append(data, size);
        return true;
    }

    bool Refuse(std::uint64_t seen) {
        body = std::string();
        refusal = "reply of at least " + std::to_string(seen) + " bytes exceeds max_reply_size (" +
                  std::to_string(limit_) + " bytes)";
        return false;
    }

    bool Malformed() {
        malformed = true;
        return false;
    }

    void ClearFields() {
        has_location_ = has_length_ = has_encoding_ = false;
        location_.clear();
        length_.clear();
        encoding_.clear();
    }

    void EndInflation() {
        if (inflating_) inflateEnd(&stream_);
        inflating_ = false;
        inflated_all_ = false;
        stream_ = z_stream{};
    }

    std::uint64_t limit_;
    bool decompress_;
    std::uint64_t header_bytes_ = 0;
    bool status_seen_ = false;
    bool expect_status_ = true;
    bool headers_done_ = false;
    bool has_location_ = false;
    bool has_length_ = false;
    bool has_encoding_ = false;
    std::string location_;
    std::string length_;
    std::string encoding_;
    bool inflating_ = false;
    bool inflated_all_ = false;
    z_stream stream_{};
};

/// The outcome of one attempt: a reply (kSuccess, with its status and
/// Location in the BoundedReply) or the kind of failure.
using Result = Error;

/// One attempt of a request on its own connection, driven through libcurl's
/// multi interface so that the time-outs and the stop flag are checked here:
///   - the TCP connection must be made within kConnectionTimeout of the
///     name's resolution (Error::kConnectionTimeout);
///   - the proxy must answer a CONNECT within the read time-out (kRead);
///   - the TLS handshake must end within kConnectionTimeout (kSSLConnection);
///   - then the request must move at least every kWriteTimeout while it is
///     sent (kWrite), and the reply every read time-out while it is read
///     (kRead): a time-out counts from the last header line, body bytes or
///     request bytes that moved, as cpp-httplib's counted from the last read;
///   - a worker asked to stop (utility::StopRequested) ends it (kCanceled);
///   - a pending SIGINT ends it while nothing has been sent (kInterrupted):
///     the last check runs once the connection is made, just before libcurl
///     writes the request. On a worker a request already written is left to
///     the waiter, which stops it, or hands on its reply when that was ready
///     in the slice of the signal; on any other thread nothing else waits, so
///     the SIGINT ends the attempt at any stage, cutting short a request
///     being sent or dropping a reply being awaited.
/// The checks run between libcurl's calls and also in its progress callback,
/// which it calls from loops of its own as well (it reads a proxy's answer to
/// a CONNECT a byte at a time, in one call while bytes keep coming). A proxy
/// that answers the CONNECT with a status of 300 or more has refused the
/// tunnel: the attempt ends at once, before the answer's body, with that
/// status as the reply (no body, no Location).
class Attempt {
    using Clock = std::chrono::steady_clock;

public:
    Attempt(ClientSettings const& impl, BoundedReply& reply, std::uint64_t upload_size)
        : impl_(impl),
          reply_(reply),
          upload_size_(upload_size),
          read_timeout_(std::chrono::duration_cast<Clock::duration>(
              std::chrono::duration<double>(impl.read_timeout))),
          tunnel_(impl.proxied && impl.https) {}
    Attempt(Attempt const&) = delete;
    Attempt& operator=(Attempt const&) = delete;

    /// Sets the attempt's callbacks on `easy`.
    void Attach(CURL* easy) {
        easy_ = easy;
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Attempt::HeaderCallback);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Attempt::WriteCallback);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &Attempt::SocketCallback);
        curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, this);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &Attempt::CloseCallback);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
        curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Attempt::PrereqCallback);
        curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Attempt::ProgressCallback);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    }

    /// Runs the transfer of the attached handle; rethrows what a callback
    /// threw.
    Result Run() {
        std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(),
                                                                    &curl_multi_cleanup);
        if (!multi || curl_multi_add_handle(multi.get(), easy_) != CURLM_OK) return Error::kUnknown;
        int running = 1;
        while (true) {
            if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
                own_ = Error::kUnknown;
                break;
            }
            if (running == 0) break;
            Clock::time_point const now = Clock::now();
            Clock::time_point const deadline = Check(now);
            if (Ended()) break;
            auto const wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
            curl_multi_poll(multi.get(), nullptr, 0,
                            static_cast<int>(std::clamp<std::int64_t>(wait.count() + 1, 1, 100)),
                            nullptr);
        }
        CURLcode code = CURLE_OK;
        if (running == 0) {
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
                if (message->msg == CURLMSG_DONE) code = message->data.result;
            }
        }
        if (own_ == Error::kSuccess && refused_ == 0) NoteRefusal();
        curl_multi_remove_handle(multi.get(), easy_);
        if (thrown_) std::rethrow_exception(thrown_);
        if (own_ != Error::kSuccess) return own_;
        if (refused_ != 0) {
            reply_.Reset();
            reply_.status = static_cast<int>(refused_);
            return Error::kSuccess;
        }
        if (!reply_.refusal.empty()) return Error::kCanceled;
        if (reply_.malformed) return Error::kRead;
        if (code == CURLE_OK) return reply_.headers_done() ? Error::kSuccess : Error::kRead;
        return Classify(code);
    }

private:
    /// Whether a check ended the attempt (own_), or the proxy refused the
    /// tunnel (refused_).
    bool Ended() const noexcept { return own_ != Error::kSuccess || refused_ != 0; }

    /// Applies the time-outs and the stop flag at `now`, setting own_ (or
    /// refused_) when one ends the attempt; returns when the next check is due.
    Clock::time_point Check(Clock::time_point now) noexcept {
        Error const held = HeldBack();
        if (held == Error::kCanceled ||
            (held == Error::kInterrupted && (!started_ || !on_worker_))) {
            own_ = held;
            return now;
        }
        Clock::time_point deadline = now + kPollSlice;
        if (!started_) {
            if (!tcp_connected_ && TcpConnected()) {
                tcp_connected_ = true;
                connected_ = handshake_ = now;
            }
            if (!tcp_connected_) {
                if (sockets_opened_) {
                    deadline = std::min(deadline, first_socket_ + kConnectionTimeout);
                    if (now >= first_socket_ + kConnectionTimeout) own_ = Error::kConnectionTimeout;
                }
            } else if (tunnel_ && !tunnel_open_) {
                long const code = NoteRefusal();
                if (refused_ != 0) return now;
                if (code != 0) {
                    tunnel_open_ = true;
                    handshake_ = now;
                } else {
                    deadline = std::min(deadline, connected_ + read_timeout_);
                    if (now >= connected_ + read_timeout_) own_ = Error::kRead;
                }
            }
            if (own_ == Error::kSuccess && tcp_connected_ && impl_.https &&
                (!tunnel_ || tunnel_open_)) {
                deadline = std::min(deadline, handshake_ + kConnectionTimeout);
                if (now >= handshake_ + kConnectionTimeout) own_ = Error::kSSLConnection;
            }
        } else {
            curl_off_t sent = 0;
            curl_easy_getinfo(easy_, CURLINFO_SIZE_UPLOAD_T, &sent);
            if (sent != uploaded_) {
                uploaded_ = sent;
                last_activity_ = now;
            }
            bool const sending =
                static_cast<std::uint64_t>(uploaded_) < upload_size_ && !reply_.headers_done();
            auto const allowed = sending ? Clock::duration(kWriteTimeout) : read_timeout_;
            deadline = std::min(deadline, last_activity_ + allowed);
            if (now >= last_activity_ + allowed) own_ = sending ? Error::kWrite : Error::kRead;
        }
        return deadline;
    }

    /// The status of the proxy's answer to the CONNECT (0 while there is none,
    /// or when there is no tunnel or the request has started); one of 300 or
    /// more refuses the tunnel and is kept in refused_. libcurl knows it from
    /// the answer's status line on.
    long NoteRefusal() noexcept {
        if (!tunnel_ || started_) return 0;
        long code = 0;
        curl_easy_getinfo(easy_, CURLINFO_HTTP_CONNECTCODE, &code);
        if (code >= 300) refused_ = code;
        return code;
    }

    /// The kind of a failure libcurl reports, by what it is and how far the
    /// attempt got: before the request was started (nothing reached the
    /// service) a failure of the TLS handshake or of the proxy's tunnel (but
    /// its refusal) is a failed TLS connection, as it was with cpp-httplib.
    Error Classify(CURLcode code) const {
        switch (code) {
            case CURLE_COULDNT_RESOLVE_HOST:
            case CURLE_COULDNT_RESOLVE_PROXY:
            case CURLE_COULDNT_CONNECT:
            case CURLE_URL_MALFORMAT:
                return Error::kConnection;
            case CURLE_INTERFACE_FAILED:
                return Error::kBindIPAddress;
            case CURLE_PEER_FAILED_VERIFICATION:
                return Error::kSSLServerVerification;
            case CURLE_SSL_CACERT_BADFILE:
            case CURLE_SSL_CRL_BADFILE:
                return Error::kSSLLoadingCerts;
            case CURLE_OPERATION_TIMEDOUT:
                return started_ ? Error::kRead : Error::kConnectionTimeout;
            default:
                break;
        }
        if (!started_) return impl_.https ? Error::kSSLConnection : Error::kConnection;
        switch (code) {
            case CURLE_SEND_ERROR:
                return Error::kWrite;
            case CURLE_RECV_ERROR:
            case CURLE_GOT_NOTHING:
            case CURLE_PARTIAL_FILE:
            case CURLE_WEIRD_SERVER_REPLY:
            case CURLE_UNSUPPORTED_PROTOCOL:
            case CURLE_BAD_CONTENT_ENCODING:
            case CURLE_OUT_OF_MEMORY:  // also a header line beyond libcurl's bound
            case CURLE_WRITE_ERROR:
            case CURLE_HTTP2:
            case CURLE_SSL_SHUTDOWN_FAILED:
                return Error::kRead;
            case CURLE_BAD_FUNCTION_ARGUMENT:
                // Once a reply has begun: libcurl's store of its headers
                // refuses a first header line that continues another (it
                // starts with a blank) and a trailer without a colon.
                return reply_.status_seen() ? Error::kRead : Error::kUnknown;
            default:
                return Error::kUnknown;
        }
    }

    bool TcpConnected() const {
        for (curl_socket_t const fd : sockets_) {
            sockaddr_storage peer{};
            socklen_t length = sizeof(peer);
            if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0) return true;
        }
        return false;
    }

    /// Runs `step` for a callback: an exception is kept for Run to rethrow
    /// (it must not cross libcurl's frames) and ends the transfer.
    template <class Step>
    bool Guarded(Step step) noexcept {
        try {
            return step();
        } catch (...) {
            thrown_ = std::current_exception();
            return false;
        }
    }

    static std::size_t HeaderCallback(char* data, std::size_t size, std::size_t count, void* self) {
        auto& attempt = *static_cast<Attempt*>(self);
        std::size_t const n = size * count;
        attempt.last_activity_ = std::chrono::steady_clock::now();
        bool const go =
            attempt.Guarded([&] { return attempt.reply_.OnHeaderLine(std::string_view(data, n)); });
        return go ? n : 0;
    }

    static std::size_t WriteCallback(char* data, std::size_t size, std::size_t count, void* self) {
        auto& attempt = *static_cast<Attempt*>(self);
        std::size_t const n = size * count;
        attempt.last_activity_ = std::chrono::steady_clock::now();
        bool const go = attempt.Guarded([&] { return attempt.reply_.OnBody(data, n); });
        return go ? n : 0;
    }

    /// Keep-alive probes after 60 s of idle time on every connection, so that
    /// a long wait for the service is not cut by idle timers on the way.
    static int SocketCallback(void* self, curl_socket_t fd, curlsocktype purpose) {
        auto& attempt = *static_cast<Attempt*>(self);
        if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKOPT_OK;
        int on = 1;
        static_cast<void>(setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on)));
        int idle = 60;
#ifdef TCP_KEEPIDLE
        static_cast<void>(setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof(idle)));
#elif defined(TCP_KEEPALIVE)
        static_cast<void>(setsockopt(fd, IPPROTO_TCP, TCP_KEEPALIVE, &idle, sizeof(idle)));
#endif
        if (!attempt.sockets_opened_) {
            attempt.sockets_opened_ = true;
            attempt.first_socket_ = std::chrono::steady_clock::now();
        }
        if (attempt.sockets_.size() < attempt.sockets_.capacity()) attempt.sockets_.push_back(fd);
        return CURL_SOCKOPT_OK;
    }

    static int CloseCallback(void* self, curl_socket_t fd) {
        auto& sockets = static_cast<Attempt*>(self)->sockets_;
        sockets.erase(std::remove(sockets.begin(), sockets.end(), fd), sockets.end());
        return close(fd);
    }

    /// The connection is made (through the tunnel and TLS when there are):
    /// the request is about to be sent, unless the attempt was stopped or a
    /// SIGINT came meanwhile (the connection may take longer than the
    /// waiter's slice, in which the request would still go out).
    static int PrereqCallback(void* self, char*, char*, int, int) {
        auto& attempt = *static_cast<Attempt*>(self);
        if (Error const held = HeldBack(); held != Error::kSuccess) {
            attempt.own_ = held;
            return CURL_PREREQFUNC_ABORT;
        }
        attempt.started_ = true;
        attempt.last_activity_ = std::chrono::steady_clock::now();
        return CURL_PREREQFUNC_OK;
    }

    /// Called by libcurl between its steps and inside its own loops: the
    /// checks hold there too. Non-zero ends the transfer.
    static int ProgressCallback(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto& attempt = *static_cast<Attempt*>(self);
        attempt.Check(Clock::now());
        return attempt.Ended() ? 1 : 0;
    }

    ClientSettings const& impl_;
    BoundedReply& reply_;
    std::uint64_t upload_size_;
    Clock::duration read_timeout_;
    /// An https service through a proxy: the connection is a CONNECT tunnel.
    bool tunnel_;
    /// Run by a worker of utility::RunInterruptible (see Check).
    bool on_worker_ = utility::OnWorker();
    CURL* easy_ = nullptr;
    std::exception_ptr thrown_;
    Error own_ = Error::kSuccess;
    /// The proxy's status when it refused the tunnel, else 0.
    long refused_ = 0;
    bool tcp_connected_ = false;
    bool tunnel_open_ = false;
    Clock::time_point connected_{};
    Clock::time_point handshake_{};
    curl_off_t uploaded_ = 0;
    bool started_ = false;
    bool sockets_opened_ = false;
    std::chrono::steady_clock::time_point first_socket_{};
    std::chrono::steady_clock::time_point last_activity_ = std::chrono::steady_clock::now();
    /// The sockets libcurl opened and has not closed (reserved: the callback
    /// does not allocate).
    std::vector<curl_socket_t> sockets_ = [] {
        std::vector<curl_socket_t> v;
        v.reserve(16);
        return v;
    }();
};

/// A fresh multipart/form-data boundary: a fixed prefix and 16 random
/// letters and digits.
std::string MultipartBoundary() {
    static constexpr char kAlphabet[] =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::random_device seed;
    std::seed_seq sequence{seed(), seed(), seed(), seed()};
    std::mt19937 engine(sequence);
    std::string boundary = "--cpp-httplib-multipart-data-";
    for (int i = 0; i < 16; ++i) boundary += kAlphabet[engine() % (sizeof(kAlphabet) - 1)];
    return boundary;
}

/// The multipart/form-data body of `parts` between `boundary` lines.
std::string MultipartBody(std::vector<FormPart> const& parts, std::string const& boundary) {
    std::string body;
    for (FormPart const& part : parts) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + part.name + "\"";
        if (!part.filename.empty()) body += "; filename=\"" + part.filename + "\"";
        body += "\r\n";
        if (!part.content_type.empty()) body += "Content-Type: " + part.content_type + "\r\n";
        body += "\r\n" + part.content + "\r\n";
    }
    return body + "--" + boundary + "--\r\n";
}

/// A libcurl easy handle, cleaned up with it.
using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

/// Sends `request` once on a connection of its own, its reply read into
/// `reply`.
Result SendOnce(ClientSettings const& impl, Request const& request, BoundedReply& reply) {
    reply.Reset();
    if (request.target.empty()) return Error::kConnection;  // as cpp-httplib refused it
    // libcurl would read a host with "@" as userinfo and another host; no
    // name with it resolves.
    if (impl.host.find('@') != std::string::npos ||
        impl.proxy_host.find('@') != std::string::npos) {
        return Error::kConnection;
    }
    NoCancellation no_cancellation;
    if (!InitCurlOnce()) return Error::kUnknown;
    if (Error const held = HeldBack(); held != Error::kSuccess) return held;
    EasyHandle easy(curl_easy_init(), &curl_easy_cleanup);
    if (!easy) return Error::kUnknown;
    CURL* e = easy.get();

    std::string const origin =
        std::string(impl.https ? "https" : "http") + "://" + HostAndPort(impl);
    std::string const url = origin + "/";
    // The request line's target, as cpp-httplib encoded it; in absolute form
    // to a proxy for an http service.
    std::string const target =
        EncodeTarget(impl.proxied && !impl.https ? "http://" + HostAndPort(impl) + request.target
                                                 : request.target);
    bool const post = std::string_view(request.method) == "POST";
    CurlList headers;
    bool ok = FillHeaderList(
        headers, CompleteHeaders(impl, request),
        post ? std::initializer_list<char const*>{"Host", "Accept", "Expect", "Proxy-Connection",
                                                  "Content-Type", "Content-Length"}
             : std::initializer_list<char const*>{"Host", "Accept", "Expect", "Proxy-Connection"});
    CurlList proxy_headers;
    bool const tunnel = impl.proxied && impl.https;
    if (tunnel) {
        ok = ok && FillHeaderList(proxy_headers, ConnectHeaders(impl),
                                  {"Host", "Proxy-Connection", "User-Agent"});
    }
    if (!ok) return Error::kUnknown;
    std::string const proxy =
        impl.proxied ? "http://" + impl.proxy_host + ":" + std::to_string(impl.proxy_port) : "";

    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_REQUEST_TARGET, target.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_SSL_ENABLE_ALPN, 0L);
    // Redirects are followed by Exchange, which keeps them within the origin.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    // Bodies are inflated by BoundedReply, when asked, as cpp-httplib did.
    curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    // An empty proxy (and no-proxy list) keeps libcurl from reading the
    // *_proxy environment variables, which cpp-httplib did not read either.
    curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(e, CURLOPT_NOPROXY, "");
    curl_easy_setopt(e, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(e, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    if (tunnel) curl_easy_setopt(e, CURLOPT_PROXYHEADER, proxy_headers.get());
    curl_easy_setopt(e, CURLOPT_TCP_NODELAY, 1L);
    // Attempt keeps the connection time-outs; libcurl's own only backs them.
    long const backstop_ms = static_cast<long>(impl.read_timeout * 1000.0) + 3'600'000L;
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, backstop_ms);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (impl.https) SetTrustedCertificates(e);
    if (post) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body->data());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body->size()));
    } else if (std::string_view(request.method) != "GET") {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method);
    }
    Attempt attempt(impl, reply, post ? request.body->size() : 0);
    attempt.Attach(e);
    return attempt.Run();
}

/// Sends a request (`send_once(target, as_get, reply)`, its reply read into
/// `reply` within `limit` bytes) until it is answered, repeating only attempts
/// that sent nothing and following redirects within `origin`. A 303 turns the
/// request into a GET without a body.
template <class SendOnceFn>
HttpClient::Outcome Exchange(std::string const& origin, std::string path, std::int64_t limit,
                             bool decompress, SendOnceFn send_once) {
    HttpClient::Outcome outcome;
    bool as_get = false;
    for (int redirects = 0;; ++redirects) {
        BoundedReply reply(limit, decompress);
        Result result = send_once(path, as_get, reply);
        for (int attempt = 1;
             attempt < kMaxAttempts && result != Error::kSuccess && NothingWasSent(result);
             ++attempt) {
            result = send_once(path, as_get, reply);
        }
        if (result == Error::kInterrupted) utility::ThrowInterrupted();
        if (result != Error::kSuccess) {
            outcome.error_text = !reply.refusal.empty()
                                     ? reply.refusal
                                     : HttpClient::ErrorText(static_cast<int>(result));
            return outcome;
        }
        std::string const location = reply.location;
        if (!IsRedirect(reply.status) || location.empty()) {
            outcome.responded = true;
            outcome.status = reply.status;
            outcome.body = std::move(reply.body);
            return outcome;
        }
        RedirectTarget next = ResolveLocation(origin, path, location);
        if (Lower(next.origin) != Lower(origin)) {
            outcome.error_text = "Redirect refused: " + std::to_string(reply.status) + " " +
                                 HttpClient::StatusMessage(reply.status) + " to " + next.origin +
                                 ", which is not the service's origin " + origin;
            return outcome;
        }
        if (redirects == kMaxRedirects) {
            outcome.error_text =
                HttpClient::ErrorText(static_cast<int>(Error::kExceedRedirectCount));
            return outcome;
        }
        if (reply.status == 303) as_get = true;
        path = std::move(next.path);
    }
}

}  // namespace

HttpClient::UrlParts HttpClient::ParseUrl(std::string const& url) {
    std::smatch match;
    if (!std::regex_match(url, match, UrlExpression())) {
        throw std::invalid_argument("Invalid URL: " + MaskUrl(url));
    }
    UrlParts parts{match[1].str(), match[4].str(), match[5].str(),
                   match[6].str(), match[2].str(), match[3].str()};
    if (parts.scheme.empty()) parts.scheme = "http";
    if (parts.scheme != "http" && parts.scheme != "https") {
        throw std::invalid_argument("Invalid URL: " + MaskUrl(url));
    }
    if (parts.port.empty()) parts.port = parts.scheme == "https" ? "443" : "80";
    return parts;
}

std::string HttpClient::MaskUrl(std::string const& url) {
    std::size_t const at = url.rfind('@');
    if (at == std::string::npos) return url;
    std::size_t const scheme_end = url.find("://");
    std::size_t const start =
        scheme_end != std::string::npos && scheme_end < at ? scheme_end + 3 : 0;
    return url.substr(0, start) + "***" + url.substr(at);
}

HttpClient::HttpClient(std::string const& url, std::string const& proxy, PlaceHolder,
                       double read_timeout, std::int64_t max_reply_size)
    : max_reply_size_(detail::CheckMaxReplySize(max_reply_size)) {
    detail::CheckReadTimeout(read_timeout);
    UrlParts const parts = ParseUrl(url);
    // Parse the proxy before anything is built, so a bad one builds nothing.
    UrlParts proxy_parts;
    if (!proxy.empty()) {
        proxy_parts = ParseUrl(proxy);
        static_cast<void>(std::stoi(proxy_parts.port));
    }
    InitClient(parts.scheme, parts.host, parts.port, parts.path, parts.user, parts.password);
    Impl& impl = *client_;
    if (!proxy.empty()) {
        // The proxy is spoken to in plain HTTP whatever its URL's scheme, as
        // cpp-httplib did.
        impl.proxied = true;
        impl.proxy_host = proxy_parts.host;
        impl.proxy_port = std::stoi(proxy_parts.port);
        if (!proxy_parts.user.empty() && !proxy_parts.password.empty()) {
            impl.proxy_authorization = BasicAuthorization(proxy_parts.user, proxy_parts.password);
        }
    }
    impl.read_timeout = read_timeout;
}

void HttpClient::InitClient(std::string const& scheme, std::string const& host,
                            std::string const& port, std::string const& path,
                            std::string const& user, std::string const& password) {
    int const number = std::stoi(port);  // a port too long for an int: std::out_of_range
    base_url_ = scheme + "://" + host + ":" + port;
    base_path_ = path;
    client_ = std::make_unique<Impl>();
    client_->https = scheme == "https";
    client_->host = host;
    client_->port = number;
    if (!user.empty() && !password.empty()) {
        client_->basic_authorization = BasicAuthorization(user, password);
    }
}

HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

HttpClient::Outcome HttpClient::Send(Method method, std::string const& path, Headers headers,
                                     std::string const* body, std::string const& content_type,
                                     std::string const* token, bool compress, bool decompress) {
    Impl& impl = *client_;
    std::string const full_path = base_path_ + path;
    if (token != nullptr && !token->empty()) impl.bearer_authorization = "Bearer " + *token;
    HeaderList request_headers(headers.begin(), headers.end());
    if (decompress) request_headers.emplace_back("Accept-Encoding", "gzip");
    std::string compressed;
    bool compressed_ok = true;
    bool const post = method == Method::kPost;
    if (post && compress) {
        compressed_ok = Gzip(body->data(), body->size(), compressed);
    }

    return Exchange(base_url_, full_path, max_reply_size_, decompress,
                    [&](std::string const& target, bool as_get, BoundedReply& reply) -> Result {
                        Request request;
                        request.target = target;
                        request.headers = request_headers;
                        bool const now_post = !as_get && post;
                        request.method =
                            now_post ? "POST"
                                     : (!as_get && method == Method::kDelete ? "DELETE" : "GET");
                        if (now_post) {
                            if (!content_type.empty())
                                request.headers.emplace_back("Content-Type", content_type);
                            if (compress) {
                                if (!compressed_ok) return Error::kCompression;
                                request.headers.emplace_back("Content-Encoding", "gzip");
                                request.body_kind = BodyKind::kBuilt;
                                request.body = &compressed;
                            } else {
                                // Streamed from the caller's string, which outlives the send.
                                request.body_kind = BodyKind::kStreamed;
                                request.body = body;
                            }
                        }
                        return SendOnce(impl, request, reply);
                    });
}

HttpClient::Outcome HttpClient::SendMultipart(std::string const& path,
                                              std::vector<FormPart> const& parts,
                                              std::string const& user, std::string const& password,
                                              bool compress, bool decompress) {
    if (!user.empty() && !password.empty()) {
        client_->basic_authorization = BasicAuthorization(user, password);
    }
    std::string const boundary = MultipartBoundary();
    std::string const body = MultipartBody(parts, boundary);
    return Send(Method::kPost, path, {}, &body, "multipart/form-data; boundary=" + boundary,
                nullptr, compress, decompress);
}

char const* HttpClient::ErrorText(int error_kind) {
    switch (static_cast<Error>(error_kind)) {
        case Error::kConnection:
            return "Connection failed";
        case Error::kBindIPAddress:
            return "Socket bind error";
        case Error::kRead:
            return "Response error";
        case Error::kWrite:
            return "Request error";
        case Error::kExceedRedirectCount:
            return "Redirect count exceeded";
        case Error::kCanceled:
            return "Request canceled";
        case Error::kSSLConnection:
            return "SSL connection failed";
        case Error::kSSLLoadingCerts:
            return "SSL certificate error";
        case Error::kSSLServerVerification:
            return "SSL certificate verification failed";
        case Error::kUnsupportedMultipartBoundaryChars:
            return "Unsupported multipart/form-data";
        case Error::kCompression:
            return "Compression error";
        case Error::kConnectionTimeout:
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
