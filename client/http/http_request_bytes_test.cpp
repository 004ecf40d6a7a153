// The bytes every form of request puts on the wire, pinned: a change of the
// transport must not change what a service (or a proxy) receives.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/http/fake_server.hpp"
#include "client/http/http_client.hpp"

namespace libtarro::client {
namespace {

/// `text` with "{port}" replaced by `port`.
std::string WithPort(std::string text, int port) {
    std::string const key = "{port}";
    // The search starts again at the front on each pass. It still ends, because a decimal number
    // cannot contain the key and each pass removes one occurrence.
    for (std::size_t at; (at = text.find(key)) != std::string::npos;) {
        text.replace(at, key.size(), std::to_string(port));
    }
    return text;
}

/// A raw TCP server on 127.0.0.1 that records the bytes of each request (its
/// head, then as many body bytes as its Content-Length names) and answers the
/// n-th with the n-th reply of a list (the last one again after the end),
/// closing the connection after each.
class RawRecorder {
public:
    // No request comes before the constructor returns, so the replies can
    // take the port after the listener has started.
    explicit RawRecorder(std::vector<std::string> replies) : replies_(std::move(replies)) {
        // The replies are rewritten in place, which is what lets a redirect name this very
        // recorder in an absolute Location. The port is only known once the listener exists, so
        // the caller has to write the placeholder.
        for (std::string& reply : replies_) reply = WithPort(reply, port());
    }
    int port() const { return listener_.port(); }
    std::string url(std::string const& path = "") const { return listener_.url(path); }
    // Returns a copy made under the lock, so a test can mask and compare the requests while a
    // connection handler may still be appending to the list.
    std::vector<std::string> received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }

private:
    // Handles one connection from start to end: read a single request, record it, answer it, then
    // wait for the client to finish. Recording comes before the answer so that a client which has
    // its reply can rely on the request being in the list; with the two swapped, a test could read
    // the list too early.
    void Serve(int c) {
        // The five seconds bound each recv on this socket, in ReadRequest and in the draining loop
        // below. Without a limit, a client that stops sending but stays connected would hold the
        // handler for good.
        timeval tv{5, 0};
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        std::string data = ReadRequest(c);
        // Becomes the position of this request among the recorded ones, counted from zero, and
        // selects its reply.
        std::size_t n = 0;
        {
            // Taking the index and appending happen under one lock, so two connections served at
            // once cannot get the same index. The lock is released before the reply is sent, so
            // slow socket work does not block received().
            std::lock_guard<std::mutex> lock(mutex_);
            n = received_.size();
            received_.push_back(std::move(data));
        }
        // Past the end of the list the last reply is used again: with two replies, the third
        // request has n = 2 and gets min(2, 1) = 1. The list must hold at least one reply, since
        // size() - 1 wraps around for an empty one. It is read without the lock because it does
        // not change after construction.
        std::string const& reply = replies_[std::min(n, replies_.size() - 1)];
        // MSG_NOSIGNAL turns a send to a client that has already gone into an error result instead
        // of a SIGPIPE, which by default would end the test process. An empty reply sends no
        // bytes, so the client sees only the end of the stream.
        static_cast<void>(send(c, reply.data(), reply.size(), MSG_NOSIGNAL));
        // Closes just the sending direction. This marks the end of a reply that has no
        // Content-Length, and cuts off one that promises more than it holds, while the client's
        // remaining bytes can still be read.
        shutdown(c, SHUT_WR);
        char sink[4096];
        // Discards what the client still sends until it closes, fails or times out. Closing a
        // socket with unread bytes can make TCP send a reset, and that can destroy a reply the
        // client has not read yet.
        while (recv(c, sink, sizeof(sink), 0) > 0) {
        }
    }

    // Collects bytes until the head and its announced body are there. If the client closes, fails
    // or times out first, the part that did arrive is returned and recorded. Bytes beyond the
    // announced length that come in with the last recv are kept too, so a surplus shows up in the
    // comparison.
    static std::string ReadRequest(int c) {
        std::string data;
        char buf[4096];
        // In both variables npos means "not known yet": head_end until the blank line has been
        // found, want until the total size of the request can be computed.
        std::size_t head_end = std::string::npos;
        std::size_t want = std::string::npos;
        // The first condition keeps the loop going while the head is incomplete; the second takes
        // over once the total is known. A request without a body ends as soon as its head is
        // complete.
        while (want == std::string::npos || data.size() < want) {
            ssize_t const n = recv(c, buf, sizeof(buf), 0);
            if (n <= 0) break;
            data.append(buf, static_cast<std::size_t>(n));
            if (head_end == std::string::npos) {
                // The whole buffer is searched again after each recv, so a blank line split
                // between two reads is still found.
                head_end = data.find("\r\n\r\n");
                if (head_end == std::string::npos) continue;
                // Steps over the four bytes of the blank line, so head_end becomes the offset of
                // the first body byte.
                head_end += 4;
                // Stays zero when no Content-Length is found, so the request then counts as
                // complete at the end of its head.
                std::size_t length = 0;
                // Header names are case-insensitive, so the search runs on a lowered copy of the
                // head. The recorded data keeps its original case, which the tests compare.
                std::string lower = data.substr(0, head_end);
                for (char& ch : lower) ch = static_cast<char>(std::tolower(ch));
                // The leading line break ties the match to the start of a header line, so a longer
                // name that merely ends in "content-length" does not match.
                std::size_t const at = lower.find("\r\ncontent-length:");
                // 17 is the length of the search text: two bytes of line break, fourteen of name
                // and one colon. std::stoull skips the space that follows and stops at the
                // carriage return, so "Content-Length: 7" yields 7.
                if (at != std::string::npos) length = std::stoull(lower.substr(at + 17));
                want = head_end + length;
            }
        }
        return data;
    }

