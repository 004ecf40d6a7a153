#pragma once
// The term map of polynomials: an insertion-ordered hash map whose copies share
// their storage.
//
// Storage. A map is two pointers, to a block and to an index, and its size.
// The block is an 8-byte header (reference count, capacity) followed by the
// entries, densely, in the order they were inserted; erasing moves the last
// entry into the freed place. The size lives in the map, not the block: maps
// that share a block all have its size, as none changes it without making its
// storage private first. So a one-term block is 40 bytes. Up to `kLinearLimit`
// entries a lookup scans the entries (comparing the monomials' stored hashes
// first), so a small polynomial is one allocation and nothing else; the empty
// map allocates nothing. Above it an open-addressing index (linear probing,
// power-of-two size, load <= 1/2) maps hashes to positions; each slot holds the
// position and the top 32 bits of the hash, so most probes never touch an
// entry. Maps that share a block share its index too (it changes only in
// private storage), and the last of them frees both.
//
// Copy-on-write. Copying a map shares its block (O(1): one reference count).
// Every member that may write, or that hands out a mutable iterator or
// reference (non-const begin/end/find, try_emplace/emplace/insert/operator[],
// erase, clear, reserve), first makes shared storage private: a copy of the
// entries and the index at the same positions. Const members never copy and
// never write. So a map behaves exactly like an independent copy, and
// iteration order is a function of the operations alone: the same in every
// run, and a copy iterates like its original.
//
// Iterators and references. Inserting may invalidate every iterator and
// reference (the entries may move); erasing invalidates those to the erased
// entry and to the last one (it moves into the hole). Besides, a mutable
// iterator or reference stays valid only until the map is next copied: a write
// through it after the copy would reach the shared storage, so take it again
// after copying. Copying invalidates no iterator, but the first mutating call
// on a map whose storage is shared moves its entries to private storage:
// const iterators taken before it still read the old storage (which the other
// maps keep), not this map's entries; `erase` accepts such an iterator.
//
// Threads. Maps that share storage may be used by different threads, each
// thread its own map objects, like independent values: the count is atomic; a
// map decides it owns its storage alone with an acquire load of the count, and
// lets go of shared storage with an acquire-release decrement, so every read
// of a map that let go happens before the writes or the freeing by the one
// left. Copying needs only a relaxed increment (the copy is made from a map
// that holds the storage). One map object
// follows the usual rule: reads from several threads at once, writes (any
// non-const member, non-const begin/end/find included) from one thread alone.
//
// Blocks and indexes come from AllocateBulk: those of maps with some 10^5
// terms are advised for huge pages.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/detail/bulk_memory.hpp"

namespace libtarro::detail {

template <class K, class T, class Hash>
class OrderedTermMap {
public:
    using key_type = K;
    using mapped_type = T;
    using value_type = std::pair<K, T>;
    using size_type = std::size_t;
    using iterator = value_type*;
    using const_iterator = value_type const*;

    /// Largest size served by a scan of the entries, without an index.
    static constexpr std::size_t kLinearLimit = 8;
    /// Largest size: an index slot holds a position + 1 in 32 bits.
    static constexpr std::size_t kMaxSize = 0xfffffffe;

    OrderedTermMap() noexcept = default;
    /// Shares `other`'s storage.
    OrderedTermMap(OrderedTermMap const& other) noexcept
        : block_(other.block_), table_(other.table_), size_(other.size_) {
        if (block_ != nullptr) block_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    OrderedTermMap(OrderedTermMap&& other) noexcept
        : block_(std::exchange(other.block_, nullptr)),
          table_(std::exchange(other.table_, nullptr)),
          size_(std::exchange(other.size_, 0)) {}
    OrderedTermMap& operator=(OrderedTermMap const& other) noexcept {
        OrderedTermMap copy(other);
        swap(copy);
        return *this;
    }
    OrderedTermMap& operator=(OrderedTermMap&& other) noexcept {
        OrderedTermMap moved(std::move(other));
        swap(moved);
        return *this;
    }
    ~OrderedTermMap() { Release(block_, table_, size_); }

    void swap(OrderedTermMap& other) noexcept {
        std::swap(block_, other.block_);
        std::swap(table_, other.table_);
        std::swap(size_, other.size_);
    }

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size() == 0; }

