/*
 * Checks the D-Wave clients from token routing up to a complete solve. The first tests work on
 * plain values and need no Python: routing, parameter checks, copies of clients, then the built-in
 * graph tables and the embeddings made from them. The fixture at the end puts a directory of
 * Python packages on the module path, so that a solve runs through the client's own code into a
 * module whose `log` and `failures` lists the tests read and fill. That part needs an interpreter
 * the program has already started. The module outlives a single test, so each setup resets it.
 */
#include "client/dwave/dwave_client.hpp"

#include <gtest/gtest.h>

#include "core/poly_test_util.hpp"

#include <cmath>
#include <limits>
#include <set>

#include "client/dwave/graph_cache.hpp"
#include "client/dwave/ocean_bridge.hpp"
#include "client/python/python_interpreter.hpp"

namespace libtarro::client::dwave {
namespace {

// Callers name V and C, because a nested brace list gives the compiler nothing to deduce them
// from. {{Binary{0, 1}, 2.0}, {Binary{}, 5.0}} becomes 2 x0 x1 + 5, the empty key being the
// constant term.
template <class V, class C>
Poly<V, C> MakePoly(std::initializer_list<std::pair<V, C>> terms) {
    return Poly<V, C>(terms.begin(), terms.end());
}

// ---------------------------------------------------------------------------
// Token routing
// ---------------------------------------------------------------------------

std::string MakerToken(std::size_t length = kMakerTokenLength) {
    // The marker takes 6 characters and `resize` pads the rest, so the default length gives 32
    // letters after it. A length below 6 would cut the marker itself.
    std::string token(kMakerTokenMarker);
    token.resize(length, 'a');
    return token;
}

TEST(DWaveRouteToken, MakerTokensAreDigestedAndDefaultEndpointGoesToProxy) {
    std::string const token = MakerToken();
    std::string const digest = DigestToken(token);
    ASSERT_EQ(digest.size(), 64u);
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(DigestToken(token), digest);
    // The prefix comparison is stricter than comparing whole digests: one more input character
    // must already change the first eight digits.
    EXPECT_NE(DigestToken(MakerToken() + "b").substr(0, 8), digest.substr(0, 8));

    struct Case {
        std::optional<std::string> url;
        std::optional<std::string> endpoint;
    };
    // One trailing slash makes this a different text from the default endpoint, and the match is
    // on the exact text, so it must come back unchanged.
    std::string const other = std::string(kDefaultEndpoint) + "/";
    // The token is digested in all four cases; only the exact default endpoint is replaced. An
    // unset url stays unset and does not turn into the proxy.
    for (auto const& c :
         {Case{std::string(kDefaultEndpoint), std::string(kProxyEndpoint)}, Case{other, other},
          Case{std::string(kProxyEndpoint), std::string(kProxyEndpoint)},
          Case{std::nullopt, std::nullopt}}) {
        auto [routed_token, endpoint] = RouteToken(token, c.url);
        EXPECT_EQ(routed_token, digest);
        EXPECT_EQ(endpoint, c.endpoint);
    }
}

// Lengths 37 and 39 sit on both sides of the required 38. The default endpoint is passed each time
// and must survive, since the move to the proxy depends on the token being a maker's one.
TEST(DWaveRouteToken, OtherTokensPassUnchanged) {
    std::string wrong_case = MakerToken();
    // The length stays 38, so the marker comparison alone can turn this token down, which shows
    // that it is case-sensitive.
    wrong_case[0] = static_cast<char>(std::tolower(wrong_case[0]));
    std::optional<std::string> const url = std::string(kDefaultEndpoint);
    for (std::optional<std::string> token :
         {std::optional<std::string>(MakerToken(37)), std::optional<std::string>(MakerToken(39)),
          std::optional<std::string>(wrong_case), std::optional<std::string>(""),
          std::optional<std::string>()}) {
        auto [routed_token, endpoint] = RouteToken(token, url);
        // Comparing optionals keeps an empty token apart from an unset one, so neither may be
        // turned into the other.
        EXPECT_EQ(routed_token, token);
        EXPECT_EQ(endpoint, url);
    }
}

// ---------------------------------------------------------------------------
// Parameters and clients
// ---------------------------------------------------------------------------

TEST(DWaveParameters, SettersCheckAndKeepThePreviousValue) {
    QuantumSolverParametersOcean p;
    EXPECT_FALSE(p.num_reads.get());
    p.num_reads.set(1);
    for (int bad : {0, -5}) {
        // The inner handler checks the message and throws again; without that second throw the
        // outer macro would report that nothing was thrown.
        EXPECT_THROW(
            try { p.num_reads.set(bad); } catch (std::invalid_argument const& e) {
                EXPECT_STREQ(e.what(), "num_reads must be > 0");
                throw;
            },
            std::invalid_argument);
    }
    // The check runs before the assignment, so the two refused values leave the 1 in place.
    EXPECT_EQ(p.num_reads.get(), 1);
    EXPECT_THROW(p.beta.set(0.0), std::invalid_argument);
    // NaN compares false with everything, so it is refused only if the check demands "greater than
    // 0" instead of rejecting "0 or less".
    EXPECT_THROW(p.beta.set(std::nan("")), std::invalid_argument);
    EXPECT_FALSE(p.beta.get());
    p.beta.set(1e-300);
    EXPECT_THROW(p.answer_mode.set(static_cast<sapi_SolverParameterAnswerMode>(2)),
                 std::invalid_argument);
    // The enum's underlying type is unsigned 32-bit, so -1 becomes 4294967295 and the upper bound
    // alone catches it.
    EXPECT_THROW(p.answer_mode.set(static_cast<sapi_SolverParameterAnswerMode>(-1)),
                 std::invalid_argument);
    EXPECT_THROW(p.postprocess.set(static_cast<sapi_Postprocess>(3)), std::invalid_argument);
    // The value 0 is a set value, although its text is empty; the optional keeps it apart from a
    // parameter that was left unset.
    p.postprocess.set(sapi_Postprocess::NoPostprocessing);
    EXPECT_EQ(p.postprocess.get(), sapi_Postprocess::NoPostprocessing);
    // An empty list also counts as set. The difference matters because unset parameters are not
    // sent.
    p.chains.set({});
    ASSERT_TRUE(p.chains.get());
    EXPECT_TRUE(p.chains.get()->empty());

    LeapHybridSolverParameters h;
    EXPECT_THROW(h.time_limit.set(LeapHybridSolverParameters::Seconds(0.0)), std::invalid_argument);
    h.time_limit.set(LeapHybridSolverParameters::Seconds(0.5));
    EXPECT_EQ(h.time_limit.get()->count(), 0.5);
}

TEST(DWaveParameters, CopiesHoldTheValuesAndActOnThemselves) {
    QuantumSolverParametersOcean source;
    source.num_reads.set(10);
    source.flux_biases.set({0.1, 0.2});
    // The accessors act on the object they are members of. If a copy kept the source's address,
    // setting 20 below would change the source's 10.
    QuantumSolverParametersOcean copy(source);
    EXPECT_EQ(copy.num_reads.get(), 10);
    copy.num_reads.set(20);
    copy.annealing_time.set(5);
    EXPECT_EQ(source.num_reads.get(), 10);
    EXPECT_FALSE(source.annealing_time.get());
    EXPECT_EQ(copy.flux_biases.get(), source.flux_biases.get());
}

TEST(DWaveClient, DefaultsAndCopies) {
    DWaveSamplerClient client("");
    // The constructor stores the text it is given, so the token here is set but empty, while the
    // proxy has never been set.
    EXPECT_EQ(client.token.get(), "");
    EXPECT_EQ(client.url.get(), std::string(kDefaultEndpoint));
    EXPECT_FALSE(client.proxy.get());
    // No solver and an empty token: nothing to ask the service.
    EXPECT_FALSE(client.solver.get());

    client.solver.set("Advantage_system4.1");
    client.parameters.num_reads.set(3);
    // The shared pointer is non-null although the Python handle inside it is empty. That is enough
    // to follow the cache through copies and setters without an interpreter.
    client.connection.sampler = std::make_shared<pybind11::object>();
    DWaveSamplerClient copy(client);
    EXPECT_EQ(copy.solver.get(), "Advantage_system4.1");
    EXPECT_EQ(copy.parameters.num_reads.get(), 3);
    // Compares the pointers, so it proves that both clients share one object and not two equal
    // ones.
    EXPECT_EQ(copy.connection.sampler, client.connection.sampler);

    copy.token.set("other");
    copy.parameters.num_reads.set(4);
    // The setter resets the copy's own pointer; the original keeps its reference and its sampler.
    EXPECT_FALSE(copy.connection.sampler);
    EXPECT_TRUE(client.connection.sampler);
    EXPECT_EQ(client.token.get(), "");
    EXPECT_EQ(client.parameters.num_reads.get(), 3);

    // Every setter drops the sampler, even with the value it already has.
    client.solver.set("Advantage_system4.1");
    EXPECT_FALSE(client.connection.sampler);

    LeapHybridSamplerClient hybrid("t");
    hybrid.connection.sampler = std::make_shared<pybind11::object>();
    // A moved-from shared pointer is guaranteed to be null, so the source can still be read below.
    // The accessors of `moved` must read its own connection.
    LeapHybridSamplerClient moved(std::move(hybrid));
    EXPECT_EQ(moved.token.get(), "t");
    EXPECT_TRUE(moved.connection.sampler);
    EXPECT_FALSE(hybrid.connection.sampler);
}

// ---------------------------------------------------------------------------
// Built-in graph data
// ---------------------------------------------------------------------------

bool Adjacent(GraphRow const& g, std::uint32_t a, std::uint32_t b) {
    // Looks in one direction only, in the row of `a`, which must be below the number of qubits. A
    // linear search will do, as rows hold at most 20 entries.
    auto const& n = g.neighbours[a];
    return std::find(n.begin(), n.end(), b) != n.end();
}

/// Disjoint chains whose edges are couplers, every two chains coupled.
void ExpectCliqueEmbedding(GraphRow const& g, std::vector<StoredChain> const& clique) {
    // A failed ASSERT leaves this helper only; the calling test goes on with its next clique size.
    std::set<std::uint32_t> used;
    std::vector<std::set<std::uint32_t>> chains;
    for (auto const& chain : clique) {
        std::set<std::uint32_t> qubits;
        for (auto const& [a, b] : chain) {
            ASSERT_LT(a, g.num_qubits);
            ASSERT_LT(b, g.num_qubits);
            if (a != b) {
                ASSERT_TRUE(Adjacent(g, a, b));
            } else {
                // A chain of one qubit is stored as the single pair (q, q), so an equal pair may
                // not appear beside other pairs.
                ASSERT_EQ(chain.size(), 1u);
            }
            qubits.insert(a);
            qubits.insert(b);
        }
        // The pairs (1, 2), (2, 3) give two edges on three qubits and pass; a closing edge (1, 3)
        // would give three edges on three qubits and fail.
        if (chain.size() > 0 && chain[0].first != chain[0].second) {
            ASSERT_EQ(chain.size() + 1, qubits.size());  // a tree
        }
        // Repeats within the chain are already merged in `qubits`, so a refused insert means that
        // two chains overlap.
        for (auto q : qubits) ASSERT_TRUE(used.insert(q).second) << "qubit " << q << " twice";
        chains.push_back(std::move(qubits));
    }
    for (std::size_t i = 0; i < chains.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            bool coupled = false;
            for (auto a : chains[i]) {
                for (auto b : chains[j]) coupled = coupled || Adjacent(g, a, b);
            }
            ASSERT_TRUE(coupled) << "chains " << i << " and " << j << " of " << chains.size();
        }
    }
}

TEST(DWaveGraphCache, RowsHoldValidCliqueEmbeddings) {
    auto const& cliques = clique_embeddings();
    auto const& graphs = hardware_graphs();
    // The loop below indexes both tables by row number, so a wrong size has to end the test here.
    ASSERT_EQ(cliques.size(), 3u);
    ASSERT_EQ(graphs.size(), 3u);
    struct Row {
        char const* name;
        std::size_t k;
        std::uint64_t qubits;
        std::size_t degree;
    };
    // `k` is the number of clique sizes stored and also the largest one, since entry k - 1 holds k
    // chains. `degree` is an upper bound on the neighbours of a qubit.
    Row const rows[] = {{"Advantage_system4.1", 177, 5760, 15},
                        {"Advantage_system6.3", 175, 5760, 15},
                        {"Advantage2_prototype1.1", 52, 576, 20}};
    for (std::size_t r = 0; r < 3; ++r) {
        auto const& c = cliques[r];
        auto const& g = graphs[r];
        EXPECT_EQ(c.solver_name, rows[r].name);
        EXPECT_EQ(g.solver_name, rows[r].name);
        EXPECT_EQ(c.cliques.size(), rows[r].k);
        EXPECT_EQ(g.num_qubits, rows[r].qubits);
        ASSERT_EQ(g.neighbours.size(), g.num_qubits);
        for (std::uint32_t a = 0; a < g.num_qubits; ++a) {
            EXPECT_LE(g.neighbours[a].size(), rows[r].degree);
            // The set is smaller than the list exactly when a neighbour is listed twice.
            std::set<std::uint32_t> distinct(g.neighbours[a].begin(), g.neighbours[a].end());
            EXPECT_EQ(distinct.size(), g.neighbours[a].size());
            for (auto b : g.neighbours[a]) {
                ASSERT_NE(a, b);
                // This symmetry is what lets the clique check ask for each coupler in one
                // direction only.
                ASSERT_TRUE(Adjacent(g, b, a));
            }
        }
        EXPECT_EQ(c.cliques[0], (std::vector<StoredChain>{{{30, 30}}}));
        for (std::size_t k = 1; k <= c.cliques.size(); ++k) {
            ASSERT_EQ(c.cliques[k - 1].size(), k);
            // Judged by the first chain: up to four variables it is a single qubit, from five on
            // it starts with a real coupler.
            bool const single = c.cliques[k - 1][0][0].first == c.cliques[k - 1][0][0].second;
            EXPECT_EQ(single, k <= 4) << k;
            // The full check compares every two chains, so it runs on a selection: for 177 sizes
            // these are 1 to 8, the multiples of 25 up to 175, and 177.
            if (k <= 8 || k % 25 == 0 || k == c.cliques.size()) {
                ExpectCliqueEmbedding(g, c.cliques[k - 1]);
            }
        }
    }
    auto const& a41 = graphs[0];
    EXPECT_EQ(a41.neighbours[30], (std::vector<std::uint32_t>{2985, 2955, 45, 2970, 2940, 31}));
    // Qubits without couplers keep an empty row, so that a qubit's number is also its index in the
    // table.
    for (std::uint32_t q = 0; q < 10; ++q) EXPECT_TRUE(a41.neighbours[q].empty());
    EXPECT_EQ(cliques[0].cliques[2],
              (std::vector<StoredChain>{{{2955, 2955}}, {{2940, 2940}}, {{45, 45}}}));
}

TEST(DWaveGraphCache, EmbeddingFromTheTables) {
    auto one = EmbedFromGraphCache("Advantage2_prototype1.1", 1);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->chains, (std::vector<std::vector<std::uint32_t>>{{30}}));
    EXPECT_EQ(one->chain_edges, (std::vector<std::vector<chain_embedding::QubitPair>>{{}}));
    EXPECT_EQ(one->interactions[0][0], (std::vector<chain_embedding::QubitPair>{{30, 30}}));
    ASSERT_EQ(one->qubit_to_variable.size(), 576u);
    for (std::size_t q = 0; q < 576; ++q) {
        // Qubit 30 carries variable 0; the other 575 qubits must read -1 here and in their
        // records.
        EXPECT_EQ(one->qubit_to_variable[q], q == 30 ? 0 : -1);
        EXPECT_EQ(one->qubits[q].variable, one->qubit_to_variable[q]);
    }

