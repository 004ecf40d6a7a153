#include "client/http/http_client.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/http/fake_server.hpp"
#include "client/interruptible.hpp"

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

// A refused URL is echoed in the message, but never its user and password.
TEST(HttpClientTest, InvalidUrlMessagesMaskUserinfo) {
    struct Case {
        char const* url;
        char const* proxy;
        char const* message;
    } const cases[] = {
        {"ftp://ann:secret@h/x", "", "Invalid URL: ftp://***@h/x"},
        {"http://ann:secret@h/a?x=1", "", "Invalid URL: http://***@h/a?x=1"},
        {"http://ann:se:cret@h", "", "Invalid URL: http://***@h"},
        {"ann:secret@h/#f", "", "Invalid URL: ***@h/#f"},
        {"http://h", "ftp://bob:pw@proxy:3128", "Invalid URL: ftp://***@proxy:3128"},
        {"http://h", "http://bob:p@w@proxy/?", "Invalid URL: http://***@proxy/?"},
    };
    for (auto const& c : cases) {
        try {
            HttpClient(c.url, c.proxy, {});
            ADD_FAILURE() << c.message;
        } catch (std::invalid_argument const& e) {
            EXPECT_EQ(e.what(), std::string(c.message));
        }
    }
    EXPECT_EQ(HttpClient::MaskUrl("http://h:1/p"), "http://h:1/p");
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
void IgnoreAnyStatus(int, std::string const&, std::string const&) {}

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
    } const cases[] = {{300, "Multiple Choices"}, {404, "Not Found"}, {599, ""}};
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
    // A 1xx status (but 101) is an interim reply, after which the final one
    // must come: here the body follows instead, a malformed reply.
    std::string text;
    EXPECT_EQ(http.GetRequest(
                  "/199", [&](char const* t) { text = t; }, FailOnResponse, "", false),
              "");
    EXPECT_EQ(text, "Response error");
}

/// Accepts connections on 127.0.0.1 and closes them without a reply.
class ClosingListener {
public:
    int port() const { return listener_.port(); }
    std::atomic<int> accepted{0};

private:
    testing::RawListener listener_{[this](int) { ++accepted; }};
};

// Only a failed connection is tried again (four attempts): a request that
// reached the service, even if no reply came back, may have started a paid job.
TEST(HttpClientTest, RequestsThatReachedTheServiceAreNotRepeated) {
    ClosingListener listener;
    std::string const url = "http://127.0.0.1:" + std::to_string(listener.port());
    std::string text;
    auto record = [&](char const* t) { text = t; };
    HttpClient get(url, "", {});
    EXPECT_EQ(get.GetRequest("/", record, FailOnResponse, "", false), "");
    // Closed before the request is written or before the reply: either text.
    EXPECT_TRUE(text == "Response error" || text == "Request error") << text;
    EXPECT_EQ(listener.accepted.load(), 1);

    HttpClient post(url, "", {});
    post.PostRequest("/solve", std::string(1000, 'x'), "application/json", record, FailOnResponse,
                     "t", false, false);
    EXPECT_EQ(listener.accepted.load(), 2);
    HttpClient multipart(url, "", {});
    multipart.PostMultipartRequest("/upload", {{"f", "data", "f.csv", "text/plain"}}, "", "",
                                   record, FailOnResponse, false, false);
    EXPECT_EQ(listener.accepted.load(), 3);

    // Nothing listens on a port that was just released.
    int port = 0;
    close(testing::BindLoopback(port));
    HttpClient down("http://127.0.0.1:" + std::to_string(port), "", {});
    down.GetRequest("/", record, FailOnResponse, "", false);
    EXPECT_EQ(text, "Connection failed");
}

// A service that takes the request and never answers ends the wait after the
// read time-out, with one request sent.
TEST(HttpClientTest, ReadTimeoutEndsAStalledRequestOnce) {
    FakeServer fake;
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<int> received{0};
    fake.server.Post("/solve", [&](httplib::Request const&, httplib::Response& res) {
        ++received;
        std::unique_lock<std::mutex> lock(mutex);
        released.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
        res.set_content("{}", "application/json");
    });
    fake.Start();
    HttpClient http(fake.url(), "", {}, 0.2);
    std::string text;
    EXPECT_EQ(http.PostRequest(
                  "/solve", "{}", "application/json", [&](char const* t) { text = t; },
                  FailOnResponse, "t", false, false),
              "");
    EXPECT_EQ(text, "Response error");
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    released.notify_all();
    EXPECT_EQ(received.load(), 1);

    for (double bad : {0.0, -1.0, 2e9, std::nan("")}) {
        EXPECT_THROW(HttpClient(fake.url(), "", {}, bad), std::invalid_argument) << bad;
    }
}

