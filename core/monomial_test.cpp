#include "core/monomial.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <type_traits>
#include <utility>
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

// Long factors: products whose two lists exceed the stack buffer a product
// merges small lists in.
TEST(MonomialTest, LongProductsMatchSetAlgorithms) {
    struct Case {
        Index a_step, a_count, b_step, b_count;
    };
    Case const cases[] = {{2, 10, 3, 7}, {1, 12, 1, 9}, {1, 20, 1, 20}, {5, 3, 1, 30}};
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.a_step << "x" << c.a_count << " * " << c.b_step << "x" << c.b_count);
        std::vector<Index> a, b, uni, sym;
        for (Index k = 0; k < c.a_count; ++k) a.push_back(k * c.a_step);
        for (Index k = 0; k < c.b_count; ++k) b.push_back(k * c.b_step);
        std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(uni));
        std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(),
                                      std::back_inserter(sym));
        Binary const bp = Binary(a.begin(), a.end()) * Binary(b.begin(), b.end());
        Ising const sp = Ising(a.begin(), a.end()) * Ising(b.begin(), b.end());
        EXPECT_EQ(Indices(bp), uni);
        EXPECT_EQ(Indices(sp), sym);
        EXPECT_EQ(sp, Ising(sym.begin(), sym.end()));
    }
}

// True when the list's indices live inside the object that holds it.
bool StoredInline(void const* owner, std::size_t owner_size, Index const* data) {
    auto const* p = reinterpret_cast<char const*>(data);
    auto const* self = static_cast<char const*>(owner);
    return p >= self && p < self + owner_size;
}
bool StoredInline(IndexList const& l) { return StoredInline(&l, sizeof l, l.data()); }
template <class V>
bool StoredInline(V const& m) {
    return StoredInline(&m, sizeof m, m.indices().data());
}

TEST(MonomialTest, UpToThreeIndicesStayInline) {
    Binary three{1, 2, 3};
    Binary four{1, 2, 3, 4};
    EXPECT_TRUE(StoredInline(three));
    EXPECT_FALSE(StoredInline(four));
    Binary copy = three;
    EXPECT_TRUE(StoredInline(copy));
    // Products whose operands would not fit together still end inline.
    EXPECT_TRUE(StoredInline(Binary{1, 2} * Binary{2, 3}));
    EXPECT_TRUE(StoredInline(Ising{1, 2} * Ising{2, 3}));
    EXPECT_TRUE(StoredInline(Ising{1, 2, 3, 4, 5, 6, 7, 8, 9} * Ising{2, 3, 4, 5, 6, 7, 8, 9}));
    // Inputs longer than the result give their buffer back.
    EXPECT_TRUE(StoredInline(Binary{5, 5, 5, 5, 5}));
    EXPECT_TRUE(StoredInline(Ising{1, 1, 2, 2, 3}));
    IndexList small;
    small.reserve(8);
    small.push_back(4);
    EXPECT_TRUE(StoredInline(Binary(detail::NormalFormTag{}, std::move(small))));
}

// Sizes of the term maps' entries; every byte here is paid per term.
static_assert(sizeof(IndexList) == 16);
static_assert(sizeof(Binary) == 24 && sizeof(Ising) == 24);
static_assert(sizeof(std::pair<Binary, double>) == 32);
static_assert(std::is_nothrow_move_constructible_v<Binary>);
static_assert(std::is_nothrow_move_assignable_v<Binary>);

