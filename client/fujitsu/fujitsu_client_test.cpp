/*
 * Checks the client from the inside out: stored settings and parameters, the exact text of request
 * bodies, the reading of error bodies and replies, and finally whole solves over HTTP against a
 * local server. The first groups work on literals without a network. The solves use FakeDA, which
 * answers from queues of prepared replies and records what arrives, so the tests can compare the
 * order and number of requests. Most of them also hold a RecordedPauses, which swaps the global
 * sleep hook for a recorder; this keeps sixty retries fast and makes the pauses themselves
 * testable.
 */
#include "client/fujitsu/fujitsu_client.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "client/http/fake_server.hpp"
#include "core/poly_test_util.hpp"

namespace libtarro::client {
namespace {

using namespace fujitsu;
using testing::FakeServer;

using DAPT = FujitsuClient<DAPTSolverClientParameters, EndpointVersion::V1>;
using DA2PT = FujitsuClient<DA2PTSolverClientParameters, EndpointVersion::V2>;
using DAExpert = FujitsuClient<DASolverExpertClientParameters, EndpointVersion::V1>;
using DA2Expert = FujitsuClient<DA2SolverExpertClientParameters, EndpointVersion::V2>;
using DAMixed = FujitsuClient<DAMixedModeSolverClientParameters, EndpointVersion::V1>;
using DA2Mixed = FujitsuClient<DA2MixedModeSolverClientParameters, EndpointVersion::V2>;
using DA = FujitsuClient<DASolverClientParameters, EndpointVersion::V1>;
using DA2 = FujitsuClient<DA2SolverClientParameters, EndpointVersion::V2>;
using PD = Poly<Binary, double>;
using PI = Poly<Binary, int>;

// A syntax error is not reported here: the document then stays null, so callers whose text comes
// from the code under test check IsObject before they index into it.
JsonDocument Parse(std::string const& text) {
    JsonDocument doc;
    doc.Parse(text.c_str(), text.size());
    return doc;
}

// Returns the text of the exception, whatever its type; tests that care about the type use
// EXPECT_THROW or a catch clause. The fallback text makes an absent exception show up as a
// readable mismatch.
template <class F>
std::string MessageOf(F&& f) {
    try {
        f();
    } catch (std::exception const& e) {
        return e.what();
    }
    return "(no exception)";
}

// ---------------------------------------------------------------------------
// Settings and parameters
// ---------------------------------------------------------------------------

TEST(FujitsuClientTest, SettingsDefaultsAndSetterChecks) {
    DAPT client;
    EXPECT_EQ(client.token.get(), "");
    EXPECT_EQ(client.url.get(), DAPT::kDefaultUrl);
    EXPECT_FALSE(client.proxy.get().has_value());
    EXPECT_FALSE(client.write_request_data.get().has_value());
    EXPECT_EQ(DAPT::kNumBits, 1024);
    EXPECT_EQ(DA2::kNumBits, 8192);
    EXPECT_EQ(std::string(DA2::kVersion), "v2");

    // A refused value must leave the old one in place, which the comparison with the default url
    // after these two lines confirms.
    EXPECT_EQ(MessageOf([&] { client.url.set(""); }), "url is empty.");
    EXPECT_EQ(MessageOf([&] { client.token.set(""); }), "token is not provided.");
    EXPECT_EQ(client.url.get(), DAPT::kDefaultUrl);
    // Unlike url and token, the proxy accepts an empty text. It is stored as a present but empty
    // value, which differs from the initial state without any value.
    client.proxy.set("");
    EXPECT_EQ(client.proxy.get(), std::optional<std::string>(""));

    DAPT built("", "", "");  // empty arguments keep the defaults, raise nothing
    EXPECT_EQ(built.url.get(), DAPT::kDefaultUrl);
    // The arguments are token, url and proxy, in that order.
    DAPT with("tok", "http://x/da", "http://p:1");
    EXPECT_EQ(with.token.get(), "tok");
    EXPECT_EQ(with.proxy.get(), std::optional<std::string>("http://p:1"));
}

// Accessors such as url and parameters.number_runs work on the state of the object that holds
// them. A memberwise copy of anything that points back to its owner would tie the copy to the
// source, so copying and assigning are both tried here.
TEST(FujitsuClientTest, CopiesAreIndependentAndKeepTheirOwnAccessors) {
    // Held on the heap so that it can be destroyed while the copy is still in use.
    auto source = std::make_unique<DA2Expert>("tok");
    source->parameters.number_runs.set(16);
    source->parameters.guidance_config.set({{"0", true}});
    DA2Expert copy(*source);
    copy.url.set("http://copy/da");
    copy.parameters.number_runs.set(32);
    EXPECT_EQ(source->url.get(), DA2Expert::kDefaultUrl);
    EXPECT_EQ(source->parameters.number_runs.get(), std::optional<int>(16));
    source.reset();  // the copy's accessors never refer to the source
    EXPECT_EQ(copy.token.get(), "tok");
    EXPECT_EQ(copy.parameters.guidance_config.get()->at("0"), true);

    // Assignment is a separate path from copy construction: the target already has accessors of
    // its own, and these must keep referring to the target after it takes over the values.
    DA2Expert target;
    target = copy;
    // Set on the target after the assignment; the copy must still report no temperature.
    target.parameters.temperature_start.set(2.0f);
    EXPECT_FALSE(copy.parameters.temperature_start.get().has_value());
    EXPECT_EQ(target.parameters.number_runs.get(), std::optional<int>(32));
}

TEST(FujitsuParametersTest, ValuesAreStoredUncheckedInTheirOwnPrecision) {
    DA2PTSolverClientParameters p;
    EXPECT_FALSE(p.number_iterations.get().has_value());
    // A negative count is stored as it is, since the setter makes no range check.
    p.number_iterations.set(-1);
    EXPECT_EQ(p.number_iterations.get(), std::optional<int>(-1));
    // 0.1 has no exact float form. The nearest float, widened to double, is 0.10000000149011612,
    // which proves that the value is kept in single precision.
    p.maximum_replica_temperature.set(static_cast<float>(0.1));
    EXPECT_EQ(static_cast<double>(*p.maximum_replica_temperature.get()), 0.10000000149011612);
    // Floats of this size, between 2^26 and 2^27, lie 8 apart, so 123456789 is rounded to the
    // nearest multiple of 8, 123456792.
    p.maximum_replica_temperature.set(static_cast<float>(123456789.0));
    EXPECT_EQ(static_cast<double>(*p.maximum_replica_temperature.get()), 123456792.0);

    DASolverExpertClientParameters expert;
    DA2SolverClientParameters plain;
    // The mode follows from the parameter type: true for the expert type, false for the plain one.
    EXPECT_TRUE(expert.expert_mode.get());
    EXPECT_FALSE(plain.expert_mode.get());
    plain.expert_mode.set(true);  // read-only: ignored
    EXPECT_FALSE(plain.expert_mode.get());

    // An empty map counts as set, which is different from never having been set: the request then
    // contains "guidance_config":{}.
    plain.guidance_config.set({});
    EXPECT_TRUE(plain.guidance_config.get().has_value());
    plain.guidance_config.set({{"0", true}});
    // Setting replaces the whole map. The entry "0" from the line before must be gone, not merged
    // with "1".
    plain.guidance_config.set({{"1", false}});
    EXPECT_EQ(*plain.guidance_config.get(), (GuidanceConfig{{"1", false}}));
    plain.guidance_config.set(*plain.guidance_config.get());  // its own map: unchanged
    EXPECT_EQ(*plain.guidance_config.get(), (GuidanceConfig{{"1", false}}));
}

// ---------------------------------------------------------------------------
// Request body
// ---------------------------------------------------------------------------

TEST(FujitsuRequestTest, ProblemDocuments) {
    // The comparisons are on exact text, so they fix the member order, the absence of spaces and
    // the number format as well as the content.
    DAPT pt;
    EXPECT_EQ(pt.MakeRequestJson(PD()), R"({"binary_polynomial":{"terms":[]},"fujitsuDAPT":{}})");
    // A constant term has no variables, and its "polynomials" member is left out instead of being
    // written as an empty list.
    EXPECT_EQ(pt.MakeRequestJson(PD(3.0)),
              R"({"binary_polynomial":{"terms":[{"coefficient":3.0}]},"fujitsuDAPT":{}})");
    // The variables are given as 7, 3 and written in ascending order as 3, 7.
    EXPECT_EQ(pt.MakeRequestJson(PD(std::pair{Binary{7, 3}, 1.5})),
              R"({"binary_polynomial":{"terms":[{"coefficient":1.5,"polynomials":[3,7]}]},)"
              R"("fujitsuDAPT":{}})");
    // Integer coefficients have no decimal part: 5 stays 5, while a double of the same value would
    // be written as 5.0.
    EXPECT_EQ(pt.MakeRequestJson(PI(std::pair{Binary{2}, 5})),
              R"({"binary_polynomial":{"terms":[{"coefficient":5,"polynomials":[2]}]},)"
              R"("fujitsuDAPT":{}})");

    // Coefficients of type double keep a mark of being real: 1 becomes 1.0. Large values are
    // spelled out up to 1e20 and switch to an exponent at 1e21; on the small side 1e-7 has one as
    // well.
    struct Case {
        double coefficient;
        char const* text;
    } const numbers[] = {{1, "1.0"},     {-2, "-2.0"},   {0.1, "0.1"},
                         {1e21, "1e21"}, {1e-7, "1e-7"}, {1e20, "100000000000000000000.0"}};
    for (auto const& c : numbers) {
        EXPECT_EQ(pt.MakeRequestJson(PD(std::pair{Binary{0}, c.coefficient})),
                  std::string(R"({"binary_polynomial":{"terms":[{"coefficient":)") + c.text +
                      R"(,"polynomials":[0]}]},"fujitsuDAPT":{}})");
    }

    DA2PT pt2;
    // Float parameters use six fixed decimals, 0.500000, unlike the coefficients, which use as
    // many digits as they need.
    pt2.parameters.offset_increase_rate.set(0.5f);
    QuboMatrix<double> m(2);
    // Values go into the diagonal and the upper triangle. The entry below the diagonal is not set
    // and appears as 0.0 at the start of the second row.
    m.at(0, 0) = 1;
    m.at(0, 1) = 2;
    m.at(1, 1) = -0.5;
    EXPECT_EQ(pt2.MakeRequestJson(m),
              R"({"qubo_matrix":{"qubo":[{"qubo_row":[1.0,2.0]},{"qubo_row":[0.0,-0.5]}]},)"
              R"("fujitsuDA2PT":{"offset_increase_rate":0.500000}})");
    QuboMatrix<int> mi(2);
    mi.at(0, 1) = 4;
    EXPECT_EQ(pt.MakeRequestJson(mi),
              R"({"qubo_matrix":{"qubo":[{"qubo_row":[0,4]},{"qubo_row":[0,0]}]},)"
              R"("fujitsuDAPT":{}})");
    // A matrix without rows still produces the "qubo" member, with an empty list.
    EXPECT_EQ(pt.MakeRequestJson(QuboMatrix<int>(0)),
              R"({"qubo_matrix":{"qubo":[]},"fujitsuDAPT":{}})");
}

TEST(FujitsuRequestTest, LargeProblemsAreWrittenWholeAndCubicTermsRefused) {
    // Enough terms and rows to be written by several tasks.
    PD poly;
    // The pairs (0,1), (1,2) up to (299,300) are all different, so no terms merge and 300 remain.
    // The coefficients are multiples of 0.25, from 0.25 to 75, and are exact in binary, so
    // equality after the round trip is a fair test.
    for (unsigned i = 0; i < 300; ++i) poly += PD(std::pair{Binary{i, i + 1}, 0.25 * (i + 1)});
    DA client;
    JsonDocument doc = Parse(client.MakeRequestJson(poly));
    ASSERT_TRUE(doc.IsObject());
    auto const& terms = doc["binary_polynomial"]["terms"];
    // A fatal check, so the loop below does not run on a list of the wrong length.
    ASSERT_EQ(terms.Size(), poly.size());
    PD rebuilt;
    // The polynomial is put together again from the parsed terms instead of comparing text, so the
    // order in which the terms were written does not matter.
    for (auto const& t : terms.GetArray()) {
        auto const& p = t["polynomials"];
        rebuilt +=
            PD(std::pair{Binary{p[0].GetUint(), p[1].GetUint()}, t["coefficient"].GetDouble()});
    }
    EXPECT_EQ(::libtarro::testing::Terms(rebuilt), ::libtarro::testing::Terms(poly));

    // 97 is prime, so the rows cannot be shared out evenly among several tasks, and an error at
    // the end of a block would show.
    QuboMatrix<int> big(97);
    for (std::size_t i = 0; i < 97; ++i)
        for (std::size_t j = i; j < 97; ++j)
            big.at(i, j) = static_cast<int>((i * 31 + j * 7) % 13) - 6;
    // The document is replaced here, so the reference to the terms taken from the old one must not
    // be used from this point on.
    doc = Parse(client.MakeRequestJson(big));
    auto const& rows = doc["qubo_matrix"]["qubo"];
    ASSERT_EQ(rows.Size(), 97u);
    // The whole square is compared, including the part below the diagonal that the fill loop did
    // not touch.
    for (std::size_t i = 0; i < 97; ++i) {
        auto const& row = rows[static_cast<rapidjson::SizeType>(i)]["qubo_row"];
        ASSERT_EQ(row.Size(), 97u);
        for (std::size_t j = 0; j < 97; ++j) {
            EXPECT_EQ(row[static_cast<rapidjson::SizeType>(j)].GetInt(), big(i, j));
        }
    }

    // Index 500 lies outside 0 to 300, so the product really has three variables per term. With an
    // index already in a term it would shrink back to two, because x*x equals x for binary
    // variables.
    PD cubic = poly * PD(std::pair{Binary{500}, 1.0});
    EXPECT_EQ(MessageOf([&] { client.MakeRequestJson(cubic); }), "Poly must be quadratic");
    // The refusal comes from the polynomial's own check and has a standard type, not the client's
    // error type.
    EXPECT_THROW(client.MakeRequestJson(cubic), std::out_of_range);
}

TEST(FujitsuRequestTest, ParameterMembersInRequestOrder) {
    // With nothing set, the parameter object still holds expert_mode, which has a value from the
    // start. The mixed mode below has no such member and gives {}.
    EXPECT_EQ(DA().MakeRequestJson(PD()),
              R"({"binary_polynomial":{"terms":[]},"fujitsuDA":{"expert_mode":false}})");
    // The expert variant shares the key "fujitsuDA" with the plain one, so the flag is what tells
    // the two apart in the request.
    EXPECT_EQ(DAExpert().MakeRequestJson(PD()),
              R"({"binary_polynomial":{"terms":[]},"fujitsuDA":{"expert_mode":true}})");
    EXPECT_EQ(DA2Mixed().MakeRequestJson(PD()),
              R"({"binary_polynomial":{"terms":[]},"fujitsuDA2MixedMode":{}})");

    DAExpert expert;
    auto& p = expert.parameters;
    // Set in accessor order; the request follows the value order.
    p.temperature_mode.set(TemperatureMode::INVERSE_ROOT);
    p.temperature_start.set(3.0f);
    p.temperature_interval.set(100);
    p.temperature_decay.set(0.5f);
    p.offset_increase_rate.set(1000);
    p.noise_model.set(NoiseModel::GIBBS);
    p.number_runs.set(20);
    // The quote inside the key has to be escaped in the output; written raw, it would end the JSON
    // string early.
    p.guidance_config.set({{"a\"b", true}});
    p.number_iterations.set(-7);
    p.solution_mode.set(SolutionMode::QUICK);
    EXPECT_EQ(
        expert.MakeRequestJson(PD()),
        R"({"binary_polynomial":{"terms":[]},"fujitsuDA":{"expert_mode":true,)"
        R"("number_iterations":-7,"number_runs":20,"solution_mode":"QUICK",)"
        R"("guidance_config":{"a\"b":true},"noise_model":"GIBBS","offset_increase_rate":1000,)"
        R"("temperature_decay":0.500000,"temperature_interval":100,)"
        R"("temperature_mode":"INVERSE_ROOT","temperature_start":3.000000}})");

