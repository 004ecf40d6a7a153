/*
 * Runs the exchange functions against a real loopback HTTP server and checks three things: the
 * returned reply or thrown exception, the requests the server recorded, and the dump files on
 * disk. A test usually builds a Service, points a Connection at its URL and calls Run with an
 * optional health check and a transfer. The recorded request list then shows how far the call got
 * before it ended. Some tests replace process-wide state, namely the SIGINT action and the
 * output_warning hook, and put the saved value back before they end.
 */
#include "client/http/exchange.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/detail/client_test_util.hpp"
#include "client/http/fake_server.hpp"
#include "client/interruptible.hpp"
#include "client/warning.hpp"

namespace libtarro::client {
namespace {

using testing::FakeServer;
using testing::ReadFile;

// The exception Repeat is told to count as a refusal, by its second template argument. It is
// unrelated to Failed, so a handler for one does not catch the other.
struct Refused : std::runtime_error {
    Refused() : std::runtime_error("refused") {}
};
struct Failed : std::runtime_error {
    // The code becomes part of the text, so one comparison of what() checks both: "exhausted" with
    // code 0 reads "exhausted (0)".
    Failed(std::string const& message, int code)
        : std::runtime_error(message + " (" + std::to_string(code) + ")") {}
};

/// The repetition rules of the services: attempts made, refusals handled and
/// the outcome, for an attempt refused `refusals` times and then answered.
TEST(ExchangeTest, RepeatFollowsItsRule) {
    struct Case {
        char const* name;
        int attempts;
        // Decides whether the handler also runs after the final refusal: three refused attempts
        // give 3 handled with it and 2 without.
        bool after_last;
        // A value of 9 is above the largest attempt count, 3, so such a case never gets an answer.
        int refusals;
        int expected_attempts;
        int expected_handled;
        char const* outcome;
    } const cases[] = {
        {"answered at once", 3, true, 0, 1, 0, "reply"},
        {"answered after two refusals", 3, true, 2, 3, 2, "reply"},
        {"every attempt refused, handled after the last", 3, true, 9, 3, 3, "exhausted (0)"},
        {"every attempt refused, not handled after the last", 3, false, 9, 3, 2, "exhausted (0)"},
        {"one attempt", 1, false, 9, 1, 0, "exhausted (0)"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        int made = 0;
        // Captured by reference in after_refusal, so it counts the handler's runs while the runner
        // works.
        int handled = 0;
        exchange::Runner const runner =
            exchange::Repeat<Failed, Refused>({.attempts = c.attempts,
                                               .after_refusal = [&] { ++handled; },
                                               .after_last = c.after_last,
                                               .exhausted = "exhausted"});
        // Holds either the reply or the text of Failed, so one comparison covers success and
        // exhaustion.
        std::string outcome;
        try {
            outcome = runner([&]() -> std::string {
                // The increment happens on answered calls too. With refusals = 2, the calls see 0
                // and 1 and throw, the third sees 2 and answers, and made ends at 3.
                if (made++ < c.refusals) throw Refused();
                return "reply";
            });
        } catch (Failed const& e) {
            outcome = e.what();
        }
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(made, c.expected_attempts);
        EXPECT_EQ(handled, c.expected_handled);
    }
}

TEST(ExchangeTest, OtherFailuresPassOrTakeThePrefix) {
    // The return type is spelled out because a body that only throws would be deduced as void.
    // std::invalid_argument is neither Refused nor Failed, which makes it an "other" failure for
    // Repeat.
    auto fail = []() -> std::string { throw std::invalid_argument("bad"); };
    exchange::Runner plain = exchange::Repeat<Failed, Refused>({.attempts = 3});
    // Without a prefix the original exception type comes through unchanged, not wrapped in Failed.
    EXPECT_THROW(plain(fail), std::invalid_argument);
    exchange::Runner prefixed =
        exchange::Repeat<Failed, Refused>({.attempts = 3, .failure_prefix = "Check failed: "});
    // With a prefix the failure is rethrown as Failed: the prefix, then "bad", then the code 0 in
    // parentheses.
    try {
        prefixed(fail);
        ADD_FAILURE();
    } catch (Failed const& e) {
        EXPECT_STREQ(e.what(), "Check failed: bad (0)");
    }
    // Ctrl-C in a health check stays Ctrl-C, not "Check failed: KeyboardInterrupt".
    EXPECT_THROW(prefixed([]() -> std::string { throw utility::Interrupted(); }),
                 utility::Interrupted);
}

/// A service that records its requests; "/check" answers `check_status`.
struct Service {
    FakeServer fake;
    // Guards requests, which the handlers fill on the server's side while the test reads it from
    // its own thread.
    std::mutex mutex;
    std::vector<std::string> requests;
    int check_status = 200;

    Service() {
        fake.server.Get("/check", [this](httplib::Request const& req, httplib::Response& res) {
            Record("GET " + req.path);
            res.status = check_status;
        });
        fake.server.Post("/solve", [this](httplib::Request const& req, httplib::Response& res) {
            // Body and Authorization go into the same string, so comparing one entry also proves
            // that the token was sent: "POST /solve body Bearer t".
            Record("POST " + req.path + " " + req.body + " " +
                   req.get_header_value("Authorization"));
            res.set_content("reply to " + req.body, "text/plain");
        });
        fake.Start();
    }
    void Record(std::string text) {
        std::lock_guard<std::mutex> lock(mutex);
        requests.push_back(std::move(text));
    }
    // Returns a copy made under the lock, so callers can compare it without holding the mutex.
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(mutex);
        return requests;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex);
        requests.clear();
    }
};

// The health check's request. A status handed to on_status ends the call as Failed, so a 503 gives
// "check (503)".
exchange::Request Check() {
    return {.method = exchange::Method::kGet,
            .path = "/check",
            .on_transport = exchange::TransportError<Failed>(-1),
            .on_status = [](int status, std::string const&, std::string const&) {
                throw Failed("check", status);
            }};
}

TEST(ExchangeTest, StepsRunInOrderAndAFailedStepSendsNothingMore) {
    Service service;
    // The process id keeps test processes that run at the same time out of each other's files.
    auto const dir =
        std::filesystem::temp_directory_path() / ("exchange_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    exchange::Connection connection{.url = service.fake.url(),
                                    .write_request_data = (dir / "request").string(),
                                    .write_response_data = (dir / "response").string()};
    exchange::HealthCheck const check{Check()};
    // No method is named, yet the server records a POST: that is the default the expected list
    // below relies on.
    exchange::Transfer const solve = exchange::Single(
        {.path = "/solve", .token = "t", .on_transport = exchange::TransportError<Failed>(-1)});

    EXPECT_EQ(exchange::Run(connection, &check, solve, "body"), "reply to body");
    EXPECT_EQ(service.Requests(),
              (std::vector<std::string>{"GET /check", "POST /solve body Bearer t"}));
    EXPECT_EQ(ReadFile(dir / "request"), "body");
    EXPECT_EQ(ReadFile(dir / "response"), "reply to body");

    // A refused health check: no dump, no transfer.
    std::filesystem::remove_all(dir);
    // Starts again with an empty folder; the dumps of the first call would otherwise make the
    // exists checks below fail.
    std::filesystem::create_directories(dir);
    service.check_status = 503;
    EXPECT_THROW(exchange::Run(connection, &check, solve, "second"), Failed);
    // The missing file proves the order: the health check comes before the request dump.
    EXPECT_FALSE(std::filesystem::exists(dir / "request"));
    service.check_status = 200;

    // A request dump that cannot be written: the health check, no transfer.
    connection.write_request_data = (dir / "missing" / "request").string();
    EXPECT_THROW(exchange::Run(connection, &check, solve, "third"), std::runtime_error);
    // The four are GET and POST of the first call, GET of the refused check, and GET of this one.
    EXPECT_EQ(service.Requests().size(), 4u);
    EXPECT_EQ(service.Requests().back(), "GET /check");
    EXPECT_FALSE(std::filesystem::exists(dir / "response"));

    // Without a check and on the calling thread.
    connection.write_request_data.reset();
    // A copy that differs in the wait alone, so the same transfer is tried without a worker.
    exchange::Transfer direct = solve;
    direct.wait = exchange::Wait::kCallingThread;
    EXPECT_EQ(exchange::Run(connection, nullptr, direct, "fourth"), "reply to fourth");
    EXPECT_EQ(service.Requests().back(), "POST /solve fourth Bearer t");
    EXPECT_EQ(ReadFile(dir / "response"), "reply to fourth");
    std::filesystem::remove_all(dir);
}

// On the calling thread as on a worker, a transfer that fails once SIGINT
// came (the signal cut its request short, say) ends the call as the
// interruption. On the calling thread the failure went out instead, and the
// signal was raised again for the caller's handler after it (Python's: a
// KeyboardInterrupt inside the caller's `except` block).
TEST(ExchangeTest, ATransferThatFailsAfterSigintIsInterrupted) {
    // SIGINT's default action would end the test process, so a handler that does nothing stands in
    // for it.
    struct sigaction quiet {};
    quiet.sa_handler = [](int) {};
    sigemptyset(&quiet.sa_mask);
    struct sigaction previous {};
    // ASSERT, not EXPECT: without the handler in place, the raise below must not be reached.
    ASSERT_EQ(sigaction(SIGINT, &quiet, &previous), 0);
    Service service;
    exchange::Connection const connection{.url = service.fake.url()};
    for (exchange::Wait const wait :
         {exchange::Wait::kCallingThread, exchange::Wait::kInterruptible}) {
        SCOPED_TRACE(wait == exchange::Wait::kCallingThread ? "calling thread" : "worker");
        // The signal is raised before the throw, so it has already come when the failure reaches
        // Run. The client argument goes unused, which is why the service must have recorded
        // nothing at the end.
        exchange::Transfer const failing{[](HttpClient&, std::string const&) -> std::string {
                                             raise(SIGINT);
                                             throw Failed("cut short", -1);
                                         },
                                         nullptr, wait};
        EXPECT_THROW(exchange::Run(connection, nullptr, failing, "body"), utility::Interrupted);
        // The interruption must be used up by the call that reported it; left pending, it would
        // leak into the next round of the loop.
        EXPECT_FALSE(utility::SigintScope::Interrupted());
    }
    EXPECT_TRUE(service.Requests().empty());
    sigaction(SIGINT, &previous, nullptr);
}

// A dump path that cannot be written must be refused before the service runs
// a (paid) job whose reply would then be lost, where the request dump is
// written: after the health check. The check itself must leave nothing behind
// and truncate nothing.
TEST(ExchangeTest, UnwritableDumpPathsAreRefusedBeforeTheTransfer) {
    Service service;
    testing::ScratchDir const dir("exchange_refused");
    std::filesystem::create_directories(dir / "folder");
    { std::ofstream(dir / "kept") << "earlier dump"; }
    struct Case {
        char const* name;
        std::string request;
        std::string response;
        // The path the message must name. Where a case has two paths, this tells which of them has
        // to be the refused one.
        std::string refused;
    } const cases[] = {
        {"request dump in a missing folder", dir / "missing/request", dir / "response",
         dir / "missing/request"},
        {"response dump in a missing folder", dir / "request", dir / "missing/response",
         dir / "missing/response"},
        {"request dump is a folder", dir / "folder", "", dir / "folder"},
        {"response dump is a folder", dir / "kept", dir / "folder", dir / "folder"},
        {"response dump where no file can be made", "", "/proc/kestrin_dump", "/proc/kestrin_dump"},
        {"response dump through a file", dir / "request", dir / "kept/response",
         dir / "kept/response"},
    };
    exchange::HealthCheck const check{Check()};
    exchange::Transfer const solve = exchange::Single(
        {.path = "/solve", .token = "t", .on_transport = exchange::TransportError<Failed>(-1)});
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        exchange::Connection const connection{.url = service.fake.url(),
                                              .write_request_data = c.request,
                                              .write_response_data = c.response};
        EXPECT_EQ(testing::MessageOf<std::runtime_error>(
                      [&] { exchange::Run(connection, &check, solve, "body"); }),
                  "Failed to write file: " + c.refused);
        // The lone GET shows that the refusal falls between the health check and the transfer.
        EXPECT_EQ(service.Requests(), std::vector<std::string>{"GET /check"});
        // Empties the record so that the next case compares against its own requests alone.
        service.Clear();
        // Opening this file for writing with truncation, just to test the path, would have emptied
        // it.
        EXPECT_EQ(ReadFile(dir / "kept"), "earlier dump");
        // Matters most where the request path is writable and the response path is not: the call
        // must not leave a request dump behind for a job it never sent.
        EXPECT_FALSE(std::filesystem::exists(dir / "request"));
        EXPECT_FALSE(std::filesystem::exists(dir / "response"));
    }