/// Accepts a connection on 127.0.0.1, reads a request and then waits (up to
/// 30 s) for the client to close the connection.
class StallingListener {
public:
    std::string url() const { return listener_.url(); }
    std::atomic<bool> received{false};
    std::atomic<bool> closed{false};

    /// A thread that sends the process SIGINT once the request has arrived
    /// and a wait is inside a SigintScope (or after 10 s).
    std::thread SigintOnceWaiting() {
        return std::thread([this] {
            for (int i = 0; i < 2000 && !(received && utility::SigintScope::Waiting() > 0); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            kill(getpid(), SIGINT);
        });
    }

private:
    void Serve(int c) {
        timeval tv{30, 0};
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        std::string data;
        char buf[4096];
        ssize_t n = 0;
        while (data.find("\r\n\r\n") == std::string::npos &&
               (n = recv(c, buf, sizeof(buf), 0)) > 0) {
            data.append(buf, static_cast<std::size_t>(n));
        }
        received = true;
        while ((n = recv(c, buf, sizeof(buf), 0)) > 0) {
        }
        closed = n == 0;
    }

    testing::RawListener listener_{[this](int c) { Serve(c); }, 4};
};

// A transfer on a worker that is interrupted (Ctrl-C) ends on its own within
// moments: libcurl runs with thread cancellation disabled, and the transfer
// polls the worker's stop flag. It closes its connection long before its read
// time-out.
TEST(HttpClientTest, AnInterruptedTransferEndsSoon) {
    StallingListener listener;
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread signaller = listener.SigintOnceWaiting();
    auto const start = std::chrono::steady_clock::now();
    std::string const url = listener.url();
    EXPECT_THROW(utility::RunInterruptible([url, ended] {
                     HttpClient http(url, "", {}, 60.0);
                     http.PostRequest(
                         "/solve", "{}", "application/json", [](char const*) {}, IgnoreAnyStatus,
                         "t", false, false);
                     ended->store(true);
                     return std::string();
                 }),
                 utility::Interrupted);
    signaller.join();
    for (int i = 0; i < 300 && !(ended->load() && listener.closed); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ended->load());
    EXPECT_TRUE(listener.closed.load());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// On the calling thread nothing waits beside the transfer, so the SIGINT
// itself must end it: a request awaiting its reply held Ctrl-C until the
// reply or the read time-out (a day by default), and then returned as a
// failed request.
TEST(HttpClientTest, OnTheCallingThreadASigintEndsARequestAwaitingItsReply) {
    StallingListener listener;
    std::thread signaller = listener.SigintOnceWaiting();
    bool failed = false;
    {
        utility::SigintScope const caller;
        HttpClient http(listener.url(), "", {}, 10.0);
        EXPECT_THROW(http.PostRequest(
                         "/solve", "{}", "application/json", [&](char const*) { failed = true; },
                         IgnoreAnyStatus, "t", false, false),
                     utility::Interrupted);
    }
    signaller.join();
    EXPECT_FALSE(failed);
    for (int i = 0; i < 300 && !listener.closed; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(listener.closed.load());
}

/// The reply of a test server that sends `/<kind>/<size>`: `length` announces
/// its size in Content-Length and streams the body, `chunked` streams it
/// without a length, `text` sets it as text (gzip-compressed when the request
/// accepts it), `status` sends it with status 500.
void ServeSizedReplies(httplib::Server& server, std::atomic<int>& received) {
    auto handle = [&received](httplib::Request const& req, httplib::Response& res) {
        ++received;
        std::string const kind = req.matches[1];
        std::size_t const size = std::stoull(req.matches[2]);
        auto const chunk = std::make_shared<std::string>(64 * 1024, '7');
        if (kind == "text" || kind == "status") {
            res.set_content(std::string(size, '7'), "text/plain");
            if (kind == "status") res.status = 500;
        } else if (kind == "length") {
            res.set_content_provider(
                size, "application/octet-stream",
                [chunk](std::size_t, std::size_t length, httplib::DataSink& sink) {
                    return sink.write(chunk->data(), std::min(length, chunk->size()));
                });
        } else {
            auto sent = std::make_shared<std::size_t>(0);
            res.set_chunked_content_provider(
                "application/octet-stream",
                [chunk, sent, size](std::size_t, httplib::DataSink& sink) {
                    if (*sent >= size) {
                        sink.done();
                        return true;
                    }
                    std::size_t const n = std::min(size - *sent, chunk->size());
                    *sent += n;
                    return sink.write(chunk->data(), n);
                });
        }
    };
    server.Get(R"(/(\w+)/(\d+))", handle);
    server.Post(R"(/(\w+)/(\d+))", handle);
}

// A reply beyond max_reply_size ends the request before its body is held,
// through the error handler and without another attempt: one that announces
// its size is refused from its Content-Length, any other as it arrives,
// counted after inflation when it is compressed.
TEST(HttpClientTest, RepliesBeyondMaxReplySizeAreRefused) {
    FakeServer fake;
    std::atomic<int> received{0};
    ServeSizedReplies(fake.server, received);
    fake.Start();
    constexpr std::int64_t kMiB = 1 << 20;
    struct Case {
        char const* path;
        std::int64_t limit;
        bool decompress;
        /// The size the message names; 0: a size above the limit but within
        /// one read of it; -1: the reply is taken.
        std::int64_t seen;
    } const cases[] = {
        {"/length/1024", 1024, false, -1},
        {"/length/1025", 1024, false, 1025},
        {"/length/67108864", kMiB, false, 64 * kMiB},
        {"/chunked/1048576", kMiB, false, -1},
        {"/chunked/67108864", kMiB, false, 0},
        {"/text/8388608", kMiB, true, 0},
        {"/text/8388608", 8 * kMiB, true, -1},
        {"/text/8388608", kMiB, false, 8 * kMiB},
        {"/status/2048", 1024, false, 2048},
    };
    for (auto const& c : cases) {
        for (int method = 0; method < 3; ++method) {
            std::string const row = std::string(c.path) + " method " + std::to_string(method);
            received = 0;
            std::string error;
            auto on_error = [&](char const* text) { error = text; };
            auto on_status = [&](int status, std::string const&, std::string const& body) {
                error = std::to_string(status) + " with " + std::to_string(body.size());
            };
            HttpClient http(fake.url(), "", {}, 60.0, c.limit);
            std::string reply;
            if (method == 0) {
                reply = http.GetRequest(c.path, on_error, on_status, "", c.decompress);
            } else if (method == 1) {
                reply = http.PostRequest(c.path, "{}", "application/json", on_error, on_status, "",
                                         false, c.decompress);
            } else {
                reply = http.PostMultipartRequest(c.path, {{"f", "x", "f.csv", "text/plain"}}, "",
                                                  "", on_error, on_status, false, c.decompress);
            }
            EXPECT_EQ(received.load(), 1) << row;
            if (c.seen < 0) {
                EXPECT_EQ(error, "") << row;
                EXPECT_EQ(reply.size(), std::stoull(std::strrchr(c.path, '/') + 1)) << row;
                continue;
            }
            EXPECT_TRUE(reply.empty()) << row << ": " << reply.size() << " bytes";
            std::string const tail =
                " bytes exceeds max_reply_size (" + std::to_string(c.limit) + " bytes)";
            std::string const head = "reply of at least ";
            if (c.seen > 0) {
                EXPECT_EQ(error, head + std::to_string(c.seen) + tail) << row;
                continue;
            }
            ASSERT_TRUE(error.starts_with(head) && error.ends_with(tail)) << row << ": " << error;
            std::int64_t const seen = std::stoll(error.substr(head.size()));
            EXPECT_GT(seen, c.limit) << row;
            EXPECT_LE(seen, c.limit + 64 * 1024) << row;
        }
    }

    for (std::int64_t bad : {std::int64_t{0}, std::int64_t{-1}}) {
        EXPECT_THROW(HttpClient(fake.url(), "", {}, 1.0, bad), std::invalid_argument) << bad;
    }
}

/// What a fake server received: method, path, credentials and body.
struct Received {
    std::string method, path, authorization, api_key, body;
};

/// A fake server that records every request and answers each path from a
/// table: a redirect (status and Location) or a 200 naming the path.
class RecordingServer {
public:
    explicit RecordingServer(char const* host = "127.0.0.1") : fake_(host) {
        auto handle = [this](httplib::Request const& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex_);
            received_.push_back({req.method, req.target, req.get_header_value("Authorization"),
                                 req.get_header_value("X-Api-Key"), req.body});
            auto it = redirects_.find(req.path);
            if (it != redirects_.end()) {
                res.status = it->second.first;
                res.set_header("Location", it->second.second);
                return;
            }
            res.set_content("at " + req.method + " " + req.target + " " + req.body, "text/plain");
        };
        fake_.server.Get(".*", handle);
        fake_.server.Post(".*", handle);
        fake_.server.Delete(".*", handle);
    }
    void Redirect(std::string const& path, int status, std::string const& location) {
        std::lock_guard<std::mutex> lock(mutex_);
        redirects_[path] = {status, location};
    }
    void Start() { fake_.Start(); }
    std::string url(std::string const& path = "") const { return fake_.url(path); }
    int port() const { return fake_.port(); }
    std::vector<Received> received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }

private:
    FakeServer fake_;
    std::mutex mutex_;
    std::vector<Received> received_;
    std::map<std::string, std::pair<int, std::string>> redirects_;
};

// Redirects within the service's origin are followed with the credentials;
// a 303 turns the request into a GET.
TEST(HttpClientTest, RedirectsWithinTheOriginAreFollowed) {
    RecordingServer service;
    std::string const origin = service.url();
    service.Redirect("/api/moved", 301, origin + "/api/new?x=1");
    service.Redirect("/api/relative", 307, "new");
    service.Redirect("/api/other", 308, "/api/new");
    service.Redirect("/api/see", 303, "/api/new");
    service.Start();

    struct Case {
        char const* path;
        bool post;
        char const* reply;
    } const cases[] = {
        {"/moved", false, "at GET /api/new?x=1 "},
        {"/relative", false, "at GET /api/new "},
        {"/other", true, "at POST /api/new {\"q\":1}"},
        {"/moved", true, "at POST /api/new?x=1 {\"q\":1}"},
        {"/see", true, "at GET /api/new "},
    };
    for (auto const& c : cases) {
        HttpClient http(service.url("/api"), "", {});
        std::string reply =
            c.post ? http.PostRequest(c.path, "{\"q\":1}", "application/json", FailOnError,
                                      FailOnResponse, "tok", false, false)
                   : http.GetRequest(c.path, FailOnError, FailOnResponse, "tok", false);
        EXPECT_EQ(reply, c.reply) << c.path;
        EXPECT_EQ(service.received().back().authorization, "Bearer tok") << c.path;
    }
    EXPECT_EQ(service.received().size(), 2 * std::size(cases));

    // A redirect loop ends at the limit.
    service.Redirect("/loop", 302, "/loop");
    HttpClient http(service.url(), "", {});
    std::string text;
    http.GetRequest(
        "/loop", [&](char const* t) { text = t; }, FailOnResponse, "", false);
    EXPECT_EQ(text, "Redirect count exceeded");
}

// A redirect out of the origin (another host, port or scheme, or with
// userinfo) is refused with its status and target: the other host receives
// nothing, least of all the bearer token, the API key or the problem.
TEST(HttpClientTest, RedirectsOutOfTheOriginAreRefused) {
    RecordingServer other("127.0.0.2");
    other.Start();
    RecordingServer other_port;
    other_port.Start();
    RecordingServer service;
    std::string const same = "127.0.0.1:" + std::to_string(service.port());
    struct Case {
        char const* path;
        int status;
        std::string location;
        std::string target;
    } const cases[] = {
        {"/host", 302, other.url("/steal"), other.url()},
        {"/port", 307, other_port.url("/steal"), other_port.url()},
        {"/scheme", 308, "https://" + same + "/x", "https://" + same},
        {"/user", 301, "http://ann:pw@" + same + "/x", "http://***@" + same},
        {"/scheme-relative", 303, "//127.0.0.2:" + std::to_string(other.port()) + "/x",
         other.url()},
    };
    for (auto const& c : cases) service.Redirect(c.path, c.status, c.location);
    service.Start();

    for (auto const& c : cases) {
        std::string const expected = "Redirect refused: " + std::to_string(c.status) + " " +
                                     HttpClient::StatusMessage(c.status) + " to " + c.target +
                                     ", which is not the service's origin " + service.url();
        std::vector<std::string> texts;
        auto record = [&](char const* t) { texts.push_back(t); };
        HttpClient token(service.url(), "", {});
        token.PostRequest(c.path, "problem", "application/json", record, FailOnResponse, "tok",
                          false, false);
        HttpClient key(service.url(), "", {});
        key.GetRequest(c.path, {{"X-Api-Key", "key"}}, record, FailOnResponse, false);
        HttpClient multipart(service.url(), "", {});
        multipart.PostMultipartRequest(c.path, {{"f", "problem", "f.csv", "text/plain"}}, "ann",
                                       "pw", record, FailOnResponse, false, false);
        EXPECT_EQ(texts, std::vector<std::string>(3, expected)) << c.path;
    }
    EXPECT_EQ(service.received().size(), 3 * std::size(cases));
    EXPECT_TRUE(other.received().empty());
    EXPECT_TRUE(other_port.received().empty());
}

// A header value with a NUL, CR or LF is never sent: a NUL ended the header
// list there (Host, Content-Length and Connection left out, the body
// unframed), a CR or LF wrote lines of its own into the head. The request is
// refused before a connection is made, naming the header and not its value.
TEST(HttpClientTest, HeaderValuesWithNulCrOrLfAreRefusedBeforeSending) {
    ClosingListener listener;
    std::string const url = "http://127.0.0.1:" + std::to_string(listener.port());
    struct Form {
        char const* name;
        char const* header;
        std::function<void(std::string const& value)> send;
    } const forms[] = {
        {"GET with token", "Authorization",
         [&](std::string const& value) {
             HttpClient(url, "", {}).GetRequest("/x", FailOnError, FailOnResponse, value, false);
         }},
        {"POST with token", "Authorization",
         [&](std::string const& value) {
             HttpClient(url, "", {})
                 .PostRequest("/x", "{}", "application/json", FailOnError, FailOnResponse, value,
                              false, false);
         }},
        {"gzip POST with token", "Authorization",
         [&](std::string const& value) {
             HttpClient(url, "", {})
                 .PostRequest("/x", "{}", "application/json", FailOnError, FailOnResponse, value,
                              true, true);
         }},
        {"GET with headers", "X-Api-Key",
         [&](std::string const& value) {
             HttpClient(url, "", {})
                 .GetRequest("/x", {{"Accept", "application/json"}, {"X-Api-Key", value}},
                             FailOnError, FailOnResponse, false);
         }},
        {"POST with headers", "X-Api-Key",
         [&](std::string const& value) {
             HttpClient(url, "", {})
                 .PostRequest("/x", "{}", "application/json", {{"X-Api-Key", value}}, FailOnError,
                              FailOnResponse, false, false);
         }},
        {"DELETE with headers", "X-Api-Key",
         [&](std::string const& value) {
             HttpClient(url, "", {})
                 .DeleteRequest("/x", {{"X-Api-Key", value}}, FailOnError, FailOnResponse, false);
         }},
        {"content type", "Content-Type",
         [&](std::string const& value) {
             HttpClient(url, "", {})
                 .PostRequest("/x", "{}", "text/csv" + value, FailOnError, FailOnResponse, "",
                              false, false);
         }},
        {"token through a tunnel", "Authorization",
         [&](std::string const& value) {
             HttpClient("https://service.test", url, {})
                 .GetRequest("/x", FailOnError, FailOnResponse, value, false);
         }},
    };
    std::string const values[] = {std::string("ab\0cd", 5), "ab\rcd", "abcd\n",
                                  "ab\r\nX-Injected: 1"};
    for (Form const& form : forms) {
        for (std::string const& value : values) {
            std::string const row = std::string(form.name) + " " + std::to_string(&value - values);
            try {
                form.send(value);
                ADD_FAILURE() << row << ": sent";
            } catch (std::runtime_error const& e) {
                EXPECT_EQ(e.what(), "Invalid header value: " + std::string(form.header)) << row;
            }
        }
    }
    // A service URL read with its line end: the host goes into the Host header.
    for (char const* end : {"\n", "\r", "\r\n"}) {
        try {
            HttpClient("http://service.test" + std::string(end) + "/v1", url, {})
                .GetRequest("/health", FailOnError, FailOnResponse, "", false);
            ADD_FAILURE() << "host: sent";
        } catch (std::runtime_error const& e) {
            EXPECT_EQ(e.what(), std::string("Invalid header value: Host"));
        }
    }
    EXPECT_EQ(listener.accepted.load(), 0);
}

// Values shaped like real tokens and keys go out as they are, a tab and
// UTF-8 bytes included.
TEST(HttpClientTest, HeaderValuesOfRealShapesAreSentAsTheyAre) {
    RecordingServer service;
    service.Start();
    std::string const jwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJrIn0.Zm9v-YmFy_YmF6";
    HttpClient(service.url(), "", {})
        .PostRequest("/solve", "{}", "application/json", FailOnError, FailOnResponse, jwt, true,
                     false);
    EXPECT_EQ(service.received().back().authorization, "Bearer " + jwt);
    for (std::string const key : {"k+/=a1B2", "tab\there", "caf\xc3\xa9"}) {
        HttpClient(service.url(), "", {})
            .GetRequest("/jobs", {{"X-Api-Key", key}}, FailOnError, FailOnResponse, false);
        EXPECT_EQ(service.received().back().api_key, key);
    }
}

/// A proxy on 127.0.0.1 that answers every request with `head`, then
/// `body_size` bytes of body, sent as fast as the client takes them; it
/// notes each request head, the body bytes sent and the connections that the
/// client closed (before the body ended, or after it).
class RefusingProxy {
public:
    RefusingProxy(std::string head, std::uint64_t body_size)
        : head_(std::move(head)), body_size_(body_size) {}
    std::string url() const { return listener_.url(); }
    std::vector<std::string> requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    std::uint64_t sent() const { return sent_; }
    int closed() const { return closed_; }

private:
    void Serve(int c) {
        // One-second slices, so that the loops below see the stop.
        timeval tv{1, 0};
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
        std::string head;
        char buf[4096];
        for (int idle = 0; idle < 10 && head.find("\r\n\r\n") == std::string::npos;) {
            ssize_t const n = recv(c, buf, sizeof(buf), 0);
            if (n > 0) {
                head.append(buf, static_cast<std::size_t>(n));
            } else if (n < 0 && errno == EAGAIN) {
                ++idle;
            } else {
                break;
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(head);
        }
        bool gone =
            send(c, head_.data(), head_.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(head_.size());
        std::string const block(64 * 1024, 'x');
        for (std::uint64_t left = body_size_; !gone && left > 0 && !listener_.stopping();) {
            ssize_t const n =
                send(c, block.data(), std::min<std::uint64_t>(left, block.size()), MSG_NOSIGNAL);
            if (n > 0) {
                left -= static_cast<std::uint64_t>(n);
                sent_ += static_cast<std::uint64_t>(n);
            } else if (!(n < 0 && (errno == EAGAIN || errno == EINTR))) {
                gone = true;
            }
        }
        if (!gone) shutdown(c, SHUT_WR);
        for (int idle = 0; !gone && idle < 30 && !listener_.stopping();) {
            ssize_t const n = recv(c, buf, sizeof(buf), 0);
            if (n < 0 && errno == EAGAIN) {
                ++idle;
            } else if (n <= 0) {
                gone = true;
            }
        }
        if (gone) ++closed_;
    }

    std::string head_;
    std::uint64_t body_size_;
    std::atomic<std::uint64_t> sent_{0};
    std::atomic<int> closed_{0};
    std::mutex mutex_;
    std::vector<std::string> requests_;
    testing::RawListener listener_{[this](int c) { Serve(c); }};
};

constexpr char kProxyAuthentication[] =
    "HTTP/1.1 407 Proxy Authentication Required\r\n"
    "Proxy-Authenticate: Basic realm=\"proxy\"\r\n";
/// A body that does not end while a test runs.
constexpr std::uint64_t kEndless = std::uint64_t{1} << 40;

// A proxy that refuses the tunnel to an https service has answered: its
// status goes to the status handler with its reason, as a reply's does (the
// body is not read: the handler gets none), after one CONNECT; a redirect is
// not followed. libcurl used to drain a 407's body a byte a call, deaf to the
// read time-out, and the attempt counted as a failed TLS connection, four
// times.
TEST(HttpClientTest, AProxysRefusalOfTheTunnelIsItsReply) {
    std::string const auth = kProxyAuthentication;
    struct Case {
        char const* name;
        std::string head;
        std::uint64_t body_size;
        int status;
    } const cases[] = {
        {"407", auth + "Content-Length: 0\r\n\r\n", 0, 407},
        {"407 with a body", auth + "Content-Length: 4194304\r\n\r\n", 4 << 20, 407},
        {"407 with an endless body", auth + "Content-Length: 1099511627776\r\n\r\n", kEndless, 407},
        {"407 in LF lines",
         "HTTP/1.1 407 Proxy Authentication Required\nContent-Length: 1099511627776\n\n", kEndless,
         407},
        {"403 until the close", "HTTP/1.0 403 Forbidden\r\n\r\n", 1 << 20, 403},
        {"302",
         "HTTP/1.1 302 Found\r\nLocation: https://service.test/x\r\nContent-Length: 0\r\n\r\n", 0,
         302},
        {"502", "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 2\r\n\r\n", 2, 502},
    };
    for (Case const& c : cases) {
        RefusingProxy proxy(c.head, c.body_size);
        for (bool const post : {false, true}) {
            std::string const row = std::string(c.name) + (post ? " POST" : " GET");
            HttpClient http("https://service.test/api", proxy.url(), {}, 30.0);
            std::string text;
            std::vector<std::string> statuses;
            auto on_error = [&](char const* t) { text = t; };
            auto on_status = [&](int status, std::string const& reason, std::string const& body) {
                statuses.push_back(std::to_string(status) + " " + reason + " [" + body + "]");
            };
            if (post) {
                http.PostRequest("/solve", "{}", "application/json", on_error, on_status, "tok",
                                 false, false);
            } else {
                http.GetRequest("/health", on_error, on_status, "tok", false);
            }
            EXPECT_EQ(text, "") << row;
            EXPECT_EQ(statuses,
                      std::vector<std::string>{std::to_string(c.status) + " " +
                                               HttpClient::StatusMessage(c.status) + " []"})
                << row;
            int const calls = post ? 2 : 1;
            EXPECT_EQ(proxy.requests().size(), static_cast<std::size_t>(calls)) << row;
            ASSERT_FALSE(proxy.requests().empty()) << row;
            EXPECT_TRUE(proxy.requests().back().starts_with("CONNECT service.test:443 ")) << row;
            for (int i = 0; i < 300 && proxy.closed() < calls; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_EQ(proxy.closed(), calls) << row;
        }
    }
}

void NoOp(int) {}

// Ctrl-C while a proxy refuses the tunnel with an endless body: the worker
// ends and closes the connection. It used to drain the body inside one
// libcurl call, deaf to its stop flag, for as long as the proxy sent.
TEST(HttpClientTest, AnInterruptedWorkerBehindARefusingProxyEnds) {
    // A SIGINT that comes after the call (the refusal may end it first) must
    // not end the test program.
    struct sigaction quiet {};
    struct sigaction previous {};
    quiet.sa_handler = NoOp;
    sigemptyset(&quiet.sa_mask);
    sigaction(SIGINT, &quiet, &previous);
    RefusingProxy proxy(std::string(kProxyAuthentication) + "Content-Length: 1099511627776\r\n\r\n",
                        kEndless);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> call_over{false};
    std::thread signaller([&] {
        for (int i = 0; i < 1000 && !call_over; ++i) {
            if (proxy.sent() > (1 << 20) && utility::SigintScope::Waiting() > 0) {
                kill(getpid(), SIGINT);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::string const url = proxy.url();
    try {
        utility::RunInterruptible([url, ended] {
            // Ended either way: the transfer returns once told to stop, or
            // throws Interrupted when it sees the signal first.
            struct Mark {
                std::shared_ptr<std::atomic<bool>> ended;
                ~Mark() { ended->store(true); }
            } const mark{ended};
            HttpClient http("https://service.test", url, {}, 3600.0);
            http.PostRequest(
                "/solve", "{}", "application/json", [](char const*) {}, IgnoreAnyStatus, "t", false,
                false);
            return std::string();
        });
    } catch (utility::Interrupted const&) {
    }
    call_over = true;
    signaller.join();
    for (int i = 0; i < 300 && !(ended->load() && proxy.closed() == 1); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ended->load());
    EXPECT_EQ(proxy.closed(), 1);
    EXPECT_EQ(proxy.requests().size(), 1u);
    sigaction(SIGINT, &previous, nullptr);
}

}  // namespace
}  // namespace libtarro::client