    DA2PT pt;
    // With six decimals this value is written as 0.000000, although the member is present because
    // it was set.
    pt.parameters.maximum_replica_temperature.set(1e-7f);
    pt.parameters.guidance_config.set({});
    pt.parameters.number_replicas.set(26);
    EXPECT_EQ(pt.MakeRequestJson(PD()),
              R"({"binary_polynomial":{"terms":[]},"fujitsuDA2PT":{"number_replicas":26,)"
              R"("maximum_replica_temperature":0.000000,"guidance_config":{}}})");

    // An enumeration value outside its table is written as the empty text.
    DA da;
    da.parameters.solution_mode.set(static_cast<SolutionMode>(7));
    EXPECT_EQ(da.MakeRequestJson(PD()),
              R"({"binary_polynomial":{"terms":[]},"fujitsuDA":{"expert_mode":false,)"
              R"("solution_mode":""}})");

    // Many guidance entries are written in chunks: every entry once.
    GuidanceConfig guidance;
    // Keys 0 to 99, with true for the 34 multiples of three. The varied values reveal an entry
    // that was paired with the wrong key.
    for (int i = 0; i < 100; ++i) guidance.emplace(std::to_string(i), i % 3 == 0);
    da.parameters.guidance_config.set(guidance);
    JsonDocument doc = Parse(da.MakeRequestJson(PD()));
    auto const& written = doc["fujitsuDA"]["guidance_config"];
    ASSERT_EQ(written.MemberCount(), 100u);
    // Each entry is looked up by name, so the written order is left open. An unknown name makes
    // at() throw and fails the test.
    for (auto const& m : written.GetObject()) {
        EXPECT_EQ(m.value.GetBool(), guidance.at(m.name.GetString()));
    }
}

