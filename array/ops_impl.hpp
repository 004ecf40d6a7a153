/*
 * Implements the element-wise polynomial operations on strided references. In-place operations
 * with a polynomial operand pass it through Detach, then let ForEach rewrite the elements one by
 * one; TrueDivideEach instead computes its results before writing. The Assign operations build a
 * fresh array with Combine and hand it to Adopt, so the operands are fully read before x changes.
 * ForEach and Combine take a linear pass over dense row-major data and otherwise fall back to
 * WalkRowMajor; both paths keep the same order.
 */
#pragma once
// Bodies of the element-wise operators declared in ops.hpp. Include only from
// array/ops_<kind>.cpp, which instantiate them.

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <typeinfo>
#include <utility>
#include <vector>

#include "array/ops.hpp"

namespace libtarro {
namespace detail {

using OpShape = xt::svector<std::size_t, 4>;
using OpStrides = xt::svector<std::ptrdiff_t, 4>;

inline std::size_t ElementCount(OpShape const& shape) {
    // A shape with no axes keeps the 1, a single element; one zero extent makes the count 0.
    std::size_t n = 1;
    for (std::size_t e : shape) n *= e;
    return n;
}

/// True when the strides address a dense row-major block of the shape (axes of
/// extent 1 may carry any stride), so that a linear pass visits it in order.
inline bool IsRowMajorDense(OpShape const& shape, OpStrides const& strides) {
    // Works from the last axis outward: shape (2, 3) needs stride 1, then 3. With an extent of 0
    // either answer will do, because callers then visit no element.
    std::ptrdiff_t expected = 1;
    for (std::size_t k = shape.size(); k-- > 0;) {
        if (shape[k] == 1) continue;
        if (strides[k] != expected) return false;
        expected *= static_cast<std::ptrdiff_t>(shape[k]);
    }
    return true;
}

/// The strides with which an operand of shape `shape` is read at the positions
/// of the (already broadcast) shape `target`: aligned at the last axis, 0 on
/// missing leading axes and on axes of extent 1.
inline OpStrides AlignedStrides(OpShape const& shape, OpStrides const& strides,
                                OpShape const& target) {
    // Needs target to have at least as many axes as shape. Shape (3, 1) with strides (1, 0) read
    // at target (2, 3, 4) gives (0, 1, 0).
    OpStrides out(target.size(), 0);
    std::size_t const lead = target.size() - shape.size();
    for (std::size_t k = 0; k < shape.size(); ++k) {
        out[lead + k] = shape[k] == 1 ? 0 : strides[k];
    }
    return out;
}

/// Calls f(offsets) once per position of `shape` in row-major order; offsets[n]
/// is the element offset of operand n at that position.
template <std::size_t N, class F>
void WalkRowMajor(OpShape const& shape, std::array<OpStrides, N> const& strides, F&& f) {
    std::size_t const total = ElementCount(shape);
    if (total == 0) return;
    std::size_t const nd = shape.size();
    std::array<std::ptrdiff_t, N> off{};
    // Without axes there is still one position, and shape[nd - 1] below would have no axis to
    // read.
    if (nd == 0) {
        f(off);
        return;
    }
    OpShape index(nd, 0);
    std::size_t const inner = shape[nd - 1];
    std::array<std::ptrdiff_t, N> inner_stride;
    for (std::size_t n = 0; n < N; ++n) inner_stride[n] = strides[n][nd - 1];
    // Each round covers one run of the last axis. For shape (2, 3) with strides (3, 1) the offsets
    // go 0, 1, 2, are rewound to 0, and the carry adds 3 for 3, 4, 5.
    for (std::size_t done = 0; done < total; done += inner) {
        for (std::size_t i = 0; i < inner; ++i) {
            f(off);
            for (std::size_t n = 0; n < N; ++n) off[n] += inner_stride[n];
        }
        for (std::size_t n = 0; n < N; ++n) {
            off[n] -= inner_stride[n] * static_cast<std::ptrdiff_t>(inner);
        }
        // Carry into the outer axes.
        for (std::size_t d = nd - 1; d-- > 0;) {
            if (++index[d] < shape[d]) {
                for (std::size_t n = 0; n < N; ++n) off[n] += strides[n][d];
                break;
            }
            // This axis is exhausted: take back its shape[d] - 1 steps and let the next outer axis
            // advance.
            index[d] = 0;
            for (std::size_t n = 0; n < N; ++n) {
                off[n] -= strides[n][d] * static_cast<std::ptrdiff_t>(shape[d] - 1);
            }
        }
    }
}

/// Calls f(element) for every element of x in the row-major order of its shape.
template <class T, class F>
void ForEach(StridedRef<T> const& x, F&& f) {
    // CopyElements and ReplaceAllOrNothing advance a pointer or iterator alongside f, so both
    // branches must keep row-major order.
    if (IsRowMajorDense(x.shape, x.strides)) {
        std::size_t const n = ElementCount(x.shape);
        for (std::size_t i = 0; i < n; ++i) f(x.data[i]);
        return;
    }
    WalkRowMajor<1>(x.shape, {x.strides}, [&](auto const& off) { f(x.data[off[0]]); });
}

/// The new array of the broadcast shape of x and y with r[i] = f(x[i], y[i]),
/// filled in row-major order.
template <class R, class X, class Y, class F>
xt::xarray<R> Combine(StridedRef<X> const& x, StridedRef<Y> const& y, F&& f) {
    // Throws on incompatible shapes before f runs. If f throws later, only the local r is lost.
    OpShape const shape = BroadcastShape(x.shape, y.shape);
    xt::xarray<R> r(shape);
    R* out = r.data();
    // The shapes must match too: a dense operand that broadcasting repeats cannot be read with one
    // shared index.
    if (x.shape == shape && y.shape == shape && IsRowMajorDense(x.shape, x.strides) &&
        IsRowMajorDense(y.shape, y.strides)) {
        std::size_t const n = r.size();
        for (std::size_t i = 0; i < n; ++i) out[i] = f(x.data[i], y.data[i]);
        return r;
    }
    std::array<OpStrides, 2> const strides{AlignedStrides(x.shape, x.strides, shape),
                                           AlignedStrides(y.shape, y.strides, shape)};
    WalkRowMajor<2>(shape, strides,
                    [&](auto const& off) { *out++ = f(x.data[off[0]], y.data[off[1]]); });
    return r;
}

/// x takes r's shape and elements: moved into x's own buffer when the element
/// counts agree, else x takes r's buffer and its old one is returned.
template <class P>
typename xt::xarray<P>::storage_type Adopt(xt::xarray<P>& x, xt::xarray<P>&& r) {
    using Storage = typename xt::xarray<P>::storage_type;
    // Equal counts keep the buffer even if the shape changes: x of shape (3) combined with shape
    // (1, 3) still has 3 elements. Combined with shape (2, 3) it has 6, and the buffers are
    // exchanged below.
    if (r.size() == x.size()) {
        std::move(r.storage().begin(), r.storage().end(), x.storage().begin());
        x.reshape(r.shape());
        return Storage();
    }
    // Taken out before the assignment to x, which would otherwise replace the old buffer while
    // addresses into it may still be in use.
    Storage old = std::move(x.storage());
    x = std::move(r);
    return old;
}

/// `p` itself, or a copy of it when it is one of x's elements: the Each
/// operations change x's elements while they read `p`.
template <class P>
P const& Detach(StridedRef<P> const& x, P const& p, std::optional<P>& storage) {
    // Without the copy, adding x[0] to the values 1, 2, 3 would change the operand after the first
    // step and give 2, 4, 5 instead of 2, 3, 4. An empty x leaves early, as its data may be null
    // and its extents would wrap below.
    std::size_t const n = ElementCount(x.shape);
    if (n == 0) return p;
    // Lowest and highest element addresses of x.
    P const* lo = x.data;
    P const* hi = x.data;
    for (std::size_t k = 0; k < x.shape.size(); ++k) {
        std::ptrdiff_t const span = x.strides[k] * static_cast<std::ptrdiff_t>(x.shape[k] - 1);
        (span < 0 ? lo : hi) += span;
    }
    // std::less_equal also orders unrelated pointers, for which the built-in comparison is
    // unspecified. The test covers the whole address range, so a p in a gap between strided
    // elements is copied as well.
    std::less_equal<P const*> le;
    if (le(lo, &p) && le(&p, hi)) return storage.emplace(p);
    return p;
}

/// Replaces every element of x by f(element), computed completely before the
/// first element is replaced, for element operations that can fail part way.
template <class P, class F>
void ReplaceAllOrNothing(StridedRef<P> const& x, F&& f) {
    std::vector<P> results;
    results.reserve(ElementCount(x.shape));
    // An exception from f in this pass leaves x untouched.
    ForEach(StridedRef<P const>(x), [&](P const& e) { results.push_back(f(e)); });
    // The second pass visits the elements in the same order, so the iterator pairs each result
    // with its source.
    auto it = results.begin();
    ForEach(x, [&](P& e) { e = std::move(*it++); });
}

// The sum grows in a separate object, so b may be the very element that the result is then
// assigned to, as in AddEach.
template <class V, class C>
Poly<V, C> SumFromEmpty(Poly<V, C> const& a, Poly<V, C> const& b) {
    Poly<V, C> r;
    r += a;
    r += b;
    return r;
}

/// d checked once for an integer division of every element of x.
template <class V, class C>
void CheckIntDivisor(StridedRef<Poly<V, C> const> const& x, C d) {
    if constexpr (std::is_same_v<C, int>) {
        if (d == 0) throw DivisionByZero();
        // Only -1 can overflow: -2147483648 / -1 would be 2147483648, one above the int maximum.
        // Scanning the terms here makes the throw come before DivideEach writes anything.
        if (d == -1) {
            ForEach(x, [](Poly<V, C> const& e) {
                for (auto const& term : e) {
                    if (term.second == std::numeric_limits<int>::min()) throw DivisionOverflow();
                }
            });
        }
    }
}

}  // namespace detail

// ============================================================================
// Scalar operand, in place
// ============================================================================

template <class V, class C>
void AddEach(StridedRef<Poly<V, C>> x, Poly<V, C> const& p) {
    // keep must outlive q, which may refer to the copy inside it.
    std::optional<Poly<V, C>> keep;
    Poly<V, C> const& q = detail::Detach(x, p, keep);
    detail::ForEach(x, [&](Poly<V, C>& e) { e = detail::SumFromEmpty(q, e); });
}

template <class V, class C>
void SubtractEach(StridedRef<Poly<V, C>> x, Poly<V, C> const& p) {
    std::optional<Poly<V, C>> keep;
    // If p is an element of x, subtracting turns that element into zero, and later elements would
    // subtract zero without the copy.
    Poly<V, C> const& q = detail::Detach(x, p, keep);
    detail::ForEach(x, [&](Poly<V, C>& e) { e = e - q; });
}

template <class V, class C>
void NegateEach(StridedRef<Poly<V, C>> x) {
    detail::ForEach(x, [](Poly<V, C>& e) { e = e * -1; });
}

template <class V, class C>
void MultiplyEach(StridedRef<Poly<V, C>> x, Poly<V, C> const& p) {
    std::optional<Poly<V, C>> keep;
    Poly<V, C> const& q = detail::Detach(x, p, keep);
    detail::ForEach(x, [&](Poly<V, C>& e) { e = e * q; });
}

template <class V, class C>
void DivideEach(StridedRef<Poly<V, C>> x, std::type_identity_t<C> d) {
    // The template arguments are spelled out because x must convert to a read-only reference,
    // which deduction would not do. For double the check is empty.
    detail::CheckIntDivisor<V, C>(x, d);
    detail::ForEach(x, [&](Poly<V, C>& e) { e = e / d; });
}

template <class V>
void TrueDivideEach(StridedRef<Poly<V, int>> x, double d) {
    // Python's int / 0.0 raises; the quotients would have no int value anyway.
    if (d == 0.0) throw DivisionByZero();
    // Whether a quotient fits in int depends on the coefficient, so a failure can surface at a
    // late element.
    detail::ReplaceAllOrNothing(x, [&](Poly<V, int> const& e) {
        Poly<V, int> q;
        q.symbol = e.symbol;
        q = Poly<V, int>::TrueDivide(e, d);
        return q;
    });
}

template <class V, class C>
void PowEach(StridedRef<Poly<V, C>> x, unsigned long n) {
    detail::ForEach(x, [&](Poly<V, C>& e) { e = Pow(e, n); });
}

// AndEach, OrEach and XorEach differ only in the operator; e is the left operand, and q stays
// fixed even when p lies in x.
template <class C>
void AndEach(StridedRef<Poly<Binary, C>> x, Poly<Binary, C> const& p) {
    std::optional<Poly<Binary, C>> keep;
    Poly<Binary, C> const& q = detail::Detach(x, p, keep);
    detail::ForEach(x, [&](Poly<Binary, C>& e) { e = e & q; });
}

template <class C>
void OrEach(StridedRef<Poly<Binary, C>> x, Poly<Binary, C> const& p) {
    std::optional<Poly<Binary, C>> keep;
    Poly<Binary, C> const& q = detail::Detach(x, p, keep);
    detail::ForEach(x, [&](Poly<Binary, C>& e) { e = e | q; });
}

template <class C>
void XorEach(StridedRef<Poly<Binary, C>> x, Poly<Binary, C> const& p) {
    std::optional<Poly<Binary, C>> keep;
    Poly<Binary, C> const& q = detail::Detach(x, p, keep);
    detail::ForEach(x, [&](Poly<Binary, C>& e) { e = e ^ q; });
}

template <class C>
void InvertEach(StridedRef<Poly<Binary, C>> x) {
    // Where e takes the values 0 and 1 this is the complement: 0 gives 1 and 1 gives 0.
    detail::ForEach(x, [](Poly<Binary, C>& e) { e = C(1) - e; });
}

// ============================================================================
// Array-like operand
// ============================================================================

template <class V, class C>
PolyStorage<V, C> AddAssign(xt::xarray<Poly<V, C>>& x,
                            std::type_identity_t<StridedRef<Poly<V, C> const>> y) {
    using P = Poly<V, C>;
    // Combine finishes before Adopt starts, so y may view x. The type of y is not deduced, which
    // lets a writable reference convert to the read-only one.
    return detail::Adopt(
        x, detail::Combine<P>(Elements(std::as_const(x)), y, &detail::SumFromEmpty<V, C>));
}

template <class V, class C>
PolyStorage<V, C> SubtractAssign(xt::xarray<Poly<V, C>>& x,
                                 std::type_identity_t<StridedRef<Poly<V, C> const>> y) {
    using P = Poly<V, C>;
    return detail::Adopt(x, detail::Combine<P>(Elements(std::as_const(x)), y,
                                               [](P const& a, P const& b) { return a - b; }));
}

template <class V, class C>
PolyStorage<V, C> MultiplyAssign(xt::xarray<Poly<V, C>>& x,
                                 std::type_identity_t<StridedRef<Poly<V, C> const>> y) {
    using P = Poly<V, C>;
    return detail::Adopt(x, detail::Combine<P>(Elements(std::as_const(x)), y,
                                               [](P const& a, P const& b) { return a * b; }));
}

template <class V, class C>
PolyStorage<V, C> DivideAssign(xt::xarray<Poly<V, C>>& x,
                               std::type_identity_t<StridedRef<C const>> n) {
    using P = Poly<V, C>;
    // Divisors vary by element, so CheckIntDivisor is not used; a throw from a division discards
    // Combine's array before Adopt touches x.
    return detail::Adopt(x, detail::Combine<P>(Elements(std::as_const(x)), n,
                                               [](P const& a, C const& d) { return a / d; }));
}

template <class C>
PolyStorage<Binary, C> AndAssign(xt::xarray<Poly<Binary, C>>& x,
                                 std::type_identity_t<StridedRef<Poly<Binary, C> const>> y) {
    using P = Poly<Binary, C>;
    return detail::Adopt(x, detail::Combine<P>(Elements(std::as_const(x)), y,
                                               [](P const& a, P const& b) { return a & b; }));
}

template <class C>
PolyStorage<Binary, C> OrAssign(xt::xarray<Poly<Binary, C>>& x,
                                std::type_identity_t<StridedRef<Poly<Binary, C> const>> y) {
    using P = Poly<Binary, C>;
    return detail::Adopt(x, detail::Combine<P>(Elements(std::as_const(x)), y,
                                               [](P const& a, P const& b) { return a | b; }));
}

template <class C>
PolyStorage<Binary, C> XorAssign(xt::xarray<Poly<Binary, C>>& x,
                                 std::type_identity_t<StridedRef<Poly<Binary, C> const>> y) {
    using P = Poly<Binary, C>;
    return detail::Adopt(x, detail::Combine<P>(Elements(std::as_const(x)), y,
                                               [](P const& a, P const& b) { return a ^ b; }));
}

// ============================================================================
// Comparison
// ============================================================================

template <class V, class C>
bool PolyEqual(Poly<V, C> const& a, Poly<V, C> const& b) noexcept {
    // With equal term counts, finding each monomial of a in b is enough; b then has no extra one.
    if (a.size() != b.size()) return false;
    for (auto const& [m, c] : a) {
        auto it = b.find(m);
        if (it == b.end()) return false;
        if constexpr (std::is_same_v<C, double>) {
            // The negated <= makes a NaN difference count as unequal. That includes two infinities
            // of the same sign, whose difference is NaN.
            if (!(std::fabs(it->second - c) <= detail::kZeroTolerance)) return false;
        } else {
            if (it->second != c) return false;
        }
    }
    return true;
}

template <class V, class C>
xt::xarray<bool> Equal(StridedRef<Poly<V, C> const> x,
                       std::type_identity_t<StridedRef<Poly<V, C> const>> y) {
    return detail::Combine<bool>(x, y, &PolyEqual<V, C>);
}

template <class V, class C>
xt::xarray<bool> NotEqual(StridedRef<Poly<V, C> const> x,
                          std::type_identity_t<StridedRef<Poly<V, C> const>> y) {
    // Negates PolyEqual, so a NaN coefficient yields true here and false in Equal.
    return detail::Combine<bool>(
        x, y, [](Poly<V, C> const& a, Poly<V, C> const& b) { return !PolyEqual(a, b); });
}

// ============================================================================
// Views
// ============================================================================

template <class V, class C>
xt::xarray<Poly<V, C>> CopyElements(StridedRef<Poly<V, C> const> x) {
    xt::xarray<Poly<V, C>> r(x.shape);
    // A plain pointer fills r in storage order even when x is a reversed or transposed view, since
    // ForEach follows x's shape and not its memory.
    Poly<V, C>* out = r.data();
    detail::ForEach(x, [&](Poly<V, C> const& e) { *out++ = e; });
    return r;
}

// ============================================================================
// Single-element conversions
// ============================================================================

template <class V, class C>
C SingleConstant(StridedRef<Poly<V, C> const> x) {
    // Shapes such as () and (1, 1) pass. The count is tested first because data may be null for an
    // empty x.
    if (detail::ElementCount(x.shape) != 1) throw std::bad_cast();
    Poly<V, C> const& e = *x.data;
    if (e.empty()) return C(0);
    // An empty monomial marks the constant term: 3 returns 3, while x + 3 has two terms and 2x has
    // a variable, so both throw.
    if (e.size() == 1 && e.begin()->first.empty()) return e.begin()->second;
    throw std::bad_cast();
}

}  // namespace libtarro