    // A job's fetch is not refused: its dumps were checked at submission.
    exchange::Connection fetch{.url = service.fake.url(),
                               .write_response_data = dir / "missing/response",
                               .check_dumps = false};
    // The hook is global and the replacement captures the local vector by reference, so it has to
    // be restored before that vector goes away.
    auto const saved = output_warning;
    std::vector<std::string> warnings;
    output_warning = [&](std::string const& text) { warnings.push_back(text); };
    // With check_dumps off, the same unwritable path costs a warning instead of the call, and the
    // reply still arrives.
    EXPECT_EQ(exchange::Run(fetch, nullptr, solve, "fetch"), "reply to fetch");
    // The submission checks the response dump of its job too.
    exchange::Connection const submit{.url = service.fake.url(),
                                      .job_response_data = dir / "missing/response"};
    EXPECT_THROW(exchange::Run(submit, nullptr, solve, "submit"), std::runtime_error);
    output_warning = saved;
    // One entry, from the fetch; the submission threw instead of warning. The division binds
    // tighter than the plus, so the path is joined before the prefix is added.
    EXPECT_EQ(warnings,
              std::vector<std::string>{"Failed to write file: " + dir / "missing/response"});
    // The submission left no POST, so it was refused before sending. The GETs of the loop were
    // cleared case by case.
    EXPECT_EQ(service.Requests(), std::vector<std::string>{"POST /solve fetch Bearer t"});
}