    auto two = EmbedFromGraphCache("Advantage_system4.1", 2);
    ASSERT_TRUE(two);
    // The first qubit of a pair belongs to the row's variable. Variable 0 sits on 2955 and
    // variable 1 on 2940, so [1][0] holds (2940, 2955) and [0][1] the same coupler swapped.
    EXPECT_EQ(two->interactions[1][0], (std::vector<chain_embedding::QubitPair>{{2940, 2955}}));
    EXPECT_EQ(two->interactions[0][1], (std::vector<chain_embedding::QubitPair>{{2955, 2940}}));
    EXPECT_EQ(two->qubits[2940].adjacent_variables, (std::vector<std::uint32_t>{0}));

    auto largest = EmbedFromGraphCache("Advantage_system4.1", 177);
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->chains.size(), 177u);
    for (std::size_t i = 0; i < 177; ++i) {
        EXPECT_EQ(largest->chain_edges[i].size() + 1, largest->chains[i].size());
        for (std::size_t j = 0; j < i; ++j) {
            ASSERT_FALSE(largest->interactions[i][j].empty());
            ASSERT_EQ(largest->interactions[i][j].size(), largest->interactions[j][i].size());
            // Holds only if both directions list their couplers in the same order.
            EXPECT_EQ(largest->interactions[i][j][0].first, largest->interactions[j][i][0].second);
        }
    }
    // Zero variables is a valid request: there are no chains, but the qubit map still has its full
    // length.
    auto empty = EmbedFromGraphCache("Advantage_system6.3", 0);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->chains.empty());
    EXPECT_EQ(empty->qubit_to_variable.size(), 5760u);

    // Each size is one above the largest stored for that solver. This throws, whereas an unknown
    // name, tried further down, gives an empty result.
    for (auto [name, n] :
         {std::pair{"Advantage_system4.1", 178}, std::pair{"Advantage_system6.3", 176},
          std::pair{"Advantage2_prototype1.1", 53}}) {
        try {
            EmbedFromGraphCache(name, n);
            ADD_FAILURE() << name;
        } catch (std::runtime_error const& e) {
            EXPECT_STREQ(e.what(), "The polynomial size is too big to embed.");
        }
    }
    EXPECT_FALSE(EmbedFromGraphCache("advantage_system4.1", 2));
    EXPECT_FALSE(EmbedFromGraphCache("", 2));
}

