// The job protocol of the V3 and V4 clients against a local server.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "client/fujitsu/da34_job_impl.hpp"
#include "client/fujitsu/da3_client.hpp"
#include "client/fujitsu/da4_client.hpp"
#include "client/http/fake_server.hpp"

namespace libtarro::client {
namespace {

using testing::FakeServer;
using DA3 = FujitsuDA3Client<DA3SolverClientParameters>;
using DA4 = FujitsuDA4Client<DA4SolverClientParameters>;

// Ends a job in one reply: "Deleted" stops WaitResult, and with no "message" member Solve builds a
// Result from it. Variable 0 is true and 1 is false, so a binary problem reads {1, 0} and an Ising
// problem {1, -1}.
constexpr char kFinal[] =
    R"({"status":"Deleted","qubo_solution":{"result_status":true,"solutions":[)"
    R"({"energy":-1,"frequency":1,"configuration":{"0":true,"1":false}}],)"
    R"("timing":{"solve_time":"7","total_elapsed_time":9}}})";
// Sent with status 429, this body makes StatusError throw RequestLimitError. On the POST that
// starts the slot-freeing repeat; on a result poll, which has no runner, it ends the solve.
constexpr char kRequestLimit[] =
    R"({"message":[{"message":"Exceed limit of number of request."}]})";

/// A scripted service: each route answers from its queue of (status, body);
/// the last entry repeats. Records "METHOD path" of every request.
class Service {
public:
    struct Reply {
        int status;
        std::string body;
    };
    FakeServer fake;
    // Handlers run on the server's threads while the test thread scripts and reads, so the
    // handler, Set and Log each take this lock.
    std::mutex mutex;
    std::vector<std::string> log;
    std::vector<std::string> keys;
    // Filled in step with log and keys, one entry per request. SetUp clears log alone, so an index
    // fits all three only until SetUp is called again after requests were made.
    std::vector<std::string> bodies;
    // Keyed by method and shortened route, such as "DELETE /async/jobs/result/", so one queue
    // serves every job id and every endpoint prefix.
    std::map<std::string, std::vector<Reply>> script;

    Service() {
        auto handler = [this](char const* method) {
            return [this, method](httplib::Request const& req, httplib::Response& res) {
                std::lock_guard<std::mutex> lock(mutex);
                std::string const key = std::string(method) + " " + req.path;
                log.push_back(key);
                keys.push_back(req.get_header_value("X-Api-Key"));
                bodies.push_back(req.body);
                std::string route = std::string(method) + " " + Route(req.path);
                auto& queue = script[route];
                // The reply is copied out before the erase below destroys the queue's front. A
                // route without a script gets an empty queue from operator[] and answers 404.
                Reply reply = queue.empty() ? Reply{404, "not found"} : queue.front();
                // Keeping the last entry makes it repeat: with Running, Waiting, kFinal queued,
                // the third request and all later ones get kFinal.
                if (queue.size() > 1) queue.erase(queue.begin());
                res.status = reply.status;
                res.set_content(reply.body, "application/json");
            };
        };
        fake.server.Get(".*", handler("GET"));
        fake.server.Post(".*", handler("POST"));
        fake.server.Delete(".*", handler("DELETE"));
        // Started last, once the handlers for the three methods are registered.
        fake.Start();
    }
    /// The path without its endpoint prefix and job id.
    static std::string Route(std::string const& path) {
        // The first match wins, so "/async/jobs/result/" has to precede "/async/jobs", which it
        // contains. "/da/v3/async/jobs/result/j1" would otherwise be answered from the job list's
        // queue.
        for (char const* r :
             {"/v1/healthcheck", "/async/qubo/solve", "/async/jobs/result/", "/async/jobs"}) {
            if (path.find(r) != std::string::npos) return r;
        }
        return path;
    }
    // Replaces the whole queue, including replies an earlier solve left unused, so the next
    // request to the route starts at the first new entry.
    void Set(std::string const& route, std::vector<Reply> replies) {
        std::lock_guard<std::mutex> lock(mutex);
        script[route] = std::move(replies);
    }
    std::vector<std::string> Log() {
        std::lock_guard<std::mutex> lock(mutex);
        return log;
    }
};

// Each test gets a fresh server and a V3 client pointed at it. Tests also call SetUp themselves
// between solves to bring back the default script, in which a job is accepted and finishes on its
// third poll; a "GET /async/jobs" script and the client's dump paths survive such a call.
class DA34JobTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Makes the pauses between submission attempts take no time. WaitResult sleeps through its
        // own function, so the default script still waits 10 ms and then 20 ms between its three
        // polls.
        da_job::plain_sleep = [](std::chrono::milliseconds) {};
        service.log.clear();
        service.Set("GET /v1/healthcheck", {{200, "{}"}});
        service.Set("POST /async/qubo/solve", {{200, R"({"job_id":"j1"})"}});
        service.Set(
            "DELETE /async/jobs/result/",
            {{200, R"({"status":"Running"})"}, {200, R"({"status":"Waiting"})"}, {200, kFinal}});
        client.url.set(service.fake.url("/da"));
        client.token.set("secret");
    }
    void TearDown() override { da_job::plain_sleep = saved_sleep; }

