#include "client/volmora/volmora_client.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "client/detail/client_test_util.hpp"
#include "client/http/fake_server.hpp"
#include "client/warning.hpp"

namespace libtarro::client {
namespace {

using namespace testing;

TEST(VolmoraClientTest, ParametersToJsonWritesOnlyWhatIsSet) {
    VolmoraClient client;
    EXPECT_EQ(client.ParametersToJson().Dump(false), "{}");
    EXPECT_EQ(client.url.get(), VolmoraClient::kDefaultUrl);
    EXPECT_TRUE(client.compression.get());
    EXPECT_FALSE(client.proxy.get().has_value());

    client.parameters.outputs.duplicate.set(true);
    EXPECT_EQ(client.ParametersToJson().Dump(false), R"({"outputs":{"duplicate":true}})");

    VolmoraClient full;
    auto& p = full.parameters;
    p.outputs.num_outputs.set(0);
    p.outputs.feasibilities.set(false);
    p.outputs.sort.set(false);
    p.outputs.energies.set(true);
    p.outputs.spins.set(false);
    p.penalty_calibration.set(false);
    p.num_gpus.set(0);
    p.timeout.set(std::chrono::milliseconds(1000));
    EXPECT_EQ(
        full.ParametersToJson().Dump(false),
        R"({"timeout":1000,"num_gpus":0,"penalty_calibration":false,"outputs":)"
        R"({"spins":false,"energies":true,"sort":false,"feasibilities":false,"num_outputs":0}})");
}

TEST(VolmoraClientTest, SettersRefuseBadValuesAndKeepTheOldOne) {
    VolmoraClient client;
    ExpectRefusals({
        {[&] { client.url.set(""); }, "url is empty"},
        {[&] { client.parameters.timeout.set(std::chrono::milliseconds(-1)); },
         "time_out must be >= 0"},
        {[&] { client.parameters.num_gpus.set(-1); }, "num_gpus must be >= 0"},
        {[&] { client.parameters.outputs.num_outputs.set(-1); }, "num_outputs must be >= 0"},
    });
    EXPECT_EQ(client.url.get(), VolmoraClient::kDefaultUrl);
    EXPECT_EQ(client.ParametersToJson().Dump(false), "{}");
    client.parameters.timeout.set(std::chrono::milliseconds(0));
    client.parameters.timeout.set(std::chrono::milliseconds(700000));  // no upper bound here
    EXPECT_EQ(client.ParametersToJson().Dump(false), R"({"timeout":700000})");
}

TEST(VolmoraClientTest, CopiesAreIndependentAndOutliveTheirSource) {
    auto source = std::make_unique<VolmoraClient>();
    source->token.set("tok");
    source->write_request_data.set("");
    source->parameters.num_gpus.set(2);
    source->parameters.outputs.spins.set(false);
    VolmoraClient copy(*source);
    copy.parameters.num_gpus.set(4);
    copy.parameters.timeout.set(std::chrono::milliseconds(5));
    EXPECT_EQ(source->parameters.num_gpus.get(), 2);
    EXPECT_FALSE(source->parameters.timeout.get().has_value());
    source.reset();
    EXPECT_EQ(copy.token.get(), "tok");
    EXPECT_EQ(copy.write_request_data.get(), std::optional<std::string>(""));
    EXPECT_EQ(copy.ParametersToJson().Dump(false),
              R"({"timeout":5,"num_gpus":4,"outputs":{"spins":false}})");
    VolmoraClient moved(std::move(copy));
    moved.parameters.outputs.spins.set(true);
    EXPECT_EQ(copy.parameters.outputs.spins.get(), std::optional<bool>(false));
}

TEST(VolmoraClientTest, PolynomialBodies) {
    VolmoraClient client;
    using PD = Poly<Binary, double>;
    using PI = Poly<Binary, int>;
    EXPECT_EQ(client.ToJson(PD()), R"({"polynomial":[]})");
    EXPECT_EQ(client.ToJson(PD(5.0)), R"({"polynomial":[5.0]})");
    EXPECT_EQ(client.ToJson(PI(5)), R"({"polynomial":[5]})");
    EXPECT_EQ(client.ToJson(PD(std::pair{Binary{3, 1}, 0.5})), R"({"polynomial":[[1,3,0.5]]})");
    EXPECT_EQ(client.ToJson(PI(std::pair{Binary{2}, -1})), R"({"polynomial":[[2,-1]]})");
    EXPECT_EQ(client.ToJson(PD(std::pair{Binary{0}, 1e-7})), R"({"polynomial":[[0,1e-7]]})");

    // Several terms: whatever the map order, each term is written once and the
    // parameters come first.
    client.parameters.timeout.set(std::chrono::milliseconds(10));
    PD p(std::pair{Binary{0, 1}, 2.0}, std::pair{Binary{0}, -1.0}, std::pair{Binary{}, 1.0});
    std::string body = client.ToJson(p);
    JsonDocument doc;
    doc.Parse(body.c_str());
    ASSERT_TRUE(doc.IsObject()) << body;
    EXPECT_EQ(std::string(doc.MemberBegin()->name.GetString()), "timeout");
    std::string terms;
    for (auto const& t : p) terms += VolmoraClient::TermText<double>(t) + ",";
    EXPECT_EQ(body, R"({"timeout":10,"polynomial":[)" + terms.substr(0, terms.size() - 1) + "]}");
    for (char const* t : {"[0,1,2.0]", "[0,-1.0]", "1.0"})
        EXPECT_NE(terms.find(t), std::string::npos);

    PD cubic = p * PD(std::pair{Binary{2}, 1.0});
    EXPECT_THROW(
        {
            try {
                client.ToJson(cubic);
            } catch (std::out_of_range const& e) {
                EXPECT_STREQ(e.what(), "Poly must be quadratic");
                throw;
            }
        },
        std::out_of_range);
}

TEST(VolmoraClientTest, MatrixBodies) {
    VolmoraClient client;
    QuboMatrix<double> m(3);
    m.at(0, 0) = -1;
    m.at(0, 1) = 2;
    m.at(1, 2) = 0.5;
    m.at(2, 2) = -1;
    EXPECT_EQ(client.ToJson(m, 1.5),
              R"({"matrix":[[-1.0,2.0,0.0],[0.0,0.5],[-1.0]],"constant":1.5})");
    EXPECT_EQ(client.ToJson(m, 0.0), R"({"matrix":[[-1.0,2.0,0.0],[0.0,0.5],[-1.0]]})");
    EXPECT_EQ(client.ToJson(m, 1e-11), R"({"matrix":[[-1.0,2.0,0.0],[0.0,0.5],[-1.0]]})");
    // A negative constant is sent too, as the polynomial form sends its constant term.
    EXPECT_EQ(client.ToJson(m, -2.0),
              R"({"matrix":[[-1.0,2.0,0.0],[0.0,0.5],[-1.0]],"constant":-2.0})");
    QuboMatrix<int> one(1);
    one.at(0, 0) = 2;
    EXPECT_EQ(client.ToJson(one, 0), R"({"matrix":[[2]],"constant":0})");
    EXPECT_EQ(client.ToJson(QuboMatrix<int>(0), 3), R"({"matrix":[],"constant":3})");
    EXPECT_EQ(client.ToJson(QuboMatrix<double>(0), 0.0), R"({"matrix":[]})");

    // A large matrix (rows written in parallel) against a row-by-row rebuild.
    std::size_t const n = 101;
    QuboMatrix<int> big(n);
    std::string expected = R"({"matrix":[)";
    for (std::size_t i = 0; i < n; ++i) {
        expected += i ? ",[" : "[";
        for (std::size_t j = i; j < n; ++j) {
            int v = static_cast<int>((i * 31 + j * 7) % 13) - 6;
            big.at(i, j) = v;
            expected += (j > i ? "," : "") + std::to_string(v);
        }
        expected += "]";
    }
    expected += R"(],"constant":-4})";
    EXPECT_EQ(client.ToJson(big, -4), expected);
}

TEST(VolmoraClientTest, ResultReadsRepliesLeniently) {
    struct Case {
        char const* reply;
        std::vector<std::vector<int>> values;
        std::vector<double> energies;  // NaN: missing
    } const cases[] = {
        {R"({"energies":[1.5,2.5],"spins":[[0,1]]})", {{0, 1}, {}}, {1.5, 2.5}},
        {R"({"spins":[[1,0],[0,1]]})", {{1, 0}, {0, 1}}, {NAN, NAN}},
        {R"({"energies":"x"})", {}, {}},
        {R"({"energies":[1,"x"],"spins":[[1.0,1],3]})", {{0, 1}, {}}, {1.0, NAN}},
        {R"([1,2])", {}, {}},
    };
    for (auto const& c : cases) {
        JsonDocument doc;
        doc.Parse(c.reply);
        VolmoraClient::Result r(doc);
        ASSERT_EQ(r.solutions.size(), c.values.size()) << c.reply;
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_EQ(r.solutions[i].values, c.values[i]) << c.reply;
            EXPECT_EQ(r.solutions[i].frequency, 1u);
            if (std::isnan(c.energies[i])) {
                EXPECT_TRUE(std::isnan(r.solutions[i].energy)) << c.reply;
            } else {
                EXPECT_EQ(r.solutions[i].energy, c.energies[i]) << c.reply;
            }
        }
    }

