#include "core/monomial.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

namespace libtarro {
namespace {

std::vector<Index> Indices(auto const& m) { return {m.begin(), m.end()}; }

TEST(MonomialTest, ConstructorsNormalise) {
    struct Case {
        std::vector<std::int32_t> input;
        std::vector<Index> binary;
        std::vector<Index> ising;
    };
    Case const cases[] = {
        {{}, {}, {}},
        {{3, 1, 3}, {1, 3}, {1}},
        {{2, 2}, {2}, {}},
        {{5, 5, 5}, {5}, {5}},
        {{4, 4, 4, 4}, {4}, {}},
        {{7, 1, 7, 1, 7}, {1, 7}, {7}},
        {{-1, 0}, {0, 4294967295u}, {0, 4294967295u}},
        {{9, 8, 7, 6, 5, 9}, {5, 6, 7, 8, 9}, {5, 6, 7, 8}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.input));
        Binary b(c.input.begin(), c.input.end());
        Ising s(c.input.begin(), c.input.end());
        EXPECT_EQ(Indices(b), c.binary);
        EXPECT_EQ(Indices(s), c.ising);
        // The stored hash is the hash of the final list, whatever the input order.
        EXPECT_EQ(b.hash(), Binary(c.binary.begin(), c.binary.end()).hash());
        EXPECT_EQ(s.hash(), Ising(c.ising.begin(), c.ising.end()).hash());
    }
}

TEST(MonomialTest, HashIsStableAcrossRuns) {
    // Fixed values: the term order of every polynomial depends on them.
    EXPECT_EQ(Binary{}.hash(), 0u);
    EXPECT_EQ((Binary{0}.hash()), 0x9e3779b9u);
    EXPECT_EQ((Binary{1}.hash()), 0xff51afd83134d4dfu);
    EXPECT_EQ((Binary{0, 1}.hash()), 0xff51afff78965834u);
    EXPECT_EQ((Ising{1, 0}.hash()), 0xff51afff78965834u);
}

TEST(MonomialTest, EqualityIgnoresInputOrder) {
    EXPECT_EQ((Binary{2, 1}), (Binary{1, 2}));
    EXPECT_FALSE((Binary{1, 2}) == (Binary{1, 3}));
    EXPECT_FALSE((Binary{1}) == (Binary{1, 2}));
    EXPECT_EQ(std::hash<Binary>{}(Binary{2, 1}), (Binary{1, 2}).hash());
}

// Products checked against the standard set algorithms on random lists.
TEST(MonomialTest, ProductsMatchSetAlgorithms) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> len(0, 6), idx(0, 9);
    for (int round = 0; round < 500; ++round) {
        std::vector<Index> a, b;
        for (int k = len(rng); k > 0; --k) a.push_back(idx(rng));
        for (int k = len(rng); k > 0; --k) b.push_back(idx(rng));
        std::sort(a.begin(), a.end());
        a.erase(std::unique(a.begin(), a.end()), a.end());
        std::sort(b.begin(), b.end());
        b.erase(std::unique(b.begin(), b.end()), b.end());
        std::vector<Index> uni, sym;
        std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(uni));
        std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(),
                                      std::back_inserter(sym));

        Binary bp = Binary(a.begin(), a.end()) * Binary(b.begin(), b.end());
        Ising sp = Ising(a.begin(), a.end()) * Ising(b.begin(), b.end());
        ASSERT_EQ(Indices(bp), uni);
        ASSERT_EQ(Indices(sp), sym);
        // The product's hash is recomputed, so it equals a freshly built key.
        ASSERT_EQ(bp, Binary(uni.begin(), uni.end()));
        ASSERT_EQ(sp, Ising(sym.begin(), sym.end()));
    }
}

TEST(MonomialTest, ProductEdgeCases) {
    EXPECT_EQ(Indices(Binary{1, 2} * Binary{2, 3}), (std::vector<Index>{1, 2, 3}));
    EXPECT_EQ(Indices(Ising{1, 2} * Ising{2, 3}), (std::vector<Index>{1, 3}));
    EXPECT_TRUE((Ising{1} * Ising{1}).empty());
    EXPECT_EQ((Ising{1} * Ising{1}).hash(), 0u);
    EXPECT_EQ(Binary{4} * Binary{4}, Binary{4});
    EXPECT_EQ((Binary{3, 8} * Binary{}), (Binary{3, 8}));
    // Unsigned order: the bit pattern of -1 sorts last.
    std::vector<std::int32_t> neg{-1};
    EXPECT_EQ(Indices(Binary(neg.begin(), neg.end()) * Binary{0}),
              (std::vector<Index>{0, 4294967295u}));
}

TEST(MonomialTest, UpToFourIndicesStayInline) {
    auto inline_storage = [](auto const& m) {
        auto const* p = reinterpret_cast<char const*>(m.indices().data());
        auto const* self = reinterpret_cast<char const*>(&m);
        return p >= self && p < self + sizeof(m);
    };
    Binary four{1, 2, 3, 4};
    Binary five{1, 2, 3, 4, 5};
    EXPECT_TRUE(inline_storage(four));
    EXPECT_FALSE(inline_storage(five));
    Binary copy = four;
    EXPECT_TRUE(inline_storage(copy));
    EXPECT_TRUE(inline_storage(Binary{1, 2} * Binary{3, 4}));
    EXPECT_TRUE(inline_storage(Ising{1, 2} * Ising{2, 3}));
}

}  // namespace
}  // namespace libtarro
