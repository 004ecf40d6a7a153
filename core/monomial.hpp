#pragma once
// Monomials: the keys of polynomial terms.
//
// A monomial is a product of distinct variables named by unsigned 32-bit indices,
// kept in normal form (strictly ascending, no repeats) together with a hash that
// every constructor computes once from the final index list. `Binary` obeys
// x·x = x, `Ising` obeys s·s = 1. The two classes are also the variable-kind
// parameter V of `Poly<V, C>`.
//
// Everything here is small and hot (products run once per term pair), so the
// whole file is inline; nothing in it allocates for monomials of degree <= 4.

#include <algorithm>
#include <boost/container/small_vector.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <iterator>
#include <sstream>

namespace libtarro {

/// A variable index. Signed inputs keep their bit pattern (-1 becomes 4294967295).
using Index = std::uint32_t;
/// Index storage of a monomial: up to four indices inline, more on the heap.
using IndexList = boost::container::small_vector<Index, 4>;

namespace detail {

/// Hash of a normal-form index list (ascending); the empty list hashes to 0.
/// Each index goes through a 64-bit multiply/xor-shift mix and is folded in
/// with a hash-combine step. Stable across runs and platforms.
inline std::uint64_t HashIndices(Index const* first, Index const* last) noexcept {
    std::uint64_t h = 0;
    for (; first != last; ++first) {
        std::uint64_t m = static_cast<std::uint64_t>(*first) * 0xff51afd7ed558ccdULL;
        std::uint64_t e = m ^ (m >> 33);
        h ^= (h << 6) + (h >> 2) + 0x9e3779b9ULL + e;
    }
    return h;
}

/// Tag for constructors that receive an index list already in normal form.
struct NormalFormTag {};

/// Storage, hash, comparison and read access shared by the two monomial kinds.
/// Derived is `Binary` or `Ising`; they differ only in how lists are normalised
/// and multiplied.
template <class Derived>
class MonomialBase {
public:
    using const_iterator = IndexList::const_iterator;

    /// The indices, strictly ascending (unsigned order).
    IndexList const& indices() const noexcept { return indices_; }
    /// The hash stored at construction; 0 for the empty monomial.
    std::uint64_t hash() const noexcept { return hash_; }

    /// Number of indices (the degree). 0 is the constant term's monomial.
    std::size_t size() const noexcept { return indices_.size(); }
    std::size_t degree() const noexcept { return indices_.size(); }
    bool empty() const noexcept { return indices_.empty(); }
    const_iterator begin() const noexcept { return indices_.begin(); }
    const_iterator end() const noexcept { return indices_.end(); }
    Index operator[](std::size_t i) const noexcept { return indices_[i]; }
    /// The largest index; the monomial must not be empty.
    Index back() const noexcept { return indices_.back(); }

    /// Hashes first, then sizes, then the indices in order.
    friend bool operator==(Derived const& a, Derived const& b) noexcept {
        return a.hash_ == b.hash_ && a.indices_.size() == b.indices_.size() &&
               std::equal(a.indices_.begin(), a.indices_.end(), b.indices_.begin());
    }

protected:
    MonomialBase() = default;
    MonomialBase(NormalFormTag, IndexList&& list) {
        // Take over a heap buffer; copy inline contents element by element
        // (boost's bulk move of inline storage trips GCC's -Wstringop-overread).
        if (list.size() > list.static_capacity) {
            indices_.swap(list);
        } else {
            for (Index i : list) indices_.push_back(i);
        }
        Rehash();
    }

    /// Fills the index storage from a range and sorts it (unsigned order).
    template <class It>
    void AssignSorted(It first, It last) {
        if constexpr (std::forward_iterator<It>) {
            indices_.reserve(static_cast<std::size_t>(std::distance(first, last)));
        }
        for (; first != last; ++first) indices_.push_back(static_cast<Index>(*first));
        std::sort(indices_.begin(), indices_.end());
    }
    void Rehash() noexcept {
        hash_ = HashIndices(indices_.data(), indices_.data() + indices_.size());
    }

    /// The product of two monomials: their merged ascending index lists, where an
    /// index present in both is kept once (`kKeepCommon`, x·x = x) or dropped
    /// (s·s = 1).
    template <bool kKeepCommon>
    static Derived Merge(Derived const& a, Derived const& b) {
        Derived r;
        IndexList& out = r.indices_;
        out.resize(a.size() + b.size(), boost::container::default_init);
        Index* o = out.data();
        auto i = a.begin(), ie = a.end();
        auto j = b.begin(), je = b.end();
        while (i != ie && j != je) {
            if (*i < *j) {
                *o++ = *i++;
            } else if (*j < *i) {
                *o++ = *j++;
            } else {
                if constexpr (kKeepCommon) *o++ = *i;
                ++i;
                ++j;
            }
        }
        while (i != ie) *o++ = *i++;
        while (j != je) *o++ = *j++;
        out.resize(static_cast<std::size_t>(o - out.data()));
        r.Rehash();
        return r;
    }

