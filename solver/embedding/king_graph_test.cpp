/*
 * Checks the grid graph against hand-worked ids, counts and chain lengths. Wires retraces each
 * wire from its column in row 0, and ChainLengths splits such a wire wherever initial_chains has
 * no arc, so the layout tests compare plain lists of lengths. The tests for n = 513 share one
 * built graph and only read it, while the other layout tests build their own. The last test runs
 * the plain arc graph under both weight storages.
 */
#include "solver/embedding/king_graph.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace libtarro::minor_embedding {
namespace {

using internal::UndirectedGraph;

TEST(KingGraphTest, DirectionsFollowTheGrid) {
    HitachiGraph g(0);  // directions need no built graph
    struct Case {
        std::uint32_t u, v;
        int direction;
    };
    // The ids 511 and 512 are consecutive but lie at opposite ends of two rows, so they must not
    // count as neighbours.
    Case const cases[] = {
        {0, 0, 8}, {0, 2, 8}, {0, 1024, 8}, {511, 512, 8}, {512, 511, 8}, {0, 513, 7}, {513, 0, 0},
        {1, 0, 1}, {0, 1, 6}, {0, 512, 4},  {512, 0, 3},   {1, 512, 2},   {512, 1, 5},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(g.GetDirection(c.u, c.v), c.direction) << c.u << " -> " << c.v;
        // Swapping the two vertices must give the opposite direction, 7 - d; 8 has no opposite.
        if (c.direction != 8) EXPECT_EQ(g.GetDirection(c.v, c.u), 7 - c.direction);
    }
}

/// The wire of every row-0 column, one vertex per row.
std::vector<std::vector<std::uint32_t>> Wires(HitachiGraph const& g) {
    std::vector<std::vector<std::uint32_t>> wires;
    for (std::uint32_t c = 0; c < kGridSide; ++c) {
        std::vector<std::uint32_t> wire{c};
        std::uint32_t column = c;
        for (std::uint32_t row = 1; row < kGridSide; ++row) {
            column = HitachiGraph::WireSuccessorColumn(row - 1, column);
            wire.push_back(HitachiGraph::Id(row, column));
        }
        wires.push_back(wire);
    }
    return wires;
}

/// Lengths of the initial chains along a wire, top to bottom.
std::vector<std::size_t> ChainLengths(HitachiGraph const& g, std::vector<std::uint32_t> const& w) {
    std::vector<std::size_t> lengths{1};
    for (std::size_t k = 1; k < w.size(); ++k) {
        // A zero weight marks a cut: the vertex below it opens a new chain of length 1.
        if (g.initial_chains.Weight(w[k - 1], w[k]) != 0) {
            ++lengths.back();
        } else {
            lengths.push_back(1);
        }
    }
    return lengths;
}

class BuiltKingGraphTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Built once for the whole suite, since filling 262144 vertices for each test would repeat
        // the same work.
        graph_ = new HitachiGraph(513);
        graph_->Build(513);
    }
    static void TearDownTestSuite() { delete graph_; }
    static HitachiGraph* graph_;
};
HitachiGraph* BuiltKingGraphTest::graph_ = nullptr;

TEST_F(BuiltKingGraphTest, HardwareCouplersAreTheKingsMoves) {
    HitachiGraph const& g = *graph_;
    // The grid has 2 * 512 * 511 straight and 2 * 511 * 511 diagonal couplers, 1045506 in all, and
    // each is two arcs.
    EXPECT_EQ(g.num_arcs, 2091012u);
    EXPECT_EQ(g.adjacency[0], (std::vector<std::uint32_t>{512, 1, 513}));
    EXPECT_EQ(g.adjacency[5].size(), 5u);     // top edge
    EXPECT_EQ(g.adjacency[512].size(), 5u);   // left edge
    EXPECT_EQ(g.adjacency[1000].size(), 8u);  // inside
    // Smaller ids ascending, then down-left, down, right, down-right.
    std::uint32_t const v = 1000;
    EXPECT_EQ(g.adjacency[v], (std::vector<std::uint32_t>{v - 513, v - 512, v - 511, v - 1, v + 511,
                                                          v + 512, v + 1, v + 513}));
    for (std::uint32_t u : {0u, 511u, 1000u, 262143u}) {
        for (std::uint32_t w : g.adjacency[u]) {
            EXPECT_NE(g.GetDirection(u, w), 8);
            EXPECT_EQ(g.Weight(u, w), 1);
            EXPECT_EQ(g.Weight(w, u), 1);
        }
    }
    EXPECT_EQ(g.Weight(0, 2), 0);
}

