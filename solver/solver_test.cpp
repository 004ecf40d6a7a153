#include "solver/solver.hpp"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "client/http/fake_server.hpp"
#include "core/poly_test_util.hpp"
#include "solver/solver_impl.hpp"

namespace libtarro {
namespace {

using testing::Var;
using P = Poly<Binary, double>;
using Model = QuadraticModel<Binary, double, double, double>;
using Term = ConstraintTerm<Binary, double, double>;

client::JsonDocument Parse(std::string const& text) {
    client::JsonDocument doc;
    doc.Parse(text.c_str());
    EXPECT_FALSE(doc.HasParseError()) << text;
    return doc;
}

// The constraint list is written by several threads; its order must still be
// the model's, and each object must name its own condition.
TEST(SolverRequestTest, ConstraintsKeepOrderAndConditions) {
    P x0 = Var<P>(0), x1 = Var<P>(1), x2 = Var<P>(2);
    std::vector<Term> terms;
    for (int k = 0; k < 40; ++k) {
        terms.emplace_back(constraint::EqualTo(x0 + x1 + x2, 1.0, "one"), k + 1.0);
    }
    terms.emplace_back(constraint::Penalty(x0 * x1, "penalty only"), 0.5);
    terms.emplace_back(constraint::EqualTo(x0 * x1 * x2, 1.0, "cubic"), 2.0);
    Model model(x0 - x1, std::move(terms));
    client::VolmoraClient client;
    std::string body = PolyRequestBody(client, model.logical_poly(), model.constraint_terms());
    auto doc = Parse(body);
    ASSERT_TRUE(doc.HasMember("polynomial"));
    auto const& list = doc["constraints"];
    ASSERT_EQ(list.Size(), 42u);
    for (rapidjson::SizeType k = 0; k < 40; ++k) {
        EXPECT_EQ(list[k]["multiplier"].GetDouble(), k + 1.0);
        EXPECT_STREQ(list[k]["condition"]["op"].GetString(), "EQ");
        EXPECT_EQ(list[k]["condition"]["right"].GetDouble(), 1.0);
        EXPECT_EQ(list[k]["condition"]["left"].Size(), 3u);  // x0 + x1 + x2
    }
    // Without a condition, or with a condition on a cubic polynomial, the
    // penalty stands in for the condition's polynomial: p == 0.
    for (rapidjson::SizeType k : {40u, 41u}) {
        auto const& c = list[k];
        EXPECT_STREQ(c["condition"]["op"].GetString(), "EQ");
        EXPECT_EQ(c["condition"]["right"].GetDouble(), 0.0);
        EXPECT_TRUE(c["condition"]["left"] == c["penalty"]);
    }
    // Same text whatever the list's split into chunks: a second body is equal.
    EXPECT_EQ(body, PolyRequestBody(client, model.logical_poly(), model.constraint_terms()));
}

TEST(SolverRequestTest, MatrixBodyOrderAndIntNumbers) {
    using IP = Poly<Binary, int>;
    IP x0 = Var<IP>(0), x1 = Var<IP>(1);
    auto matrix = QuboMatrix<int>::FromRows(std::vector<std::vector<int>>{{1, -2}, {0, 3}});
    std::vector<ConstraintTerm<Binary, int, int>> terms;
    terms.emplace_back(constraint::EqualTo(x0 + x1, 1, ""), 3);
    QuadraticModel<Binary, int, int, int> model(matrix, 4, std::move(terms));
    client::VolmoraClient client;
    auto [m, constant] = model.logical_matrix();
    std::string body = MatrixRequestBody(client, m, constant, model.constraint_terms());
    auto const matrix_at = body.find("\"matrix\"");
    auto const constant_at = body.find("\"constant\":4");
    auto const constraints_at = body.find("\"constraints\":[{\"multiplier\":3,");
    ASSERT_NE(matrix_at, std::string::npos);
    ASSERT_NE(constant_at, std::string::npos);
    ASSERT_NE(constraints_at, std::string::npos) << body;
    EXPECT_LT(matrix_at, constant_at);
    EXPECT_LT(constant_at, constraints_at);
    EXPECT_NE(body.find("\"op\":\"EQ\",\"right\":1}"), std::string::npos) << body;
}

// Feasibility, energies and filtering against brute force over all assignments
// of a model with input variables 5 and 9 (logical 0 and 1).
TEST(SolverResultTest, DecodeFeasibilityDeduplicateFilterSort) {
    P a = Var<P>(5), b = Var<P>(9);
    std::vector<Term> terms;
    terms.emplace_back(constraint::EqualTo(a + b, 1.0, ""), 10.0);
    Model model(2.0 * a - 3.0 * b + 1.0, std::move(terms));
    client::LogicalResult<double> logical;
    for (int x = 0; x < 4; ++x) {
        for (int repeat = 0; repeat < 2; ++repeat) {
            client::LogicalSolution<double> s;
            s.values = {x & 1, x >> 1};
            s.energy = 100.0 + repeat * 5e-11;  // penalised energies are not reported back
            s.frequency = 1;
            logical.solutions.push_back(s);
        }
    }
    Deduplicate(logical);
    ASSERT_EQ(logical.solutions.size(), 4u);
    auto result = MakeSolverResult(logical, model);
    ASSERT_EQ(result.solutions.size(), 4u);
    for (auto const& s : result.solutions) {
        int const va = s.values.at(5), vb = s.values.at(9);
        EXPECT_EQ(s.values.size(), 2u);
        EXPECT_DOUBLE_EQ(s.energy, 2.0 * va - 3.0 * vb + 1.0);
        EXPECT_EQ(s.is_feasible, va + vb == 1);
        EXPECT_EQ(s.frequency, 2u);
        EXPECT_EQ(result.any_satisfied_predicate(s), va + vb == 1);
        EXPECT_EQ(result.none_satisfied_predicate(s), va + vb != 1);
    }
    auto keep = result.feasibility_predicate;
    Filter(result, keep);
    SortByEnergy(result.solutions);
    ASSERT_EQ(result.solutions.size(), 2u);
    EXPECT_DOUBLE_EQ(result.solutions[0].energy, -2.0);
    EXPECT_DOUBLE_EQ(result.solutions[1].energy, 3.0);
}

// The matrix form of the same model: the result's energies are the matrix and
// its constant alone, the logical energies that the reply left out are the sent
// matrix plus its constant, both written out for each assignment.
TEST(SolverResultTest, MatrixModelEnergiesLeaveThePenaltiesOut) {
    P a = Var<P>(0), b = Var<P>(1);
    auto matrix = QuboMatrix<double>::FromRows(std::vector<std::vector<double>>{{2, 4}, {0, -3}});
    std::vector<Term> terms;
    terms.emplace_back(constraint::EqualTo(a + b, 1.0, ""), 10.0);
    Model model(matrix, 1.5, std::move(terms));
    std::vector<client::ClientSolution<double>> replied(4);
    for (int x = 0; x < 4; ++x) {
        replied[x].values = {x & 1, x >> 1};
        replied[x].energy = std::nan("");
        replied[x].frequency = 1;
    }
    auto [sent, constant] = model.logical_matrix();
    client::LogicalResult<double> logical;
    logical.solutions = ToLogicalSolutions(replied, sent, constant);
    auto result = MakeSolverResult(logical, model);
    ASSERT_EQ(result.solutions.size(), 4u);
    for (int x = 0; x < 4; ++x) {
        int const va = x & 1, vb = x >> 1;
        double const objective = 2.0 * va + 4.0 * va * vb - 3.0 * vb + 1.5;
        EXPECT_DOUBLE_EQ(logical.solutions[x].energy, objective) << x;
        EXPECT_DOUBLE_EQ(result.solutions[x].energy, objective) << x;
        EXPECT_EQ(result.solutions[x].is_feasible, va + vb == 1) << x;
    }
}

TEST(SolverResultTest, EmptyValuesAndShortSolutions) {
    P a = Var<P>(0), b = Var<P>(1);
    QuadraticModel<Binary, int, int, int> int_model(Poly<Binary, int>(Var<Poly<Binary, int>>(0)));
    client::LogicalResult<double> empty;
    empty.solutions.push_back({});
    empty.solutions[0].energy = std::nan("");
    auto r = MakeSolverResult(empty, int_model);
    EXPECT_EQ(r.solutions[0].energy, 2147483647);
    EXPECT_TRUE(r.solutions[0].is_feasible);

    Model model(a * b);
    client::LogicalResult<double> short_one;
    short_one.solutions.push_back({});
    short_one.solutions[0].values = {1};
    EXPECT_THROW(MakeSolverResult(short_one, model), std::out_of_range);

    // NaN energies sort last instead of breaking the order.
    std::vector<client::LogicalSolution<double>> mixed(3);
    mixed[0].energy = std::nan("");
    mixed[1].energy = 2.0;
    mixed[2].energy = -1.0;
    SortByEnergy(mixed);
    EXPECT_EQ(mixed[0].energy, -1.0);
    EXPECT_EQ(mixed[1].energy, 2.0);
    EXPECT_TRUE(std::isnan(mixed[2].energy));
}

// What deduplication must keep giving: each solution, in order, joins the
// first kept one with equal values and an energy within 1e-10 of its own, or is
// kept. Energy closeness is not transitive, so which solution a group forms
// around decides the result.
template <class Solution>
std::vector<Solution> ReferenceDeduplicate(std::vector<Solution> const& solutions) {
    std::vector<Solution> kept;
    for (auto const& s : solutions) {
        bool joined = false;
        for (auto& k : kept) {
            if (k.values == s.values && detail::SameEnergy(k.energy, s.energy)) {
                k.frequency += s.frequency;
                joined = true;
                break;
            }
        }
        if (!joined) kept.push_back(s);
    }
    return kept;
}

template <class T>
bool SameBits(T a, T b) {
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    }
    return a == b;
}

template <class Solution>
void ExpectSameSolutions(std::vector<Solution> const& got, std::vector<Solution> const& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_TRUE(got[i].values == want[i].values) << "solution " << i;
        EXPECT_TRUE(SameBits(got[i].energy, want[i].energy))
            << "solution " << i << ": " << got[i].energy << " vs " << want[i].energy;
        EXPECT_EQ(got[i].frequency, want[i].frequency) << "solution " << i;
        if constexpr (requires { got[i].is_feasible; }) {
            EXPECT_EQ(got[i].is_feasible, want[i].is_feasible) << "solution " << i;
        }
    }
}