// ---------------------------------------------------------------------------
// Error bodies
// ---------------------------------------------------------------------------

TEST(FujitsuErrorTest, ResponseHandlerClassifiesErrorBodies) {
    // The three outcomes correspond to three exception types, and callers react differently to
    // them: a request limit leads to another attempt, and an invalid job id during a removal lets
    // the submission go on.
    enum Kind { kError, kLimit, kInvalidId };
    // The rows trace how a body is sorted. A body that is not JSON falls back to the status and
    // its standard text. An "error" object gives "code title: message", with absent parts left
    // empty, hence " : ". A "message" list is printed entry by entry. The limit text must match
    // exactly: with a trailing space, or in a second entry, it stays an ordinary error. The job id
    // text needs to match only at its start.
    struct Case {
        int status;
        char const* body;
        Kind kind;
        std::string message;
    } const cases[] = {
        {503, "not json", kError, "503: Service Unavailable"},
        {599, "", kError, "599: "},
        {400, R"({"error":{}})", kError, " : "},
        {400, R"({"error":{"code":"E1","title":"Bad","message":"no"}})", kError, "E1 Bad: no"},
        {400, R"({"error":"text"})", kError, "no error message"},
        {400, R"({"message":[]})", kError, ""},
        {400, R"([1,2])", kError, ""},
        {400, R"({"message":7})", kError, ""},
        {400, R"({"message":"plain"})", kError, "plain"},
        {400,
         R"({"message":[{"message":"a","method":"GET","detail":"d","time":"t"},)"
         R"({"message":"Exceed limit of number of request."}]})",
         kError,
         "message: a, method: GET, detail: d, time: t\n"
         "message: Exceed limit of number of request., method: , detail: , time: \n"},
        {400, R"({"message":[3]})", kError, "message: , method: , detail: , time: \n"},
        {400, R"({"message":[{"message":"Exceed limit of number of request. "}]})", kError,
         "message: Exceed limit of number of request. , method: , detail: , time: \n"},
        {429, R"({"message":[{"message":"Exceed limit of number of request."}]})", kLimit,
         "Exceed limit of number of request."},
        {404, R"({"message":[{"message":"Invalid job ID. job-1 is unknown"}]})", kInvalidId,
         "Invalid job ID was used in the request."},
    };
    for (auto const& c : cases) {
        JsonDocument doc;
        // The handler is bound to the document before the call and reports its finding by
        // throwing.
        auto handler = ErrorFuncResponseWrapper(doc);
        try {
            handler(c.status, HttpClient::StatusMessage(c.status), c.body);
            // Reached when the handler returns normally, which no row allows.
            ADD_FAILURE() << c.body;
        } catch (FujitsuDAError const& e) {
            // The order of the clauses matters: if one of the other two types derived from
            // FujitsuDAError, it would be caught here, and the comparison of the kind would fail.
            EXPECT_EQ(c.kind, kError) << c.body;
            EXPECT_EQ(e.what(), c.message) << c.body;
            EXPECT_EQ(e.code, c.status) << c.body;
        } catch (FujitsuDARequestLimitError const& e) {
            EXPECT_EQ(c.kind, kLimit) << c.body;
            EXPECT_EQ(e.what(), c.message);
        } catch (FujitsuDAInvalidJobIdError const& e) {
            EXPECT_EQ(c.kind, kInvalidId) << c.body;
            EXPECT_EQ(e.what(), c.message);
        }
    }
    try {
        // Without a reply there is no HTTP status, and the code is 0.
        error_func_no_response("Connection failed");
    } catch (FujitsuDAError const& e) {
        EXPECT_STREQ(e.what(), "Connection failed");
        EXPECT_EQ(e.code, 0);
    }
    // An empty message is replaced by the code as text, so the exception does not print as
    // nothing.
    EXPECT_STREQ(FujitsuDAError("", 7).what(), "7");
}

