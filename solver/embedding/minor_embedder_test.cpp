/*
 * Checks the embedder against state recomputed from scratch: ownership, coupler counts and
 * realised edges are counted anew from the chains and the King's graph, then compared with what
 * the embedder kept up to date. Logical graphs come from fixed seeds, so each run embeds the same
 * problems. Tests whose outcome depends on draws seed the shared `random_engine` before
 * constructing the embedder, because its state carries over from one test to the next.
 */
#include "solver/embedding/minor_embedder.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <random>
#include <set>

namespace libtarro::minor_embedding {
namespace {

using internal::UndirectedGraph;

/// n variables on a path 0-1-2-... plus `extra` random edges (fixed seed).
UndirectedGraph PathPlusRandom(std::uint32_t n, std::uint32_t extra, unsigned seed) {
    UndirectedGraph g(n);
    std::set<std::pair<std::uint32_t, std::uint32_t>> edges;
    for (std::uint32_t i = 0; i + 1 < n; ++i) edges.emplace(i, i + 1);
    std::mt19937 rng(seed);
    // The set drops repeated pairs, so the loop runs until exactly n - 1 + extra distinct edges
    // exist: 513 variables with 100 extra give 612. It ends only if that total fits in the n(n -
    // 1) / 2 possible pairs.
    while (edges.size() < n - 1 + extra) {
        std::uint32_t a = rng() % n, b = rng() % n;
        if (a != b) edges.emplace(std::min(a, b), std::max(a, b));
    }
    for (auto [a, b] : edges) {
        g.AddArc(a, b, 1);
        g.AddArc(b, a, 1);
    }
    return g;
}

/// Chains are runs of one wire, owners agree, every vertex is in one chain, and
/// the chain graph holds exactly the coupler counts between chains.
void ExpectConsistent(MinorEmbedder const& e) {
    std::size_t const n = e.num_chains();
    std::vector<int> seen(kNumVertices, 0);
    for (std::uint32_t c = 0; c < n; ++c) {
        ChainQueue const& chain = e.chains[c];
        ASSERT_FALSE(chain.empty());
        for (std::size_t k = 0; k < chain.size(); ++k) {
            ++seen[chain[k]];
            ASSERT_EQ(e.vertex_owner[chain[k]], c);
            if (k > 0) {
                auto const& links = e.graph.wire_links[chain[k - 1]];
                ASSERT_NE(std::find(links.begin(), links.end(), chain[k]), links.end());
                ASSERT_EQ(HitachiGraph::Row(chain[k]), HitachiGraph::Row(chain[k - 1]) + 1);
            }
        }
    }
    for (int count : seen) ASSERT_EQ(count, 1);

    std::map<std::pair<std::uint32_t, std::uint32_t>, std::int32_t> counts;
    for (std::uint32_t a = 0; a < kNumVertices; ++a) {
        for (std::uint32_t b : e.graph.adjacency[a]) {
            std::uint32_t ca = e.vertex_owner[a], cb = e.vertex_owner[b];
            // Each coupler shows up in the adjacency of both its ends; b > a counts it once.
            if (b > a && ca != cb) ++counts[{std::min(ca, cb), std::max(ca, cb)}];
        }
    }
    std::uint64_t arcs = 0;
    for (auto const& [pair, w] : counts) {
        ASSERT_EQ(e.chain_graph.Weight(pair.first, pair.second), w);
        ASSERT_EQ(e.chain_graph.Weight(pair.second, pair.first), w);
        arcs += 2;
    }
    // Two arcs per touching pair and no more: a pair whose weight fell to 0 but kept its arcs
    // would raise this total.
    EXPECT_EQ(e.chain_graph.num_arcs, arcs);
    for (std::uint32_t c = 0; c < n; ++c) {
        for (std::uint32_t d : e.chain_graph.adjacency[c]) {
            ASSERT_TRUE(counts.count({std::min(c, d), std::max(c, d)}));
        }
    }
    for (std::uint32_t v = 0; v < n; ++v) {
        // With n entries each way this one direction is enough: no two variables can share a
        // chain, so the arrays are inverse permutations.
        ASSERT_EQ(e.chain_to_logical[e.logical_to_chain[v]], v);
    }
    EXPECT_EQ(e.num_realised_edges, e.CountRealisedEdges());
}

TEST(MinorEmbedderTest, InitialLayoutFor513) {
    MinorEmbedder e(PathPlusRandom(513, 100, 1));
    ExpectConsistent(e);
    EXPECT_EQ(e.num_logical_edges, 612u);
    for (std::uint32_t c = 0; c < 512; ++c) {
        EXPECT_EQ(e.chains[c].front(), c);  // chains 0..511 start in row 0
        // One wire is split between chains 255 and 512, so 511 * 512 + 2 * 256 = 262144 covers
        // every vertex.
        EXPECT_EQ(e.chains[c].size(), c == 255 ? 256u : 512u);
    }
    EXPECT_EQ(e.chains[512].size(), 256u);
    EXPECT_EQ(e.chains[512].front(), HitachiGraph::Id(256, 511));
    // Neighbour directions count the couplers between a vertex and a chain.
    for (std::uint32_t v : {0u, 1000u, 131072u}) {
        int total = 0;
        std::set<std::uint32_t> around;
        for (std::uint32_t m : e.graph.adjacency[v]) around.insert(e.vertex_owner[m]);
        // The set names each surrounding chain once, including v's own, so the direction bits of
        // all of them must add up to v's degree.
        for (std::uint32_t c : around) total += std::popcount(e.NeighbourDirections(v, c));
        EXPECT_EQ(total, static_cast<int>(e.graph.adjacency[v].size()));
    }
}

TEST(MinorEmbedderTest, FullSizeChainsAreSingleSpins) {
    MinorEmbedder e{UndirectedGraph(kNumVertices)};
    EXPECT_EQ(e.num_logical_edges, 0u);
    EXPECT_EQ(e.num_realised_edges, 0u);
    for (std::uint32_t c : {0u, 1u, 511u, 512u, 262143u}) {
        ASSERT_EQ(e.chains[c].size(), 1u);
        EXPECT_EQ(e.chains[c].front(), c);
    }
    // Arcs of the 512 x 512 King's graph: 2 * 512 * 511 straight and 2 * 511 * 511 diagonal
    // couplers make 1045506, each stored in both directions.
    EXPECT_EQ(e.chain_graph.num_arcs, 2091012u);
    EXPECT_EQ(e.chain_graph.adjacency[513],
              (std::vector<std::uint32_t>{0, 1, 2, 512, 514, 1024, 1025, 1026}));
    // Nothing to realise: the search returns at once without drawing.
    Pcg32Fast before = random_engine;
    e.Search(1000, 1.0, 0.1);
    EXPECT_EQ(before(), random_engine());
}

// Every proposal's gain is the exact change of realised edges, and applying
// moves keeps the state consistent.
TEST(MinorEmbedderTest, GainsMatchTheChangeOfRealisedEdges) {
    random_engine.Seed(12345);
    MinorEmbedder e(PathPlusRandom(1200, 1500, 2));
    ExpectConsistent(e);
    for (int step = 0; step < 400; ++step) {
        std::int32_t gain;
        if (step % 2 == 0) {
            auto s = e.ProposeSwap();
            // The swap is applied by hand: the inverse entries are written after the exchange,
            // from the new chains of b and c.
            std::swap(e.logical_to_chain[s.b], e.logical_to_chain[s.c]);
            e.chain_to_logical[e.logical_to_chain[s.b]] = s.b;
            e.chain_to_logical[e.logical_to_chain[s.c]] = s.c;
            gain = s.gain;
        } else {
            auto s = e.ProposeShift();
            // Has to be checked before the move, which puts a into the chain of x.
            ASSERT_NE(e.vertex_owner[s.a], e.vertex_owner[s.x]);
            e.ApplyShift(s.x, s.a);
            gain = s.gain;
        }
        // Proposals are applied whatever their sign. Adding a negative gain to the unsigned count
        // wraps to the right value, as in 5 + (-2) = 3.
        e.num_realised_edges += gain;
        ASSERT_EQ(e.num_realised_edges, e.CountRealisedEdges()) << "step " << step;
    }
    ExpectConsistent(e);
}

TEST(MinorEmbedderTest, SearchRealisesEveryEdgeAndIsReproducible) {
    auto run = [](std::uint64_t seed) {
        random_engine.Seed(seed);
        // Chains of whole wires touch almost every other chain: a few edges
        // to realise, found within the first sweep.
        MinorEmbedder e(PathPlusRandom(513, 60, 3));
        EXPECT_LT(e.num_realised_edges, e.num_logical_edges);
        e.Search(60000, 1.0, 0.1);
        return e;
    };
    MinorEmbedder a = run(7);
    EXPECT_EQ(a.num_realised_edges, a.num_logical_edges);
    ExpectConsistent(a);
    MinorEmbedder b = run(7);
    EXPECT_EQ(a.logical_to_chain, b.logical_to_chain);
    for (std::size_t c = 0; c < a.num_chains(); ++c) {
        // Compared through the iterators, since queues with equal contents may have different
        // numbers of popped entries before `head_`.
        ASSERT_TRUE(std::equal(a.chains[c].begin(), a.chains[c].end(), b.chains[c].begin(),
                               b.chains[c].end()));
    }

    // Representative couplers: the lowest coupler between the two chains, and
    // the lowest vertex of a chain for a variable alone.
    for (std::uint32_t u = 0; u + 1 < 513; u += 37) {
        // u and u + 1 are neighbours on the path, so the pair is a logical edge and the call does
        // not throw for uncoupled variables.
        auto [found, pairs] = a.EdgeCouplers(u, u + 1);
        ASSERT_TRUE(found);
        ASSERT_EQ(pairs.size(), 1u);
        auto [p, q] = pairs[0];
        EXPECT_EQ(a.vertex_owner[p], a.logical_to_chain[u]);
        EXPECT_EQ(a.vertex_owner[q], a.logical_to_chain[u + 1]);
        EXPECT_NE(a.graph.GetDirection(p, q), 8);
        auto reversed = a.EdgeCouplers(u + 1, u).second[0];
        EXPECT_EQ(reversed, VertexPair(q, p));
        VertexPair lowest{kNone, kNone};
        for (std::uint32_t x : a.chains[a.logical_to_chain[u]]) {
            for (std::uint32_t y : a.graph.adjacency[x]) {
                if (a.vertex_owner[y] != a.logical_to_chain[u + 1]) continue;
                VertexPair cand{std::min(x, y), std::max(x, y)};
                lowest = std::min(lowest, cand);
            }
        }
        EXPECT_EQ(VertexPair(std::min(p, q), std::max(p, q)), lowest);
        auto self = a.EdgeCouplers(u, u).second[0];
        auto const& chain = a.chains[a.logical_to_chain[u]];
        EXPECT_EQ(self.first, *std::min_element(chain.begin(), chain.end()));
    }
    // Variable 0 has at most 60 neighbours besides 1, so the scan stops at 62 at the latest.
    std::uint32_t uncoupled = 2;
    while (a.logical_graph.Weight(0, uncoupled) != 0) ++uncoupled;
    EXPECT_THROW(a.EdgeCouplers(0, uncoupled), std::invalid_argument);
}

TEST(MinorEmbedderTest, ChainCouplersAreTheEdgesInsideEachChain) {
    MinorEmbedder e(PathPlusRandom(600, 0, 4));
    e.BuildChainCouplers();
    for (std::uint32_t c = 0; c < e.num_chains(); c += 50) {
        auto const& chain = e.chains[c];
        auto const& list = (*e.chain_couplers)[c];
        // A chain of k vertices has just the k - 1 couplers along its wire; vertices further apart
        // on it do not touch.
        ASSERT_EQ(list.size(), chain.size() - 1);
        for (std::size_t k = 0; k + 1 < chain.size(); ++k) {
            // Rows rise by one along a chain, so the earlier vertex has the lower id.
            EXPECT_EQ(list[k], VertexPair(chain[k], chain[k + 1]));
        }
    }
}

TEST(Pcg32FastTest, BoundedDrawsStayInRangeAndFollowTheState) {
    Pcg32Fast a(42), b(42);
    for (int i = 0; i < 1000; ++i) {
        std::uint32_t m = 1 + i * 7;
        std::uint32_t r = a.Bounded(m);
        EXPECT_LT(r, m);
        // Rejection may use several draws, but both generators reject alike and stay in step. The
        // first bound, m = 1, leaves only 0.
        EXPECT_EQ(r, b.Bounded(m));
    }
    // One step from state 3: output of the old state, state times the multiplier.
    Pcg32Fast c(0);
    std::uint64_t s = 3;
    EXPECT_EQ(c(), static_cast<std::uint32_t>((s ^ (s >> 22)) >> (22 + (s >> 61))));
}

}  // namespace
}  // namespace libtarro::minor_embedding
