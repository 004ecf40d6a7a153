// The term map: lookups, order, copies and erasure agree with a plain vector
// kept alongside (the model of the documented order: insertion order, the last
// entry moving into an erased place); copies share storage until one of them
// writes, and then behave as independent values, also across threads.

#include "core/detail/term_map.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/monomial.hpp"

namespace libtarro {
namespace {

using Map = detail::OrderedTermMap<Binary, double, MonomialHasher<Binary>>;
using Entry = std::pair<Binary, double>;
using Model = std::vector<Entry>;

Model Entries(Map const& map) { return {map.begin(), map.end()}; }

/// The entries in order, and every one found by a lookup with its value.
void ExpectHolds(Map const& map, Model const& model, std::string const& what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(Entries(map), model);
    for (auto const& [key, value] : model) {
        auto it = map.find(key);
        ASSERT_NE(it, map.end());
        EXPECT_EQ(it->second, value);
    }
    EXPECT_EQ(map.count(Binary{5000}), 0u);
}

/// Keys {i, i + 1} with value i, inserted in order: full storage at powers of two.
Map Build(Index n) {
    Map map;
    for (Index i = 0; i < n; ++i) map.try_emplace(Binary{i, i + 1}, double(i));
    return map;
}
Model BuildModel(Index n) {
    Model model;
    for (Index i = 0; i < n; ++i) model.emplace_back(Binary{i, i + 1}, double(i));
    return model;
}

void ModelErase(Model& model, std::size_t pos) {
    model[pos] = model.back();
    model.pop_back();
}

/// A mutation through one member of the map, and what it does to the model.
struct Mutation {
    char const* name;
    void (*apply)(Map&);
    void (*model)(Model&);
};

Mutation const kMutations[] = {
    {"try_emplace of a new key", [](Map& m) { m.try_emplace(Binary{1000}, 5.0); },
     [](Model& r) { r.emplace_back(Binary{1000}, 5.0); }},
    {"try_emplace of a value that lives in the map",
     [](Map& m) { m.try_emplace(Binary{1000}, m.cbegin()->second); },
     [](Model& r) { r.emplace_back(Binary{1000}, r.front().second); }},
    {"try_emplace of a key and value that live in the map",
     [](Map& m) {
         auto const& last = *std::prev(m.cend());
         m.try_emplace(last.first, last.second);
         m.try_emplace(Binary{1001}, std::prev(m.cend())->second);
     },
     [](Model& r) { r.emplace_back(Binary{1001}, r.back().second); }},
    {"try_emplace of a present key, written through",
     [](Map& m) {
         m.try_emplace(Binary{0, 1}, 9.0).first->second = 7.0;
     },
     [](Model& r) { r.front().second = 7.0; }},
    {"emplace", [](Map& m) { m.emplace(Binary{1000}, 2.0); },
     [](Model& r) { r.emplace_back(Binary{1000}, 2.0); }},
    {"insert of a const value",
     [](Map& m) {
         Entry const e{Binary{1000}, 3.0};
         m.insert(e);
     },
     [](Model& r) { r.emplace_back(Binary{1000}, 3.0); }},
    {"insert of an rvalue",
     [](Map& m) {
         m.insert(Entry{Binary{1000}, 4.0});
     },
     [](Model& r) { r.emplace_back(Binary{1000}, 4.0); }},
    {"operator[] of a present key",
     [](Map& m) {
         m[Binary{0, 1}] += 1.5;
     },
     [](Model& r) { r.front().second += 1.5; }},
    {"operator[] of a new key", [](Map& m) { m[Binary{1000}] = 6.0; },
     [](Model& r) { r.emplace_back(Binary{1000}, 6.0); }},
    {"write through begin", [](Map& m) { m.begin()->second = -1.0; },
     [](Model& r) { r.front().second = -1.0; }},
    {"write through end", [](Map& m) { std::prev(m.end())->second = -2.0; },
     [](Model& r) { r.back().second = -2.0; }},
    {"write through find",
     [](Map& m) {
         m.find(Binary{0, 1})->second = -3.0;
     },
     [](Model& r) { r.front().second = -3.0; }},
    {"erase at begin", [](Map& m) { m.erase(m.begin()); }, [](Model& r) { ModelErase(r, 0); }},
    {"erase at a const iterator taken before",
     [](Map& m) {
         auto it = std::as_const(m).begin() + static_cast<std::ptrdiff_t>(m.size() / 2);
         m.erase(it);
     },
     [](Model& r) { ModelErase(r, r.size() / 2); }},
    {"erase by key",
     [](Map& m) {
         EXPECT_EQ(m.erase(Binary{0, 1}), 1u);
     },
     [](Model& r) { ModelErase(r, 0); }},
    {"erase every even value while walking",
     [](Map& m) {
         for (auto it = m.begin(); it != m.end();) {
             if (int(it->second) % 2 == 0) {
                 it = m.erase(it);
             } else {
                 it->second *= 10;
                 ++it;
             }
         }
     },
     [](Model& r) {
         for (std::size_t i = 0; i < r.size();) {
             if (int(r[i].second) % 2 == 0) {
                 ModelErase(r, i);
             } else {
                 r[i++].second *= 10;
             }
         }
     }},
    {"clear", [](Map& m) { m.clear(); }, [](Model& r) { r.clear(); }},
    {"clear, then insert",
     [](Map& m) {
         m.clear();
         m.try_emplace(Binary{3, 1}, 1.0);
     },
     [](Model& r) {
         r.assign({{Binary{3, 1}, 1.0}});
     }},
    {"reserve, then insert",
     [](Map& m) {
         m.reserve(500);
         m.try_emplace(Binary{1000}, 1.0);
     },
     [](Model& r) { r.emplace_back(Binary{1000}, 1.0); }},
    {"grow past the scanned size",
     [](Map& m) {
         for (Index i = 0; i < 20; ++i) m.try_emplace(Binary{2000 + i}, double(i));
     },
     [](Model& r) {
         for (Index i = 0; i < 20; ++i) r.emplace_back(Binary{2000 + i}, double(i));
     }},
    {"swap",
     [](Map& m) {
         Map other = Build(3);
         m.swap(other);
     },
     [](Model& r) { r = BuildModel(3); }},
    {"copy assignment",
     [](Map& m) {
         Map const other = Build(3);
         m = other;
     },
     [](Model& r) { r = BuildModel(3); }},
    {"move assignment", [](Map& m) { m = Build(3); }, [](Model& r) { r = BuildModel(3); }},
};

// Sizes: one entry; a full scanned map; a full indexed map; an indexed map
// with room to spare.
constexpr Index kSizes[] = {1, 8, 64, 100};

TEST(OrderedTermMap, EveryMutationActsOnOneMapAlone) {
    for (Index n : kSizes) {
        Model const before = BuildModel(n);
        for (Mutation const& mutation : kMutations) {
            std::string const row = std::string(mutation.name) + ", size " + std::to_string(n);
            Model after = before;
            mutation.model(after);
            {
                Map alone = Build(n);
                mutation.apply(alone);
                ExpectHolds(alone, after, row + ", unshared");
            }
            {
                Map original = Build(n);
                Map copy(original);
                mutation.apply(copy);
                ExpectHolds(copy, after, row + ", the copy mutated");
                ExpectHolds(original, before, row + ", the original of the mutated copy");
            }
            {
                Map original = Build(n);
                Map copy;
                copy = original;
                mutation.apply(original);
                ExpectHolds(original, after, row + ", the original mutated");
                ExpectHolds(copy, before, row + ", the copy of the mutated original");
            }
        }
    }
}

TEST(OrderedTermMap, CopiesShareTheirStorageUntilOneWrites) {
    for (Index n : kSizes) {
        SCOPED_TRACE(n);
        Map a = Build(n);
        Map b(a);
        Map c = b;
        EXPECT_EQ(b.cbegin(), a.cbegin());
        EXPECT_EQ(c.cbegin(), a.cbegin());
        // Reads through const members keep sharing.
        Map const& cb = b;
        for (auto const& [key, value] : cb) {
            EXPECT_EQ(cb.find(key)->second, value);
            EXPECT_EQ(cb.at(key), value);
            EXPECT_TRUE(cb.contains(key));
        }
        EXPECT_TRUE(a == b);
        EXPECT_EQ(b.cbegin(), a.cbegin());
        // A write makes b's storage its own; a and c still share.
        b.begin()->second = 42.0;
        EXPECT_NE(b.cbegin(), a.cbegin());
        EXPECT_EQ(c.cbegin(), a.cbegin());
        EXPECT_EQ(a.cbegin()->second, 0.0);
        EXPECT_FALSE(a == b);
        // The last holder of storage writes in place.
        Map::const_iterator const shared = a.cbegin();
        c = Map();
        a.begin()->second = 1.0;
        EXPECT_EQ(a.cbegin(), shared);
    }
}

/// A coefficient whose copy throws once a budget of copies is spent.
struct Fragile {
    static inline int budget = -1;  // < 0: unlimited
    double v = 0;
    Fragile(double x) : v(x) {}
    Fragile(Fragile const& o) : v(o.v) {
        if (budget == 0) throw std::runtime_error("copy refused");
        if (budget > 0) --budget;
    }
    Fragile(Fragile&&) noexcept = default;
    Fragile& operator=(Fragile const&) = default;
    Fragile& operator=(Fragile&&) noexcept = default;
};

TEST(OrderedTermMap, AFailedUnshareLeavesBothMapsAsTheyWere) {
    using FragileMap = detail::OrderedTermMap<Binary, Fragile, MonomialHasher<Binary>>;
    for (Index n : kSizes) {
        SCOPED_TRACE(n);
        FragileMap a;
        for (Index i = 0; i < n; ++i) a.try_emplace(Binary{i}, double(i));
        FragileMap b(a);
        Fragile::budget = static_cast<int>(n / 2);
        EXPECT_THROW(b.try_emplace(Binary{1000}, 1.0), std::runtime_error);
        Fragile::budget = -1;
        EXPECT_EQ(b.cbegin(), a.cbegin());
        ASSERT_EQ(b.size(), std::size_t{n});
        EXPECT_FALSE(b.contains(Binary{1000}));
        b.try_emplace(Binary{1000}, 1.0);
        EXPECT_EQ(a.size(), std::size_t{n});
        EXPECT_EQ(b.size(), std::size_t{n} + 1);
        for (Index i = 0; i < n; ++i) EXPECT_EQ(b.at(Binary{i}).v, a.at(Binary{i}).v);
    }
}

TEST(OrderedTermMap, ThreadsMutateTheirOwnCopiesOfOneMap) {
    constexpr Index kTerms = 1000;
    constexpr int kThreads = 6;
    Map shared = Build(kTerms);
    Model const before = BuildModel(kTerms);
    std::vector<Model> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([copy = shared, t, &results]() mutable {
            // Copies of copies, each mutated differently; the storage is
            // shared with the other threads' maps until each writes.
            for (int round = 0; round < 20; ++round) {
                Map mine(copy);
                mine.erase(Binary{Index(round), Index(round) + 1});
                mine.try_emplace(Binary{Index(5000 + t)}, double(t));
                mine[Binary{Index(round + 1), Index(round) + 2}] += 0.5;
                if (round % 2 == 0) copy = mine;
            }
            results[t] = Entries(copy);
        });
    }
    shared = Map();  // the last thread to let go frees the storage
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        Model expected = before;
        for (int round = 0; round < 20; round += 2) {
            // Rounds 0, 2, ... stay; each erases key {round, round + 1}
            // (absent once erased) and adds to the next key.
            for (std::size_t i = 0; i < expected.size(); ++i) {
                if (expected[i].first == Binary{Index(round), Index(round) + 1}) {
                    ModelErase(expected, i);
                    break;
                }
            }
            Binary const fresh{Index(5000 + t)};
            bool present = false;
            for (auto const& entry : expected) present = present || entry.first == fresh;
            if (!present) expected.emplace_back(fresh, double(t));
            Binary const next{Index(round + 1), Index(round) + 2};
            bool found = false;
            for (auto& entry : expected) {
                if (entry.first == next) {
                    entry.second += 0.5;
                    found = true;
                }
            }
            if (!found) expected.emplace_back(next, 0.5);
        }
        EXPECT_EQ(results[t], expected) << "thread " << t;
    }
}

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