    // Initialized when the fixture is constructed, before SetUp installs the empty sleep. Saving
    // it inside SetUp would, on a second call, store the empty sleep and TearDown could not
    // restore the real one.
    void (*saved_sleep)(std::chrono::milliseconds) = da_job::plain_sleep;
    Service service;
    DA3 client;
};

TEST_F(DA34JobTest, RunsAJobFromSubmissionToDeletion) {
    // The process id keeps test processes running at the same time out of each other's files.
    auto dir = std::filesystem::temp_directory_path() / ("da34_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    client.write_request_data.set((dir / "request.json").string());
    client.write_response_data.set((dir / "response.json").string());
    Poly<Binary, double> p;
    p.AddTerm(Binary{0, 1}, 2.0);
    auto result = client.Solve(p);
    // Only the POST is preceded by a health check: Solve clears health_check_pending once the job
    // is submitted, so the three polls go out directly. The check's path carries the url's prefix
    // but not the client's version.
    EXPECT_EQ(service.Log(),
              (std::vector<std::string>{"GET /da/v1/healthcheck", "POST /da/v3/async/qubo/solve",
                                        "DELETE /da/v3/async/jobs/result/j1",
                                        "DELETE /da/v3/async/jobs/result/j1",
                                        "DELETE /da/v3/async/jobs/result/j1"}));
    for (auto const& key : service.keys) EXPECT_EQ(key, "secret");
    // Index 1 is the POST, since the health check took index 0.
    EXPECT_EQ(service.bodies[1], client.MakeRequestJson(p));
    ASSERT_EQ(result.solutions.size(), 1u);
    EXPECT_EQ(result.solutions[0].values, (std::vector<int>{1, 0}));
    // The service sends solve_time as the text "7"; the result holds it as a number.
    EXPECT_EQ(result.timing.solve_time, 7);
    EXPECT_EQ(result.status, 1);
    // Solve sets the flag again when it ends, so the next solve checks the service anew.
    EXPECT_TRUE(client.health_check_pending);

    std::ifstream request(dir / "request.json");
    std::stringstream text;
    text << request.rdbuf();
    EXPECT_EQ(text.str(), service.bodies[1]);
    std::ifstream response(dir / "response.json");
    std::stringstream last;
    last << response.rdbuf();
    // Each poll is given the response dump path, and what remains is the final reply, not
    // "Running" or "Waiting".
    EXPECT_EQ(last.str(), kFinal);

    // Ising input comes back as spins.
    service.Set("DELETE /async/jobs/result/", {{200, kFinal}});
    Poly<Ising, double> s;
    s.AddTerm(Ising{0, 1}, 1.0);
    EXPECT_EQ(client.Solve(s).solutions[0].values, (std::vector<int>{1, -1}));
    std::filesystem::remove_all(dir);
}

TEST_F(DA34JobTest, ServiceErrorsBecomeClientErrors) {
    struct Case {
        char const* route;
        int status;
        std::string body;
        std::string message;
        int code;
    };
    // The cases follow the ways a reply can fail. Outside 2xx, StatusError uses the error named in
    // the JSON body, or status and reason if the body does not parse. A 200 that is not JSON fails
    // in ParseResponse with code -1. A final reply with a "message" member is an error with code 0
    // even when the text is empty, because Solve tests for the member and not its content.
    Case const cases[] = {
        {"POST /async/qubo/solve", 400, R"({"error":{"code":"E1","title":"Bad","message":"No"}})",
         "E1 Bad: No", 400},
        {"POST /async/qubo/solve", 400, "{}", "no error message", 400},
        {"POST /async/qubo/solve", 400, "not json", "400: Bad Request", 400},
        {"POST /async/qubo/solve", 200, "not json", "Response json parse failed: Invalid value.",
         -1},
        {"GET /v1/healthcheck", 503, "down", "Health Check failed: 503: Service Unavailable", 0},
        {"DELETE /async/jobs/result/", 200, R"({"status":"Deleted","message":"boom"})", "boom", 0},
        {"DELETE /async/jobs/result/", 200, R"({"status":"Deleted","message":""})", "", 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.message);
        // Restores every default route, so the bad reply of one case does not reach the next.
        SetUp();
        service.Set(c.route, {{c.status, c.body}});
        try {
            client.Solve(Poly<Binary, double>(1.0));
            // Records the missing exception without leaving the test, so the remaining cases still
            // run.
            ADD_FAILURE();
        } catch (FujitsuDA3Error const& e) {
            EXPECT_EQ(e.what(), c.message);
            EXPECT_EQ(e.code, c.code);
        }
        // Holds for failures on both sides of the submission: before it the flag was never
        // cleared, after it the catch block in Solve sets it again.
        EXPECT_TRUE(client.health_check_pending);
    }
    // A health check failure comes before any POST.
    service.log.clear();
    service.Set("GET /v1/healthcheck", {{503, "down"}});
    EXPECT_THROW(client.Solve(Poly<Binary, double>(1.0)), FujitsuDA3Error);
    EXPECT_EQ(service.Log(), (std::vector<std::string>{"GET /da/v1/healthcheck"}));

    SetUp();
    // A 200 reply without "status" means the job is missing; WaitResult throws at once and does
    // not poll again.
    service.Set("DELETE /async/jobs/result/", {{200, R"({"result":1})"}});
    EXPECT_THROW(client.Solve(Poly<Binary, double>(1.0)), FujitsuDA3JobMissingError);
    service.Set("DELETE /async/jobs/result/", {{429, kRequestLimit}});
    EXPECT_THROW(client.Solve(Poly<Binary, double>(1.0)), FujitsuDA3RequestLimitError);

    // A dump that cannot be written ends the solve after the health check,
    // before the POST.
    service.log.clear();
    client.write_request_data.set("/nonexistent-da34-dir/request.json");
    try {
        client.Solve(Poly<Binary, double>(1.0));
        FAIL();
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "Failed to write file: /nonexistent-da34-dir/request.json");
    }
    EXPECT_EQ(service.Log(), (std::vector<std::string>{"GET /da/v1/healthcheck"}));
}