// Energies that repeat, chain within the tolerance (0 ~ 0.6e-10 ~ 1.2e-10 but
// 0 !~ 1.2e-10), and never match (NaN, infinities); few distinct values, so most
// solutions have a twin.
double RandomEnergy(std::mt19937& rng) {
    static constexpr double kEnergies[] = {0.0,
                                           0.6e-10,
                                           1.2e-10,
                                           1.8e-10,
                                           -3.0,
                                           -3.0 + 1e-10,
                                           7.5,
                                           std::numeric_limits<double>::quiet_NaN(),
                                           std::numeric_limits<double>::infinity(),
                                           -std::numeric_limits<double>::infinity()};
    return kEnergies[std::uniform_int_distribution<std::size_t>(0, std::size(kEnergies) - 1)(rng)];
}

TEST(SolverResultTest, DeduplicateMatchesReferenceOnLogicalSolutions) {
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        client::LogicalResult<double> result;
        int const count = std::uniform_int_distribution<int>(0, 300)(rng);
        for (int k = 0; k < count; ++k) {
            client::LogicalSolution<double> s;
            // Widths 0..3 over {0, 1}: the empty assignment is one of the values.
            int const width = std::uniform_int_distribution<int>(0, 3)(rng);
            for (int v = 0; v < width; ++v) s.values.push_back(static_cast<int>(rng() % 2));
            s.energy = RandomEnergy(rng);
            s.frequency = std::uniform_int_distribution<std::int64_t>(-2, 5)(rng);
            result.solutions.push_back(std::move(s));
        }
        auto const want = ReferenceDeduplicate(result.solutions);
        Deduplicate(result);
        SCOPED_TRACE("round " + std::to_string(round));
        ExpectSameSolutions(result.solutions, want);
    }
}