    iterator begin() {
        Unshare();
        return Data();
    }
    iterator end() {
        Unshare();
        return Data() + size();
    }
    const_iterator begin() const noexcept { return Data(); }
    const_iterator end() const noexcept { return Data() + size(); }
    const_iterator cbegin() const noexcept { return Data(); }
    const_iterator cend() const noexcept { return Data() + size(); }

    /// Removes every entry and the index. Private storage keeps its room for
    /// entries; shared storage is let go.
    void clear() noexcept {
        if (block_ == nullptr) return;
        if (!Unique()) {
            Release(std::exchange(block_, nullptr), std::exchange(table_, nullptr),
                    std::exchange(size_, 0));
            return;
        }
        std::destroy_n(Data(), size_);
        size_ = 0;
        std::free(std::exchange(table_, nullptr));
    }

    /// Room for n entries without reallocating the entries or the index.
    void reserve(std::size_t n) {
        if (n > kMaxSize) throw std::length_error("term map: too many terms");
        if (n == 0 && block_ == nullptr) return;
        if (!Unique() || n > Room()) Reallocate(std::max(n, Room()));
        if (n > kLinearLimit && (table_ == nullptr || 2 * n > Capacity())) Rebuild(n);
    }

    iterator find(K const& key) {
        Unshare();
        return Data() + Locate(key);
    }
    const_iterator find(K const& key) const { return Data() + Locate(key); }
    std::size_t count(K const& key) const { return Locate(key) == size() ? 0 : 1; }
    bool contains(K const& key) const { return count(key) == 1; }
    T const& at(K const& key) const {
        std::size_t pos = Locate(key);
        if (pos == size()) throw std::out_of_range("term map: no such monomial");
        return Data()[pos].second;
    }