TEST_F(DA34JobTest, RequestLimitDeletesTheOldestFinishedJob) {
    service.Set("POST /async/qubo/solve", {{429, kRequestLimit}, {200, R"({"job_id":"j2"})"}});
    // "run" has the smallest start time but is skipped as unfinished. "late" is chosen first, then
    // "early" replaces it because 2026-01 precedes 2026-02; a job that ended in "Error" counts as
    // finished too.
    service.Set("GET /async/jobs", {{200, R"({"job_status_list":[
                    {"job_id":"run","job_status":"Running","start_time":"0"},
                    {"job_id":"late","job_status":"Done","start_time":"2026-02"},
                    {"job_id":"early","job_status":"Error","start_time":"2026-01"}]})"}});
    // This route answers both the deletion of "early" and the poll for "j2". With the default
    // queue the deletion would use up "Running" and the log would show further polls.
    service.Set("DELETE /async/jobs/result/", {{200, kFinal}});
    // kFinal names variables 0 and 1: the problem has them.
    auto result = client.Solve(Poly<Binary, double>(std::pair(Binary{0, 1}, 1.0)));
    EXPECT_EQ(result.solutions.size(), 1u);
    // The flag stays set until PostSolve returns, so the list request and the deletion inside it
    // each make their own health check. The second POST is a repeat within the same exchange and
    // makes none, and the last DELETE runs after the flag is cleared.
    EXPECT_EQ(service.Log(),
              (std::vector<std::string>{
                  "GET /da/v1/healthcheck", "POST /da/v3/async/qubo/solve",
                  "GET /da/v1/healthcheck", "GET /da/v3/async/jobs", "GET /da/v1/healthcheck",
                  "DELETE /da/v3/async/jobs/result/early", "POST /da/v3/async/qubo/solve",
                  "DELETE /da/v3/async/jobs/result/j2"}));

    // Nothing finished to delete: sixty attempts, then the retry error.
    SetUp();
    service.Set("POST /async/qubo/solve", {{429, kRequestLimit}});
    // A waiting job is not finished, so no id is chosen and nothing is deleted between the
    // attempts.
    service.Set("GET /async/jobs", {{200, R"({"job_status_list":[
        {"job_id":"w","job_status":"Waiting","start_time":"0"}]})"}});
    try {
        client.Solve(Poly<Binary, double>(1.0));
        FAIL();
    } catch (FujitsuDA3Error const& e) {
        EXPECT_STREQ(e.what(), "Exceeded the maximum number of retries in POST /async/qubo/solve.");
    }
    auto log = service.Log();
    // Counted rather than compared as a whole, because health checks and list requests lie between
    // the POSTs.
    EXPECT_EQ(std::count(log.begin(), log.end(), "POST /da/v3/async/qubo/solve"), 60);

    // An invalid job status in the list ends the solve.
    SetUp();
    service.Set("POST /async/qubo/solve", {{429, kRequestLimit}});
    service.Set("GET /async/jobs", {{200, R"({"job_status_list":[
        {"job_id":"w","job_status":"Lost","start_time":"0"}]})"}});
    // An unknown status surfaces as std::invalid_argument from reading the list, not as the
    // client's own error type.
    EXPECT_THROW(client.Solve(Poly<Binary, double>(1.0)), std::invalid_argument);
}