    IndexList indices_;
    std::uint64_t hash_ = 0;
};

}  // namespace detail

/// A product of Binary variables (values 0 and 1): x·x = x.
class Binary : public detail::MonomialBase<Binary> {
public:
    /// Letter the monomial printer writes before an index. Only the polynomial
    /// printer changes it, for the duration of one print, and it puts the old
    /// value back even when printing throws. Thread-local, so concurrent prints
    /// on different threads cannot see each other's letter.
    inline static thread_local char symbol = 'x';

    /// The empty monomial (constant term), hash 0.
    Binary() = default;
    /// From any range of 32-bit integers: sorted ascending, repeats dropped.
    template <class It>
    requires std::input_iterator<It> Binary(It first, It last) {
        AssignSorted(first, last);
        indices_.erase(std::unique(indices_.begin(), indices_.end()), indices_.end());
        Rehash();
    }
    Binary(std::initializer_list<Index> list) : Binary(list.begin(), list.end()) {}
    /// From a list that is already strictly ascending; not checked.
    Binary(detail::NormalFormTag tag, IndexList&& list) noexcept
        : MonomialBase(tag, std::move(list)) {}

    /// Set union of the two index lists.
    friend Binary operator*(Binary const& a, Binary const& b) { return Merge<true>(a, b); }
};

/// A product of Ising spins (values -1 and +1): s·s = 1.
class Ising : public detail::MonomialBase<Ising> {
public:
    /// Letter the monomial printer writes before an index, and the symbol every
    /// new Ising polynomial copies. Same rules as `Binary::symbol`.
    inline static thread_local char symbol = 's';

    /// The empty monomial (constant term), hash 0.
    Ising() = default;
    /// From any range of 32-bit integers: sorted ascending, an index occurring
    /// an odd number of times kept once, an even number of times dropped.
    template <class It>
    requires std::input_iterator<It> Ising(It first, It last) {
        AssignSorted(first, last);
        CancelPairs(indices_);
        Rehash();
    }
    Ising(std::initializer_list<Index> list) : Ising(list.begin(), list.end()) {}
    /// From a list that is already strictly ascending; not checked.
    Ising(detail::NormalFormTag tag, IndexList&& list) noexcept
        : MonomialBase(tag, std::move(list)) {}

    /// Symmetric difference of the two index lists.
    friend Ising operator*(Ising const& a, Ising const& b) { return Merge<false>(a, b); }

private:
    static void CancelPairs(IndexList& list) {
        // Pairs cancel: keep an index only while it is unpaired.
        std::size_t kept = 0;
        bool unpaired = false;
        for (std::size_t k = 0; k < list.size(); ++k) {
            if (unpaired && kept > 0 && list[kept - 1] == list[k]) {
                --kept;
                unpaired = false;
            } else {
                list[kept++] = list[k];
                unpaired = true;
            }
        }
        list.resize(kept);
    }
};

/// Hash functor of the term maps: the monomial's stored hash, mixed once more so
/// that the low bits a power-of-two table uses depend on every bit of it.
template <class V>
struct MonomialHasher {
    std::size_t operator()(V const& m) const noexcept {
        std::uint64_t h = m.hash();
        h ^= h >> 32;
        h *= 0xc4ceb9fe1a85ec53ULL;
        h ^= h >> 29;
        return static_cast<std::size_t>(h);
    }
};

/// Text of a monomial: "<symbol>_<index>" per index, separated by one space,
/// with the kind's current thread-local `symbol`; empty for the empty monomial.
/// Indices are plain unsigned decimals.
template <class V>
std::ostringstream MonomialText(V const& m);

/// Writes `MonomialText(m)` to the stream.
std::ostream& operator<<(std::ostream& os, Binary const& m);
std::ostream& operator<<(std::ostream& os, Ising const& m);

}  // namespace libtarro

template <>
struct std::hash<libtarro::Binary> {
    std::size_t operator()(libtarro::Binary const& m) const noexcept { return m.hash(); }
};
template <>
struct std::hash<libtarro::Ising> {
    std::size_t operator()(libtarro::Ising const& m) const noexcept { return m.hash(); }
};