    std::vector<std::string> replies_;
    // Guards received_, which the connection handler writes and the test thread reads.
    std::mutex mutex_;
    std::vector<std::string> received_;
    // Declared last on purpose: members are built in order of declaration and destroyed in
    // reverse, so the replies, the mutex and the list exist before the listener can call Serve and
    // outlast the listener. The handler holds this, so the recorder must stay at its address; its
    // mutex already rules out copying and moving.
    testing::RawListener listener_{[this](int c) { Serve(c); }};
};

// A complete success with a two-byte body. As the only entry of a reply list it answers all
// requests of a case, however many there are.
constexpr char kOk[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";

/// The bytes that `hex` spells, two hex digits a byte.
std::string Hex(char const* hex) {
    std::string out;
    // Testing the first digit before the second keeps the loop from reading beyond the terminator.
    // A single digit left over at the end is ignored.
    for (; hex[0] != '\0' && hex[1] != '\0'; hex += 2) {
        // The bytes are appended one at a time, so zero bytes, which the gzip data below contains,
        // stay in the result. As an example, "1f8b" gives the two bytes 0x1f and 0x8b.
        out += static_cast<char>(std::stoi(std::string(hex, 2), nullptr, 16));
    }
    return out;
}

/// `text` as a C++ literal, for a failure message.
std::string Quoted(std::string const& text) {
    // The result is more than a diagnostic: EveryReplyEndsInAResultOrATransportError compares it
    // with text in its table, so a change of the format here changes expectations there.
    std::string out = "\"";
    // Reading the bytes as unsigned makes those from 0x80 up compare as large values and print as
    // two hex digits. As negative chars they would be sign-extended and overflow the small
    // buffer's format.
    for (unsigned char ch : text) {
        if (ch == '\r') {
            out += "\\r";
        } else if (ch == '\n') {
            // Closes the literal after the escaped newline and opens another on the next line, so
            // a dumped request shows one header per line and still is one literal to the compiler.
            out += "\\n\"\n\"";
        } else if (ch == '"' || ch == '\\') {
            out += '\\';
            out += static_cast<char>(ch);
        } else if (ch < 0x20 || ch >= 0x7f) {
            char hex[8];
            // A hex escape in C++ takes in all hex digits that follow it, so the literal is closed
            // and reopened right after the two digits. Byte 0x03 followed by the letter a would
            // otherwise read as the single escape \x03a. The text takes six characters and a
            // terminator, which fits the eight bytes.
            std::snprintf(hex, sizeof(hex), "\\x%02x\"\"", ch);
            out += hex;
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out + "\"";
}

/// `text` with the 16 random characters of every multipart boundary replaced
/// by "RANDOM16CHARSXXX".
std::string MaskBoundaries(std::string text) {
    // Fixed text in front of the random part. A delimiter line in the body has two more dashes
    // than the boundary named in the header; the search finds both, because it matches the last
    // two dashes before "cpp".
    std::string const prefix = "--cpp-httplib-multipart-data-";
    for (std::size_t at = 0; (at = text.find(prefix, at)) != std::string::npos;) {
        // Moves past the prefix, which stays in the text; otherwise the same occurrence would be
        // found again without end.
        at += prefix.size();
        // The substitute is also 16 characters long, so the text keeps its size and the recorded
        // Content-Length still agrees with the body. A boundary cut short by the end of the text
        // is left as it is.
        if (at + 16 <= text.size()) text.replace(at, 16, "RANDOM16CHARSXXX");
    }
    return text;
}

// Callbacks for cases judged by the recorded bytes alone: this one drops the text of a transport
// error, the next a status with its reason and body. A request that was not sent still shows as a
// missing entry.
void Ignore(char const*) {}
void IgnoreStatus(int, std::string const&, std::string const&) {}

// One row of a request table: what the recorder answers, what the client is told to do, and what
// must arrive. The function is a plain pointer, so a row's lambda cannot capture anything; the URL
// and the error list reach it as parameters.
struct Capture {
    // Labels the failure messages, since all the rows run inside one test.
    char const* name;
    /// The recorder's replies, in order ("{port}" stands for its port).
    std::vector<std::string> replies;
    /// Sends the requests of the case to the recorder at `url`
    /// ("http://127.0.0.1:<port>"), adding the transport errors to `errors`.
    void (*send)(std::string const& url, std::vector<std::string>& errors);
    /// The requests the recorder receives ("{port}" stands for its port,
    /// RANDOM16CHARSXXX for a multipart boundary's random part).
    std::vector<std::string> expected;
    // What the row's callbacks must have added to the error list, in order. It defaults to empty,
    // so rows that leave the list alone need not mention it.
    std::vector<std::string> expected_errors{};
};

/// Runs each case against a recorder of its own; on a difference, prints what
/// was received as C++ literals.
void ExpectRequests(std::vector<Capture> const& cases) {
    for (Capture const& c : cases) {
        // A fresh recorder starts counting at zero, so the first request of a row gets the row's
        // first reply. The replies are copied, and the table keeps its placeholders.
        RawRecorder recorder(c.replies);
        std::vector<std::string> errors;
        // The list of requests is read only after this returns. It is complete by then for
        // requests that got an answer, as Serve records before it replies.
        c.send(recorder.url(), errors);
        std::vector<std::string> got = recorder.received();
        // The random part differs from run to run, so it is masked in what was received; the
        // expected texts are written with the mask already in them.
        for (std::string& r : got) r = MaskBoundaries(r);
        std::vector<std::string> expected;
        // The port is known only now that the recorder runs, so the placeholder is filled here and
        // not in the table.
        for (std::string const& e : c.expected) expected.push_back(WithPort(e, recorder.port()));
        // Compares number, order and bytes together, so an extra, missing or swapped request fails
        // as well as a changed one.
        if (got != expected) {
            std::string dump;
            // The dump shows the actual port, not the placeholder, so text copied from it into a
            // table needs the placeholder put back.
            for (std::string const& r : got) dump += Quoted(r) + ",\n";
            ADD_FAILURE() << c.name << " received:\n" << dump;
            // Only requests present on both sides can be compared byte by byte. A difference in
            // number is visible from the dump above.
            for (std::size_t i = 0; i < std::min(got.size(), expected.size()); ++i) {
                if (got[i] != expected[i]) {
                    std::size_t at = 0;
                    // Stops at the first differing byte or at the end of the shorter text. With
                    // "abc" expected and "abcd" received, at is 3; substr accepts a position equal
                    // to the size and gives an empty string, so the message shows nothing expected
                    // and "d" received.
                    while (at < got[i].size() && at < expected[i].size() &&
                           got[i][at] == expected[i][at])
                        ++at;
                    ADD_FAILURE() << "request " << i << " differs at " << at << ": expected "
                                  << Quoted(expected[i].substr(at, 20)) << " got "
                                  << Quoted(got[i].substr(at, 20));
                }
            }
        }
        // Checked even when the bytes differed, because the failures above do not stop the test.
        // One run therefore reports all differing rows.
        EXPECT_EQ(errors, c.expected_errors) << c.name;
    }
}

// Every form of request, pinned as cpp-httplib 0.11 wrote it (captured before
// the transport became libcurl): headers in case-insensitive name order, the
// path percent-encoded as it encoded paths, the gzip bytes of zlib's default
// level, the absolute form through a proxy, and the requests that follow a
// redirect (a 303 makes a GET without a body; a Location is URL-decoded).
TEST(HttpRequestBytesTest, EveryFormIsWrittenAsBefore) {
    // In each row the expected requests stand in the order in which the lambda sends them,
    // including those that follow a redirect. A trailing true in a call is what brings
    // "Accept-Encoding: gzip" into the expected head.
    std::vector<Capture> const cases = {
        {"get_token",
         {kOk},
         [](std::string const& url, std::vector<std::string>&) {
             // The base path ends in a slash and the request path begins with one, yet
             // "/api/health" with a single slash is expected.
             HttpClient http(url + "/api/", "", {});
             http.GetRequest("/health", Ignore, IgnoreStatus, "tok", false);
             // An empty token does not clear the earlier one: "Bearer tok" is expected here again.
             // The order of the calls is therefore part of the case.
             http.GetRequest("/again", Ignore, IgnoreStatus, "", false);
             // A new client that was never given a token, so its request must have no
             // Authorization header.
             HttpClient plain(url, "", {});
             plain.GetRequest("/x", Ignore, IgnoreStatus, "", true);
         },
         {"GET /api/health HTTP/1.1\r\n"
          "Accept: */*\r\n"
          "Authorization: Bearer tok\r\n"
          "Connection: close\r\n"
          "Host: 127.0.0.1:{port}\r\n"
          "User-Agent: VolmoraKestrin/0.12.1\r\n"
          "\r\n",
          "GET /api/again HTTP/1.1\r\n"
          "Accept: */*\r\n"
          "Authorization: Bearer tok\r\n"
          "Connection: close\r\n"
          "Host: 127.0.0.1:{port}\r\n"
          "User-Agent: VolmoraKestrin/0.12.1\r\n"
          "\r\n",
          "GET /x HTTP/1.1\r\n"
          "Accept: */*\r\n"
          "Accept-Encoding: gzip\r\n"
          "Connection: close\r\n"
          "Host: 127.0.0.1:{port}\r\n"
          "User-Agent: VolmoraKestrin/0.12.1\r\n"
          "\r\n"}},
        {"get_headers",
         {kOk},
         [](std::string const& url, std::vector<std::string>&) {
             HttpClient http(url + "/v1", "", {});
             http.GetRequest("/jobs",
                             {{"X-Api-Key", "key"},
                              {"Accept", "application/json"},
                              {"x-lower", "v"},
                              {"X-Multi", "2"},
                              {"X-Multi", "1"},
                              {"a-first", "1"}},
                             Ignore, IgnoreStatus, false);
             // Headers belong to a single call: none of those passed above may appear here, and
             // Accept returns to its default.
             http.GetRequest("/none", Headers{}, Ignore, IgnoreStatus, true);
         },
         {"GET /v1/jobs HTTP/1.1\r\n"
          "a-first: 1\r\n"
          "Accept: application/json\r\n"
          "Connection: close\r\n"
          "Host: 127.0.0.1:{port}\r\n"
          "User-Agent: VolmoraKestrin/0.12.1\r\n"
          "X-Api-Key: key\r\n"
          "x-lower: v\r\n"
          "X-Multi: 2\r\n"
          "X-Multi: 1\r\n"
          "\r\n",
          "GET /v1/none HTTP/1.1\r\n"
          "Accept: */*\r\n"
          "Accept-Encoding: gzip\r\n"
          "Connection: close\r\n"
          "Host: 127.0.0.1:{port}\r\n"
          "User-Agent: VolmoraKestrin/0.12.1\r\n"
          "\r\n"}},
        {"post",
         {kOk},
         [](std::string const& url, std::vector<std::string>&) {
             HttpClient http(url, "", {});
             // The first of the two flags compresses the request body, the second asks for a
             // compressed reply; the calls below use them in different combinations.
             http.PostRequest("/solve", "{\"q\":1}", "application/json", Ignore, IgnoreStatus,
                              "tok", false, false);
             // An empty body still announces "Content-Length: 0", while an empty content type
             // leaves the Content-Type header out.
             http.PostRequest("/empty", "", "", Ignore, IgnoreStatus, "", false, false);
             http.PostRequest("/untyped", "abc", "", Ignore, IgnoreStatus, "", false, false);
             std::string body;
             // Builds ten pieces of 9 bytes and thirty of 10, so 390 bytes in total, repetitive
             // enough for the expected body to shrink to 113. The announced length is the
             // compressed one.
             for (int i = 0; i < 40; ++i) body += "{\"x" + std::to_string(i) + "\":1},";
             // A non-empty token replaces the stored one, so this call and those after it in the
             // row carry "t2".
             http.PostRequest("/gz", body, "application/json", Ignore, IgnoreStatus, "t2", true,
                              false);
             // With compression an empty content type becomes text/plain, unlike the uncompressed
             // "/untyped" above, which has no type at all.
             http.PostRequest("/gz-untyped", "abc", "", Ignore, IgnoreStatus, "", true, true);
             // Compressing nothing still produces a body: a ten-byte gzip header, two bytes for an
             // empty block and an eight-byte trailer, hence "Content-Length: 20".
             http.PostRequest("/gz-empty", "", "", Ignore, IgnoreStatus, "", true, false);
         },
         {"POST /solve HTTP/1.1\r\n"
          "Accept: */*\r\n"
          "Authorization: Bearer tok\r\n"
          "Connection: close\r\n"
          "Content-Length: 7\r\n"
          "Content-Type: application/json\r\n"
          "Host: 127.0.0.1:{port}\r\n"
          "User-Agent: VolmoraKestrin/0.12.1\r\n"
          "\r\n"
          "{\"q\":1}",
          "POST /empty HTTP/1.1\r\n"
          "Accept: */*\r\n"
          "Authorization: Bearer tok\r\n"
          "Connection: close\r\n"
          "Content-Length: 0\r\n"
          "Host: 127.0.0.1:{port}\r\n"
          "User-Agent: VolmoraKestrin/0.12.1\r\n"
          "\r\n",
          "POST /untyped HTTP/1.1\r\n"
          "Accept: */*\r\n"
          "Authorization: Bearer tok\r\n"
          "Connection: close\r\n"
          "Content-Length: 3\r\n"
          "Host: 127.0.0.1:{port}\r\n"
          "User-Agent: VolmoraKestrin/0.12.1\r\n"
          "\r\n"
          "abc",
          "POST /gz HTTP/1.1\r\n"
          "Accept: */*\r\n"
          "Authorization: Bearer t2\r\n"
          "Connection: close\r\n"
          "Content-Encoding: gzip\r\n"
          "Content-Length: 113\r\n"
          "Content-Type: application/json\r\n"
          "Host: 127.0.0.1:{port}\r\n"
          "User-Agent: VolmoraKestrin/0.12.1\r\n"
          "\r\n" +
              Hex("1f8b080000000000000345d0bb0dc0300c03d15d5ca708c9fc27336064f71481cedd557c8246eb6b"
                  "7bf42ea37555b822155bc55e71549c1557c5cde09c665b8c8b75312ff60520044108c3189ef76318"
                  "c318c63086318c618c600423f34918c108463082118cfcc6071eb728d386010000"),
          "POST /gz-untyped HTTP/1.1\r\n"
          "Accept: */*\r\n"
          "Accept-Encoding: gzip\r\n"
          "Authorization: Bearer t2\r\n"
          "Connection: close\r\n"
          "Content-Encoding: gzip\r\n"
          "Content-Length: 23\r\n"
          "Content-Type: text/plain\r\n"
          "Host: 127.0.0.1:{port}\r\n"
          "User-Agent: VolmoraKestrin/0.12.1\r\n"
          "\r\n" +
              Hex("1f8b08000000000000034b4c4a0600c241243503000000"),
          "POST /gz-empty HTTP/1.1\r\n"
          "Accept: */*\r\n"
          "Authorization: Bearer t2\r\n"
          "Connection: close\r\n"
          "Content-Encoding: gzip\r\n"
          "Content-Length: 20\r\n"
          "Content-Type: text/plain\r\n"
          "Host: 127.0.0.1:{port}\r\n"
          "User-Agent: VolmoraKestrin/0.12.1\r\n"
          "\r\n" +
              Hex("1f8b080000000000000303000000000000000000")}},
        {"post_headers",
         {kOk},
         [](std::string const& url, std::vector<std::string>&) {
             // No token or user is ever given to this client, so both requests must go out without
             // an Authorization header.
             HttpClient http(url + "/da", "", {});
             http.PostRequest("/v3/async/qubo/solve", "{\"a\":2}", "application/json",
                              {{"X-Api-Key", "k"}, {"Accept", "application/json"}}, Ignore,
                              IgnoreStatus, false, false);
             // The content type is given twice, among the headers and as an argument. Both lines
             // are expected, the header's text/csv first and the argument's application/json after
             // it.
             http.PostRequest("/gz", "{\"a\":2}", "application/json",
                              {{"X-Api-Key", "k"}, {"Content-Type", "text/csv"}}, Ignore,
                              IgnoreStatus, true, true);
         },
         {"POST /da/v3/async/qubo/solve HTTP/1.1\r\n"
          "Accept: application/json\r\n"
          "Connection: close\r\n"
          "Content-Length: 7\r\n"
          "Content-Type: application/json\r\n"
          "Host: 127.0.0.1:{port}\r\n"
          "User-Agent: VolmoraKestrin/0.12.1\r\n"
          "X-Api-Key: k\r\n"
          "\r\n"
          "{\"a\":2}",
          "POST /da/gz HTTP/1.1\r\n"
          "Accept: */*\r\n"
          "Accept-Encoding: gzip\r\n"
          "Connection: close\r\n"
          "Content-Encoding: gzip\r\n"
          "Content-Length: 27\r\n"
          "Content-Type: text/csv\r\n"
          "Content-Type: application/json\r\n"
          "Host: 127.0.0.1:{port}\r\n"
          "User-Agent: VolmoraKestrin/0.12.1\r\n"
          "X-Api-Key: k\r\n"
          "\r\n" +
              Hex("1f8b0800000000000003ab564a54b232aa05006cff367d07000000")}},
        {"multipart",
         {kOk},
         [](std::string const& url, std::vector<std::string>&) {
             HttpClient http(url + "/abs", "", {});
             // The parts cover the optional fields: a file name and a type, neither, and a type
             // alone. An empty file name drops the filename attribute and an empty type drops the
             // part's Content-Type line.
             http.PostMultipartRequest("/solver/upload.cgi",
                                       {{"filename", "1,2,3\n", "qubo.csv", "text/plain"},
                                        {"precision", "10", "", ""},
                                        {"typed", "x", "", "application/json"}},
                                       "ann", "pw", Ignore, IgnoreStatus, false, false);
             // The user and password of the upload stay with the client, so a later GET with an
             // empty token still carries the Basic header.
             http.GetRequest("/poll.txt", Ignore, IgnoreStatus, "", false);
             HttpClient anonymous(url, "", {});
             // With user and password empty there is no Authorization header. The length of 165
             // adds up from 49 bytes of delimiter line, 60 of disposition, 2 of blank line, 3 of
             // content and 51 of closing delimiter; it stays the same for any random part of 16
             // characters.
             anonymous.PostMultipartRequest("/up", {{"f", "d", "f.csv", ""}}, "", "", Ignore,
                                            IgnoreStatus, false, true);
         },
         {"POST /abs/solver/upload.cgi HTTP/1.1\r\n"
          "Accept: */*\r\n"
          "Authorization: Basic YW5uOnB3\r\n"
          "Connection: close\r\n"
          "Content-Length: 443\r\n"
          "Content-Type: multipart/form-data; "
          "boundary=--cpp-httplib-multipart-data-RANDOM16CHARSXXX\r\n"
          "Host: 127.0.0.1:{port}\r\n"
          "User-Agent: VolmoraKestrin/0.12.1\r\n"
          "\r\n"
          "----cpp-httplib-multipart-data-RANDOM16CHARSXXX\r\n"
          "Content-Disposition: form-data; name=\"filename\"; filename=\"qubo.csv\"\r\n"
          "Content-Type: text/plain\r\n"
          "\r\n"
          "1,2,3\n"
          "\r\n"
          "----cpp-httplib-multipart-data-RANDOM16CHARSXXX\r\n"
          "Content-Disposition: form-data; name=\"precision\"\r\n"
          "\r\n"
          "10\r\n"
          "----cpp-httplib-multipart-data-RANDOM16CHARSXXX\r\n"
          "Content-Disposition: form-data; name=\"typed\"\r\n"
          "Content-Type: application/json\r\n"
          "\r\n"
          "x\r\n"
          "----cpp-httplib-multipart-data-RANDOM16CHARSXXX--\r\n",
          "GET /abs/poll.txt HTTP/1.1\r\n"
          "Accept: */*\r\n"
          "Authorization: Basic YW5uOnB3\r\n"
          "Connection: close\r\n"
          "Host: 127.0.0.1:{port}\r\n"
          "User-Agent: VolmoraKestrin/0.12.1\r\n"
          "\r\n",
          "POST /up HTTP/1.1\r\n"
          "Accept: */*\r\n"
          "Accept-Encoding: gzip\r\n"
          "Connection: close\r\n"
          "Content-Length: 165\r\n"
          "Content-Type: multipart/form-data; "
          "boundary=--cpp-httplib-multipart-data-RANDOM16CHARSXXX\r\n"
          "Host: 127.0.0.1:{port}\r\n"
          "User-Agent: VolmoraKestrin/0.12.1\r\n"
          "\r\n"
          "----cpp-httplib-multipart-data-RANDOM16CHARSXXX\r\n"
          "Content-Disposition: form-data; name=\"f\"; filename=\"f.csv\"\r\n"
          "\r\n"
          "d\r\n"
          "----cpp-httplib-multipart-data-RANDOM16CHARSXXX--\r\n"}},
        {"delete_and_userinfo",
         {kOk},
         [](std::string const& url, std::vector<std::string>&) {
             std::string const with_user = "http://ann:pw@" + url.substr(7);
             HttpClient http(with_user + "/da", "", {});
             // A Content-Type passed as a header is sent although there is no body, and no
             // Content-Length is expected with it.
             http.DeleteRequest("/async/jobs/result/J1",
                                {{"Accept", "application/json"},
                                 {"X-Api-Key", "k"},
                                 {"Content-Type", "application/json"}},
                                Ignore, IgnoreStatus, false);
             // Credentials in the URL win over a token: the Basic header is expected and "tok"
             // must not appear.
             http.GetRequest("/with-token", Ignore, IgnoreStatus, "tok", false);
             http.DeleteRequest("/plain", {}, Ignore, IgnoreStatus, false);
         },
         {"DELETE /da/async/jobs/result/J1 HTTP/1.1\r\n"
          "Accept: application/json\r\n"
          "Authorization: Basic YW5uOnB3\r\n"
          "Connection: close\r\n"
          "Content-Type: application/json\r\n"
          "Host: 127.0.0.1:{port}\r\n"
          "User-Agent: VolmoraKestrin/0.12.1\r\n"
          "X-Api-Key: k\r\n"
          "\r\n",
          "GET /da/with-token HTTP/1.1\r\n"
          "Accept: */*\r\n"
          "Authorization: Basic YW5uOnB3\r\n"
          "Connection: close\r\n"
          "Host: 127.0.0.1:{port}\r\n"
          "User-Agent: VolmoraKestrin/0.12.1\r\n"
          "\r\n",
          "DELETE /da/plain HTTP/1.1\r\n"
          "Accept: */*\r\n"
          "Authorization: Basic YW5uOnB3\r\n"
          "Connection: close\r\n"
          "Host: 127.0.0.1:{port}\r\n"
          "User-Agent: VolmoraKestrin/0.12.1\r\n"
          "\r\n"}},
        {"paths",
         {kOk},
         [](std::string const& url, std::vector<std::string>&) {
             HttpClient http(url + "/base", "", {});
             // The space, plus, comma, semicolon and apostrophe are percent-encoded, as are the
             // bytes from 0x80 up; the other punctuation and the 0x7f byte pass unchanged. An
             // existing %41 is neither decoded nor encoded again, and the dot segments are not
             // resolved, so a transport that tidies paths would fail here.
             http.GetRequest("/a b+c,d;e'f\"g<>{}|\\^`~!*()$&=:@[]%41\xc3\xa9\x7f/./x/../y", Ignore,
                             IgnoreStatus, "", false);
             // The query keeps its separators, while the space becomes %20 and the three bytes of
             // the last character are encoded one by one.
             http.GetRequest("/q?x=a b&y=\xe2\x82\xac", Ignore, IgnoreStatus, "", false);
             // The "#" and what follows are sent as part of the target; they are not cut off as a
             // fragment.
             http.GetRequest("/hash#frag", Ignore, IgnoreStatus, "", false);
             // The escape here is a tab followed by "here", and it must arrive as a raw tab. The
             // expected text spells the same byte as \x09, which ends before the h because that is
             // no hex digit.
             http.GetRequest("/tab\there", Ignore, IgnoreStatus, "", false);
         },
         {"GET /base/a%20b%2Bc%2Cd%3Be%27f\"g<>{}|\\^`~!*()$&=:@[]%41%C3%A9\x7f/./x/../y "
          "HTTP/1.1\r\n"
          "Accept: */*\r\n"
          "Connection: close\r\n"
          "Host: 127.0.0.1:{port}\r\n"
          "User-Agent: VolmoraKestrin/0.12.1\r\n"
          "\r\n",
          "GET /base/q?x=a%20b&y=%E2%82%AC HTTP/1.1\r\n"
          "Accept: */*\r\n"
          "Connection: close\r\n"
          "Host: 127.0.0.1:{port}\r\n"
          "User-Agent: VolmoraKestrin/0.12.1\r\n"
          "\r\n",
          "GET /base/hash#frag HTTP/1.1\r\n"
          "Accept: */*\r\n"
          "Connection: close\r\n"
          "Host: 127.0.0.1:{port}\r\n"
          "User-Agent: VolmoraKestrin/0.12.1\r\n"
          "\r\n",
          "GET /base/tab\x09here HTTP/1.1\r\n"
          "Accept: */*\r\n"
          "Connection: close\r\n"
          "Host: 127.0.0.1:{port}\r\n"
          "User-Agent: VolmoraKestrin/0.12.1\r\n"
          "\r\n"}},
        {"redirects",
         {"HTTP/1.1 303 See Other\r\nLocation: /api/new\r\nContent-Length: 0\r\n\r\n", kOk,
          "HTTP/1.1 307 Temporary Redirect\r\nLocation: next?a=1\r\nContent-Length: 0\r\n\r\n", kOk,
          "HTTP/1.1 302 Found\r\nLocation: /api/a%2Fb%20c%3Fd\r\nContent-Length: 0\r\n\r\n", kOk,
          "HTTP/1.1 301 Moved\r\nlocation: http://127.0.0.1:{port}/abs\r\n\r\n", kOk},
         [](std::string const& url, std::vector<std::string>&) {
             // The eight replies form four pairs of a redirect and a success, one pair for each
             // call below. Adding, removing or reordering a call shifts all the replies after it.
             HttpClient http(url + "/api", "", {});
             // After the 303 the second request is a GET that has lost the body with its length
             // and type but keeps the token.
             http.PostRequest("/see", "{\"q\":1}", "application/json", Ignore, IgnoreStatus, "tok",
                              false, false);
             // After the 307 the POST is repeated with the same compressed body and headers. The
             // relative "next?a=1" replaces the last segment of "/api/temp", giving
             // "/api/next?a=1".
             http.PostRequest("/temp", "{\"q\":2}", "application/json", {{"X-Api-Key", "k"}},
                              Ignore, IgnoreStatus, true, false);
             // The Location is decoded and then encoded again as a path: %2F turns into a real
             // slash and %3F starts a query, while the space goes back to %20. So
             // "/api/a%2Fb%20c%3Fd" is requested as "/api/a/b%20c?d".
             http.GetRequest("/enc", Ignore, IgnoreStatus, "", false);
             // The 301 must leave the method a DELETE. Its header name is in lower case and its
             // URL absolute, and having no Content-Length the reply ends when the recorder shuts
             // down its side.
             http.DeleteRequest("/del", {}, Ignore, IgnoreStatus, false);
         },
         {"POST /api/see HTTP/1.1\r\n"
          "Accept: */*\r\n"
          "Authorization: Bearer tok\r\n"
          "Connection: close\r\n"
          "Content-Length: 7\r\n"
          "Content-Type: application/json\r\n"
          "Host: 127.0.0.1:{port}\r\n"
          "User-Agent: VolmoraKestrin/0.12.1\r\n"
          "\r\n"
          "{\"q\":1}",
          "GET /api/new HTTP/1.1\r\n"
          "Accept: */*\r\n"
          "Authorization: Bearer tok\r\n"
          "Connection: close\r\n"
          "Host: 127.0.0.1:{port}\r\n"
          "User-Agent: VolmoraKestrin/0.12.1\r\n"
          "\r\n",
          "POST /api/temp HTTP/1.1\r\n"
          "Accept: */*\r\n"
          "Authorization: Bearer tok\r\n"
          "Connection: close\r\n"
          "Content-Encoding: gzip\r\n"
          "Content-Length: 27\r\n"
          "Content-Type: application/json\r\n"
          "Host: 127.0.0.1:{port}\r\n"
          "User-Agent: VolmoraKestrin/0.12.1\r\n"
          "X-Api-Key: k\r\n"
          "\r\n" +
              Hex("1f8b0800000000000003ab562a54b232aa0500ee68d61d07000000"),
          "POST /api/next?a=1 HTTP/1.1\r\n"
          "Accept: */*\r\n"
          "Authorization: Bearer tok\r\n"
          "Connection: close\r\n"
          "Content-Encoding: gzip\r\n"
          "Content-Length: 27\r\n"
          "Content-Type: application/json\r\n"
          "Host: 127.0.0.1:{port}\r\n"
          "User-Agent: VolmoraKestrin/0.12.1\r\n"
          "X-Api-Key: k\r\n"
          "\r\n" +
              Hex("1f8b0800000000000003ab562a54b232aa0500ee68d61d07000000"),
          "GET /api/enc HTTP/1.1\r\n"
          "Accept: */*\r\n"
          "Authorization: Bearer tok\r\n"
          "Connection: close\r\n"
          "Host: 127.0.0.1:{port}\r\n"
          "User-Agent: VolmoraKestrin/0.12.1\r\n"
          "\r\n",
          "GET /api/a/b%20c?d HTTP/1.1\r\n"
          "Accept: */*\r\n"
          "Authorization: Bearer tok\r\n"
          "Connection: close\r\n"
          "Host: 127.0.0.1:{port}\r\n"
          "User-Agent: VolmoraKestrin/0.12.1\r\n"
          "\r\n",
          "DELETE /api/del HTTP/1.1\r\n"
          "Accept: */*\r\n"
          "Authorization: Bearer tok\r\n"
          "Connection: close\r\n"
          "Host: 127.0.0.1:{port}\r\n"
          "User-Agent: VolmoraKestrin/0.12.1\r\n"
          "\r\n",
          "DELETE /abs HTTP/1.1\r\n"
          "Accept: */*\r\n"
          "Authorization: Bearer tok\r\n"
          "Connection: close\r\n"
          "Host: 127.0.0.1:{port}\r\n"
          "User-Agent: VolmoraKestrin/0.12.1\r\n"
          "\r\n"}},
        {"proxy",
         {kOk},
         [](std::string const& url, std::vector<std::string>&) {
             // Here the recorder plays the proxy. The request line must name the service in full,
             // and Host is the service's, not the recorder's.
             HttpClient http("http://service.test:8080/api", url, {});
             http.GetRequest("/health", Ignore, IgnoreStatus, "tok", false);
             // Without a port in the URL, the request line still spells out ":80" while Host
             // leaves it out.
             HttpClient default_port("http://service.test/api", url, {});
             default_port.PostRequest("/solve", "{}", "application/json", Ignore, IgnoreStatus,
                                      "tok", false, false);
             std::string const with_user = "http://pu:pp@" + url.substr(7);
             // Two sets of credentials at once, which must not be mixed up: those of the service
             // go into Authorization, those of the proxy into Proxy-Authorization.
             HttpClient auth("http://ann:pw@service.test:81", with_user, {});
             auth.GetRequest("/a b", {{"X-Api-Key", "k"}}, Ignore, IgnoreStatus, false);
             // Compression does not depend on whether it pays: the two bytes of "{}" become 22.
             // The empty token leaves the URL's Basic credentials in force.
             auth.PostRequest("/gz", "{}", "application/json", Ignore, IgnoreStatus, "", true,
                              true);
         },
         {"GET http://service.test:8080/api/health HTTP/1.1\r\n"
          "Accept: */*\r\n"
          "Authorization: Bearer tok\r\n"
          "Connection: close\r\n"
          "Host: service.test:8080\r\n"
          "User-Agent: VolmoraKestrin/0.12.1\r\n"
          "\r\n",
          "POST http://service.test:80/api/solve HTTP/1.1\r\n"
          "Accept: */*\r\n"
          "Authorization: Bearer tok\r\n"
          "Connection: close\r\n"
          "Content-Length: 2\r\n"
          "Content-Type: application/json\r\n"
          "Host: service.test\r\n"
          "User-Agent: VolmoraKestrin/0.12.1\r\n"
          "\r\n"
          "{}",
          "GET http://service.test:81/a%20b HTTP/1.1\r\n"
          "Accept: */*\r\n"
          "Authorization: Basic YW5uOnB3\r\n"
          "Connection: close\r\n"
          "Host: service.test:81\r\n"
          "Proxy-Authorization: Basic cHU6cHA=\r\n"
          "User-Agent: VolmoraKestrin/0.12.1\r\n"
          "X-Api-Key: k\r\n"
          "\r\n",
          "POST http://service.test:81/gz HTTP/1.1\r\n"
          "Accept: */*\r\n"
          "Accept-Encoding: gzip\r\n"
          "Authorization: Basic YW5uOnB3\r\n"
          "Connection: close\r\n"
          "Content-Encoding: gzip\r\n"
          "Content-Length: 22\r\n"
          "Content-Type: application/json\r\n"
          "Host: service.test:81\r\n"
          "Proxy-Authorization: Basic cHU6cHA=\r\n"
          "User-Agent: VolmoraKestrin/0.12.1\r\n"
          "\r\n" +
              Hex("1f8b0800000000000003abae050043bfa6a302000000")}},

    };
    ExpectRequests(cases);
}

/// `first` once, then `second` `n` times: a refused tunnel, then the attempts
/// of one that fails after the proxy opened it.
std::vector<std::string> OnceThenTimes(std::string const& first, int n, std::string const& second) {
    // For n = 4 the result has five entries, and for n = 0 just the first. A negative n must not
    // be passed, since the conversion below would turn it into a huge count.
    std::vector<std::string> out{first};
    out.insert(out.end(), static_cast<std::size_t>(n), second);
    return out;
}

// The target always names the port, but Host omits it because 443 is the default for https. The
// expected text has no Authorization line, so a service token leaking to the proxy fails the
// comparison.
constexpr char kConnect[] =
    "CONNECT service.test:443 HTTP/1.1\r\n"
    "Accept: */*\r\n"
    "Host: service.test\r\n"
    "User-Agent: VolmoraKestrin/0.12.1\r\n"
    "\r\n";
// Port 8443 is not the default, so Host repeats it. The only credentials are those taken from the
// proxy's URL.
constexpr char kConnectWithProxyUser[] =
    "CONNECT service.test:8443 HTTP/1.1\r\n"
    "Accept: */*\r\n"
    "Host: service.test:8443\r\n"
    "Proxy-Authorization: Basic cHU6cHA=\r\n"
    "User-Agent: VolmoraKestrin/0.12.1\r\n"
    "\r\n";

// An https service through a proxy: the CONNECT carries the proxy's
// credentials and no others, in cpp-httplib's form otherwise (its
// User-Agent aside). cpp-httplib sent the service's credentials to the proxy
// here. A refused tunnel is the proxy's reply, sent once; one that the proxy
// opens but that ends before TLS is a failed TLS connection, tried four times.
TEST(HttpRequestBytesTest, TheTunnelCarriesOnlyTheProxysCredentials) {
    // The refusal answers the first client's single CONNECT. The second reply is the last in the
    // list, so it answers all four attempts of the second client.
    std::vector<Capture> const cases = {
        {"connect",
         {"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n",
          "HTTP/1.1 200 Connection established\r\n\r\n"},
         [](std::string const& url, std::vector<std::string>& errors) {
             // These callbacks write into the row's list through the captured reference, so
             // transport errors and status replies end up in one sequence, in the order they
             // happened.
             auto record = [&errors](char const* text) { errors.push_back(text); };
             auto status = [&errors](int code, std::string const& reason, std::string const&) {
                 errors.push_back(std::to_string(code) + " " + reason);
             };
             HttpClient http("https://service.test/api", url, {});
             // The refusal must come through the status callback as "403 Forbidden" and not as a
             // transport error.
             http.GetRequest("/health", record, status, "tok", false);
             std::string const with_user = "http://pu:pp@" + url.substr(7);
             HttpClient auth("https://service.test:8443/x", with_user, {});
             // The recorder ends its stream right after the 200, so the TLS handshake cannot
             // finish. What the client sends for it is discarded by the draining loop in Serve,
             // which is why only CONNECT requests are recorded. Neither the POST nor its token may
             // appear among them.
             auth.PostRequest("/solve", "{}", "application/json", record, status, "tok", false,
                              false);
         },
         OnceThenTimes(kConnect, 4, kConnectWithProxyUser),
         {"403 Forbidden", "SSL connection failed"}},
    };
    ExpectRequests(cases);
}

// One row: the raw bytes a server answers with, and the outcome of a GET written as one line of
// text. Putting the kind of outcome, its content and the number of requests into one string lets a
// single comparison check them together.
struct ReplyCase {
    char const* name;
    // A std::string and not a char pointer, because some replies contain zero bytes, which would
    // end a C string early.
    std::string reply;
    // Passed on as the last argument of GetRequest; the "gzip" and "gzip raw" rows send the same
    // bytes with it on and off.
    bool decompress;
    /// "error: <transport text>", "status <n> '<reason>' body <literal>" or
    /// "body <literal>", then " (requests <n>)".
    char const* expected;
};

// What a client makes of each kind of reply, malformed ones included: a
// result, or a transport error ("Response error" for a malformed or unreadable
// reply), never a crash. The rows where cpp-httplib 0.11 differed name its
// outcome.
TEST(HttpReplyTest, EveryReplyEndsInAResultOrATransportError) {
    // "ok" in gzip form. The explicit length is needed because the data contains zero bytes:
    // without it the string would end at the first of them. The rows using it announce the same 22
    // bytes as their Content-Length.
    std::string const gz(
        "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcb\xcf\x06\x00\x47\xdd\xdc\x79\x02\x00\x00\x00",
        22);
    // The same two letters in the zlib format that the "deflate" coding uses, again with an
    // explicit length because of the zero bytes.
    std::string const deflate("\x78\x9c\xcb\xcf\x06\x00\x01\x4b\x00\xdb", 10);
    // The two header rows straddle a limit on the line: "X-Pad: " and the line break take 9 bytes,
    // so 8190 - 9 letters make a line of exactly 8190. A reported reason follows from the code,
    // not the reply: "301 Moved" gives 'Moved Permanently' and 999 gives an empty one. In
    // "location space" the trimmed target is followed, but the recorder repeats the redirect, so
    // the first request and 20 more make 21 before the client gives up.
    std::vector<ReplyCase> const cases = {
        {"truncated", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nab", false,
         "error: Response error (requests 1)"},
        {"garbage", "GARBAGE\r\n\r\n", false, "error: Response error (requests 1)"},
        {"bad status", "HTTP/1.1 abc OK\r\n\r\n", false, "error: Response error (requests 1)"},
        {"lf only", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", false,
         "error: Response error (requests 1)"},
        {"bad chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nok\r\n0\r\n\r\n",
         false, "error: Response error (requests 1)"},
        {"short chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nok", false,
         "error: Response error (requests 1)"},
        {"close delimited", "HTTP/1.1 200 OK\r\n\r\nhello", false, "body \"hello\" (requests 1)"},
        {"http 1.0", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", false,
         "body \"ok\" (requests 1)"},
        {"header 8190",
         "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(8190 - 9, 'p') +
             "\r\nContent-Length: 2\r\n\r\nok",
         false, "body \"ok\" (requests 1)"},
        {"header 8193",
         "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(8193 - 9, 'p') +
             "\r\nContent-Length: 2\r\n\r\nok",
         false, "error: Response error (requests 1)"},
        {"status 20k",
         "HTTP/1.1 200 " + std::string(20000, 'x') + "\r\nContent-Length: 2\r\n\r\nok", false,
         // cpp-httplib: body "ok"
         "error: Response error (requests 1)"},
        {"status 9k", "HTTP/1.1 200 " + std::string(9000, 'x') + "\r\nContent-Length: 2\r\n\r\nok",
         false,
         // cpp-httplib: body "ok"
         "error: Response error (requests 1)"},
        {"empty", "", false, "error: Response error (requests 1)"},
        {"no reason", "HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok", false,
         "body \"ok\" (requests 1)"},
        {"no reason space", "HTTP/1.1 200 \r\nContent-Length: 2\r\n\r\nok", false,
         "body \"ok\" (requests 1)"},
        {"bad gzip", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 4\r\n\r\nabcd",
         true, "error: Response error (requests 1)"},
        {"gzip", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 22\r\n\r\n" + gz,
         true, "body \"ok\" (requests 1)"},
        {"gzip raw", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 22\r\n\r\n" + gz,
         false,
         "body "
         "\"\\x1f\"\"\\x8b\"\"\\x08\"\"\\x00\"\"\\x00\"\"\\x00\"\"\\x00\"\"\\x00\"\"\\x00\"\"\\x03"
         "\"\"\\xcb\"\"\\xcf\"\"\\x06\"\"\\x00\"\"G\\xdd\"\"\\xdc\"\"y\\x02\"\"\\x00\"\"\\x00\"\"\\"
         "x00\"\"\" (requests 1)"},
        {"deflate",
         "HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nContent-Length: 10\r\n\r\n" + deflate,
         true, "body \"ok\" (requests 1)"},
        {"br", "HTTP/1.1 200 OK\r\nContent-Encoding: br\r\nContent-Length: 2\r\n\r\nok", true,
         // cpp-httplib: body ""
         "body \"ok\" (requests 1)"},
        {"unknown enc", "HTTP/1.1 200 OK\r\nContent-Encoding: foo\r\nContent-Length: 2\r\n\r\nok",
         true, "body \"ok\" (requests 1)"},
        {"204 body", "HTTP/1.1 204 No Content\r\nContent-Length: 2\r\n\r\nok", false,
         "body \"\" (requests 1)"},
        {"bad length", "HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\nok", false,
         // cpp-httplib: body ""
         "error: Response error (requests 1)"},
        {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nokk",
         false,
         // cpp-httplib: body "ok"
         "body \"okk\" (requests 1)"},
        {"http2", "HTTP/2 200\r\nContent-Length: 2\r\n\r\nok", false,
         "error: Response error (requests 1)"},
        {"100 continue",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false,
         "body \"ok\" (requests 1)"},
        {"empty location", "HTTP/1.1 302 Found\r\nLocation:\r\nContent-Length: 1\r\n\r\nx", false,
         "status 302 'Found' body \"x\" (requests 1)"},
        {"status 999", "HTTP/1.1 999 Odd\r\nContent-Length: 1\r\n\r\nx", false,
         "status 999 '' body \"x\" (requests 1)"},
        {"status 099", "HTTP/1.1 099 Odd\r\nContent-Length: 1\r\n\r\nx", false,
         // cpp-httplib: status 99 '' body "x"
         "error: Response error (requests 1)"},
        {"extra", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokEXTRA", false,
         "body \"ok\" (requests 1)"},
        {"no colon", "HTTP/1.1 200 OK\r\nJunk\r\nContent-Length: 2\r\n\r\nok", false,
         // cpp-httplib: body "ok"
         "error: Response error (requests 1)"},
        {"folded", "HTTP/1.1 200 OK\r\nX-A: 1\r\n folded\r\nContent-Length: 2\r\n\r\nok", false,
         "body \"ok\" (requests 1)"},
        {"no crlf", "HTTP/1.1 200 OK", false, "error: Response error (requests 1)"},
        {"head only", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n", false,
         "error: Response error (requests 1)"},
        {"te gzip chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", false,
         // cpp-httplib: body "2\r\nok\r\n0\r\n\r\n"
         "body \"ok\" (requests 1)"},
        {"te chunked upper",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", false,
         "body \"ok\" (requests 1)"},
        {"chunk ext trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2;x=y\r\nok\r\n0\r\nT: 1\r\n\r\n",
         false,
         // cpp-httplib: error: Response error
         "body \"ok\" (requests 1)"},
        {"lf location", "HTTP/1.1 301 Moved\r\nLocation: /x\nContent-Length: 0\r\n\r\n", false,
         "status 301 'Moved Permanently' body \"\" (requests 1)"},
        {"location space", "HTTP/1.1 301 Moved\r\nLocation:   /y  \r\nContent-Length: 0\r\n\r\n",
         false, "error: Redirect count exceeded (requests 21)"},
        {"length spaces", "HTTP/1.1 200 OK\r\nContent-Length:  2 \r\n\r\nok", false,
         "body \"ok\" (requests 1)"},
        {"lower http", "http/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false,
         "error: Response error (requests 1)"},
        {"status 2 digits", "HTTP/1.1 20 OK\r\nContent-Length: 2\r\n\r\nok", false,
         "error: Response error (requests 1)"},
        {"status 4 digits", "HTTP/1.1 2000 OK\r\nContent-Length: 2\r\n\r\nok", false,
         "error: Response error (requests 1)"},
        {"status tab", "HTTP/1.1\t200 OK\r\nContent-Length: 2\r\n\r\nok", false,
         "error: Response error (requests 1)"},
        {"http 1.2", "HTTP/1.2 200 OK\r\nContent-Length: 2\r\n\r\nok", false,
         "error: Response error (requests 1)"},
        {"nul in status", std::string("HTTP/1.1 200 O\0K\r\nContent-Length: 2\r\n\r\nok", 42),
         false, "error: Response error (requests 1)"},
        {"folded first", "HTTP/1.1 200 OK\r\n X-A: 1\r\nContent-Length: 2\r\n\r\nok", false,
         "error: Response error (requests 1)"},
        {"folded first tab", "HTTP/1.1 200 OK\r\n\tX-A: 1\r\nContent-Length: 2\r\n\r\nok", false,
         "error: Response error (requests 1)"},
        {"folded first after 100",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n X-A: 1\r\nContent-Length: 2\r\n\r\nok",
         false, "error: Response error (requests 1)"},
        {"trailer without colon",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\nJunk\r\n\r\n", false,
         "error: Response error (requests 1)"},
    };
    for (ReplyCase const& c : cases) {
        // The single reply answers whatever the client sends, so a client that retried or followed
        // a redirect would show up as a higher count of requests.
        RawRecorder recorder({c.reply});
        HttpClient http(recorder.url(), "", {}, 2.0);
        // Stays empty unless a callback runs, which is how success is told apart further down.
        std::string outcome;
        std::string body = http.GetRequest(
            "/r", [&](char const* text) { outcome = std::string("error: ") + text; },
            [&](int status, std::string const& reason, std::string const& b) {
                // The body goes through Quoted, so control characters and empty bodies are visible
                // in the comparison. Here it comes from the callback's argument and not from the
                // value GetRequest returns.
                outcome =
                    "status " + std::to_string(status) + " '" + reason + "' body " + Quoted(b);
            },
            "", c.decompress);
        // No callback ran, so the returned body is the result. An empty body is still a result and
        // reads as a pair of quotes, as the "204 body" row expects.
        if (outcome.empty()) outcome = "body " + Quoted(body);
        // Must come after the check for an empty outcome, which the added text would defeat. For
        // the malformed replies a count of 1 also pins that they are not tried again, unlike the
        // failed TLS connection in the tunnel test.
        outcome += " (requests " + std::to_string(recorder.received().size()) + ")";
        // A mismatch is reported with the row's name and the loop goes on, so one run shows all
        // the rows that differ.
        EXPECT_EQ(outcome, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace libtarro::client
