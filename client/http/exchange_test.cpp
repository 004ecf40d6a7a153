#include "client/http/exchange.hpp"

#include <gtest/gtest.h>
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

namespace libtarro::client {
namespace {

using testing::FakeServer;
using testing::ReadFile;

struct Refused : std::runtime_error {
    Refused() : std::runtime_error("refused") {}
};
struct Failed : std::runtime_error {
    Failed(std::string const& message, int code)
        : std::runtime_error(message + " (" + std::to_string(code) + ")") {}
};

/// The repetition rules of the services: attempts made, refusals handled and
/// the outcome, for an attempt refused `refusals` times and then answered.
TEST(ExchangeTest, RepeatFollowsItsRule) {
    struct Case {
        char const* name;
        int attempts;
        bool after_last;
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
        int handled = 0;
        exchange::Runner const runner =
            exchange::Repeat<Failed, Refused>({.attempts = c.attempts,
                                               .after_refusal = [&] { ++handled; },
                                               .after_last = c.after_last,
                                               .exhausted = "exhausted"});
        std::string outcome;
        try {
            outcome = runner([&]() -> std::string {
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
    auto fail = []() -> std::string { throw std::invalid_argument("bad"); };
    exchange::Runner plain = exchange::Repeat<Failed, Refused>({.attempts = 3});
    EXPECT_THROW(plain(fail), std::invalid_argument);
    exchange::Runner prefixed =
        exchange::Repeat<Failed, Refused>({.attempts = 3, .failure_prefix = "Check failed: "});
    try {
        prefixed(fail);
        ADD_FAILURE();
    } catch (Failed const& e) {
        EXPECT_STREQ(e.what(), "Check failed: bad (0)");
    }
}

/// A service that records its requests; "/check" answers `check_status`.
struct Service {
    FakeServer fake;
    std::mutex mutex;
    std::vector<std::string> requests;
    int check_status = 200;

    Service() {
        fake.server.Get("/check", [this](httplib::Request const& req, httplib::Response& res) {
            Record("GET " + req.path);
            res.status = check_status;
        });
        fake.server.Post("/solve", [this](httplib::Request const& req, httplib::Response& res) {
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
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(mutex);
        return requests;
    }
};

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
    auto const dir =
        std::filesystem::temp_directory_path() / ("exchange_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    exchange::Connection connection{.url = service.fake.url(),
                                    .write_request_data = (dir / "request").string(),
                                    .write_response_data = (dir / "response").string()};
    exchange::HealthCheck const check{Check()};
    exchange::Transfer const solve = exchange::Single(
        {.path = "/solve", .token = "t", .on_transport = exchange::TransportError<Failed>(-1)});

    EXPECT_EQ(exchange::Run(connection, &check, solve, "body"), "reply to body");
    EXPECT_EQ(service.Requests(),
              (std::vector<std::string>{"GET /check", "POST /solve body Bearer t"}));
    EXPECT_EQ(ReadFile(dir / "request"), "body");
    EXPECT_EQ(ReadFile(dir / "response"), "reply to body");

    // A refused health check: no dump, no transfer.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    service.check_status = 503;
    EXPECT_THROW(exchange::Run(connection, &check, solve, "second"), Failed);
    EXPECT_FALSE(std::filesystem::exists(dir / "request"));
    service.check_status = 200;

    // A request dump that cannot be written: no transfer.
    connection.write_request_data = (dir / "missing" / "request").string();
    EXPECT_THROW(exchange::Run(connection, &check, solve, "third"), std::runtime_error);
    EXPECT_EQ(service.Requests().size(), 4u);
    EXPECT_FALSE(std::filesystem::exists(dir / "response"));

    // Without a check and on the calling thread.
    connection.write_request_data.reset();
    exchange::Transfer direct = solve;
    direct.wait = exchange::Wait::kCallingThread;
    EXPECT_EQ(exchange::Run(connection, nullptr, direct, "fourth"), "reply to fourth");
    EXPECT_EQ(service.Requests().back(), "POST /solve fourth Bearer t");
    EXPECT_EQ(ReadFile(dir / "response"), "reply to fourth");
    std::filesystem::remove_all(dir);
}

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