    JsonDocument doc;
    doc.Parse(R"({"feasibilities":[true,1,false],
        "execution_time":{"annealing_time":999.9,"queue_time":1,"cpu_time":"2","time_stamps":[1.5,3]},
        "execution_parameters":{"timeout":100,"num_gpus":2.0,"num_iterations":7,
            "penalty_calibration":true,"penalty_multipliers":[0.5],"version":"v1.2"}})");
    VolmoraClient::Result r(doc);
    EXPECT_EQ(r.feasibilities, (boost::container::vector<bool>{true, false, false}));
    EXPECT_EQ(r.timing(), 999.9);
    EXPECT_EQ(r.annealing_time_ms(), 999);
    EXPECT_EQ(r.timing.queue_time.count(), 1.0);
    EXPECT_EQ(r.timing.cpu_time.count(), 0.0);
    ASSERT_EQ(r.timing.time_stamps.size(), 2u);
    EXPECT_EQ(r.timing.time_stamps[1].count(), 3.0);
    EXPECT_EQ(r.execution_parameters.timeout, 100.0);
    EXPECT_EQ(r.execution_parameters.num_gpus, 0);
    EXPECT_EQ(r.execution_parameters.num_iterations, 7);
    EXPECT_TRUE(r.execution_parameters.penalty_calibration);
    EXPECT_EQ(r.execution_parameters.penalty_multipliers, std::vector<double>{0.5});
    EXPECT_EQ(r.execution_parameters.version, "v1.2");