// Once the service has answered, a response dump that fails (a full device)
// must not cost the reply.
TEST(ExchangeTest, AFailedResponseDumpWarnsAndKeepsTheReply) {
    Service service;
    testing::ScratchDir const dir("exchange_full");
    // On Linux, /dev/full can be opened but writes to it fail for lack of space. It therefore
    // passes a check of the path and fails when the reply is written.
    exchange::Connection const connection{.url = service.fake.url(),
                                          .write_request_data = dir / "request",
                                          .write_response_data = "/dev/full"};
    exchange::Transfer const solve = exchange::Single(
        {.path = "/solve", .token = "t", .on_transport = exchange::TransportError<Failed>(-1)});
    auto const saved = output_warning;
    std::vector<std::string> warnings;
    output_warning = [&](std::string const& text) { warnings.push_back(text); };
    // Declared outside because EXPECT_NO_THROW puts its statement in a block of its own.
    std::string reply;
    EXPECT_NO_THROW(reply = exchange::Run(connection, nullptr, solve, "body"));
    output_warning = saved;
    EXPECT_EQ(reply, "reply to body");
    EXPECT_EQ(warnings, std::vector<std::string>{"Failed to write file: /dev/full"});
    EXPECT_EQ(ReadFile(dir / "request"), "body");

    // A request dump that fails after the check still ends the call unsent.
    exchange::Connection const full_request{.url = service.fake.url(),
                                            .write_request_data = "/dev/full"};
    // Here the dump fails while nothing has been sent, so it throws instead of warning: there is
    // no reply to save yet.
    EXPECT_EQ(testing::MessageOf<std::runtime_error>(
                  [&] { exchange::Run(full_request, nullptr, solve, "second"); }),
              "Failed to write file: /dev/full");
    // Still the one request of the first call.
    EXPECT_EQ(service.Requests().size(), 1u);
}

// ReadJson leaves the exception type to the function it is given. The expected text ends in
// "(-1)", so a parse failure arrives as Failed with code -1.
TEST(ExchangeTest, ReadJsonReportsThroughTheClientsThrower) {
    EXPECT_TRUE(exchange::ReadJson(R"({"a":1})", exchange::Throw<Failed>).IsObject());
    try {
        exchange::ReadJson("not json", exchange::Throw<Failed>);
        ADD_FAILURE();
    } catch (Failed const& e) {
        EXPECT_STREQ(e.what(), "Response json parse failed: Invalid value. (-1)");
    }
}

}  // namespace
}  // namespace libtarro::client
