#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "core/poly.hpp"
#include "core/poly_test_util.hpp"

namespace libtarro {
namespace {

using testing::Str;
using testing::Var;
using BD = Poly<Binary, double>;
using BI = Poly<Binary, int>;
using SD = Poly<Ising, double>;
using SI = Poly<Ising, int>;

TEST(PolyPrintTest, ExactForms) {
    BD x0 = Var<BD>(0), x1 = Var<BD>(1), x2 = Var<BD>(2), x3 = Var<BD>(3);
    SD s0 = Var<SD>(0), s1 = Var<SD>(1), s2 = Var<SD>(2);
    struct Case {
        std::string got;
        char const* expected;
    };
    Case const cases[] = {
        {Str(BD()), "0"},
        {Str(BD(2.5)), "2.5"},
        {Str(BD(-1)), "-1"},
        {Str(BD(1)), "1"},
        {Str(BD(-2)), "-2"},
        {Str(x0 - 1.0), "q_0 - 1"},
        {Str(1.0 - x0), "- q_0 + 1"},
        {Str(x0 * x1 * 2.0 - x2 + 3.0), "2 q_0 q_1 - q_2 + 3"},
        {Str(x0 * x1 * -2.0 + x2 - 0.5), "- 2 q_0 q_1 + q_2 - 0.5"},
        {Str(x3 * -0.5), "- 0.5 q_3"},
        {Str(s1 * s2 + s0), "s_1 s_2 + s_0"},
        {Str(Var<BD>(10) + x2), "q_2 + q_10"},
        {Str(x1 * x2 + x0 * Var<BD>(5)), "q_0 q_5 + q_1 q_2"},
        {Str(x0 * 0.00001), "1e-05 q_0"},
        {Str(x0 * 1234.5678), "1234.57 q_0"},
        {Str(x0 * (1.0 / 3)), "0.333333 q_0"},
        {Str(x0 * 123456789.0), "1.23457e+08 q_0"},
        {Str(x0 * 2.0 + 2.0), "2 q_0 + 2"},
        // Within 1e-10 of ±1 counts as a unit coefficient.
        {Str(x0 * 1.00000000005 + 1.00000000005), "q_0 + 1"},
        {Str(x0 * -1.00000000005 - 1.0), "- q_0 - 1"},
        {Str(Var<BI>(0) * 3 - Var<BI>(1)), "3 q_0 - q_1"},
        {Str(Var<BI>(0) - 1), "q_0 - 1"},
        {Str(Var<BI>(0) * std::numeric_limits<int>::min()), "- 2147483648 q_0"},
        {Str(Var<SI>(2) * Var<SI>(0) * -4 + 7), "- 4 s_0 s_2 + 7"},
        {Str(BI(std::numeric_limits<int>::min())), "-2147483648"},
        // Degree first, the constant last, indices compared unsigned.
        {Str(x0 + x0 * x1 * x2 + 1.0 + x1 * x2), "q_0 q_1 q_2 + q_1 q_2 + q_0 + 1"},
        {Str(Var<BD>(4294967295u) + x1), "q_1 + q_4294967295"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].got, cases[i].expected);
    }
}

TEST(PolyPrintTest, PolynomialSymbolIsUsedAndRestored) {
    BD p = Var<BD>(0) + Var<BD>(1);
    p.symbol = 'y';
    EXPECT_EQ(Str(p), "y_0 + y_1");
    EXPECT_EQ(Binary::symbol, 'x');
    SD s = Var<SD>(3) * 2.0;
    s.symbol = 'z';
    EXPECT_EQ(Str(s), "2 z_3");
    EXPECT_EQ(Ising::symbol, 's');
}

TEST(PolyPrintTest, TermPrinterOutsideAPolynomialUsesTheKindLetter) {
    std::ostringstream os;
    PrintTerm(os, Binary{4}, 2.0);
    EXPECT_EQ(os.str(), "2 x_4");
    struct Case {
        Binary m;
        double c;
        char const* expected;
    };
    Case const cases[] = {
        {Binary{4}, 5e-11, ""},     {Binary{4}, 1.0, "x_4"}, {Binary{}, 1.0, "1"},
        {Binary{4}, -1.0, "- x_4"}, {Binary{}, -1.0, "- 1"}, {Binary{1, 2}, -2.5, "- 2.5 x_1 x_2"},
        {Binary{}, 3.0, "3"},       {Binary{}, -3.0, "- 3"},
    };
    for (auto const& c : cases) {
        std::ostringstream t;
        PrintTerm(t, c.m, c.c);
        EXPECT_EQ(t.str(), c.expected) << c.c;
    }
    std::ostringstream ints;
    PrintTerm(ints, Ising{1, 2}, 0);
    PrintTerm(ints, Ising{1, 2}, -1);
    EXPECT_EQ(ints.str(), "- s_1 s_2");
    EXPECT_EQ(MonomialText(Binary{}).str(), "");
    EXPECT_EQ(MonomialText(Binary{7, 3}).str(), "x_3 x_7");
    std::ostringstream mono;
    mono << Binary{7};
    EXPECT_EQ(mono.str(), "x_7");
}

TEST(PolyPrintTest, IndicesIgnoreTheCallersStreamSettings) {
    std::ostringstream os;
    os << std::hex << std::showpos << std::setprecision(3);
    os << (Var<BD>(26) * 2.5);
    EXPECT_EQ(os.str(), "+2.5 q_26");
}

// A stream buffer that fails on the first write.
class ThrowingBuf : public std::streambuf {
protected:
    int_type overflow(int_type) override { throw std::runtime_error("disk full"); }
    std::streamsize xsputn(char const*, std::streamsize) override {
        throw std::runtime_error("disk full");
    }
};

TEST(PolyPrintTest, SymbolIsRestoredWhenTheStreamThrows) {
    ThrowingBuf buf;
    std::ostream os(&buf);
    os.exceptions(std::ios::badbit);
    BD p = Var<BD>(0) * 2.0 + Var<BD>(1);
    SD s = Var<SD>(0) * 2.0 + Var<SD>(1);
    s.symbol = 'k';
    EXPECT_ANY_THROW(os << p);
    EXPECT_ANY_THROW(os << s);
    EXPECT_EQ(Binary::symbol, 'x');
    EXPECT_EQ(Ising::symbol, 's');
}

TEST(PolyPrintTest, TermOrderRejectsDuplicateKeys) {
    using Term = std::pair<Binary, double>;
    Term a{Binary{1, 2}, 1.0}, b{Binary{1, 2}, 2.0}, c{Binary{0, 5}, 1.0};
    TermOrder order;
    EXPECT_TRUE(order(&c, &a));
    EXPECT_FALSE(order(&a, &c));
    EXPECT_FALSE(order(&a, &a));
    try {
        order(&a, &b);
        ADD_FAILURE() << "no exception";
    } catch (std::logic_error const& e) {
        EXPECT_STREQ(e.what(), "Duplicated key found in Expression");
    }
}

}  // namespace
}  // namespace libtarro