// ---------------------------------------------------------------------------
// The solve road against the stand-in packages, in an embedded interpreter
// ---------------------------------------------------------------------------

class DWaveSolveRoad : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in the setup makes the test framework skip the test body, so no Python
        // call is made without an interpreter.
        ASSERT_TRUE(Py_IsInitialized());
        py::module_ sys = py::module_::import("sys");
        py::list path = sys.attr("path");
        std::string const stand_ins = std::string(KESTRIN_SOURCE_DIR) + "/tests/stand_ins";
        // The path list lasts from test to test, hence the check before adding. Position 0 puts
        // this directory ahead of an installed package of the same name, and it must be there
        // before the import below.
        if (!path.contains(stand_ins)) path.insert(0, stand_ins);
        samplers = py::module_::import("dwave.system.samplers");
        samplers.attr("reset")();
    }
    py::list Log() { return samplers.attr("log"); }
    py::module_ samplers;
};

TEST_F(DWaveSolveRoad, SamplesThroughTheCachedSampler) {
    DWaveSamplerClient client("token");
    client.parameters.num_reads.set(7);
    auto poly = MakePoly<Binary, double>({{Binary{0, 1}, 2.0}, {Binary{0}, -1.0}, {Binary{}, 5.0}});
    auto result = client.Solve(poly);
    ASSERT_FALSE(result.solutions.empty());
    // With x0 = 1 and x1 = 0 the polynomial gives 0 - 1 + 5 = 4, so the reported energy includes
    // the constant term.
    EXPECT_EQ(result.solutions[0].energy, 4.0);
    EXPECT_EQ(result.solutions[0].values, (std::vector<int>{1, 0}));
    EXPECT_EQ(result.timing.qpu_access_time, 15999.0);
    // 15999 microseconds are 15.999 milliseconds, which truncate to 15; rounding would give 16.
    EXPECT_EQ(result.annealing_time_ms(), 15);
    // Solutions may stand for several reads, so the frequencies have to add up to the 7 requested,
    // however the reads are grouped.
    std::uint64_t reads = 0;
    for (auto const& s : result.solutions) reads += s.frequency;
    EXPECT_EQ(reads, 7u);

    client.Solve(poly);
    py::list log = Log();
    // One entry for building the sampler and one for each of the two solves; a sampler rebuilt for
    // the second solve would add a fourth.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].cast<py::tuple>()[0].cast<std::string>(), "DWaveSampler");
    EXPECT_EQ(log[2].cast<py::tuple>()[0].cast<std::string>(), "sample_qubo");

    auto cubic = MakePoly<Binary, double>({{Binary{0, 1, 2}, 1.0}});
    EXPECT_THROW(client.Solve(cubic), std::invalid_argument);
    // The unchanged log shows that the cubic term is refused before anything reaches the sampler.
    EXPECT_EQ(Log().size(), 3u);
}

