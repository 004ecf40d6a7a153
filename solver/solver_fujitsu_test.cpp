/*
 * Runs the Digital Annealer solvers against a local HTTP server with canned replies and checks
 * what is sent and what comes back. A test that exchanges data builds its answer with Reply,
 * starts a FakeService with it, points the client's URL there and calls Solve. It can then compare
 * the raw client_result, the logical_result and the returned result, which differ in padding,
 * penalties and filtering. The size test needs no service, because the solver has to throw before
 * sending.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "client/http/fake_server.hpp"
#include "core/poly_test_util.hpp"
#include "solver/solver.hpp"

namespace libtarro {
namespace {

using testing::Var;
using P = Poly<Binary, double>;
using Model = QuadraticModel<Binary, double, double, double>;
using Term = ConstraintTerm<Binary, double, double>;
using DA = client::FujitsuClient<client::fujitsu::DASolverClientParameters,
                                 client::fujitsu::EndpointVersion::V1>;
using DA2 = client::FujitsuClient<client::fujitsu::DA2SolverClientParameters,
                                  client::fujitsu::EndpointVersion::V2>;

/// A synchronous service under "/da" that answers every solve with `reply`
/// and keeps the posted bodies.
struct FakeService {
    client::testing::FakeServer fake;
    // The mutex also makes the struct non-copyable, which matters because the solve handler
    // captures this.
    std::mutex mutex;
    std::vector<std::string> bodies;
    explicit FakeService(std::string reply) {
        fake.server.Get("/da/v1/healthcheck", [](httplib::Request const&, httplib::Response& res) {
            res.set_content("{}", "application/json");
        });
        // The reply is captured by value, since the handler runs long after the constructor's
        // parameter is gone.
        fake.server.Post("/da/v1/qubo/solve",
                         [this, reply](httplib::Request const& req, httplib::Response& res) {
                             // The server handles requests on its own threads, so the list of
                             // bodies is guarded.
                             std::lock_guard<std::mutex> lock(mutex);
                             bodies.push_back(req.body);
                             res.set_content(reply, "application/json");
                         });
        // Started last, so no request can arrive before its route is registered.
        fake.Start();
    }
};

std::string Reply(std::vector<std::pair<std::string, double>> const& solutions) {
    std::string list;
    for (auto const& [configuration, energy] : solutions) {
        if (!list.empty()) list += ",";
        list += R"({"energy":)" + std::to_string(energy) + R"(,"frequency":1,"configuration":)" +
                configuration + "}";
    }
    return R"({"qubo_solution":{"result_status":true,"solutions":[)" + list +
           R"(]},"status":"Done"})";
}

TEST(FujitsuSolverTest, SizeLimitOfTheEndpointVersion) {
    P sum;
    for (unsigned i = 0; i < 1025; ++i) sum += Var<P>(i);
    Model big(sum);
    Solver<DA> solver;
    solver.client.url.set("http://127.0.0.1:1/da");  // never reached
    try {
        solver.Solve(big);
        // Reached only if Solve returns without throwing.
        ADD_FAILURE();
    } catch (std::out_of_range const& e) {
        EXPECT_STREQ(e.what(),
                     "The problem size is 1025 and exceeds the maximum number of bits of 1024");
    }
    // Still empty, which shows that the check came before the client's reply could be stored.
    EXPECT_FALSE(solver.client_result.has_value());

    P exact;
    // Indices 0 to 8192 give 8193 variables, one more than the V2 limit.
    for (unsigned i = 0; i < 8193; ++i) exact += Var<P>(i);
    Solver<DA2> solver2;
    solver2.client.url.set("http://127.0.0.1:1/da");
    // The lambda turns the exception into its message; without a throw it returns an empty string
    // and the comparison fails.
    EXPECT_EQ(
        [&] {
            try {
                Model m(exact);
                solver2.Solve(m);
            } catch (std::exception const& e) {
                return std::string(e.what());
            }
            return std::string();
        }(),
        "The problem size is 8193 and exceeds the maximum number of bits of 8192");
}

// The penalties are folded into the polynomial sent; the logical result keeps
// the penalised energies, the solver result reports the objective alone.
TEST(FujitsuSolverTest, PolynomialModelSendsThePenalisedProblem) {
    // Indices 5 and 9 have a gap, so the test notices if logical indices 0 and 1 are not mapped
    // back.
    P a = Var<P>(5), b = Var<P>(9);
    std::vector<Term> terms;
    terms.emplace_back(constraint::EqualTo(a + b, 1.0, ""), 10.0);
    // For (0, 1) the objective is -3 + 1 = -2 with no penalty. For (1, 1) it is 2 - 3 + 1 = 0, and
    // the sum misses 1 by one, so weight 10 gives the 10 in the reply.
    Model model(2.0 * a - 3.0 * b + 1.0, std::move(terms));
    // Logical 0 is a, 1 is b: (a, b) = (0, 1) feasible, (1, 1) not.
    FakeService service(
        Reply({{R"({"0":false,"1":true})", -2.0}, {R"({"0":true,"1":true})", 10.0}}));
    Solver<DA> solver;
    solver.client.url.set(service.fake.url("/da"));
    auto result = solver.Solve(model);

    ASSERT_EQ(service.bodies.size(), 1u);
    EXPECT_EQ(service.bodies[0], solver.client.MakeRequestJson(model.logical_model_poly()));
    ASSERT_EQ(solver.logical_result->solutions.size(), 2u);
    EXPECT_EQ(solver.logical_result->solutions[1].energy, 10.0);
    ASSERT_EQ(result.solutions.size(), 1u);  // the infeasible one is filtered
    EXPECT_EQ(result.solutions[0].values, (std::unordered_map<unsigned long, int>{{5, 0}, {9, 1}}));
    EXPECT_DOUBLE_EQ(result.solutions[0].energy, -2.0);
}

TEST(FujitsuSolverTest, MatrixModelAddsItsConstantAndShortRepliesCountAsZero) {
    auto matrix = QuboMatrix<double>::FromRows(std::vector<std::vector<double>>{{1, -2}, {0, 3}});
    Model model(matrix, 3.5);
    FakeService service(Reply({{R"({"0":true})", -1.0}}));  // variable 1 not named
    Solver<DA> solver;
    solver.client.url.set(service.fake.url("/da"));
    auto result = solver.Solve(model);
    // The body holds the matrix alone; the constant 3.5 is not sent.
    EXPECT_EQ(service.bodies[0], solver.client.MakeRequestJson(matrix));
    // The client adds the constant to the service's energy: -1.0 + 3.5 = 2.5.
    EXPECT_EQ(solver.client_result->solutions[0].energy, 2.5);
    EXPECT_EQ(solver.client_result->solutions[0].values, std::vector<int>{1});
    EXPECT_EQ(solver.logical_result->solutions[0].values, (std::vector<int>{1, 0}));
    ASSERT_EQ(result.solutions.size(), 1u);
    // The final energy comes from the model, not from the reply: x = (1, 0) picks the diagonal
    // entry 1, plus 3.5 gives 4.5, whereas the service's figure led to 2.5.
    EXPECT_DOUBLE_EQ(result.solutions[0].energy, 1.0 + 3.5);
}

TEST(FujitsuSolverTest, IsingModelGetsSpins) {
    using IP = Poly<Ising, double>;
    IP s0 = Var<IP>(0), s1 = Var<IP>(1);
    QuadraticModel<Ising, double, double, double> model(s0 * s1);
    // The service answers in booleans for spins too: true is read as 1 and false as -1, so s0 * s1
    // is -1, matching the energy given.
    FakeService service(Reply({{R"({"0":true,"1":false})", -1.0}}));
    Solver<DA> solver;
    solver.client.url.set(service.fake.url("/da"));
    auto result = solver.Solve(model);
    ASSERT_EQ(result.solutions.size(), 1u);
    EXPECT_EQ(result.solutions[0].values,
              (std::unordered_map<unsigned long, int>{{0, 1}, {1, -1}}));
    EXPECT_DOUBLE_EQ(result.solutions[0].energy, -1.0);
}

}  // namespace
}  // namespace libtarro
