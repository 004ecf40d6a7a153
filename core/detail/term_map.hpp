#pragma once
// The term map of polynomials: an insertion-ordered hash map.
//
// Entries live in one dense vector in the order they were inserted; erasing
// moves the last entry into the freed place. Up to `kLinearLimit` entries a
// lookup scans the vector (comparing the monomials' stored hashes first), so a
// small polynomial is one allocation of its entries and nothing else. Above it
// an open-addressing index (linear probing, power-of-two size, load <= 1/2)
// maps hashes to positions; each slot holds the position and the top 32 bits of
// the hash, so most probes never touch an entry.
//
// Iteration order is therefore a function of the operations alone: the same
// in every run, and a copy iterates like its original.
//
// Blocks of 8 MiB and more (the entries and the index of maps with some 10^5
// terms) are 2 MiB aligned and advised for huge pages: filling such a map is
// otherwise dominated by page faults, one per 4 KiB touched.

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

namespace libtarro::detail {

/// malloc'ed storage for `bytes` bytes, huge-page advised from 8 MiB on; free
/// with std::free. Throws std::bad_alloc.
inline void* AllocateTermStorage(std::size_t bytes) {
    constexpr std::size_t kHugePage = std::size_t{1} << 21;
    void* block = nullptr;
    if (bytes < 4 * kHugePage) {
        block = std::malloc(bytes == 0 ? 1 : bytes);
    } else {
        std::size_t const rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        block = std::aligned_alloc(kHugePage, rounded);
#ifdef MADV_HUGEPAGE
        if (block != nullptr) madvise(block, rounded, MADV_HUGEPAGE);  // advice only
#endif
    }
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

/// The allocator of the term map's entries (see AllocateTermStorage).
template <class T>
struct TermStorageAllocator {
    using value_type = T;
    TermStorageAllocator() noexcept = default;
    template <class U>
    TermStorageAllocator(TermStorageAllocator<U> const&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(PTRDIFF_MAX) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(AllocateTermStorage(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }
    friend bool operator==(TermStorageAllocator, TermStorageAllocator) noexcept { return true; }
};

template <class K, class T, class Hash>
class OrderedTermMap {
public:
    using key_type = K;
    using mapped_type = T;
    using value_type = std::pair<K, T>;
    using size_type = std::size_t;
    using Entries = std::vector<value_type, TermStorageAllocator<value_type>>;
    using iterator = typename Entries::iterator;
    using const_iterator = typename Entries::const_iterator;

    /// Largest size served by a scan of the entries, without an index.
    static constexpr std::size_t kLinearLimit = 8;

    OrderedTermMap() noexcept = default;
    OrderedTermMap(OrderedTermMap const& other) : entries_(other.entries_) {
        if (other.table_ != nullptr) {
            std::size_t const words = other.Capacity() + 1;
            table_ = NewTable(words);
            std::memcpy(table_, other.table_, words * sizeof(std::uint64_t));
        }
    }
    OrderedTermMap(OrderedTermMap&& other) noexcept
        : entries_(std::move(other.entries_)), table_(std::exchange(other.table_, nullptr)) {
        other.entries_.clear();
    }
    OrderedTermMap& operator=(OrderedTermMap const& other) {
        if (this != &other) {
            OrderedTermMap copy(other);
            swap(copy);
        }
        return *this;
    }
    OrderedTermMap& operator=(OrderedTermMap&& other) noexcept {
        if (this != &other) {
            OrderedTermMap moved(std::move(other));
            swap(moved);
        }
        return *this;
    }
    ~OrderedTermMap() { std::free(table_); }

    void swap(OrderedTermMap& other) noexcept {
        entries_.swap(other.entries_);
        std::swap(table_, other.table_);
    }

    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    iterator begin() noexcept { return entries_.begin(); }
    iterator end() noexcept { return entries_.end(); }
    const_iterator begin() const noexcept { return entries_.begin(); }
    const_iterator end() const noexcept { return entries_.end(); }
    const_iterator cbegin() const noexcept { return entries_.begin(); }
    const_iterator cend() const noexcept { return entries_.end(); }

    void clear() noexcept {
        entries_.clear();
        std::free(table_);
        table_ = nullptr;
    }

    /// Room for n entries without reallocating the entries or the index.
    void reserve(std::size_t n) {
        entries_.reserve(n);
        if (n > kLinearLimit && (table_ == nullptr || 2 * n > Capacity())) Rebuild(n);
    }

    iterator find(K const& key) { return begin() + static_cast<std::ptrdiff_t>(Locate(key)); }
    const_iterator find(K const& key) const {
        return begin() + static_cast<std::ptrdiff_t>(Locate(key));
    }
    std::size_t count(K const& key) const { return Locate(key) == entries_.size() ? 0 : 1; }
    bool contains(K const& key) const { return count(key) == 1; }
    T const& at(K const& key) const {
        std::size_t pos = Locate(key);
        if (pos == entries_.size()) throw std::out_of_range("term map: no such monomial");
        return entries_[pos].second;
    }

    /// Inserts (key, value) unless the key is present; either way the iterator
    /// of the key's entry and whether it was inserted.
    template <class KK, class... Args>
    std::pair<iterator, bool> try_emplace(KK&& key, Args&&... args) {
        if (table_ == nullptr) {
            for (std::size_t i = 0; i < entries_.size(); ++i) {
                if (entries_[i].first == key)
                    return {begin() + static_cast<std::ptrdiff_t>(i), false};
            }
            entries_.emplace_back(std::piecewise_construct,
                                  std::forward_as_tuple(std::forward<KK>(key)),
                                  std::forward_as_tuple(std::forward<Args>(args)...));
            if (entries_.size() > kLinearLimit) Rebuild(entries_.size());
            return {std::prev(end()), true};
        }
        std::uint64_t const h = Hash{}(key);
        std::uint64_t const mask = Capacity() - 1;
        std::uint64_t const tag = h >> 32;
        std::size_t i = h & mask;
        for (;; i = (i + 1) & mask) {
            std::uint64_t const s = Slots()[i];
            if (s == 0) break;
            if ((s >> 32) == tag) {
                std::size_t pos = (s & 0xffffffffu) - 1;
                if (entries_[pos].first == key)
                    return {begin() + static_cast<std::ptrdiff_t>(pos), false};
            }
        }
        if (2 * (entries_.size() + 1) > Capacity()) {
            entries_.emplace_back(std::piecewise_construct,
                                  std::forward_as_tuple(std::forward<KK>(key)),
                                  std::forward_as_tuple(std::forward<Args>(args)...));
            Rebuild(entries_.size());
            return {std::prev(end()), true};
        }
        entries_.emplace_back(std::piecewise_construct,
                              std::forward_as_tuple(std::forward<KK>(key)),
                              std::forward_as_tuple(std::forward<Args>(args)...));
        Slots()[i] = (tag << 32) | entries_.size();
        return {std::prev(end()), true};
    }
    template <class KK, class... Args>
    std::pair<iterator, bool> emplace(KK&& key, Args&&... args) {
        return try_emplace(std::forward<KK>(key), std::forward<Args>(args)...);
    }
    std::pair<iterator, bool> insert(value_type const& v) { return try_emplace(v.first, v.second); }
    std::pair<iterator, bool> insert(value_type&& v) {
        return try_emplace(std::move(v.first), std::move(v.second));
    }
    T& operator[](K const& key) { return try_emplace(key).first->second; }

    /// Erases the entry at `it`; the last entry takes its place. Returns the
    /// iterator of that place (the next entry to visit in a loop that erases
    /// while it walks).
    iterator erase(const_iterator it) {
        std::size_t const pos = static_cast<std::size_t>(it - entries_.cbegin());
        std::size_t const last = entries_.size() - 1;
        if (table_ != nullptr) {
            Unlink(pos);
            if (pos != last) Relink(last, pos);
        }
        if (pos != last) entries_[pos] = std::move(entries_[last]);
        entries_.pop_back();
        return begin() + static_cast<std::ptrdiff_t>(pos);
    }
    iterator erase(iterator it) { return erase(const_iterator(it)); }
    std::size_t erase(K const& key) {
        std::size_t pos = Locate(key);
        if (pos == entries_.size()) return 0;
        erase(cbegin() + static_cast<std::ptrdiff_t>(pos));
        return 1;
    }

    friend bool operator==(OrderedTermMap const& a, OrderedTermMap const& b) {
        if (a.size() != b.size()) return false;
        for (auto const& [k, v] : a) {
            std::size_t pos = b.Locate(k);
            if (pos == b.size() || !(b.entries_[pos].second == v)) return false;
        }
        return true;
    }

private:
    static std::uint64_t* NewTable(std::size_t words) {
        return static_cast<std::uint64_t*>(AllocateTermStorage(words * sizeof(std::uint64_t)));
    }

    // table_[0] holds the slot count (a power of two); the slots follow. A slot
    // is 0 when free, otherwise (hash >> 32) << 32 | (position + 1).
    std::size_t Capacity() const noexcept { return static_cast<std::size_t>(table_[0]); }
    std::uint64_t* Slots() const noexcept { return table_ + 1; }

    std::size_t Locate(K const& key) const {
        if (table_ == nullptr) {
            for (std::size_t i = 0; i < entries_.size(); ++i) {
                if (entries_[i].first == key) return i;
            }
            return entries_.size();
        }
        std::uint64_t const h = Hash{}(key);
        std::uint64_t const mask = Capacity() - 1;
        std::uint64_t const tag = h >> 32;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            std::uint64_t const s = Slots()[i];
            if (s == 0) return entries_.size();
            if ((s >> 32) == tag) {
                std::size_t pos = (s & 0xffffffffu) - 1;
                if (entries_[pos].first == key) return pos;
            }
        }
    }

    /// A new index for at least n entries at load <= 1/2, filled from the entries.
    void Rebuild(std::size_t n) {
        std::size_t cap = 16;
        while (cap < 2 * n) cap *= 2;
        std::uint64_t* table = NewTable(cap + 1);
        std::memset(table, 0, (cap + 1) * sizeof(std::uint64_t));
        table[0] = cap;
        std::free(table_);
        table_ = table;
        std::uint64_t const mask = cap - 1;
        for (std::size_t pos = 0; pos < entries_.size(); ++pos) {
            std::uint64_t const h = Hash{}(entries_[pos].first);
            std::size_t i = h & mask;
            while (Slots()[i] != 0) i = (i + 1) & mask;
            Slots()[i] = ((h >> 32) << 32) | (pos + 1);
        }
    }

    /// The slot that holds position `pos`.
    std::size_t SlotOf(std::size_t pos) const {
        std::uint64_t const h = Hash{}(entries_[pos].first);
        std::uint64_t const mask = Capacity() - 1;
        std::size_t i = h & mask;
        while ((Slots()[i] & 0xffffffffu) != pos + 1) i = (i + 1) & mask;
        return i;
    }

    /// Frees the slot of position `pos`, shifting later members of its probe
    /// run back so that every lookup still finds them.
    void Unlink(std::size_t pos) {
        std::uint64_t const mask = Capacity() - 1;
        std::uint64_t* slots = Slots();
        std::size_t hole = SlotOf(pos);
        for (std::size_t j = (hole + 1) & mask; slots[j] != 0; j = (j + 1) & mask) {
            std::size_t const p = (slots[j] & 0xffffffffu) - 1;
            std::size_t const home = Hash{}(entries_[p].first) & mask;
            // Move j's entry into the hole unless its home lies cyclically in (hole, j].
            bool const stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
            if (!stays) {
                slots[hole] = slots[j];
                hole = j;
            }
        }
        slots[hole] = 0;
    }

    /// Points the slot of position `from` at position `to`.
    void Relink(std::size_t from, std::size_t to) {
        std::uint64_t& s = Slots()[SlotOf(from)];
        s = (s & ~std::uint64_t{0xffffffffu}) | (to + 1);
    }

    Entries entries_;
    std::uint64_t* table_ = nullptr;
};

}  // namespace libtarro::detail