TEST_F(DWaveSolveRoad, RetriesRequestTimeoutsOnly) {
    py::object timeout = samplers.attr("RequestTimeout");
    py::list failures = samplers.attr("failures");
    LeapHybridSamplerClient client("token");
    auto poly = MakePoly<Ising, int>({{Ising{0, 1}, 2}, {Ising{0}, -1}});
    // Three timeouts are absorbed and the fourth attempt succeeds.
    for (int i = 0; i < 3; ++i) failures.append(timeout("slow"));
    auto result = client.Solve(poly);
    EXPECT_EQ(result.solutions.size(), 1u);
    EXPECT_EQ(result.timing.run_time, 2500);
    EXPECT_EQ(py::len(failures), 0u);

    // Four timeouts use up every attempt, and the last one reaches the caller as a Python
    // exception.
    for (int i = 0; i < 4; ++i) failures.append(timeout("slow"));
    EXPECT_THROW(client.Solve(poly), py::error_already_set);
    EXPECT_EQ(py::len(failures), 0u);

    failures.append(py::module_::import("builtins").attr("ValueError")("refused"));
    failures.append(timeout("slow"));
    EXPECT_THROW(client.Solve(poly), py::error_already_set);
    // The ValueError ends the solve at once, so the timeout queued behind it is never taken.
    EXPECT_EQ(py::len(failures), 1u);
}

}  // namespace
}  // namespace libtarro::client::dwave