    doc.Parse(R"({"execution_time":[1],"execution_parameters":3})");
    VolmoraClient::Result empty(doc);
    EXPECT_EQ(empty.timing(), 0.0);
    EXPECT_TRUE(empty.timing.time_stamps.empty());
    EXPECT_EQ(empty.execution_parameters.version, "");

    empty.timing.annealing_time = utility::json::Milliseconds(1e300);
    EXPECT_THROW(empty.annealing_time_ms(), std::overflow_error);
}

/// The engine: "/health" and "/solve" with canned replies; records requests.
struct FakeEngine {
    FakeServer fake;
    std::mutex mutex;
    std::vector<std::string> paths;
    std::string authorization, body, content_encoding;
    int health_status = 200;
    std::string health_body = R"({"version":"2.1.0"})";
    int solve_status = 200;
    std::string solve_body;

    FakeEngine() {
        fake.server.Get("/v1/health", [this](httplib::Request const& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            paths.push_back(req.path);
            authorization = req.get_header_value("Authorization");
            res.status = health_status;
            res.set_content(health_body, "application/json");
        });
        fake.server.Post("/v1/solve", [this](httplib::Request const& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            paths.push_back(req.path);
            authorization = req.get_header_value("Authorization");
            content_encoding = req.get_header_value("Content-Encoding");
            body = req.body;
            res.status = solve_status;
            res.set_content(solve_body, "application/json");
        });
        fake.Start();
    }
    VolmoraClient Client() {
        VolmoraClient c;
        c.url.set(fake.url("/v1/"));
        c.token.set("secret-token");
        return c;
    }
};

