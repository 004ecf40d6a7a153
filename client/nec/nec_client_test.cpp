#include "client/nec/nec_client.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <mutex>
#include <tuple>

#include "client/detail/client_test_util.hpp"
#include "client/http/fake_server.hpp"
#include "core/poly_test_util.hpp"

namespace libtarro::client {
namespace {

using libtarro::testing::Var;
using namespace testing;
using BP = Poly<Binary, double>;
using BIP = Poly<Binary, int>;
using Term = ConstraintTerm<Binary, double, double>;

TEST(NECClientTest, RequestOfAPolynomial) {
    NECClient client;
    BP empty;
    EXPECT_EQ(client.ToJson(empty), R"({"qubo_param":[],"solve_param":{"offset":0.0}})");
    BP five;
    five += 5.0;
    EXPECT_EQ(client.ToJson(five), R"({"qubo_param":[],"solve_param":{"offset":5.0}})");

    // One term at a time keeps the storage order out of the comparison.
    struct Case {
        BP poly;
        std::string triple;
    };
    Case const cases[] = {
        {Var<BP>(0) * Var<BP>(1) * 2.0, R"(["0","1",2.0])"},
        {Var<BP>(17) * -1.0, R"(["17","17",-1.0])"},
        {Var<BP>(0) * 0.1, R"(["0","0",0.1])"},
        {Var<BP>(0) * 1e-7, R"(["0","0",1e-7])"},
        {Var<BP>(0) * 1e21, R"(["0","0",1e21])"},
        {Var<BP>(0) * 2.5e20, R"(["0","0",250000000000000000000.0])"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(client.ToJson(c.poly),
                  R"({"qubo_param":[)" + c.triple + R"(],"solve_param":{"offset":0.0}})");
    }
    BIP ints = Var<BIP>(0) * Var<BIP>(1) * -3;
    ints += 4;
    EXPECT_EQ(client.ToJson(ints), R"({"qubo_param":[["0","1",-3]],"solve_param":{"offset":4.0}})");

    BP cubic = Var<BP>(0) * Var<BP>(1) * Var<BP>(2);
    EXPECT_EQ(MessageOf<std::out_of_range>([&] { client.ToJson(cubic); }),
              "Poly must be quadratic");
}

TEST(NECClientTest, ParametersAreWrittenInTheirOrder) {
    NECClient client;
    auto& p = client.parameters;
    p.num_reads.set(10);
    p.beta_range.set({0.1f, 10.0f, 100});
    p.dense.set(false);
    p.vector_mode.set(nec::VectorMode::Accuracy);
    p.timeout.set(std::chrono::seconds(30));
    EXPECT_EQ(client.ParametersToJson(0.0).Dump(false),
              R"({"offset":0.0,"num_reads":10,"beta_range":[0.100000,10.000000,100],)"
              R"("dense":false,"vector_mode":"accuracy","timeout":30})");

    NECClient other;
    other.parameters.beta_list.set({});
    other.parameters.vector_mode.set(nec::VectorMode::Speed);
    other.parameters.num_results.set(2);
    other.parameters.num_sweeps.set(500);
    other.parameters.ve_num.set(0);
    EXPECT_EQ(other.ParametersToJson(-1.5).Dump(false),
              R"({"offset":-1.5,"num_results":2,"num_sweeps":500,"beta_list":[],)"
              R"("vector_mode":"speed","ve_num":0})");
    other.parameters.beta_list.set({0.5f, 1.0f});
    EXPECT_NE(other.ParametersToJson(0.0).Dump(false).find(R"("beta_list":[0.500000,1.000000])"),
              std::string::npos);
}

TEST(NECClientTest, SettersRefuseAndCopiesAreIndependent) {
    NECClient client;
    ExpectRefusals({
        {[&] { client.url.set(""); }, "url is empty"},
        {[&] { client.parameters.num_reads.set(0); }, "num_reads must be >= 1"},
        {[&] { client.parameters.num_results.set(0); }, "num_results must be >= 1"},
        {[&] { client.parameters.num_sweeps.set(0); }, "num_sweeps must be >= 1"},
        {[&] { client.parameters.timeout.set(std::chrono::seconds(-1)); }, "timeout must be >= 0"},
        {[&] { client.parameters.ve_num.set(-1); }, "ve_num must be >= 0"},
    });
    EXPECT_FALSE(client.url.get().has_value());
    EXPECT_FALSE(client.parameters.num_reads.get().has_value());

    client.token.set("first");
    client.set_onehot.set(true);
    client.parameters.beta_list.set({1.0f});
    NECClient copy(client);
    copy.token.set("second");
    copy.parameters.num_reads.set(3);
    copy.parameters.beta_list.set({2.0f});
    EXPECT_EQ(client.token.get(), "first");
    EXPECT_EQ(copy.token.get(), "second");
    EXPECT_TRUE(copy.set_onehot.get());
    EXPECT_FALSE(client.parameters.num_reads.get().has_value());
    EXPECT_EQ(*client.parameters.beta_list.get(), std::vector<float>{1.0f});
}

/// `poly` `op` `value`, whose penalty is the polynomial itself (no slack).
template <class C>
Constraint<Binary, C> Make(Poly<Binary, C> poly, typename Condition<C>::Op op, C value) {
    return Constraint<Binary, C>(
        std::move(poly), [](Poly<Binary, C> const& p, Quadratizer&) { return p; },
        Condition<C>{op, value}, "");
}

/// The constraint groups the request of `constraint` lists, with every flag set.
template <class C>
std::string Groups(Constraint<Binary, C> constraint) {
    NECClient client;
    client.set_onehot.set(true);
    client.set_andzero.set(true);
    client.set_orone.set(true);
    client.set_maxone.set(true);
    client.set_minmaxone.set(true);
    std::vector<ConstraintTerm<Binary, C, C>> terms;
    terms.emplace_back(std::move(constraint), C{1});
    // The model's step: the penalty and the polynomial in logical indices.
    terms[0].first.ComputePenalty();
    auto doc = Parse(client.ToJson(Poly<Binary, C>(), terms));
    std::string out;
    for (auto const& m : doc["solve_param"].GetObject()) {
        std::string key = m.name.GetString();
        if (key == "offset") continue;
        out += key + ":" + std::to_string(m.value.Size()) + ";";
        if (key == "maxone") out += std::to_string(m.value[0][0].GetInt()) + ";";
        if (key == "minmaxone") {
            out += std::to_string(m.value[0][0].GetInt()) + "," +
                   std::to_string(m.value[0][1].GetInt()) + ";";
        }
    }
    return out;
}

/// A constraint and the groups its request must list ("" for none).
template <class C>
struct GroupsCase {
    Constraint<Binary, C> constraint;
    std::string groups;
};

template <class C>
void ExpectGroups(std::initializer_list<GroupsCase<C>> cases) {
    for (GroupsCase<C> const& c : cases) {
        SCOPED_TRACE(c.constraint.text_func(c.constraint.poly));
        EXPECT_EQ(Groups(c.constraint), c.groups);
    }
}

TEST(NECClientTest, CountingConstraintsAreRecognised) {
    BP const q0 = Var<BP>(0), q1 = Var<BP>(1), q2 = Var<BP>(2), q3 = Var<BP>(3);
    using Op = Condition<double>;
    ExpectGroups<double>({
        {Make(q0 + q1 + q2, Op::EQ, 1.0), "onehot:1;"},
        {Make(q0 + q1 + q2 + 1.0, Op::EQ, 2.0), "onehot:1;"},
        {Make(q0 + q1 - 1.0, Op::EQ, 0.0), "onehot:1;"},
        {Make(q0 + q1, Op::LE, 1.0), "andzero:1;"},
        {Make(q0 + q1, Op::LT, 1.0), "maxone:1;0;"},
        {Make(q0 + q1 + q2 + q3, Op::LE, 1.0), "maxone:1;1;"},
        {Make(q0 + q1 + q2, Op::LT, 2.0), "maxone:1;1;"},
        {Make(q0 + q1 + q2, Op::LE, 2.0), "andzero:1;"},
        {Make(q0 + q1 + q2, Op::GE, 1.0), "orone:1;"},
        {Make(q0 + q1 + q2, Op::GT, 0.0), "orone:1;"},
        {Make(q0 + q1 + q2, Op::GT, 1.0), "minmaxone:1;2,3;"},
        {Make(q0 + q1 + q2, Op::GE, 3.0), "minmaxone:1;3,3;"},
        {Make(q0 + q1, Op::GE, 3.0), ""},
        {Make(q0 + q1, Op::LE, 2.0), ""},
        {Make(q0 + q1, Op::EQ, 2.0), ""},
        {Make(q0 + q1, Op::EQ, 0.0), ""},
        {Make(q0 * 2.0 + q1, Op::LE, 1.0), ""},
        {Make(q0 * q1 + q2, Op::LE, 1.0), ""},
        {Make(BP() + 1.0, Op::LE, 1.0), ""},
    });
}

// Int constraints have a coefficient test of their own: a sum is a counting
// constraint only when every coefficient is exactly 1. 2 x0 + x1 <= 1 (x0 must
// be 0) or x0 - x1 <= 0 sent as a counting group would let the service accept
// assignments the model refuses.
TEST(NECClientTest, IntCountingConstraintsNeedUnitCoefficients) {
    BIP const q0 = Var<BIP>(0), q1 = Var<BIP>(1), q2 = Var<BIP>(2);
    using Op = Condition<int>;
    ExpectGroups<int>({
        {Make(q0 + q1 + q2, Op::EQ, 1), "onehot:1;"},
        {Make(q0 + q1 + q2 + 1, Op::EQ, 2), "onehot:1;"},
        {Make(q0 + q1, Op::LE, 1), "andzero:1;"},
        {Make(q0 + q1 + q2, Op::LT, 2), "maxone:1;1;"},
        {Make(q0 + q1 + q2, Op::GE, 1), "orone:1;"},
        {Make(q0 + q1 + q2, Op::GT, 1), "minmaxone:1;2,3;"},
        {Make(q0 * 2 + q1, Op::LE, 1), ""},
        {Make(q0 * 2 + q1 * 2, Op::GE, 2), ""},
        {Make(q0 - q1, Op::LE, 0), ""},
        {Make(q0 * -1 + q1 + q2, Op::EQ, 1), ""},
        {Make(q0 * q1 + q2, Op::LE, 1), ""},
    });
}

/// (i, j, coefficient) of every QUBO triple and the offset of a request, sorted.
std::pair<std::vector<std::tuple<std::string, std::string, double>>, double> Qubo(
    std::string const& body) {
    auto doc = Parse(body);
    std::vector<std::tuple<std::string, std::string, double>> triples;
    for (auto const& t : doc["qubo_param"].GetArray()) {
        triples.emplace_back(t[0].GetString(), t[1].GetString(), t[2].GetDouble());
    }
    std::sort(triples.begin(), triples.end());
    return {triples, doc["solve_param"]["offset"].GetDouble()};
}

// Every combination of objective, constraint and weight types folds each
// penalty times its own weight into the QUBO. The penalties here are the
// polynomials themselves: (q0 + q1 - 1) w1 + (q1 q2) w2 + objective 4 q2.
TEST(NECClientTest, WeightedPenaltiesEnterTheQuboForEveryNumberType) {
    using Triples = std::vector<std::tuple<std::string, std::string, double>>;
    NECClient client;
    {
        BP const q0 = Var<BP>(0), q1 = Var<BP>(1), q2 = Var<BP>(2);
        std::vector<Term> terms;
        terms.emplace_back(Make(q0 + q1 - 1.0, Condition<double>::EQ, 0.0), 2.5);
        terms.emplace_back(Make(q1 * q2, Condition<double>::EQ, 0.0), 0.5);
        EXPECT_EQ(
            Qubo(client.ToJson(q2 * 4.0, terms)),
            std::pair(Triples{{"0", "0", 2.5}, {"1", "1", 2.5}, {"1", "2", 0.5}, {"2", "2", 4.0}},
                      -2.5));
    }
    {
        BIP const q0 = Var<BIP>(0), q1 = Var<BIP>(1), q2 = Var<BIP>(2);
        std::vector<ConstraintTerm<Binary, int, int>> terms;
        terms.emplace_back(Make(q0 + q1 - 1, Condition<int>::EQ, 0), 3);
        terms.emplace_back(Make(q1 * q2, Condition<int>::EQ, 0), 2);
        EXPECT_EQ(
            Qubo(client.ToJson(q2 * 4, terms)),
            std::pair(Triples{{"0", "0", 3}, {"1", "1", 3}, {"1", "2", 2}, {"2", "2", 4}}, -3.0));
        // Int constraints in a double model, with double weights.
        std::vector<ConstraintTerm<Binary, int, double>> mixed;
        mixed.emplace_back(terms[0].first, 2.5);
        mixed.emplace_back(terms[1].first, 0.5);
        EXPECT_EQ(
            Qubo(client.ToJson(Var<BP>(2) * 4.0, mixed)),
            std::pair(Triples{{"0", "0", 2.5}, {"1", "1", 2.5}, {"1", "2", 0.5}, {"2", "2", 4.0}},
                      -2.5));
    }
}

TEST(NECClientTest, GroupsFollowFlagsAndPenaltiesAlwaysEnterTheQubo) {
    BP const q0 = Var<BP>(0), q1 = Var<BP>(1), q2 = Var<BP>(2);
    std::vector<Term> terms;
    terms.emplace_back(constraint::EqualTo(q0 + q1 + q2, 1.0, ""), 2.0);
    NECClient client;
    auto without = Parse(client.ToJson(BP(), terms));
    EXPECT_FALSE(without["solve_param"].HasMember("onehot"));
    EXPECT_GT(without["qubo_param"].Size(), 0u);
    client.set_onehot.set(true);
    auto with = Parse(client.ToJson(BP(), terms));
    ASSERT_TRUE(with["solve_param"].HasMember("onehot"));
    auto const& group = with["solve_param"]["onehot"][0];
    std::vector<std::string> names;
    for (auto const& n : group.GetArray()) names.push_back(n.GetString());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"0", "1", "2"}));