TEST_F(BuiltKingGraphTest, WiresCoverTheGridAlongCouplers) {
    HitachiGraph const& g = *graph_;
    std::vector<int> seen(kNumVertices, 0);
    for (auto const& wire : Wires(g)) {
        for (std::size_t k = 0; k < wire.size(); ++k) {
            ++seen[wire[k]];
            if (k > 0) {
                EXPECT_EQ(g.Weight(wire[k - 1], wire[k]), 1);
                // Build links a vertex to its predecessor before its successor, so the last link
                // is the vertex below.
                EXPECT_EQ(g.wire_links[wire[k - 1]].back(), wire[k]);
            }
        }
    }
    // A count of 1 everywhere shows that the wires neither overlap nor leave a vertex out.
    for (int count : seen) ASSERT_EQ(count, 1);
    // The wire of column 0 is in column 1 after the step from row 1 to row 2.
    EXPECT_EQ(HitachiGraph::Column(Wires(g)[0][2]), 1u);
}

TEST_F(BuiltKingGraphTest, LayoutFor513SplitsOnlyTheCentralWire) {
    HitachiGraph const& g = *graph_;
    auto const wires = Wires(g);
    for (std::uint32_t c = 0; c < kGridSide; ++c) {
        auto lengths = ChainLengths(g, wires[c]);
        // 513 variables need one chain more than there are wires. Build starts at column 255, so
        // that wire alone keeps its cut, after 256 vertices.
        if (c == 255) {
            EXPECT_EQ(lengths, (std::vector<std::size_t>{256, 256}));
            EXPECT_EQ(HitachiGraph::Row(wires[c][256]), 256u);
        } else {
            EXPECT_EQ(lengths, (std::vector<std::size_t>{512})) << c;
        }
    }
}

TEST(KingGraphLayoutTest, ChainCountsAndSegmentLengths) {
    struct Case {
        std::uint64_t n;
        std::vector<std::size_t> central, outer;
    };
    // For 1100 the central wire keeps three segments, while the wire of column 0 joins the last
    // two into 171 + 171 = 342. At 1536 = 3 * 512 no wire merges.
    Case const cases[] = {
        {1000, {256, 256}, {512}},
        {1100, {170, 171, 171}, {170, 342}},
        {1536, {170, 171, 171}, {170, 171, 171}},
    };
    for (auto const& c : cases) {
        HitachiGraph g(c.n);
        g.Build(c.n);
        auto const wires = Wires(g);
        std::size_t chains = 0;
        for (std::uint32_t col = 0; col < kGridSide; ++col) {
            auto lengths = ChainLengths(g, wires[col]);
            chains += lengths.size();
        }
        EXPECT_EQ(chains, c.n);
        EXPECT_EQ(ChainLengths(g, wires[255]), c.central) << c.n;
        EXPECT_EQ(ChainLengths(g, wires[0]), c.outer) << c.n;
        // Chains of 170, 171 and 171 vertices have 169, 170 and 170 edges, each stored as two
        // arcs, on all 512 wires.
        if (c.n == 1536) EXPECT_EQ(g.initial_chains.num_arcs, 2u * 512 * (169 + 170 + 170));
    }
}

TEST(KingGraphLayoutTest, EverySpinItsOwnChainAtFullSize) {
    HitachiGraph g(kNumVertices);
    g.Build(kNumVertices);
    // Every segment has length 1 here, so no step joins two vertices, yet the wire links are still
    // complete.
    EXPECT_EQ(g.initial_chains.num_arcs, 0u);
    for (std::uint32_t v = 0; v < kNumVertices; ++v) {
        std::uint32_t const row = HitachiGraph::Row(v);
        ASSERT_EQ(g.wire_links[v].size(), row == 0 || row == kGridSide - 1 ? 1u : 2u) << v;
    }
}

TEST(UndirectedGraphTest, ArcsWeightsAndRemoval) {
    for (auto storage :
         {UndirectedGraph::WeightStorage::kHashed, UndirectedGraph::WeightStorage::kBesideArcs}) {
        UndirectedGraph g(4, storage);
        g.AddArc(0, 1, 3);
        g.AddArc(1, 0, 3);
        g.AddArc(0, 2, 1);
        g.AddArc(0, 1, 5);  // listed again, weight overwritten
        // The repeated arc counts again: num_arcs follows the lists, not the distinct pairs.
        EXPECT_EQ(g.num_arcs, 4u);
        EXPECT_EQ(g.adjacency[0], (std::vector<std::uint32_t>{1, 2, 1}));
        EXPECT_EQ(g.Weight(0, 1), 5);
        EXPECT_EQ(g.Weight(1, 0), 3);
        EXPECT_EQ(g.Weight(2, 0), 0);
        g.RemoveEdge(1, 0);  // first 0 from 1's list, then first 1 from 0's list
        EXPECT_EQ(g.num_arcs, 2u);
        EXPECT_TRUE(g.adjacency[1].empty());
        // Only the first 1 goes, and the later listing stays behind 2.
        EXPECT_EQ(g.adjacency[0], (std::vector<std::uint32_t>{2, 1}));
        g.RemoveEdge(3, 0);  // 3 has no arc to 0: nothing changes
        EXPECT_EQ(g.num_arcs, 2u);
    }
}

}  // namespace
}  // namespace libtarro::minor_embedding
