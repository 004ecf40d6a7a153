#include "matrix/poly_conversion.hpp"

#include <gtest/gtest.h>

#include <vector>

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
    auto const m = MatrixOf<V, C>::FromFlat(3, std::vector<double>{0, 1, 2, 0, 3, 4});
    TypeParam const p = m.to_Poly();
    EXPECT_EQ(p.size(), 4u);
    EXPECT_EQ(p.Coefficient(V{0, 1}), 1);
    EXPECT_EQ(p.Coefficient(V{2}), 4);
    EXPECT_EQ(p.Coefficient(V{0}), 0);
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
    auto const [one, seven] = convert_to_matrix(p);
    EXPECT_EQ(one.size(), 1u);
    EXPECT_EQ(seven, 7);
    EXPECT_EQ(convert_to_matrix(p, 0).first.size(), 0u);
    p.AddTerm(V{1, 4}, 2);
    EXPECT_EQ(convert_to_matrix(p).first.size(), 5u);
    EXPECT_EQ(convert_to_matrix(p).first(1, 4), 2);
    EXPECT_THROW(convert_to_matrix(p, 4), std::out_of_range);
    TypeParam cubic;
    cubic.AddTerm(V{0, 1, 2}, 1);
    EXPECT_THROW(convert_to_matrix(cubic), std::invalid_argument);
    TypeParam far;
    far.AddTerm(V{4294967295u}, 1);
    EXPECT_THROW(convert_to_matrix(far), std::bad_alloc);
}

TEST(PolyConversion, CellsPassingTheZeroTestAreLeftOut) {
    auto const m = QuboMatrix<double>::FromFlat(2, std::vector<double>{1e-11, 2, 0});
    auto const p = m.to_Poly();
    EXPECT_EQ(p.size(), 1u);
    EXPECT_EQ(p.Coefficient(Binary{0, 1}), 2.0);
}

}  // namespace
}  // namespace libtarro