    // A weight of 0 adds nothing to the QUBO, and the group is still listed.
    terms[0].second = 0.0;
    auto weightless = Parse(client.ToJson(BP(), terms));
    EXPECT_EQ(weightless["qubo_param"].Size(), 0u);
    EXPECT_TRUE(weightless["solve_param"].HasMember("onehot"));

    // Integer constraints: coefficient exactly 1, integer right-hand sides.
    using IntTerm = ConstraintTerm<Binary, int, int>;
    std::vector<IntTerm> ints;
    ints.emplace_back(Make(Var<BIP>(0) + Var<BIP>(1), Condition<int>::LE, 1), 1);
    client.set_andzero.set(true);
    auto int_doc = Parse(client.ToJson(BIP(), ints));
    EXPECT_TRUE(int_doc["solve_param"].HasMember("andzero"));
}

TEST(NECClientTest, ReplyIsReadLeniently) {
    auto read = [](char const* text) { return NECClient::Result(Parse(text)); };
    auto empty = read("{}");
    EXPECT_TRUE(empty.solutions.empty());
    EXPECT_TRUE(empty.solution_info.empty());
    EXPECT_EQ(empty.timing.execution_time, 0.0);

    auto one = read(R"({"result":[{"spin":{"2":1,"0":1},"energy":-3}]})");
    ASSERT_EQ(one.solutions.size(), 1u);
    EXPECT_EQ(one.solutions[0].values, (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(one.solutions[0].energy, -3.0);
    EXPECT_EQ(one.solutions[0].frequency, 1u);
    EXPECT_EQ(one.solution_info[0].spin, (std::vector<int>{1, 0, 1}));
    EXPECT_FALSE(one.solution_info[0].constraint);
    EXPECT_TRUE(one.timing.time.empty());

    auto timed = read(R"({"result":[{"spin":{"0":1},"time":0.25,"constraint":true,)"
                      R"("memory_usage":3}],"timing":{"execution_time":12.9,"total_time":40}})");
    EXPECT_EQ(timed.timing.execution_time, 12.9);
    EXPECT_EQ(timed.timing.total_time, 40.0);
    EXPECT_EQ(timed.timing.time, std::vector<double>{0.25});
    EXPECT_EQ(timed.annealing_time_ms(), 12);
    EXPECT_TRUE(timed.solution_info[0].constraint);
    EXPECT_EQ(timed.solution_info[0].memory_usage, 3.0);
    EXPECT_EQ(timed.solution_info[0].time, 0.25);

    struct Case {
        char const* element;
        std::vector<int> values;
        double energy;
        bool constraint;
    };
    Case const cases[] = {
        {R"({})", {0}, 0.0, false},
        {R"({"spin":{}})", {0}, 0.0, false},
        {R"({"spin":7,"energy":"1.5"})", {0}, 0.0, false},
        {R"({"spin":{"3":5},"energy":2,"constraint":1})", {0, 0, 0, 5}, 2.0, false},
        {R"({"spin":{"3a":1},"constraint":"true"})", {0, 0, 0, 1}, 0.0, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.element);
        auto r = read((std::string(R"({"result":[)") + c.element + "]}").c_str());
        EXPECT_EQ(r.solutions[0].values, c.values);
        EXPECT_EQ(r.solutions[0].energy, c.energy);
        EXPECT_EQ(r.solution_info[0].constraint, c.constraint);
    }
    // The walk stops at the first element that is not an object.
    EXPECT_EQ(read(R"({"result":[{},5,{}],"timing":{}})").solutions.size(), 1u);
    EXPECT_EQ(read(R"({"result":[{},5,{}],"timing":{}})").timing.time.size(), 1u);
    EXPECT_THROW(read(R"({"result":[{"spin":{"x":1}}]})"), std::invalid_argument);
    EXPECT_THROW(read(R"({"result":[{"spin":{"99999999999999999999":1}}]})"), std::out_of_range);
    // A minus sign wraps the index: refused instead of sizing the list with it.
    EXPECT_THROW(read(R"({"result":[{"spin":{"-1":1}}]})"), std::out_of_range);
    EXPECT_THROW(read(R"({"result":[{"spin":{"4611686018427387903":1}}]})"), std::out_of_range);
}

/// A stand-in service answering "/api/nec/solve" with `reply`.
struct FakeNEC {
    FakeServer fake;
    std::mutex mutex;
    std::string body;
    std::string authorization;
    std::string path;
    int status = 200;
    std::string reply = R"({"result":[{"spin":{"0":1,"1":0,"2":1},"energy":-1}]})";

    FakeNEC() {
        auto handler = [this](httplib::Request const& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            body = req.body;
            path = req.path;
            authorization = req.get_header_value("Authorization");
            res.status = status;
            res.set_content(reply, "application/json");
        };
        fake.server.Post("/api/nec/solve", handler);
        fake.server.Post("/base/solve", handler);
        fake.Start();
    }
};

TEST(NECClientTest, SolveSendsTheRequestAndMapsSpins) {
    FakeNEC nec;
    NECClient client;
    client.url.set(nec.fake.url("/api/nec"));
    // Replies name only variables of the problem sent.
    nec.reply = R"({"result":[{"spin":{"0":1,"1":0},"energy":-1}]})";
    Poly<Ising, double> s = Var<Poly<Ising, double>>(0) * Var<Poly<Ising, double>>(1);
    auto const r = client.Solve(s);
    EXPECT_EQ(r.solutions[0].values, (std::vector<int>{1, -1}));
    EXPECT_EQ(r.solution_info[0].spin, (std::vector<int>{1, 0}));
    EXPECT_EQ(nec.path, "/api/nec/solve");
    EXPECT_EQ(nec.authorization, "");
    auto doc = Parse(nec.body);
    EXPECT_EQ(doc["solve_param"]["offset"].GetDouble(), 1.0);

    client.token.set("secret");
    client.url.set(nec.fake.url("/base"));
    auto const m = IsingMatrix<int>::FromFlat(1, std::vector<int>{3});
    nec.reply = R"({"result":[{"spin":{"0":0},"energy":-1}]})";
    EXPECT_EQ(client.Solve(m, 2).solutions[0].values, std::vector<int>{-1});
    EXPECT_EQ(nec.path, "/base/solve");
    EXPECT_EQ(nec.authorization, "Bearer secret");
    // s0 = 2q0 - 1: 3 s0 + 2 = 6 q0 - 1.
    EXPECT_EQ(Parse(nec.body)["solve_param"]["offset"].GetDouble(), -1.0);
    EXPECT_EQ(Parse(nec.body)["qubo_param"][0][2].GetInt(), 6);
}

TEST(NECClientTest, ServiceErrorsBecomeNECErrors) {
    struct Case {
        int status;
        std::string reply;
        std::string message;
        int code;
    };
    Case const cases[] = {
        {400, R"({"code":"E100","message":"invalid parameter"})", "E100: invalid parameter", 400},
        {400, R"({"message":"invalid parameter"})", "invalid parameter", 400},
        {400, "{}", "400", 400},
        {400, R"({"code":400,"message":"x"})", "x", 400},
        {400, "[1,2]", "400", 400},
        {400, "oops", "400: Bad Request", 400},
        {503, "", "503: Service Unavailable", 503},
        {599, "oops", "599: ", 599},
        {200, "", "Response json parse failed: The document is empty.", -1},
        {200, "{} x",
         "Response json parse failed: The document root must not be followed by other values.", -1},
    };
    FakeNEC nec;
    NECClient client;
    client.url.set(nec.fake.url("/api/nec"));
    for (Case const& c : cases) {
        SCOPED_TRACE(c.reply);
        nec.status = c.status;
        nec.reply = c.reply;
        try {
            client.Solve(BP());
            ADD_FAILURE();
        } catch (NECError const& e) {
            EXPECT_EQ(e.what(), c.message);
            EXPECT_EQ(e.code, c.code);
        }
    }
}

TEST(NECClientTest, DumpsAndRefusedConnections) {
    FakeNEC nec;
    nec.reply = "";
    NECClient client;
    client.url.set(nec.fake.url("/api/nec"));
    {
        ScratchDir const dir("nec_dump");
        client.write_request_data.set(dir / "request.json");
        client.write_response_data.set(dir / "response.json");
        EXPECT_THROW(client.Solve(BP()), NECError);  // the empty reply is still kept
        EXPECT_TRUE(std::filesystem::exists(dir / "response.json"));
        EXPECT_EQ(std::filesystem::file_size(dir / "response.json"), 0u);
        EXPECT_EQ(ReadFile(dir / "request.json"),
                  R"({"qubo_param":[],"solve_param":{"offset":0.0}})");
    }

    NECClient refused;
    refused.url.set("http://127.0.0.1:1/api/nec");
    try {
        refused.Solve(BP());
        ADD_FAILURE();
    } catch (NECError const& e) {
        EXPECT_STREQ(e.what(), "Connection failed");
        EXPECT_EQ(e.code, -1);
    }
}

/// A spin key sizes the value list: one naming no variable of the problem is
/// refused (a 63-byte reply with the key "100000000" for a two-variable problem
/// used to build a list of 100 million values).
TEST(NECClientTest, SpinKeysOutsideTheProblemAreRefused) {
    auto reply = [](std::string const& key) {
        return R"({"result":[{"spin":{"0":1,")" + key + R"(":1},"energy":-1}]})";
    };
    struct Case {
        char const* key;
        std::size_t num_variables;
        bool refused;
    } const cases[] = {
        {"1", 2, false},           {"2", 2, true},           {"100000000", 2, true},
        {"299999", 300000, false}, {"300000", 300000, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.key);
        auto doc = Parse(reply(c.key));
        if (c.refused) {
            EXPECT_THROW(NECClient::Result(doc, c.num_variables), std::out_of_range);
        } else {
            EXPECT_EQ(NECClient::Result(doc, c.num_variables).solutions[0].values.size(),
                      std::stoul(c.key) + 1);
        }
    }
    EXPECT_THROW(NECClient::Result(Parse(reply("100000000"))), std::out_of_range);

    // Through a solve: the problem sent bounds the keys of its reply.
    FakeNEC nec;
    NECClient client;
    client.url.set(nec.fake.url("/api/nec"));
    nec.reply = reply("100000000");
    EXPECT_THROW(client.Solve(Var<BP>(0) * Var<BP>(1)), std::out_of_range);
    nec.reply = reply("1");
    auto const matrix = QuboMatrix<double>::FromFlat(2, std::vector<double>{0, 0, 0});
    EXPECT_EQ(client.Solve(matrix, 0.0).solutions[0].values, (std::vector<int>{1, 1}));
    nec.reply = reply("2");
    EXPECT_THROW(client.Solve(matrix, 0.0), std::out_of_range);
}

}  // namespace
}  // namespace libtarro::client