// ---------------------------------------------------------------------------
// Replies
// ---------------------------------------------------------------------------

constexpr char kTail[] = R"(,"status":"Done"})";

TEST(FujitsuResponseTest, SolutionsTimingStatusAndParameters) {
    // One reply with many irregular members: numbers as text, reals where integers belong, keys
    // with trailing letters, values that are not booleans, and a repeated key. The checks below
    // show which of them are read and which are passed over.
    JsonDocument doc = Parse(
        R"({"qubo_solution":{"result_status":true,"solutions":[)"
        R"({"energy":-10,"frequency":2.9,"configuration":{"0":true,"2":true,"5":true}},)"
        R"({"energy":1.5,"frequency":1,"configuration":{"1":1,"0":"x"}},)"
        R"({"energy":0,"frequency":1,"configuration":{"7a":true,"3":false,"7":false}},)"
        R"({"energy":0,"frequency":1,"configuration":{}}],)"
        R"("timing":{"cpu_time":"120","queue_time":120.0,"solve_time":33,"total_elapsed_time":true,)"
        R"("detailed":{"anneal_time":"9"}}},)"
        R"("status":"Deleted","solver_input_parameters":{"a":"1","b":2,"a":"3"}})");
    // The constant 2.5 is added to the energies, and with 8 variables the indices 0 to 7 are
    // accepted.
    DA2::Result r(doc, 2.5, 8);
    ASSERT_EQ(r.solutions.size(), 4u);
    // The list ends at the highest index named, here 5, and is not extended to the 8 variables.
    // Indices without a key, such as 1, 3 and 4, are read as 0.
    EXPECT_EQ(r.solutions[0].values, (std::vector<int>{1, 0, 1, 0, 0, 1}));
    // -10 from the reply plus the constant 2.5.
    EXPECT_EQ(r.solutions[0].energy, -7.5);
    // A fractional count is cut, not rounded: 2.9 becomes 2.
    EXPECT_EQ(r.solutions[0].frequency, 2u);
    // The values in this configuration are a number and a text. Neither is a boolean, so both keys
    // are passed over and nothing remains.
    EXPECT_TRUE(r.solutions[1].values.empty());
    // "7a" reads as 7; of the two keys for variable 7 the first one decides.
    EXPECT_EQ(r.solutions[2].values, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_TRUE(r.solutions[3].values.empty());
    // Times may arrive as integers or as text with digits; "120" is accepted.
    EXPECT_EQ(r.timing.cpu_time, 120);
    // The reply has 120.0, and a real number is not taken as a time, so the field keeps 0. The
    // same holds for the boolean given as the total time.
    EXPECT_EQ(r.timing.queue_time, 0);
    EXPECT_EQ(r.timing.solve_time, 33);
    EXPECT_EQ(r.timing.total_elapsed_time, 0);
    EXPECT_EQ(r.timing.detailed.anneal_time, 9);
    // Calling timing gives the solve time, as annealing_time_ms does, not the anneal time of 9
    // found under "detailed".
    EXPECT_EQ(r.timing(), 33.0);
    EXPECT_EQ(r.annealing_time_ms(), 33);
    EXPECT_EQ(r.status, Status::Deleted);
    // The entry "b" is dropped because its value is a number, and of the two entries for "a" the
    // first is kept.
    EXPECT_EQ(r.solver_input_parameters,
              (std::unordered_map<std::string, std::string>{{"a", "1"}}));

    // No solutions unless "result_status" is true; timing may be absent.
    for (char const* qs : {R"({"result_status":"true","solutions":3})",
                           R"({"result_status":false,"timing":[1]})", R"({})"}) {
        // In the first text "result_status" is the string "true", not the boolean, so the
        // malformed "solutions" value 3 is not looked at. The array in place of "timing" is passed
        // over in the same way. A valid status is still needed, and the tail supplies it.
        DA::Result empty(Parse(std::string(R"({"qubo_solution":)") + qs + kTail), 0.0);
        EXPECT_TRUE(empty.solutions.empty()) << qs;
        EXPECT_EQ(empty.timing.cpu_time, 0) << qs;
        EXPECT_EQ(empty.status, Status::Done);
    }
}

TEST(FujitsuResponseTest, MalformedRepliesFailWithTheirMessages) {
    // The rows go deeper into the reply step by step, each passing the checks of the ones before.
    // Those with faulty solutions also lack a status, yet the solution is what they report, so the
    // status is read after the solutions.
    struct Case {
        std::string reply;
        std::string message;
    } const cases[] = {
        {"[1]", "response json is not in the object form."},
        {R"({"status":"Done"})", R"(QuboResponse does not have "qubo_solution" key.)"},
        {R"({"qubo_solution":3,"status":"Done"})",
         R"(QuboResponse["qubo_solution"] is not in the object form.)"},
        {R"({"qubo_solution":{"result_status":true}})",
         R"(QuboResponse["qubo_solution"] does not have "solutions" key.)"},
        {R"({"qubo_solution":{"result_status":true,"solutions":{}}})",
         R"(QuboResponse["qubo_solution"]["solutions"] is not in the array form.)"},
        {R"({"qubo_solution":{"result_status":true,"solutions":[{"energy":"1"}]}})",
         R"(QuboResponse["energy"] is missing)"},
        {R"({"qubo_solution":{"result_status":true,"solutions":[3]}})",
         R"(QuboResponse["energy"] is missing)"},
        {R"({"qubo_solution":{"result_status":true,"solutions":[{"energy":1}]}})",
         R"(QuboResponse["frequency"] is missing)"},
        {R"({"qubo_solution":{"result_status":true,"solutions":[{"energy":1,"frequency":1}]}})",
         R"(QuboResponse["configuration"] is missing)"},
        {R"({"qubo_solution":{}})", R"(QuboResponse does not have "status" key.)"},
        {R"({"qubo_solution":{},"status":"Running"})",
         R"(QuboResponse["status"] has neither Done nor Delete; Running)"},
        {R"({"qubo_solution":{},"status":1})",
         R"(QuboResponse["status"] has neither Done nor Delete; )"},
        // Keys beyond the problem sent (or negative ones) are refused rather
        // than growing the values list without bound.
        {R"({"qubo_solution":{"result_status":true,"solutions":[)"
         R"({"energy":1,"frequency":1,"configuration":{"4000000000":true}}]}})",
         R"(QuboResponse["configuration"] names a variable outside the problem: 4000000000)"},
        {R"({"qubo_solution":{"result_status":true,"solutions":[)"
         R"({"energy":1,"frequency":1,"configuration":{"-1":true}}]}})",
         R"(QuboResponse["configuration"] names a variable outside the problem: -1)"},
    };
    for (auto const& c : cases) {
        // With three variables the accepted indices are 0 to 2. This makes 4000000000 and -1 fail,
        // and the rows that fail earlier are not affected.
        EXPECT_EQ(MessageOf([&] { DA::Result r(Parse(c.reply), 0.0, 3); }), c.message) << c.reply;
    }
    // The type depends on the fault: a wrong structure gives FujitsuDAError, while an unusable
    // status gives a standard exception.
    EXPECT_THROW(DA::Result(Parse("[1]"), 0.0), FujitsuDAError);
    EXPECT_THROW(DA::Result(Parse(R"({"qubo_solution":{},"status":3})"), 0.0),
                 std::invalid_argument);
    // A timing text that is no number fails with the standard conversion.
    EXPECT_THROW(DA::Result(Parse(R"({"qubo_solution":{"timing":{"cpu_time":"x"}}})"), 0.0),
                 std::invalid_argument);
}

TEST(FujitsuJobTest, JobListAndPollSchedule) {
    JsonDocument doc = Parse(
        R"({"job_status_list":[{"job_id":"a","job_status":"Running","start_time":"2020"},)"
        R"({"job_id":"b","job_status":"Done","start_time":"2022"},3,{"job_id":"x","job_status":"Done"},)"
        R"({"job_id":"c","job_status":"Error","start_time":"2021"},)"
        R"({"job_id":"d","job_status":"Canceled","start_time":"2021"}]})");
    // Four of the six entries remain. The bare number 3 and the job "x", which has no start time,
    // are skipped without an error, so the indices below count a, b, c and d from 0 to 3.
    std::vector<JobInfo> jobs = ParseJobStatusList(doc);
    ASSERT_EQ(jobs.size(), 4u);
    EXPECT_EQ(jobs[1].job_status, JobStatus::Done);
    // A running job is never chosen; of equal start times the first listed wins.
    EXPECT_EQ(OldestFinishedJob(jobs), std::optional<std::size_t>(2));
    // The one job in this list is still running, so there is nothing to choose.
    EXPECT_FALSE(OldestFinishedJob({jobs[0]}).has_value());
    // A reply of the wrong shape counts as an empty list and raises nothing. An entry with an
    // unusable status does raise an error, as the next checks show.
    EXPECT_TRUE(ParseJobStatusList(Parse("[1]")).empty());
    EXPECT_TRUE(ParseJobStatusList(Parse(R"({"job_status_list":{}})")).empty());
    // A status that is not text is treated as empty, which is why nothing follows the arrow in the
    // message.
    EXPECT_EQ(MessageOf([] {
                  ParseJobStatusList(Parse(
                      R"({"job_status_list":[{"job_id":"a","job_status":1,"start_time":""}]})"));
              }),
              R"(JobStatusList["job_status"] doesn't have valid status; The result ->)");
    // The comparison is case-sensitive: "Done" is known, "done" is not.
    EXPECT_EQ(MessageOf([] { ToJobStatus("done"); }),
              R"(JobStatusList["job_status"] doesn't have valid status; The result ->done)");

    // Runs the schedule as WaitResult does, starting at 10 with a limit of 1000.
    std::vector<std::int64_t> pauses;
    for (std::int64_t i = 10; pauses.size() < 11; i = NextPollInterval(i, 1000))
        pauses.push_back(i);
    // The limit is applied to the value being doubled, not to the result: 640 is below 1000 and
    // becomes 1280, and from there the interval settles at 1000. One pause may therefore exceed
    // the maximum.
    EXPECT_EQ(pauses,
              (std::vector<std::int64_t>{10, 20, 40, 80, 160, 320, 640, 1280, 1000, 1000, 1000}));
}

// ---------------------------------------------------------------------------
// Exchanges with a local service
// ---------------------------------------------------------------------------

/// Replaces the clients' pauses by a record of them for one test.
struct RecordedPauses {
    // Guards the record while pauses are written. The tests read it without the lock after the
    // client call has returned.
    std::mutex mutex;
    std::vector<std::int64_t> ms;
    // Initialized before the constructor body runs, so it holds the hook that was in place before
    // the replacement.
    std::function<void(std::chrono::milliseconds)> saved = fujitsu::detail::sleep_for;
    RecordedPauses() {
        // The hook keeps a pointer to this object, so the object has to stay where it is and
        // outlive each client call made in the test.
        fujitsu::detail::sleep_for = [this](std::chrono::milliseconds d) {
            std::lock_guard<std::mutex> lock(mutex);
            ms.push_back(d.count());
        };
    }
    // Runs even when a fatal assertion leaves the test early, so the recorder does not leak into
    // the next test.
    ~RecordedPauses() { fujitsu::detail::sleep_for = saved; }
};

// The key is stored under two spellings of its header, one for each endpoint version.
struct Request {
    std::string method, path, body, key_v1, key_v2, accept;
};

/// The service under "/da": every route answers from a queue of canned
/// (status, body) replies, the last one repeated; requests are recorded.
struct FakeDA {
    FakeServer fake;
    std::mutex mutex;
    std::vector<Request> requests;
    // Keyed by method and path, for example "POST /da/v1/qubo/solve". Result deletions share the
    // single key "DELETE result".
    std::map<std::string, std::deque<std::pair<int, std::string>>> replies;

    FakeDA() {
        // Runs on the server's threads while the test may call Set or Paths, so the whole handler
        // holds the lock.
        auto serve = [this](httplib::Request const& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            requests.push_back({req.method, req.path, req.body, req.get_header_value("X-API-Key"),
                                req.get_header_value("X-Api-Key"), req.get_header_value("Accept")});
            std::string route = req.method + " " + req.path;
            // The search is limited to position 0, which makes it a test for the prefix. Folding
            // the paths together lets one queue answer for any job id, while the recorded request
            // keeps the full path.
            if (route.rfind("DELETE /da/v2/async/jobs/result/", 0) == 0) {
                route = "DELETE result";
            }
            // An unknown route gets an empty queue here and is answered with 404 and {}.
            auto& queue = replies[route];
            // The reply is copied out, so it remains valid when the next line removes the front of
            // the queue.
            auto [status, body] =
                queue.empty() ? std::pair<int, std::string>{404, "{}"} : queue.front();
            // The last reply stays in the queue. A queue with a single entry therefore answers any
            // number of requests, as the retry tests need.
            if (queue.size() > 1) queue.pop_front();
            res.status = status;
            res.set_content(body, "application/json");
        };
        // Catch-all patterns, so that an unexpected request is recorded as well and shows up in
        // the comparison of paths.
        fake.server.Get(".*", serve);
        fake.server.Post(".*", serve);
        fake.server.Delete(".*", serve);
        // Both endpoint versions use this health check path. It succeeds unless a test replaces
        // the entry.
        Set("GET /da/v1/healthcheck", {{200, "{}"}});
        fake.Start();
    }
    // Replaces what is left of the old queue, so one test can move on to a new scenario while the
    // server keeps running.
    void Set(std::string const& route, std::deque<std::pair<int, std::string>> queue) {
        std::lock_guard<std::mutex> lock(mutex);
        replies[route] = std::move(queue);
    }
    // Returns a copy made under the lock, in order of arrival.
    std::vector<std::string> Paths() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> out;
        for (auto const& r : requests) out.push_back(r.method + " " + r.path);
        return out;
    }
    std::string url() const { return fake.url("/da"); }
};