    /// Inserts (key, value) unless the key is present; either way the iterator
    /// of the key's entry and whether it was inserted. `key` and `args` may
    /// refer to entries of this map.
    template <class KK, class... Args>
    std::pair<iterator, bool> try_emplace(KK&& key, Args&&... args) {
        std::size_t const n = size();
        std::uint64_t hash = 0;
        std::size_t slot = 0;
        if (table_ == nullptr) {
            value_type const* entries = Data();
            for (std::size_t i = 0; i < n; ++i) {
                if (entries[i].first == key) return {Mutable(i), false};
            }
            if (n + 1 > kLinearLimit) hash = Hash{}(key);
        } else {
            hash = Hash{}(key);
            auto const [pos, free] = Probe(key, hash);
            if (pos != n) return {Mutable(pos), false};
            slot = free;
        }
        if (n == kMaxSize) throw std::length_error("term map: too many terms");
        if (block_ == nullptr) Reallocate(1);  // nothing to alias yet
        if (Unique() && n < Room()) {
            PrepareIndex(n + 1, hash, slot);
            ::new (static_cast<void*>(Data() + n))
                value_type(std::piecewise_construct, std::forward_as_tuple(std::forward<KK>(key)),
                           std::forward_as_tuple(std::forward<Args>(args)...));
        } else {
            // The entries move: build the new one while key and args still
            // refer to live objects.
            value_type made(std::piecewise_construct, std::forward_as_tuple(std::forward<KK>(key)),
                            std::forward_as_tuple(std::forward<Args>(args)...));
            Reallocate(n < Room() ? Room() : std::min(std::max(n + 1, 2 * n), kMaxSize));
            PrepareIndex(n + 1, hash, slot);
            ::new (static_cast<void*>(Data() + n)) value_type(std::move(made));
        }
        size_ = static_cast<std::uint32_t>(n + 1);
        if (table_ != nullptr) Slots()[slot] = ((hash >> 32) << 32) | (n + 1);
        return {Data() + n, true};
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
    /// while it walks). `it` may be a const iterator of the storage this map
    /// shares.
    iterator erase(const_iterator it) {
        std::size_t const pos = static_cast<std::size_t>(it - Data());
        Unshare();
        std::size_t const last = size() - 1;
        if (table_ != nullptr) {
            Unlink(pos);
            if (pos != last) Relink(last, pos);
        }
        value_type* entries = Data();
        if (pos != last) entries[pos] = std::move(entries[last]);
        std::destroy_at(entries + last);
        size_ = static_cast<std::uint32_t>(last);
        return entries + pos;
    }
    iterator erase(iterator it) { return erase(const_iterator(it)); }
    std::size_t erase(K const& key) {
        std::size_t pos = Locate(key);
        if (pos == size()) return 0;
        erase(cbegin() + pos);
        return 1;
    }

    friend bool operator==(OrderedTermMap const& a, OrderedTermMap const& b) {
        if (a.size() != b.size()) return false;
        for (auto const& [k, v] : a) {
            std::size_t pos = b.Locate(k);
            if (pos == b.size() || !(b.Data()[pos].second == v)) return false;
        }
        return true;
    }

private:
    static_assert(alignof(value_type) <= alignof(std::max_align_t));

    struct Block {
        explicit Block(std::size_t room) noexcept : capacity(static_cast<std::uint32_t>(room)) {}
        // 2^32 maps sharing a block would take 96 GiB of map objects alone.
        std::atomic<std::uint32_t> refs{1};
        std::uint32_t capacity;
    };
    static_assert(sizeof(Block) == 8);
    static constexpr std::size_t kEntriesOffset =
        (sizeof(Block) + alignof(value_type) - 1) / alignof(value_type) * alignof(value_type);

    value_type* Data() const noexcept {
        return block_ == nullptr ? nullptr
                                 : reinterpret_cast<value_type*>(reinterpret_cast<char*>(block_) +
                                                                 kEntriesOffset);
    }
    std::size_t Room() const noexcept { return block_ == nullptr ? 0 : block_->capacity; }
    /// Whether no other map shares the storage (true without storage). The
    /// acquire pairs with the release decrement of a map that let it go, so
    /// its reads of the entries happen before this map's writes.
    bool Unique() const noexcept {
        return block_ == nullptr || block_->refs.load(std::memory_order_acquire) == 1;
    }
    void Unshare() {
        if (!Unique()) Reallocate(block_->capacity);
    }
    /// The mutable iterator of the entry at `pos`, found before unsharing:
    /// private storage keeps every position.
    iterator Mutable(std::size_t pos) {
        Unshare();
        return Data() + pos;
    }

    /// Lets go of a block and its index; the last map to hold them frees them.
    /// A count of 1 seen by the acquire load needs no decrement: no other map
    /// holds the block, so none can copy it meanwhile.
    /// `size` is the map's, which is the block's entry count.
    static void Release(Block* block, std::uint64_t* table, std::size_t size) noexcept {
        if (block == nullptr) return;
        if (block->refs.load(std::memory_order_acquire) != 1) {
            if (block->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        }
        std::destroy_n(
            reinterpret_cast<value_type*>(reinterpret_cast<char*>(block) + kEntriesOffset), size);
        std::free(table);
        block->~Block();
        std::free(block);
    }

    /// Moves the entries into a new private block with room for `room` (>=
    /// size) entries: moved out of private storage, copied out of shared
    /// storage, which is then let go. The index goes along (copied when
    /// shared). On an exception the map is unchanged.
    void Reallocate(std::size_t room) {
        if (room > kMaxSize) throw std::length_error("term map: too many terms");
        std::size_t const n = size();
        void* memory = AllocateBulk(kEntriesOffset + room * sizeof(value_type));
        Block* fresh = ::new (memory) Block(room);
        value_type* to = reinterpret_cast<value_type*>(static_cast<char*>(memory) + kEntriesOffset);
        bool const unique = Unique();
        std::uint64_t* table = nullptr;
        try {
            if (!unique && table_ != nullptr) {
                std::size_t const words = Capacity() + 1;
                table = NewTable(words);
                std::memcpy(table, table_, words * sizeof(std::uint64_t));
            }
            if (unique && std::is_nothrow_move_constructible_v<value_type>) {
                std::uninitialized_move_n(Data(), n, to);
            } else {
                std::uninitialized_copy_n(static_cast<value_type const*>(Data()), n, to);
            }
        } catch (...) {
            std::free(table);
            fresh->~Block();
            std::free(memory);
            throw;
        }
        if (unique) {
            // The index stays with this map.
            Release(std::exchange(block_, fresh), nullptr, n);
        } else {
            Release(std::exchange(block_, fresh), std::exchange(table_, table), n);
        }
    }

    static std::uint64_t* NewTable(std::size_t words) {
        return static_cast<std::uint64_t*>(AllocateBulk(words * sizeof(std::uint64_t)));
    }
    std::size_t Capacity() const noexcept { return static_cast<std::size_t>(table_[0]); }
    std::uint64_t* Slots() const noexcept { return table_ + 1; }

    /// The position of `key` (size() when absent) and the slot where its probe
    /// ended (the free slot it would take). Needs the index.
    std::pair<std::size_t, std::size_t> Probe(K const& key, std::uint64_t hash) const {
        std::uint64_t const mask = Capacity() - 1;
        std::uint64_t const tag = hash >> 32;
        value_type const* entries = Data();
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            std::uint64_t const s = Slots()[i];
            if (s == 0) return {size(), i};
            if ((s >> 32) == tag) {
                std::size_t pos = (s & 0xffffffffu) - 1;
                if (entries[pos].first == key) return {pos, i};
            }
        }
    }

    std::size_t Locate(K const& key) const {
        if (table_ == nullptr) {
            value_type const* entries = Data();
            std::size_t const n = size();
            for (std::size_t i = 0; i < n; ++i) {
                if (entries[i].first == key) return i;
            }
            return n;
        }
        return Probe(key, Hash{}(key)).first;
    }

    /// Before the entry of `hash` becomes the n-th: an index with room for n
    /// entries when one is due, and `slot` the free slot for it there.
    void PrepareIndex(std::size_t n, std::uint64_t hash, std::size_t& slot) {
        bool const due = table_ == nullptr ? n > kLinearLimit : 2 * n > Capacity();
        if (!due) return;
        Rebuild(n);
        std::uint64_t const mask = Capacity() - 1;
        slot = hash & mask;
        while (Slots()[slot] != 0) slot = (slot + 1) & mask;
    }

    /// A new index for at least n entries at load <= 1/2, filled from the
    /// entries. The storage must be private.
    void Rebuild(std::size_t n) {
        std::size_t cap = 16;
        while (cap < 2 * n) cap *= 2;
        std::uint64_t* table = NewTable(cap + 1);
        std::memset(table, 0, (cap + 1) * sizeof(std::uint64_t));
        table[0] = cap;
        std::free(std::exchange(table_, table));
        std::uint64_t const mask = cap - 1;
        value_type const* entries = Data();
        for (std::size_t pos = 0; pos < size(); ++pos) {
            std::uint64_t const h = Hash{}(entries[pos].first);
            std::size_t i = h & mask;
            while (Slots()[i] != 0) i = (i + 1) & mask;
            Slots()[i] = ((h >> 32) << 32) | (pos + 1);
        }
    }

    /// The slot that holds position `pos`.
    std::size_t SlotOf(std::size_t pos) const {
        std::uint64_t const h = Hash{}(Data()[pos].first);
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
        value_type const* entries = Data();
        std::size_t hole = SlotOf(pos);
        for (std::size_t j = (hole + 1) & mask; slots[j] != 0; j = (j + 1) & mask) {
            std::size_t const p = (slots[j] & 0xffffffffu) - 1;
            std::size_t const home = Hash{}(entries[p].first) & mask;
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

    Block* block_ = nullptr;
    /// The index, nullptr while the entries are scanned (and without a block):
    /// table_[0] holds the slot count (a power of two); the slots follow. A
    /// slot is 0 when free, otherwise (hash >> 32) << 32 | (position + 1).
    std::uint64_t* table_ = nullptr;
    std::uint32_t size_ = 0;
};

}  // namespace libtarro::detail
