/*
 * Checks the clique layout, in which each variable's chain takes one vertex per row and meets
 * every other chain at one horizontal coupler. A helper walks a whole embedding and compares its
 * chains, ownership tables and coupler lists with one another, and one test runs it over many
 * sizes. The other tests pin exact vertex ids for small n, the place of a polynomial's terms on
 * those ids, and the refusal of a cubic polynomial.
 */
#include "solver/embedding/clique_layout.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "core/poly_test_util.hpp"

namespace libtarro::minor_embedding {
namespace {

using testing::Var;

/// Every invariant of the layout for n variables.
void ExpectValidClique(Embedding const& e, std::uint64_t n) {
    ASSERT_EQ(e.chains.size(), n);
    std::set<std::uint32_t> used;
    // A single variable still gets two rows, so its chain is {0, 512} with one chain edge; from n
    // = 2 on there are as many rows as variables.
    std::uint64_t const rows = std::max<std::uint64_t>(n, 2);
    for (std::uint32_t i = 0; i < n; ++i) {
        auto const& chain = e.chains[i];
        ASSERT_EQ(chain.size(), rows);
        EXPECT_EQ(chain[0], i);
        ASSERT_EQ(e.chain_edges[i].size(), rows - 1);
        for (std::size_t k = 0; k < chain.size(); ++k) {
            // The set spans all chains, so a repeated vertex fails whether it recurs within one
            // chain or in two.
            EXPECT_TRUE(used.insert(chain[k]).second) << "vertex shared: " << chain[k];
            EXPECT_EQ(e.qubit_to_variable[chain[k]], i);
            EXPECT_EQ(e.qubit_records[chain[k]].owner, static_cast<std::int32_t>(i));
            EXPECT_EQ(chain[k] / kGridSide, k);
            EXPECT_LT(chain[k] % kGridSide, n);
            if (k > 0) {
                // The difference is signed because a step down can go either way: 513 to 1026
                // moves one column right, 514 to 1025 one column left.
                int const dc = int(chain[k] % kGridSide) - int(chain[k - 1] % kGridSide);
                EXPECT_LE(std::abs(dc), 1);
                EXPECT_EQ(e.chain_edges[i][k - 1], VertexPair(chain[k - 1], chain[k]));
            }
        }
        ASSERT_EQ(e.couplers[i][i].size(), 1u);
        EXPECT_EQ(e.couplers[i][i][0], VertexPair(i, i));
        for (std::uint32_t j = 0; j < n; ++j) {
            if (i == j) continue;
            auto const& list = e.couplers[i][j];
            ASSERT_EQ(list.size(), 1u) << i << ", " << j;
            auto const [p, q] = list[0];
            EXPECT_EQ(e.qubit_to_variable[p], i);
            EXPECT_EQ(e.qubit_to_variable[q], j);
            EXPECT_EQ(p / kGridSide, q / kGridSide);  // horizontal neighbours in one row
            EXPECT_EQ(std::abs(int(p) - int(q)), 1);
            EXPECT_EQ(e.couplers[j][i][0], VertexPair(q, p));
        }
    }
    EXPECT_EQ(used.size(), n * rows);
}

TEST(CliqueLayoutTest, InvariantsHoldForManySizes) {
    for (std::uint64_t n : {1, 2, 3, 4, 5, 6, 7, 16, 33, 100, 255, 256, 511, 512}) {
        SCOPED_TRACE(n);
        ExpectValidClique(MakeCliqueEmbedding(n), n);
    }
}

TEST(CliqueLayoutTest, SmallLayoutsAreTheDocumentedOnes) {
    Embedding e1 = MakeCliqueEmbedding(1);
    EXPECT_EQ(e1.chains[0], (std::vector<std::uint32_t>{0, 512}));
    Embedding e2 = MakeCliqueEmbedding(2);
    EXPECT_EQ(e2.couplers[0][1][0], VertexPair(512, 513));
    Embedding e3 = MakeCliqueEmbedding(3);
    EXPECT_EQ(e3.chains[0], (std::vector<std::uint32_t>{0, 512, 1024}));
    // Chains 1 and 2 trade columns between rows 1 and 2, which brings chain 2 beside chain 0: 1025
    // is row 2, column 1.
    EXPECT_EQ(e3.chains[1], (std::vector<std::uint32_t>{1, 513, 1026}));
    EXPECT_EQ(e3.chains[2], (std::vector<std::uint32_t>{2, 514, 1025}));
    EXPECT_EQ(e3.couplers[0][1][0], VertexPair(512, 513));
    EXPECT_EQ(e3.couplers[2][1][0], VertexPair(1025, 1026));
    EXPECT_EQ(e3.couplers[0][2][0], VertexPair(1024, 1025));
    Embedding e4 = MakeCliqueEmbedding(4);
    EXPECT_EQ(e4.chains[0], (std::vector<std::uint32_t>{0, 512, 1024, 1537}));
    EXPECT_EQ(e4.chains[3], (std::vector<std::uint32_t>{3, 515, 1027, 1538}));
    EXPECT_EQ(e3.qubit_records[1].variables, (std::vector<std::int32_t>{1}));
    EXPECT_EQ(e3.qubit_to_variable[3], kNone);
    EXPECT_EQ(e3.qubit_records[3].owner, -1);
}

TEST(CliqueLayoutTest, PolynomialLandsWholeOnCouplersAndTops) {
    using P = Poly<Binary, int>;
    P x0 = Var<P>(0), x1 = Var<P>(1), x2 = Var<P>(2);
    P logical = 3 * x0 * x1 - 2 * x2 * x1 + 5 * x0 * x2 + 7 * x1 - 4;
    CliqueLayoutModel<Binary, int> model(logical, 3);
    P const& ph = model.physical;
    EXPECT_EQ(ph.size(), logical.size());
    EXPECT_EQ(ph.Coefficient(Binary{512, 513}), 3);
    EXPECT_EQ(ph.Coefficient(Binary{1025, 1026}), -2);
    EXPECT_EQ(ph.Coefficient(Binary{1024, 1025}), 5);
    EXPECT_EQ(ph.Coefficient(Binary{1}), 7);  // the top of chain 1
    EXPECT_EQ(ph.constant(), -4);
    // Squared coupling norms: x0 meets 3 and 5, x1 meets 3 and -2.
    EXPECT_EQ(model.coupling_norms, (NormVector<int>{34, 13, 29}));
}

TEST(CliqueLayoutTest, HigherDegreeIsRefusedBeforeTheLayout) {
    using P = Poly<Ising, double>;
    P s = Var<P>(0) * Var<P>(1) * Var<P>(2);
    try {
        CliqueLayoutModel<Ising, double> model(s, 3);
        // FAIL returns from the test. An exception of another type is not caught here and fails
        // the test as well.
        FAIL() << "cubic term accepted";
    } catch (std::invalid_argument const& e) {
        EXPECT_STREQ(e.what(), "argument poly must be quadratic equation");
    }
}

}  // namespace
}  // namespace libtarro::minor_embedding