// Job ids come from the service and become a path segment: one that could
// leave it (or is missing) ends the solve before anything is sent for it.
TEST_F(DA34JobTest, JobIdsThatCouldLeaveTheirPathAreRefused) {
    std::string const message = std::string("Invalid job id from the service: ") +
                                "expected a non-empty id of letters, digits, '-', '_' and '.' " +
                                "without \"..\"";
    // Each entry is raw JSON, quotes included, so the last one is the number 7 and not text. ".."
    // consists of permitted characters and is refused by the separate rule against two dots;
    // "a%2Fb" fails on its percent sign.
    for (char const* id :
         {R"("../../../v1/healthcheck?x=")", R"("..")", R"("a/b")", R"("a%2Fb")", R"("")", "7"}) {
        // An id reaches DeleteJobResult in two ways: from the POST reply through WaitResult, or
        // from the job list when a request limit frees a slot. Both meet the same check.
        for (bool listed : {false, true}) {
            SetUp();
            std::string const job = std::string(R"({"job_id":)") + id + "}";
            if (listed) {
                // The id of the finished job that a request limit would delete.
                service.Set("POST /async/qubo/solve", {{429, kRequestLimit}});
                service.Set("GET /async/jobs",
                            {{200, std::string(R"({"job_status_list":[)") + R"({"job_id":)" + id +
                                       R"(,"job_status":"Done",)" + R"("start_time":"0"}]})"}});
            } else {
                service.Set("POST /async/qubo/solve", {{200, job}});
            }
            try {
                client.Solve(Poly<Binary, double>(1.0));
                ADD_FAILURE() << id;
            } catch (FujitsuDA3Error const& e) {
                EXPECT_EQ(e.what(), message) << id;
            }
            for (std::string const& request : service.Log()) {
                // rfind with position 0 matches only at the start of the entry, so this tests the
                // method and not the path.
                EXPECT_EQ(request.rfind("DELETE", 0), std::string::npos) << id << request;
            }
        }
    }
    SetUp();
    service.Set("POST /async/qubo/solve", {{200, R"({})"}});
    EXPECT_THROW(client.Solve(Poly<Binary, double>(1.0)), FujitsuDA3Error);
    EXPECT_EQ(service.Log().back(), "POST /da/v3/async/qubo/solve");
}