// Degrees 0..6, across the inline/heap border, against a sorted std::vector.
TEST(MonomialTest, StorageAcrossDegrees) {
    std::vector<Index> const pool = {4294967295u, 7, 0, 12, 3, 9};   // unsorted
    std::vector<Index> const other = {9, 1, 7, 30, 4294967295u, 2};  // shares 9, 7, max
    for (std::size_t d = 0; d <= pool.size(); ++d) {
        SCOPED_TRACE(d);
        std::vector<Index> ref(pool.begin(), pool.begin() + static_cast<std::ptrdiff_t>(d));
        std::vector<Index> input = ref;
        input.insert(input.end(), ref.rbegin(), ref.rend());  // every index twice
        std::sort(ref.begin(), ref.end());

        Binary const m(ref.begin(), ref.end());
        Binary const from_repeats(input.begin(), input.end());
        IndexList pushed;
        for (Index i : ref) pushed.push_back(i);
        Binary const from_list(detail::NormalFormTag{}, std::move(pushed));
        for (Binary const* b : {&m, &from_repeats, &from_list}) {
            EXPECT_EQ(Indices(*b), ref);
            EXPECT_EQ(*b, m);
            EXPECT_EQ(b->hash(), detail::HashIndices(ref.data(), ref.data() + ref.size()));
            EXPECT_EQ(StoredInline(*b), d <= IndexList::static_capacity);
        }
        EXPECT_TRUE(Ising(input.begin(), input.end()).empty());

        // A copy owns its indices: it outlives the original.
        auto original = std::make_optional<Binary>(ref.begin(), ref.end());
        Binary copy = *original;
        EXPECT_NE(copy.indices().data(), original->indices().data());
        original.reset();
        EXPECT_EQ(Indices(copy), ref);
        EXPECT_EQ(copy, m);

        Binary moved = std::move(copy);
        EXPECT_EQ(Indices(moved), ref);
        EXPECT_TRUE(copy.indices().empty());
        copy = moved;  // a moved-from monomial takes a new value
        EXPECT_EQ(copy, m);
        Binary& alias = copy;
        copy = alias;
        EXPECT_EQ(Indices(copy), ref);
        copy = std::move(alias);
        EXPECT_EQ(Indices(copy), ref);
        EXPECT_EQ(copy.hash(), m.hash());

        // Products with every degree of the second pool.
        for (std::size_t e = 0; e <= other.size(); ++e) {
            SCOPED_TRACE(e);
            std::vector<Index> b(other.begin(), other.begin() + static_cast<std::ptrdiff_t>(e));
            std::sort(b.begin(), b.end());
            std::vector<Index> uni, sym;
            std::set_union(ref.begin(), ref.end(), b.begin(), b.end(), std::back_inserter(uni));
            std::set_symmetric_difference(ref.begin(), ref.end(), b.begin(), b.end(),
                                          std::back_inserter(sym));
            Binary const bp = m * Binary(b.begin(), b.end());
            Ising const sp = Ising(ref.begin(), ref.end()) * Ising(b.begin(), b.end());
            EXPECT_EQ(Indices(bp), uni);
            EXPECT_EQ(Indices(sp), sym);
            EXPECT_EQ(bp, Binary(uni.begin(), uni.end()));
            EXPECT_EQ(sp, Ising(sym.begin(), sym.end()));
            EXPECT_EQ(StoredInline(bp), uni.size() <= IndexList::static_capacity);
            EXPECT_EQ(StoredInline(sp), sym.size() <= IndexList::static_capacity);
        }
    }
}

TEST(IndexListTest, GrowsLikeAVector) {
    IndexList l;
    std::vector<Index> ref;
    for (Index k = 0; k < 20; ++k) {
        l.push_back(100 - k);
        ref.push_back(100 - k);
        ASSERT_EQ(std::vector<Index>(l.begin(), l.end()), ref);
        ASSERT_EQ(l.back(), 100 - k);
        ASSERT_GE(l.capacity(), l.size());
        ASSERT_EQ(StoredInline(l), l.size() <= IndexList::static_capacity);
    }
    // Removing a middle range keeps the rest in order.
    auto it = l.erase(l.begin() + 2, l.begin() + 17);
    EXPECT_EQ(*it, 83u);
    EXPECT_EQ(l, (IndexList{100, 99, 83, 82, 81}));
    // resize fills with 0, also where the buffer held indices before.
    l.resize(1);
    l.resize(4);
    EXPECT_EQ(l, (IndexList{100, 0, 0, 0}));
    // clear keeps the buffer for reuse.
    Index const* buffer = l.data();
    l.clear();
    l.push_back(5);
    EXPECT_EQ(l.data(), buffer);
    EXPECT_EQ(l, IndexList{5});
}

TEST(IndexListTest, CopyAndMoveBetweenSizes) {
    std::vector<std::vector<Index>> const lists = {
        {}, {3, 1}, {3, 1, 2}, {4, 3, 2, 1}, {1, 2, 3, 4, 5, 6, 7}};
    for (auto const& to : lists) {
        for (auto const& from : lists) {
            SCOPED_TRACE(::testing::PrintToString(to) + " = " + ::testing::PrintToString(from));
            auto source = std::make_optional<IndexList>(from.begin(), from.end());
            IndexList target(to.begin(), to.end());
            target = *source;
            source.reset();
            EXPECT_EQ(std::vector<Index>(target.begin(), target.end()), from);

            IndexList moved(to.begin(), to.end());
            moved = std::move(target);
            EXPECT_EQ(std::vector<Index>(moved.begin(), moved.end()), from);
            EXPECT_TRUE(target.empty());
            EXPECT_TRUE(StoredInline(target));
            target.push_back(8);  // the moved-from list is usable
            EXPECT_EQ(target, IndexList{8});

            IndexList a(to.begin(), to.end()), b(from.begin(), from.end());
            a.swap(b);
            EXPECT_EQ(std::vector<Index>(a.begin(), a.end()), from);
            EXPECT_EQ(std::vector<Index>(b.begin(), b.end()), to);

            // Comparisons are the vector's.
            EXPECT_EQ(b == a, to == from);
            EXPECT_EQ(b < a, to < from);
        }
    }
}

TEST(IndexListTest, OversizedReserveThrowsAndKeepsTheList) {
    IndexList l{1, 2, 3, 4};
    EXPECT_THROW(l.reserve(IndexList::max_size() + 1), std::length_error);
    EXPECT_EQ(l, (IndexList{1, 2, 3, 4}));
}

}  // namespace
}  // namespace libtarro
