#include "client/http_client.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "client/detail/fake_server.hpp"

namespace libtarro::client {
namespace {

using testing::FakeServer;

TEST(HttpClientTest, ParseUrl) {
    struct Case {
        char const* url;
        char const* scheme;
        char const* host;
        char const* port;
        char const* path;
        char const* user;
        char const* password;
    } const cases[] = {
        {"https://example.com", "https", "example.com", "443", "", "", ""},
        {"example.com", "http", "example.com", "80", "", "", ""},
        {"http://h:8080/api/v1/", "http", "h", "8080", "/api/v1", "", ""},
        {"http://h/a/b", "http", "h", "80", "/a/b", "", ""},
        {"https://u:p@h:9/x", "https", "h", "9", "/x", "u", "p"},
        {"http://u@h", "http", "u@h", "80", "", "", ""},
    };
    for (auto const& c : cases) {
        auto p = HttpClient::ParseUrl(c.url);
        EXPECT_EQ(p.scheme, c.scheme) << c.url;
        EXPECT_EQ(p.host, c.host) << c.url;
        EXPECT_EQ(p.port, c.port) << c.url;
        EXPECT_EQ(p.path, c.path) << c.url;
        EXPECT_EQ(p.user, c.user) << c.url;
        EXPECT_EQ(p.password, c.password) << c.url;
    }
    for (char const* bad :
         {"http://h/a?x=1", "http://h/a#f", "ftp://h", "HTTP://h", "", "http://"}) {
        try {
            HttpClient::ParseUrl(bad);
            ADD_FAILURE() << bad;
        } catch (std::invalid_argument const& e) {
            EXPECT_EQ(e.what(), std::string("Invalid URL: ") + bad);
        }
    }
    EXPECT_THROW(HttpClient("http://h:99999999999", "", {}), std::out_of_range);
    EXPECT_THROW(HttpClient("http://h", "ftp://proxy", {}), std::invalid_argument);
}

TEST(HttpClientTest, StatusMessages) {
    EXPECT_EQ(HttpClient::StatusMessage(404), "Not Found");
    EXPECT_EQ(HttpClient::StatusMessage(504), "Gateway Time-out");
    EXPECT_EQ(HttpClient::StatusMessage(418), "I'm a teapot");
    for (int absent : {599, 306, 421, 425, 509, 0, -1}) {
        EXPECT_EQ(HttpClient::StatusMessage(absent), "") << absent;
    }
}

struct Seen {
    std::string path, authorization, user_agent, accept_encoding, content_encoding, body;
};

[[noreturn]] void FailOnError(char const* text) { throw std::runtime_error(text); }
[[noreturn]] void FailOnResponse(int status, std::string const& reason, std::string const&) {
    throw std::runtime_error(std::to_string(status) + " " + reason);
}

TEST(HttpClientTest, RequestsCarryPathPrefixCredentialsAndBody) {
    FakeServer fake;
    Seen seen;
    auto record = [&](httplib::Request const& req, httplib::Response& res) {
        seen = {req.path,
                req.get_header_value("Authorization"),
                req.get_header_value("User-Agent"),
                req.get_header_value("Accept-Encoding"),
                req.get_header_value("Content-Encoding"),
                req.body};
        res.set_content("reply:" + req.body, "text/plain");
    };
    fake.server.Get(R"(/.*)", record);
    fake.server.Post(R"(/.*)", record);
    fake.server.Delete(R"(/.*)", record);
    fake.Start();

    HttpClient http(fake.url("/api/"), "", {});
    EXPECT_EQ(http.GetRequest("/health", FailOnError, FailOnResponse, "secret", false), "reply:");
    EXPECT_EQ(seen.path, "/api/health");
    EXPECT_EQ(seen.authorization, "Bearer secret");
    EXPECT_EQ(seen.user_agent, "VolmoraKestrin/0.12.1");
    EXPECT_EQ(seen.accept_encoding, "");

    HttpClient plain(fake.url(), "", {});
    plain.GetRequest("/x", FailOnError, FailOnResponse, "", true);
    EXPECT_EQ(seen.path, "/x");
    EXPECT_EQ(seen.authorization, "");
    EXPECT_EQ(seen.accept_encoding, "gzip");

    // Compressed and plain POST deliver the same bytes.
    std::string body(100000, 'a');
    for (std::size_t i = 0; i < body.size(); i += 7) body[i] = static_cast<char>('0' + i % 10);
    for (bool compress : {false, true}) {
        HttpClient post(fake.url("/p"), "", {});
        std::string reply = post.PostRequest("/solve", body, "application/json", FailOnError,
                                             FailOnResponse, "t", compress, false);
        EXPECT_EQ(reply, "reply:" + body);
        EXPECT_EQ(seen.path, "/p/solve");
        EXPECT_EQ(seen.content_encoding, compress ? "gzip" : "");
    }

    HttpClient with_user("http://ann:pw@127.0.0.1:" + std::to_string(fake.port()), "", {});
    with_user.DeleteRequest("/job", {{"X-Extra", "1"}}, FailOnError, FailOnResponse, false);
    EXPECT_EQ(seen.path, "/job");
    EXPECT_EQ(seen.authorization, "Basic YW5uOnB3");  // base64("ann:pw")
}

TEST(HttpClientTest, StatusesOutside2xxGoToTheResponseHandler) {
    FakeServer fake;
    fake.server.Get(R"(/(\d+))", [](httplib::Request const& req, httplib::Response& res) {
        res.status = std::stoi(req.matches[1]);
        res.set_content("body" + std::string(req.matches[1]), "text/plain");
    });
    fake.Start();
    HttpClient http(fake.url(), "", {});
    EXPECT_EQ(http.GetRequest("/299", FailOnError, FailOnResponse, "", false), "body299");
    struct Case {
        int status;
        char const* reason;
    } const cases[] = {{199, ""}, {300, "Multiple Choices"}, {404, "Not Found"}, {599, ""}};
    for (auto const& c : cases) {
        int calls = 0;
        std::string result = http.GetRequest(
            "/" + std::to_string(c.status), FailOnError,
            [&](int status, std::string const& reason, std::string const& body) {
                ++calls;
                EXPECT_EQ(status, c.status);
                EXPECT_EQ(reason, c.reason);
                EXPECT_EQ(body, "body" + std::to_string(c.status));
            },
            "", false);
        // A handler that returns makes the request return the empty text; an
        // error status is never retried.
        EXPECT_EQ(result, "");
        EXPECT_EQ(calls, 1) << c.status;
    }
}

/// Accepts connections on 127.0.0.1 and closes them without a reply.
class ClosingListener {
public:
    ClosingListener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        socklen_t len = sizeof(addr);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        listen(fd_, 16);
        thread_ = std::thread([this] {
            while (true) {
                int c = accept(fd_, nullptr, nullptr);
                if (c < 0 || stop_) {
                    if (c >= 0) close(c);
                    return;
                }
                ++accepted;
                close(c);
            }
        });
    }
    ~ClosingListener() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    int port() const { return port_; }
    std::atomic<int> accepted{0};

private:
    int fd_;
    int port_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(HttpClientTest, TransportFailuresAreRetriedFourTimes) {
    ClosingListener listener;
    HttpClient http("http://127.0.0.1:" + std::to_string(listener.port()), "", {});
    std::string text;
    std::string result = http.GetRequest(
        "/", [&](char const* t) { text = t; }, FailOnResponse, "", false);
    EXPECT_EQ(result, "");
    // Closed before the request is written or before the reply: either text.
    EXPECT_TRUE(text == "Response error" || text == "Request error") << text;
    EXPECT_EQ(listener.accepted.load(), 4);

    // Nothing listens on a port that was just released.
    int port = 0;
    {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        socklen_t len = sizeof(addr);
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        close(fd);
    }
    HttpClient down("http://127.0.0.1:" + std::to_string(port), "", {});
    down.GetRequest(
        "/", [&](char const* t) { text = t; }, FailOnResponse, "", false);
    EXPECT_EQ(text, "Connection failed");
}

}  // namespace
}  // namespace libtarro::client