TEST(VolmoraClientTest, SolveAgainstTheEngine) {
    FakeEngine engine;
    engine.solve_body = R"({"energies":[-1.0],"spins":[[1,0,1]],"feasibilities":[true]})";
    VolmoraClient client = engine.Client();
    EXPECT_EQ(client.GetVersion(), "2.1.0");
    EXPECT_EQ(engine.authorization, "Bearer secret-token");

    Poly<Ising, int> ising(std::pair{Ising{0, 1}, 1});
    auto spins = client.Solve(ising);
    ASSERT_EQ(spins.solutions.size(), 1u);
    EXPECT_EQ(spins.solutions[0].values, (std::vector<int>{1, -1, 1}));
    EXPECT_EQ(engine.content_encoding, "gzip");
    // s0 s1 with s = 2q - 1: 4 q0 q1 - 2 q0 - 2 q1 + 1.
    JsonDocument sent;
    sent.Parse(engine.body.c_str());
    ASSERT_TRUE(sent.IsObject()) << engine.body;
    EXPECT_EQ(sent["polynomial"].Size(), 4u);

    client.compression.set(false);
    auto binary = client.Solve(Poly<Binary, int>(std::pair{Binary{0, 1}, 1}));
    EXPECT_EQ(binary.solutions[0].values, (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(engine.body, R"({"polynomial":[[0,1,1]]})");
    EXPECT_EQ(engine.content_encoding, "");

    IsingMatrix<double> j(2);
    j.at(0, 0) = 1.0;   // h0
    j.at(0, 1) = -2.0;  // J01
    auto from_matrix = client.Solve(j, 0.5);
    EXPECT_EQ(from_matrix.solutions[0].values, (std::vector<int>{1, -1, 1}));
    // Q00 = 2 h0 - 2 J01 = 6, Q01 = 4 J01 = -8, Q11 = 0 - 2 J01 = 4; offset J01 - h0 = -3.
    EXPECT_EQ(engine.body, R"({"matrix":[[6.0,-8.0],[4.0]],"constant":-2.5})");
    EXPECT_EQ(engine.paths,
              (std::vector<std::string>{"/v1/health", "/v1/health", "/v1/solve", "/v1/health",
                                        "/v1/solve", "/v1/health", "/v1/solve"}));
}

TEST(VolmoraClientTest, ErrorRepliesBecomeVolmoraErrors) {
    FakeEngine engine;
    VolmoraClient client = engine.Client();
    Poly<Binary, double> p(std::pair{Binary{0}, 1.0});
    struct Case {
        int health_status;
        std::string health_body;
        int solve_status;
        std::string solve_body;
        bool version;  // call GetVersion instead of Solve
        std::string message;
        int code;
    } const cases[] = {
        {401, R"({"status":"bad token"})", 200, "{}", true, "status bad token", 401},
        {401, R"({"status":"bad token"})", 200, "{}", false, "status: bad token", 401},
        {502, "<html>gateway</html>", 200, "{}", true, "502: Bad Gateway", 502},
        {200, "{}", 400, R"({"error":"too many variables"})", false, "too many variables", 400},
        {200, "{}", 400, "{}", false, "400", 400},
        {200, "{}", 400, "[1]", false, "400", 400},
        {200, "{}", 502, "<html>", false, "502: Bad Gateway", 502},
        {200, "{}", 200, "", false, "Response json parse failed: The document is empty.", -1},
        {200, "not json", 200, "{}", true, "Response json parse failed: Invalid value.", -1},
    };
    for (auto const& c : cases) {
        engine.health_status = c.health_status;
        engine.health_body = c.health_body;
        engine.solve_status = c.solve_status;
        engine.solve_body = c.solve_body;
        try {
            if (c.version) {
                client.GetVersion();
            } else {
                client.Solve(p);
            }
            ADD_FAILURE() << c.message;
        } catch (VolmoraError const& e) {
            EXPECT_EQ(e.what(), c.message);
            EXPECT_EQ(e.code, c.code) << c.message;
        }
    }

    VolmoraClient bad;
    bad.url.set("ftp://engine");
    EXPECT_THROW(bad.GetVersion(), std::invalid_argument);
}

TEST(VolmoraClientTest, DumpsHoldTheExactTexts) {
    FakeEngine engine;
    engine.solve_body = R"({"energies":[0.0]} )";
    VolmoraClient client = engine.Client();
    {
        ScratchDir const dir("kestrin_dumps");
        client.write_request_data.set(dir / "request");
        client.write_response_data.set(dir / "response");
        client.Solve(Poly<Binary, double>(std::pair{Binary{0}, 1.0}));
        EXPECT_EQ(ReadFile(dir / "request"), engine.body);
        EXPECT_EQ(ReadFile(dir / "response"), engine.solve_body);
        EXPECT_EQ(ReadFile(dir / "request").find("secret-token"), std::string::npos);
    }

    // A failing request dump stops the solve after the health check, before
    // anything is posted.
    engine.paths.clear();
    client.write_request_data.set("/nonexistent_dir_kestrin/req.json");
    EXPECT_THROW(client.Solve(Poly<Binary, double>()), std::runtime_error);
    EXPECT_EQ(engine.paths, std::vector<std::string>{"/v1/health"});
}

TEST(VolmoraClientTest, ServiceMessageGoesToTheWarningSink) {
    FakeEngine engine;
    VolmoraClient client = engine.Client();
    std::vector<std::string> warnings;
    auto saved = output_warning;
    output_warning = [&](std::string const& text) { warnings.push_back(text); };
    for (char const* reply :
         {R"({"message":""})", R"({})", R"({"message":5})", R"({"message":"penalty adjusted"})"}) {
        engine.solve_body = reply;
        client.Solve(Poly<Binary, double>());
    }
    output_warning = saved;
    EXPECT_EQ(warnings, std::vector<std::string>{"penalty adjusted"});
}

}  // namespace
}  // namespace libtarro::client
