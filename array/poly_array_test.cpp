#include "array/poly_array.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "array/shape_limit.hpp"

namespace libtarro {
namespace {

template <class T>
class PolyArrayTest : public ::testing::Test {};

template <class V, class C>
struct KindOf {
    using Vk = V;
    using Ck = C;
};
using Kinds = ::testing::Types<KindOf<Binary, double>, KindOf<Binary, int>, KindOf<Ising, double>,
                               KindOf<Ising, int>>;
TYPED_TEST_SUITE(PolyArrayTest, Kinds);

template <class V, class C>
PolyArray<V, C> Numbers(std::vector<std::size_t> const& shape) {
    PolyArray<V, C> a = ZeroArray<V, C>(shape);
    for (std::size_t i = 0; i < a.size(); ++i) a.storage()[i] = Poly<V, C>(static_cast<int>(i + 1));
    return a;
}

template <class V, class C>
bool SamePoly(Poly<V, C> const& a, Poly<V, C> const& b) {
    if (a.size() != b.size()) return false;
    for (auto const& [m, c] : a) {
        if (b.Coefficient(m) != c) return false;
    }
    return true;
}

template <class V, class C>
std::vector<C> Constants(PolyArray<V, C> const& a) {
    std::vector<C> out;
    for (auto const& p : a.storage()) out.push_back(p.constant());
    return out;
}

TYPED_TEST(PolyArrayTest, AxisSumsAgreeWithBruteForce) {
    using V = typename TypeParam::Vk;
    using C = typename TypeParam::Ck;
    auto a = Numbers<V, C>({2, 3, 4});
    // Sum over axis 1 by hand: result[i][k] = sum_j a[i][j][k].
    auto r = SumAxes(a, {1}, false);
    ASSERT_EQ(r.dimension(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        for (std::size_t k = 0; k < 4; ++k) {
            C want = 0;
            for (std::size_t j = 0; j < 3; ++j) want += static_cast<C>(i * 12 + j * 4 + k + 1);
            EXPECT_EQ(r(i, k).constant(), want);
        }
    }
    EXPECT_EQ(SumAxes(a, {0, 1, 2}, true)(0).constant(), static_cast<C>(300));
    EXPECT_EQ(SumAll(a).constant(), static_cast<C>(300));
    EXPECT_THROW(SumAxes(a, {1, 0}, true), std::runtime_error);
    EXPECT_THROW(SumAxes(a, {3}, false), std::runtime_error);
}

TYPED_TEST(PolyArrayTest, RollAndDiagonal) {
    using V = typename TypeParam::Vk;
    using C = typename TypeParam::Ck;
    auto a = Numbers<V, C>({2, 3});
    EXPECT_EQ(Constants(Roll(a, 1)), (std::vector<C>{6, 1, 2, 3, 4, 5}));
    EXPECT_EQ(Constants(Roll(a, -7)), Constants(Roll(a, 5)));
    EXPECT_EQ(Constants(Roll(a, 1, 1)), (std::vector<C>{3, 1, 2, 6, 4, 5}));
    EXPECT_EQ(Constants(Roll(a, 1, 0)), (std::vector<C>{4, 5, 6, 1, 2, 3}));
    EXPECT_THROW(Roll(a, 1, 2), std::runtime_error);
    auto m = Numbers<V, C>({3, 3});
    EXPECT_EQ(Constants(Diagonal(m, 0, 0, 1)), (std::vector<C>{1, 5, 9}));
    EXPECT_EQ(Constants(Diagonal(m, 1, 0, 1)), (std::vector<C>{2, 6}));
    EXPECT_EQ(Constants(Diagonal(m, -2, 0, 1)), (std::vector<C>{7}));
    EXPECT_EQ(Diagonal(m, 5, 0, 1).size(), 0u);
    EXPECT_THROW(Diagonal(m, 0, 1, 1), std::invalid_argument);
}

TYPED_TEST(PolyArrayTest, EinsumMatrixProduct) {
    using V = typename TypeParam::Vk;
    using C = typename TypeParam::Ck;
    auto a = Numbers<V, C>({2, 3});
    auto b = Numbers<V, C>({3, 2});
    auto r = Einsum<V, C>("ij,jk->ik", {&a, &b});
    ASSERT_EQ(r.shape()[0], 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        for (std::size_t k = 0; k < 2; ++k) {
            C want = 0;
            for (std::size_t j = 0; j < 3; ++j) want += a(i, j).constant() * b(j, k).constant();
            EXPECT_EQ(r(i, k).constant(), want);
        }
    }
    EXPECT_THROW((Einsum<V, C>("ij,jk->ik", {&a, &a})), std::invalid_argument);
}

// An operand of a random contraction: its elements as polynomials (numbers as
// their constant polynomials) in row-major order, and what einsum is given.
template <class V, class C>
struct Drawn {
    std::vector<Poly<V, C>> elements;
    bool numbers = false;
    PolyArray<V, C> array;
    EinsumOperand<V, C> operand;
};

// `what`: 's' elements of one term, 'm' of two or three, 'n' numbers (zeros
// among them); coefficients other than 1, monomials of at most two of four
// variables.
template <class V, class C>
Drawn<V, C> DrawOperand(std::mt19937& rng, char what, std::vector<std::size_t> const& shape) {
    using P = Poly<V, C>;
    std::vector<C> const coefs = std::is_same_v<C, int>
                                     ? std::vector<C>{-3, -2, -1, 2, 3}
                                     : std::vector<C>{-3, -2, C(-1.5), 2, C(0.5)};
    std::vector<C> const numbers =
        std::is_same_v<C, int> ? std::vector<C>{-2, 0, 2, 3} : std::vector<C>{-2, 0, C(1.5), 3};
    std::vector<std::vector<Index>> monomials{{}};
    for (Index i = 0; i < 4; ++i) {
        monomials.push_back({i});
        for (Index j = i + 1; j < 4; ++j) monomials.push_back({i, j});
    }
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    Drawn<V, C> d;
    d.numbers = what == 'n';
    std::size_t count = 1;
    for (std::size_t n : shape) count *= n;
    for (std::size_t e = 0; e < count; ++e) {
        if (what == 'n') {
            C const c = numbers[pick(numbers.size())];
            d.operand.coefs.push_back(c);
            d.elements.push_back(P(c));
            continue;
        }
        std::size_t const terms = what == 's' ? 1 : 2 + pick(2);
        std::vector<std::size_t> chosen;
        while (chosen.size() < terms) {
            std::size_t const t = pick(monomials.size());
            if (std::find(chosen.begin(), chosen.end(), t) == chosen.end()) chosen.push_back(t);
        }
        P element;
        for (std::size_t t : chosen) {
            P term(coefs[pick(coefs.size())]);
            for (Index v : monomials[t]) term = term * Variable<V, C>(v);
            element = element + term;
        }
        d.elements.push_back(element);
    }
    if (d.numbers) {
        d.operand.shape = shape;
    } else {
        d.array = ZeroArray<V, C>(shape);
        for (std::size_t e = 0; e < count; ++e) d.array.storage()[e] = d.elements[e];
    }
    return d;
}

// Every output element as the sum, over all indices of the summed letters, of
// the product of the operands' elements; row-major over the output letters.
template <class V, class C>
std::vector<Poly<V, C>> ByHand(std::vector<std::string> const& groups, std::string const& output,
                               std::map<char, std::size_t> const& length,
                               std::vector<Drawn<V, C>> const& operands) {
    std::string letters = output;
    for (auto const& [c, n] : length) {
        if (output.find(c) == std::string::npos) letters += c;
    }
    std::size_t out_count = 1;
    for (char c : output) out_count *= length.at(c);
    std::vector<Poly<V, C>> want(out_count);
    std::map<char, std::size_t> at;
    for (char c : letters) at[c] = 0;
    for (bool more = true; more;) {
        std::size_t out = 0;
        for (char c : output) out = out * length.at(c) + at[c];
        Poly<V, C> product(C(1));
        for (std::size_t q = 0; q < groups.size(); ++q) {
            std::size_t offset = 0;
            for (char c : groups[q]) offset = offset * length.at(c) + at[c];
            product = product * operands[q].elements[offset];
        }
        want[out] = want[out] + product;
        more = false;
        for (std::size_t k = letters.size(); k-- > 0;) {
            if (++at[letters[k]] < length.at(letters[k])) {
                more = true;
                break;
            }
            at[letters[k]] = 0;
        }
    }
    return want;
}

// Elements of several terms among one-term elements and numbers, on either
// side: the running product used to drop the coefficient gathered so far when
// a factor of several terms turned it into a polynomial.
TYPED_TEST(PolyArrayTest, EinsumOfMultiTermElementsMatchesTheProductsWrittenOut) {
    using V = typename TypeParam::Vk;
    using C = typename TypeParam::Ck;
    struct Case {
        char const* inputs;
        char const* output;
        char const* kinds;
    };
    Case const cases[] = {
        {"i,i", "", "sm"},         {"i,i", "", "nm"},       {"i,i", "", "mn"},
        {"ij,jk", "ik", "sm"},     {"ij,j", "i", "mn"},     {"i,ij,j", "i", "nmn"},
        {"ij,jk,kl", "li", "smn"}, {"ij,ij,ij", "", "nms"}, {"ii", "i", "m"},
    };
    std::mt19937 rng(11);
    for (auto const& c : cases) {
        std::string const subscripts = std::string(c.inputs) + "->" + c.output;
        SCOPED_TRACE(subscripts + " " + c.kinds);
        std::vector<std::string> groups(1);
        for (char const* p = c.inputs; *p != '\0'; ++p) {
            if (*p == ',') {
                groups.emplace_back();
            } else {
                groups.back() += *p;
            }
        }
        for (int draw = 0; draw < 3; ++draw) {
            std::map<char, std::size_t> length;
            for (auto const& g : groups) {
                for (char l : g) length[l] = 1 + rng() % 3;
            }
            std::vector<Drawn<V, C>> drawn;
            for (std::size_t q = 0; q < groups.size(); ++q) {
                std::vector<std::size_t> shape;
                for (char l : groups[q]) shape.push_back(length[l]);
                drawn.push_back(DrawOperand<V, C>(rng, c.kinds[q], shape));
            }
            std::vector<EinsumOperand<V, C>> operands;
            for (auto& d : drawn) {
                if (!d.numbers) d.operand.polys = &d.array;
                operands.push_back(d.operand);
            }
            auto const got = EinsumMixed<V, C>(subscripts, operands);
            auto const want = ByHand<V, C>(groups, c.output, length, drawn);
            ASSERT_EQ(got.dimension(), std::string(c.output).size());
            ASSERT_EQ(got.size(), want.size());
            for (std::size_t e = 0; e < want.size(); ++e) {
                EXPECT_TRUE(SamePoly(got.storage()[e], want[e]))
                    << "element " << e << ": " << got.storage()[e] << " != " << want[e];
            }
        }
    }
}

// The generator used to wrap from 4294967295 to 0, numbering fresh variables
// onto ones already handed out.
TYPED_TEST(PolyArrayTest, GeneratorStopsAtTheLastIndex) {
    using V = typename TypeParam::Vk;
    using C = typename TypeParam::Ck;
    SymbolGenerator2<V, C> g(4294967294u);
    // Two fresh indices are left; a request for more takes none of them.
    EXPECT_THROW(g.Array({3}), std::overflow_error);
    EXPECT_THROW(g.Array({1, 0x100000000ull}), std::overflow_error);
    auto x = g.Array({2});
    EXPECT_TRUE(SamePoly(x(0), Variable<V, C>(4294967294u)));
    EXPECT_TRUE(SamePoly(x(1), Variable<V, C>(4294967295u)));
    EXPECT_EQ(g.Array({0, 5}).size(), 0u);
    EXPECT_THROW(g.Scalar(), std::overflow_error);
    EXPECT_THROW(g.Array({1}), std::overflow_error);
    EXPECT_THROW(g.Array({}), std::overflow_error);  // one element

    SymbolGenerator2<V, C> last(4294967295u);
    EXPECT_TRUE(SamePoly(last.Scalar(), Variable<V, C>(4294967295u)));
    EXPECT_THROW(last.Scalar(), std::overflow_error);
}

TYPED_TEST(PolyArrayTest, AssignmentReadsFirst) {
    using V = typename TypeParam::Vk;
    using C = typename TypeParam::Ck;
    SymbolGenerator2<V, C> g;
    auto x = g.Array({3});
    // x = [v1, v2, v3]; x[1:] = x[:-1] must read the whole value before writing.
    auto head = xt::strided_view(x, {xt::range(0, 2)});
    auto tail = xt::strided_view(x, {xt::range(1, 3)});
    AssignToView(tail, head);
    EXPECT_TRUE(SamePoly(x(1), Variable<V, C>(0)));
    EXPECT_TRUE(SamePoly(x(2), Variable<V, C>(1)));
}

// Values beyond 32 bits are exact (they used to wrap); int values beyond 64
// bits and double values beyond a double's range are refused.
TYPED_TEST(PolyArrayTest, DecodeIsExact) {
    using V = typename TypeParam::Vk;
    using C = typename TypeParam::Ck;
    using P = Poly<V, C>;
    P const x0 = Variable<V, C>(0);
    P const x1 = Variable<V, C>(1);
    P const x2 = Variable<V, C>(2);
    int const big = std::numeric_limits<int>::max();
    std::vector<int> const values{1 << 16, 1 << 16, big};
    std::int64_t const two32 = std::int64_t{1} << 32;
    EXPECT_EQ(DecodeValue(x0 * x1, values, 1), DecodedValue<C>(two32));
    EXPECT_EQ(DecodeValue(x0 * x1 * x2, values, 1), DecodedValue<C>(two32 * big));
    P const more = x0 * x1 * x2 * Variable<V, C>(3);
    std::vector<int> const four{1 << 16, 1 << 16, big, big};
    if constexpr (std::is_same_v<C, int>) {
        EXPECT_THROW(DecodeValue(more, four, 1), std::overflow_error);
    } else {
        EXPECT_DOUBLE_EQ(DecodeValue(more, four, 1), double(two32) * big * big);
        EXPECT_THROW(DecodeValue(more * P(1e300), four, 1), std::overflow_error);
    }
}

TEST(ResolveShapeTest, Rules) {
    struct Case {
        std::vector<int> entries;
        std::size_t count;
        std::vector<std::size_t> want;  // empty with `fails`
        bool fails;
    };
    Case const cases[] = {
        {{3, 2}, 6, {3, 2}, false}, {{-1}, 6, {6}, false},  {{2, -1}, 6, {2, 3}, false},
        {{}, 1, {}, false},         {{4}, 6, {}, true},     {{3}, 6, {}, true},
        {{-1, -1}, 6, {}, true},    {{-2, 3}, 6, {}, true}, {{0, 3}, 0, {0, 3}, false},
        {{0, 3}, 6, {}, true},      {{-1, 0}, 0, {}, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.entries));
        if (c.fails) {
            EXPECT_THROW(ResolveShape(c.entries, c.count), std::runtime_error);
        } else {
            EXPECT_EQ(ResolveShape(c.entries, c.count), c.want);
        }
    }
}

// Shapes of more than 32 axes used to be built, and printing one recursed once
// per axis until the stack ran out.
TYPED_TEST(PolyArrayTest, ShapesHaveAtMost32Axes) {
    using V = typename TypeParam::Vk;
    using C = typename TypeParam::Ck;
    std::vector<std::size_t> const most(kMaxDimensions, 1);
    std::vector<std::size_t> const over(kMaxDimensions + 1, 1);
    EXPECT_EQ((ZeroArray<V, C>(most).dimension()), kMaxDimensions);
    EXPECT_THROW((ZeroArray<V, C>(over)), std::invalid_argument);
    // An empty shape is refused for its axes, not accepted for its zero count.
    std::vector<std::size_t> empty_over = over;
    empty_over[0] = 0;
    EXPECT_THROW((ZeroArray<V, C>(empty_over)), std::invalid_argument);

    SymbolGenerator2<V, C> g(7);
    EXPECT_THROW(g.Array(over), std::invalid_argument);
    EXPECT_TRUE(SamePoly(g.Scalar(), Variable<V, C>(7)));  // nothing was drawn

    PolyArray<V, C> a = ZeroArray<V, C>({2});
    std::vector<int> reshaped(kMaxDimensions + 1, 1);
    reshaped[0] = 2;
    EXPECT_THROW(ReshapeInPlace(a, reshaped), std::invalid_argument);
    EXPECT_EQ(a.dimension(), 1u);
    reshaped.pop_back();
    ReshapeInPlace(a, reshaped);
    EXPECT_EQ(a.dimension(), kMaxDimensions);

    // Output letters of einsum: 17 + 16 axes from two operands of at most 32.
    PolyArray<V, C> const b = ZeroArray<V, C>(std::vector<std::size_t>(17, 1));
    PolyArray<V, C> const c = ZeroArray<V, C>(std::vector<std::size_t>(16, 1));
    EXPECT_THROW(
        (Einsum<V, C>("abcdefghijklmnopq,ABCDEFGHIJKLMNOP->abcdefghijklmnopqABCDEFGHIJKLMNOP",
                      {&b, &c})),
        std::invalid_argument);
    EXPECT_EQ((Einsum<V, C>("abcdefghijklmnop,ABCDEFGHIJKLMNOP->abcdefghijklmnopABCDEFGHIJKLMNOP",
                            {&c, &c})
                   .dimension()),
              kMaxDimensions);
}

}  // namespace
}  // namespace libtarro