TEST_F(DA34JobTest, V4ChoosesItsEndpointPerRequest) {
    // The endpoints are static members shared by all V4 clients, so they are saved here and put
    // back at the end for other tests.
    std::string const saved_vendor = DA4::vendor_url;
    std::string const saved_proxy = DA4::proxy_url;
    DA4::vendor_url = service.fake.url("/da");
    // Both endpoints lead to the same fake server and differ only in their path, which is how the
    // log tells them apart.
    DA4::proxy_url = service.fake.url("/api/da");
    std::string const prefix = DA4::proxy_token_prefix;
    struct Case {
        std::string token;
        std::string path;
    };
    // The proxy is chosen only for the prefix followed by exactly 32 characters. One fewer, one
    // more, or no prefix goes to the vendor endpoint.
    Case const cases[] = {
        {prefix + std::string(32, 'x'), "/api/da/v4/async/qubo/solve"},
        {prefix + std::string(31, 'x'), "/da/v4/async/qubo/solve"},
        {prefix + std::string(33, 'x'), "/da/v4/async/qubo/solve"},
        {std::string(35, 'x'), "/da/v4/async/qubo/solve"},
    };
    for (auto const& c : cases) {
        SetUp();
        service.log.clear();
        DA4 da4;
        da4.token.set(c.token);
        DA4 copy(da4);  // a copy still resolves per request
        auto result = copy.Solve(Poly<Binary, double>(std::pair(Binary{0, 1}, 1.0)));
        auto log = service.Log();
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[1], "POST " + c.path) << c.token;
        // 15 is the length of "/v1/healthcheck", so this compares the end of the path whatever the
        // prefix.
        EXPECT_EQ(log[0].substr(log[0].size() - 15), "/v1/healthcheck");
        // The health check has to go to the same endpoint as the POST that follows it.
        EXPECT_EQ(log[0].find("/api/da") != std::string::npos, c.path.starts_with("/api/da"));
    }
    // A url set by the user wins over the token's form.
    SetUp();
    service.log.clear();
    DA4 da4;
    da4.token.set(prefix + std::string(32, 'x'));
    da4.url.set(service.fake.url("/mine"));
    // The refused empty url leaves the earlier one in place, as the POST to "/mine" below shows.
    EXPECT_THROW(da4.url.set(""), std::invalid_argument);
    service.Set("DELETE /async/jobs/result/", {{429, kRequestLimit}});
    EXPECT_THROW(da4.Solve(Poly<Binary, double>(1.0)), FujitsuDA4RequestLimitError);
    EXPECT_EQ(service.Log()[1], "POST /mine/v4/async/qubo/solve");
    DA4::vendor_url = saved_vendor;
    DA4::proxy_url = saved_proxy;
}

TEST_F(DA34JobTest, WaitResultChecksItsIntervals) {
    // 5 is less than 10, so the call throws before it sends a request. Equal intervals would be
    // accepted.
    EXPECT_THROW(da_job::WaitResult(client, "x", std::chrono::milliseconds(10),
                                    std::chrono::milliseconds(5)),
                 std::invalid_argument);
}

// The health check belongs to the client that made it: a copy (Python's
// constructor returns one) or a moved-to client starts with it pending, and an
// assignment copies the settings but leaves the target's own flag.
TEST(DA34ClientCopyTest, TheHealthCheckIsNotCopied) {
    DA4 checked;
    checked.token.set("t");
    // Cleared by hand to the state a client has after a submission; this test sends nothing and
    // needs no server.
    checked.health_check_pending = false;
    DA4 copy(checked);
    EXPECT_TRUE(copy.health_check_pending);
    EXPECT_EQ(copy.token.get(), "t");
    DA4 moved(std::move(copy));
    EXPECT_TRUE(moved.health_check_pending);

    DA4 target;
    target = checked;
    EXPECT_TRUE(target.health_check_pending);
    EXPECT_EQ(target.token.get(), "t");
    // The opposite direction: the target is now cleared and the source pending. Together with the
    // assignment above, this tells a flag that is left alone from one that is copied or reset to
    // pending.
    target.health_check_pending = false;
    target = DA4();
    EXPECT_FALSE(target.health_check_pending);
    EXPECT_EQ(target.token.get(), "");
}

}  // namespace
}  // namespace libtarro::client