// Equal maps are equal whatever their iteration order: the same assignment is
// built with different bucket counts and insertion orders.
template <class T>
void CheckSolverDeduplicate(std::mt19937& rng, T (*energy)(std::mt19937&)) {
    for (int round = 0; round < 50; ++round) {
        client::SolverResult<T> result;
        int const count = std::uniform_int_distribution<int>(0, 300)(rng);
        for (int k = 0; k < count; ++k) {
            client::SolverSolution<T> s;
            std::vector<unsigned long> keys = {3, 40, 41, 1000};
            keys.resize(std::uniform_int_distribution<std::size_t>(0, keys.size())(rng));
            std::shuffle(keys.begin(), keys.end(), rng);
            s.values.reserve(std::uniform_int_distribution<std::size_t>(0, 64)(rng));
            for (auto key : keys) s.values.emplace(key, static_cast<int>(rng() % 2) * 2 - 1);
            s.energy = energy(rng);
            s.frequency = std::uniform_int_distribution<std::int64_t>(0, 3)(rng);
            s.is_feasible = rng() % 2 == 0;
            result.solutions.push_back(std::move(s));
        }
        auto const want = ReferenceDeduplicate(result.solutions);
        Deduplicate(result);
        SCOPED_TRACE("round " + std::to_string(round));
        ExpectSameSolutions(result.solutions, want);
    }
}