std::string const kLimitBody = R"({"message":[{"message":"Exceed limit of number of request."}]})";
// Energy -1 with variable 0 on and variable 1 off, and the solve time as text. The job tests
// change "Done" to "Deleted".
std::string const kReply = R"({"qubo_solution":{"result_status":true,"solutions":[)"
                           R"({"energy":-1,"frequency":3,"configuration":{"0":true,"1":false}}],)"
                           R"("timing":{"solve_time":"7"}},"status":"Done"})";

// A file that cannot be opened gives an empty text, which then fails the comparison in the test.
std::string ReadFile(std::string const& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(FujitsuExchangeTest, SynchronousSolveRepeatsAfterTheRequestLimit) {
    FakeDA service;
    RecordedPauses pauses;
    // The first POST is refused and the second is answered.
    service.Set("POST /da/v1/qubo/solve", {{429, kLimitBody}, {200, kReply}});
    // The process id in the name keeps test processes running at the same time out of each other's
    // files.
    auto dir = std::filesystem::temp_directory_path() / ("da_sync_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    DAPT client("key", service.url());
    client.write_request_data.set((dir / "request.json").string());
    client.write_response_data.set((dir / "response.json").string());

    DAPT::Result r = client.Solve(PD(std::pair{Binary{0, 1}, -1.0}), 0.5);
    ASSERT_EQ(r.solutions.size(), 1u);
    // The false value for variable 1 still counts towards the length, so two entries are expected.
    EXPECT_EQ(r.solutions[0].values, (std::vector<int>{1, 0}));
    // -1 from the reply plus the constant 0.5.
    EXPECT_EQ(r.solutions[0].energy, -0.5);
    EXPECT_EQ(r.annealing_time_ms(), 7);
    // One health check covers both attempts, because the repetition concerns the POST alone.
    EXPECT_EQ(service.Paths(),
              (std::vector<std::string>{"GET /da/v1/healthcheck", "POST /da/v1/qubo/solve",
                                        "POST /da/v1/qubo/solve"}));
    // Entry 0 is the health check, so the POSTs are entries 1 and 2. The second must carry the
    // same body, which means that an attempt may not use it up.
    std::string const body = service.requests[1].body;
    EXPECT_EQ(service.requests[2].body, body);
    EXPECT_EQ(body, client.MakeRequestJson(PD(std::pair{Binary{0, 1}, -1.0})));
    for (auto const& req : service.requests) {
        EXPECT_EQ(req.key_v1, "key");
        EXPECT_EQ(req.accept, "application/json");
    }
    EXPECT_EQ(ReadFile((dir / "request.json").string()), body);
    EXPECT_EQ(ReadFile((dir / "response.json").string()), kReply);
    EXPECT_EQ(pauses.ms, std::vector<std::int64_t>{1000});
    std::filesystem::remove_all(dir);

    // A dump path in a missing directory fails after the health check,
    // before the solve request.
    client.write_request_data.set((dir / "missing" / "r.json").string());
    EXPECT_EQ(MessageOf([&] { client.Solve(PD()); }),
              "Failed to write file: " + (dir / "missing" / "r.json").string());
    // Three requests from the solve above plus one new health check; a POST would have made it
    // five.
    EXPECT_EQ(service.Paths().size(), 4u);
}

TEST(FujitsuExchangeTest, HealthCheckFailures) {
    FakeDA service;
    RecordedPauses pauses;
    DA client("key", service.url());
    // A 404 is not a request limit, so it fails at once without a pause. The text falls back to
    // the status because the body is not JSON.
    service.Set("GET /da/v1/healthcheck", {{404, "not json"}});
    EXPECT_EQ(MessageOf([&] { client.Solve(PD()); }), "Health Check failed: 404: Not Found");
    service.Set("GET /da/v1/healthcheck", {{429, kLimitBody}});
    EXPECT_EQ(MessageOf([&] { client.Solve(PD()); }),
              "Health Check failed: reached the maximum number of retries.");
    // All of these come from the second solve, where the health check met the request limit until
    // it gave up.
    EXPECT_EQ(pauses.ms.size(), 180u);
    // Here the exchange itself succeeds and the parsing of the reply fails. The empty body of the
    // health check set next is accepted, so that body is not parsed.
    service.Set("POST /da/v1/qubo/solve", {{200, "plain words"}});
    service.Set("GET /da/v1/healthcheck", {{200, ""}});
    EXPECT_EQ(MessageOf([&] { client.Solve(PD()); }), "Response json parse failed: Invalid value.");

    // No server is expected on this port. The failure of the connection is reported as a failed
    // health check, as that is the first request sent.
    DA closed("key", "http://127.0.0.1:1/da");
    EXPECT_EQ(MessageOf([&] { closed.Solve(PD()); }), "Health Check failed: Connection failed");
}

TEST(FujitsuExchangeTest, JobIsPolledUntilDeleted) {
    FakeDA service;
    RecordedPauses pauses;
    service.Set("POST /da/v2/async/qubo/solve", {{200, R"({"job_id":"j1"})"}});
    std::string final_reply = kReply;
    // Four characters are replaced by seven, turning the V1 reply into the final reply of a job.
    final_reply.replace(final_reply.find("Done"), 4, "Deleted");
    // Five replies mean five polls. "Done" in the third place does not stop the loop, and neither
    // does the "Waiting" after it.
    service.Set("DELETE result", {{200, R"({"status":"Running"})"},
                                  {200, R"({"status":"Running"})"},
                                  {200, R"({"status":"Done"})"},
                                  {200, R"({"status":"Waiting"})"},
                                  {200, final_reply}});
    DA2Mixed client("key", service.url());
    // The problem is in spins but the service works with bits, so the result is translated back:
    // the reply's 1 and 0 become 1 and -1.
    DA2Mixed::Result r = client.Solve(Poly<Ising, double>(std::pair{Ising{0, 1}, 1.0}));
    ASSERT_EQ(r.solutions.size(), 1u);
    EXPECT_EQ(r.solutions[0].values, (std::vector<int>{1, -1}));
    EXPECT_EQ(r.status, Status::Deleted);
    // Four pauses lie between five polls: none before the first and none after the last.
    EXPECT_EQ(pauses.ms, (std::vector<std::int64_t>{10, 20, 40, 80}));
    std::vector<std::string> paths = service.Paths();
    EXPECT_EQ(paths[0], "GET /da/v1/healthcheck");
    EXPECT_EQ(paths[1], "POST /da/v2/async/qubo/solve");
    // Index 2 is skipped because it holds the health check that precedes the first poll.
    EXPECT_EQ(paths[3], "DELETE /da/v2/async/jobs/result/j1");
    // Two requests for the submission, then a health check and a deletion for each of the five
    // polls, 12 in all.
    EXPECT_EQ(paths.size(), 2u + 2u * 5u);
    EXPECT_EQ(service.requests[1].key_v2, "key");
    EXPECT_EQ(service.requests[1].key_v1, "key");  // header names are case-insensitive

    // A failed job and a reply without status.
    service.Set("DELETE result",
                {{200, R"({"status":"Deleted","error":{},"message":"broken","code":7})"}});
    // The "error" member is an empty object, and its presence is enough. The text and code of the
    // exception are taken from the top level of the reply.
    try {
        client.Solve(PD());
        ADD_FAILURE();
    } catch (FujitsuDAJobError const& e) {
        EXPECT_STREQ(e.what(), "broken");
        EXPECT_EQ(e.code, 7);
    }
    // Without a "message" the text of the job error is empty.
    service.Set("DELETE result", {{200, R"({"status":"Deleted","error":1})"}});
    EXPECT_EQ(MessageOf([&] { client.Solve(PD()); }), "");
    // An object without a status, an array and a plain number all count as a job that is gone.
    for (char const* reply : {"{}", "[1]", "3"}) {
        service.Set("DELETE result", {{200, reply}});
        EXPECT_EQ(MessageOf([&] { client.Solve(PD()); }), "Missing the waiting job.");
    }
    EXPECT_EQ(MessageOf([&] { client.WaitResult("j", 20, 10); }),
              "Must be min_interval <= max_interval.");
}

// Two refusals make the client list the jobs and remove one, twice, before the third POST is
// accepted. The test follows which job is chosen and what happens when its removal is refused.
TEST(FujitsuExchangeTest, RequestLimitRemovesTheOldestFinishedJob) {
    FakeDA service;
    RecordedPauses pauses;
    service.Set("POST /da/v2/async/qubo/solve",
                {{429, kLimitBody}, {429, kLimitBody}, {200, R"({"job_id":"mine"})"}});
    service.Set(
        "GET /da/v2/async/jobs",
        {{200, R"({"job_status_list":[{"job_id":"old","job_status":"Running","start_time":"1"},)"
               R"({"job_id":"b","job_status":"Done","start_time":"3"},)"
               R"({"job_id":"c","job_status":"Error","start_time":"2"}]})"}});
    // The first removal fails with an invalid job id, as when the job has already gone. The second
    // reply is the last of the queue, so it serves both the next removal and the fetch of the
    // client's own job.
    service.Set("DELETE result", {{404, R"({"message":[{"message":"Invalid job ID."}]})"},
                                  {200, R"({"status":"Deleted","qubo_solution":{}})"}});
    auto dir = std::filesystem::temp_directory_path() / ("da_job_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    DA2 client("key", service.url());
    client.write_request_data.set((dir / "request.json").string());
    client.write_response_data.set((dir / "response.json").string());
    DA2::Result r = client.Solve(PD());
    // The "qubo_solution" object is empty and has no true "result_status", so there are no
    // solutions and no error.
    EXPECT_TRUE(r.solutions.empty());

    std::vector<std::string> paths = service.Paths();
    std::vector<std::string> deletes;
    for (auto const& p : paths) {
        if (p.rfind("DELETE", 0) == 0) deletes.push_back(p);
    }
    // The refused removal repeats the POST at once; the second one succeeds
    // and is followed by a 1 s pause; then the own job is fetched.
    EXPECT_EQ(deletes, (std::vector<std::string>{"DELETE /da/v2/async/jobs/result/c",
                                                 "DELETE /da/v2/async/jobs/result/c",
                                                 "DELETE /da/v2/async/jobs/result/mine"}));
    // Counts the pauses of exactly 1000 ms, since the record may hold others of random length. One
    // of those could also be 1000 by chance, so the check asks for at least one.
    std::int64_t long_pauses = 0;
    for (auto ms : pauses.ms) long_pauses += ms == 1000 ? 1 : 0;
    EXPECT_GE(long_pauses, 1);
    // The listings and deletions made in between must not overwrite the dump of the submission.
    EXPECT_EQ(ReadFile((dir / "request.json").string()), client.MakeRequestJson(PD()));
    EXPECT_EQ(ReadFile((dir / "response.json").string()),
              R"({"status":"Deleted","qubo_solution":{}})");
    std::filesystem::remove_all(dir);
}

TEST(FujitsuExchangeTest, SubmissionGivesUpAfterSixtyRequestLimits) {
    FakeDA service;
    RecordedPauses pauses;
    // The single reply repeats without end, so only the client's own limit can stop the attempts.
    service.Set("POST /da/v2/async/qubo/solve", {{429, kLimitBody}});
    service.Set("GET /da/v2/async/jobs", {{200, R"({"job_status_list":[]})"}});
    DA2PT client("key", service.url());
    EXPECT_EQ(MessageOf([&] { client.Solve(QuboMatrix<double>(1)); }),
              "Exceeded the maximum number of retries in POST /async/qubo/solve.");
    int posts = 0, lists = 0;
    for (auto const& p : service.Paths()) {
        posts += p == "POST /da/v2/async/qubo/solve";
        lists += p == "GET /da/v2/async/jobs";
    }
    EXPECT_EQ(posts, 60);
    // As many listings as POSTs: the search for a job to remove follows the last refusal too.
    EXPECT_EQ(lists, 60);
    // Only the random pauses of the request-limit handling: nothing was removed.
    EXPECT_LE(pauses.ms.size(), 60u);
    for (auto ms : pauses.ms) EXPECT_LE(ms, 5000);

    // A removal that fails for another reason ends the submission.
    service.Set(
        "GET /da/v2/async/jobs",
        {{200, R"({"job_status_list":[{"job_id":"x","job_status":"Done","start_time":""}]})"}});
    // A 500 is neither a request limit nor an invalid job id. It ends the submission, and no
    // further POST is made.
    service.Set("DELETE result", {{500, "{}"}});
    EXPECT_EQ(MessageOf([&] { client.Solve(QuboMatrix<double>(1)); }), "Failed to delete a job.");
}

// The removal's failure handler caught Ctrl-C as any failure and ended the
// submission with "Failed to delete a job." instead of the interruption.
TEST(FujitsuExchangeTest, CtrlCPassesThroughTheFreeingOfASlot) {
    // Records the order of the callbacks. The runner is called directly, so no server, client or
    // real signal is needed.
    std::vector<std::string> steps;
    exchange::Runner const runner =
        fujitsu::SubmissionRepeat<FujitsuDAError, FujitsuDARequestLimitError,
                                  FujitsuDAInvalidJobIdError>(
            [&](std::chrono::milliseconds) { steps.push_back("pause"); },
            [&]() -> std::optional<std::string> {
                steps.push_back("list");
                // A job is offered each time, so the runner goes on to the removal.
                return "job-1";
            },
            [&](std::string const&) -> void {
                steps.push_back("remove");
                throw utility::Interrupted();
            });
    // Each submission would be refused. If the interruption were treated as an ordinary failed
    // removal, the runner would throw another type or submit again, and the checks below would
    // notice either.
    EXPECT_THROW(runner([&]() -> std::string {
                     steps.push_back("submit");
                     throw FujitsuDARequestLimitError();
                 }),
                 utility::Interrupted);
    // The removal must be the last step, with no pause and no new submission after the
    // interruption.
    EXPECT_EQ(steps.back(), "remove");
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "submit"), 1);
}

TEST(FujitsuExchangeTest, MatrixSolvesAddTheirConstants) {
    FakeDA service;
    service.Set("POST /da/v1/qubo/solve", {{200, kReply}});
    DAMixed client("key", service.url());
    // The matrix is all zero, and the energy of -1 comes from the prepared reply: -1 + 7 = 6.
    QuboMatrix<int> qi(2);
    EXPECT_EQ(client.Solve(qi, 7.0).solutions[0].energy, 6.0);

    IsingMatrix<double> ising(2);
    ising.at(0, 0) = 1.0;   // h0
    ising.at(0, 1) = -2.0;  // J01
    // The same conversion is done here by hand, which gives the test the matrix the client should
    // send and the offset it should add.
    auto [qubo, offset] = ising.to_BinaryMatrix(true);
    DAMixed::Result r = client.Solve(ising, 1.0);
    // Three parts: -1 from the reply, the caller's constant 1, and the offset that arises when
    // spins are rewritten as bits. Leaving out the offset would give the energy of a different
    // problem.
    EXPECT_EQ(r.solutions[0].energy, -1.0 + 1.0 + offset);
    EXPECT_EQ(r.solutions[0].values, (std::vector<int>{1, -1}));
    // The body sent for the spin matrix must equal that of the converted one, which shows that the
    // service receives bits.
    EXPECT_EQ(service.requests.back().body, client.MakeRequestJson(qubo));

    // The integer matrix takes the same path, with the constant and its own offset added to the
    // reply's -1.
    IsingMatrix<int> ising_int(2);
    ising_int.at(0, 1) = 3;
    auto [qubo_int, offset_int] = ising_int.to_BinaryMatrix(true);
    EXPECT_EQ(client.Solve(ising_int, 3).solutions[0].energy, -1.0 + 3 + offset_int);
}

/// A reply's count is signed: -1.5 used to read as 2^64 - 1.
TEST(FujitsuResponseTest, CountsKeepTheirSign) {
    // The fractions are cut towards zero: -1.5 gives -1 and -0.5 gives 0, where rounding down
    // would give -2 and -1.
    struct Case {
        char const* text;
        std::int64_t frequency;
    } const cases[] = {{"-1.5", -1}, {"-0.5", 0}, {"3.7", 3}, {"-12", -12}};
    for (auto const& c : cases) {
        JsonDocument doc =
            Parse(std::string(R"({"qubo_solution":{"result_status":true,"solutions":[)"
                              R"({"energy":0,"frequency":)") +
                  c.text + R"(,"configuration":{"0":true}}]})" + kTail);
        // The variable count of 1 admits the key "0". Both endpoint versions are checked, since
        // each has its own Result type.
        EXPECT_EQ(DA::Result(doc, 0.0, 1).solutions[0].frequency, c.frequency) << c.text;
        EXPECT_EQ(DA2::Result(doc, 0.0, 1).solutions[0].frequency, c.frequency) << c.text;
    }
}

}  // namespace
}  // namespace libtarro::client
