/*
 * Checks that quadratic polynomials and matrices convert into each other without losing terms, and
 * how the matrix size is chosen, enforced or applied to an existing base. The typed tests run for
 * Binary and Ising with double and int coefficients, taking the matching matrix class from the
 * polynomial's own types. A last test covers the expansion of spin monomials into binary ones,
 * whose coefficients follow from multiplying out the substitution.
 */
#include "matrix/poly_conversion.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/spin_conversion.hpp"

namespace libtarro {
namespace {

template <class P>
class PolyConversionTest : public ::testing::Test {};
using PolyTypes = ::testing::Types<Poly<Binary, double>, Poly<Binary, int>, Poly<Ising, double>,
                                   Poly<Ising, int>>;
TYPED_TEST_SUITE(PolyConversionTest, PolyTypes);

TYPED_TEST(PolyConversionTest, MatrixPolyRoundTrip) {
    using V = typename TypeParam::Monomial;
    using C = typename TypeParam::Coef;
    // Cells (0, 0) and (1, 1) are 0, so only four of the six packed cells become terms.
    auto const m = MatrixOf<V, C>::FromFlat(3, std::vector<double>{0, 1, 2, 0, 3, 4});
    TypeParam const p = m.to_Poly();
    EXPECT_EQ(p.size(), 4u);
    EXPECT_EQ(p.Coefficient(V{0, 1}), 1);
    EXPECT_EQ(p.Coefficient(V{2}), 4);
    // A term that is not stored reads as coefficient 0.
    EXPECT_EQ(p.Coefficient(V{0}), 0);
    // No size is passed: the largest index is 2, so the matrix gets size 3 again. If variable 2
    // had no term, the result would be smaller than m.
    auto const [back, constant] = convert_to_matrix(p);
    EXPECT_TRUE(back.Equals(m));
    EXPECT_EQ(constant, 0);
    using M = MatrixOf<V, C>;
    EXPECT_TRUE(M(0).to_Poly().empty());
}

TYPED_TEST(PolyConversionTest, SizeRuleAndErrors) {
    using V = typename TypeParam::Monomial;
    TypeParam p;
    p.AddTerm(V{}, 7);
    // Without variables the size is still 1, and the constant is returned beside the matrix, not
    // stored in it.
    auto const [one, seven] = convert_to_matrix(p);
    EXPECT_EQ(one.size(), 1u);
    EXPECT_EQ(seven, 7);
    // Size 0 is accepted here because a constant touches no cell.
    EXPECT_EQ(convert_to_matrix(p, 0).first.size(), 0u);
    p.AddTerm(V{1, 4}, 2);
    EXPECT_EQ(convert_to_matrix(p).first.size(), 5u);
    EXPECT_EQ(convert_to_matrix(p).first(1, 4), 2);
    // Variable 4 needs at least size 5, so 4 is the largest size that must fail.
    EXPECT_THROW(convert_to_matrix(p, 4), std::out_of_range);
    TypeParam cubic;
    cubic.AddTerm(V{0, 1, 2}, 1);
    EXPECT_THROW(convert_to_matrix(cubic), std::invalid_argument);
    TypeParam far;
    // The largest 32-bit index asks for size 2^32. The expected bad_alloc shows that the size did
    // not wrap to 0, which would give an out_of_range error instead.
    far.AddTerm(V{4294967295u}, 1);
    EXPECT_THROW(convert_to_matrix(far), std::bad_alloc);
}

TEST(PolyConversion, CellsPassingTheZeroTestAreLeftOut) {
    // The cell 1e-11 is not exactly 0 but passes the zero test, so a conversion there and back can
    // drop tiny values.
    auto const m = QuboMatrix<double>::FromFlat(2, std::vector<double>{1e-11, 2, 0});
    auto const p = m.to_Poly();
    EXPECT_EQ(p.size(), 1u);
    EXPECT_EQ(p.Coefficient(Binary{0, 1}), 2.0);
}

TEST(PolyConversion, TermsAreAddedIntoABaseBroughtToTheSize) {
    Poly<Binary, int> p;
    p.AddTerm(Binary{0, 1}, 2);
    p.AddTerm(Binary{}, 5);
    auto base = QuboMatrix<int>::FromFlat(3, std::vector<int>{0, 1, 0, 0, 0, 9});
    // The base is passed as a copy, so the second conversion below starts from the same cells.
    // Cell (0, 1) becomes 1 + 2 = 3.
    auto const [grown, c] = convert_to_matrix(p, 4, base);
    EXPECT_EQ(grown.size(), 4u);
    EXPECT_EQ(grown(0, 1), 3);
    EXPECT_EQ(grown(2, 2), 9);
    EXPECT_EQ(grown(3, 3), 0);
    EXPECT_EQ(c, 5);
    // A smaller size drops the rows and columns from the size on.
    auto const [shrunk, c2] = convert_to_matrix(p, 2, base);
    EXPECT_EQ(shrunk.size(), 2u);
    EXPECT_EQ(shrunk(0, 1), 3);
    EXPECT_EQ(c2, 5);
}

// In (2q0 - 1)(2q1 - 1)(2q2 - 1) a subset of k variables gets 2^k * (-1)^(3 - k), that is 8, -4, 2
// and -1 for k = 3, 2, 1 and 0.
TEST(PolyConversion, MonomialToBinaryExpandsEverySubset) {
    // s0 s1 s2 with s = 2q - 1, and with s = 1 - 2q (every sign flipped).
    auto const up = MonomialToBinary<int>(Ising{0, 1, 2}, true);
    auto const down = MonomialToBinary<int>(Ising{0, 1, 2}, false);
    EXPECT_EQ(up.size(), 8u);
    EXPECT_EQ(up.symbol, 'q');
    struct Case {
        Binary monomial;
        int ascending;
    };
    for (Case const& c : {Case{Binary{0, 1, 2}, 8}, Case{Binary{0, 1}, -4}, Case{Binary{1, 2}, -4},
                          Case{Binary{2}, 2}, Case{Binary{}, -1}}) {
        EXPECT_EQ(up.Coefficient(c.monomial), c.ascending);
        // Flipping the sign of three factors negates the product. With an even number of spins
        // both directions would agree.
        EXPECT_EQ(down.Coefficient(c.monomial), -c.ascending);
    }
    // The empty product is the constant 1 in either direction.
    EXPECT_EQ(MonomialToBinary<double>(Ising{}, false).Coefficient(Binary{}), 1.0);
    EXPECT_EQ(MonomialToBinary<double>(Ising{4}, false).Coefficient(Binary{4}), -2.0);
}

}  // namespace
}  // namespace libtarro