TEST(SolverResultTest, DeduplicateMatchesReferenceOnSolverSolutions) {
    std::mt19937 rng(11);
    CheckSolverDeduplicate<double>(rng, RandomEnergy);
    CheckSolverDeduplicate<int>(rng, [](std::mt19937& r) {
        static constexpr int kEnergies[] = {-5, 0, 1, std::numeric_limits<int>::max()};
        return kEnergies[r() % std::size(kEnergies)];
    });
}

// One job through a local engine that answers with canned solutions: energies
// missing from the reply are recomputed without penalties, the logical result
// keeps the infeasible solutions, the returned result is in the user's
// variables, merged, filtered and sorted.
TEST(SolverTest, SolveAgainstLocalEngine) {
    client::testing::FakeServer fake;
    fake.server.Get("/v1/health", [](httplib::Request const&, httplib::Response& res) {
        res.set_content(R"({"version":"1.0.0"})", "application/json");
    });
    fake.server.Post("/v1/solve", [](httplib::Request const&, httplib::Response& res) {
        res.set_content(R"({"energies":[11.0,13.0],"spins":[[0,0],[1,0],[0,1],[1,1],[0,1]],)"
                        R"("execution_time":{"annealing_time":7.9}})",
                        "application/json");
    });
    fake.Start();

    P a = Var<P>(5), b = Var<P>(9);
    std::vector<Term> terms;
    terms.emplace_back(constraint::EqualTo(a + b, 1.0, ""), 10.0);
    Model model(2.0 * a - 3.0 * b + 1.0, std::move(terms));
    Solver<client::VolmoraClient> solver;
    solver.client.url.set(fake.url("/v1/"));

    auto result = solver.Solve(model);
    ASSERT_TRUE(solver.client_result.has_value());
    EXPECT_EQ(solver.client_result->annealing_time_ms(), 7);
    auto const& logical = solver.logical_result->solutions;
    ASSERT_EQ(logical.size(), 4u);
    std::vector<double> logical_energies;
    for (auto const& s : logical) logical_energies.push_back(s.energy);
    EXPECT_EQ(logical_energies, (std::vector<double>{-2.0, 0.0, 11.0, 13.0}));
    EXPECT_EQ(logical[0].frequency, 2u);

    ASSERT_EQ(result.solutions.size(), 2u);
    EXPECT_EQ(result.solutions[0].values, (std::unordered_map<unsigned long, int>{{5, 0}, {9, 1}}));
    EXPECT_DOUBLE_EQ(result.solutions[0].energy, -2.0);
    EXPECT_EQ(result.solutions[0].frequency, 2u);
    EXPECT_EQ(result.solutions[1].values, (std::unordered_map<unsigned long, int>{{5, 1}, {9, 0}}));
    EXPECT_DOUBLE_EQ(result.solutions[1].energy, 3.0);

    solver.filter_solution = solver.deduplicate = solver.sort_solution = false;
    auto raw = solver.Solve(model);
    ASSERT_EQ(raw.solutions.size(), 5u);
    std::vector<double> raw_energies;
    for (auto const& s : raw.solutions) raw_energies.push_back(s.energy);
    EXPECT_EQ(raw_energies, (std::vector<double>{1.0, 3.0, -2.0, 0.0, -2.0}));
}

}  // namespace
}  // namespace libtarro
