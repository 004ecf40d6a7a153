// The term map at sizes whose entries and index take the large-block storage:
// lookups, copies, erasure and moves agree with a plain vector kept alongside.

#include "core/detail/term_map.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "core/monomial.hpp"

namespace libtarro {
namespace {

using Map = detail::OrderedTermMap<Binary, double, MonomialHasher<Binary>>;

std::vector<std::pair<Binary, double>> Entries(Map const& map) { return {map.begin(), map.end()}; }

TEST(OrderedTermMap, LargeMapsKeepOrderAndLookupsThroughCopyEraseAndMove) {
    // 300 000 entries: over 8 MiB of entries and of index.
    constexpr Index kTerms = 300000;
    Map map;
    std::vector<std::pair<Binary, double>> expected;
    for (Index i = 0; i < kTerms; ++i) {
        Binary key{i, i + 7};
        ASSERT_TRUE(map.try_emplace(key, double(i)).second);
        expected.emplace_back(key, double(i));
    }
    Map copy(map);
    EXPECT_EQ(Entries(copy), expected);
    // Erase every third entry of the copy; the reference does what the map
    // promises: the last entry moves into the erased place.
    std::vector<std::size_t> position(kTerms);  // of the entry of key {i, i + 7}
    for (Index i = 0; i < kTerms; ++i) position[i] = i;
    for (Index i = 0; i < kTerms; i += 3) {
        ASSERT_EQ(copy.erase(Binary{i, i + 7}), 1u);
        std::size_t const hole = position[i];
        expected[hole] = expected.back();
        position[expected[hole].first[0]] = hole;
        expected.pop_back();
    }
    EXPECT_EQ(Entries(copy), expected);
    for (auto const& [key, value] : expected) {
        auto it = copy.find(key);
        ASSERT_NE(it, copy.end());
        EXPECT_EQ(it->second, value);
    }
    EXPECT_EQ(copy.find(Binary{0, 7}), copy.end());
    EXPECT_EQ(map.size(), std::size_t{kTerms});
    EXPECT_EQ(map.at(Binary{0, 7}), 0.0);
    EXPECT_FALSE(map == copy);

    Map moved(std::move(copy));
    EXPECT_EQ(Entries(moved), expected);
    Map assigned;
    assigned = moved;
    EXPECT_TRUE(assigned == moved);
    assigned.clear();
    EXPECT_TRUE(assigned.empty());
    assigned.reserve(kTerms);
    for (auto const& [key, value] : expected) assigned.try_emplace(key, value);
    EXPECT_EQ(Entries(assigned), expected);
}

}  // namespace
}  // namespace libtarro
