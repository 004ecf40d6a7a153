#pragma once
// Element-wise operators of polynomial arrays.
//
// Every operation works on `StridedRef`s: a pointer to the first element plus a
// shape and strides counted in elements. An owning `xt::xarray` and a strided
// view of any nesting depth give the same kind of reference (`Elements`), so
// each operation has one body per polynomial type whatever its operands are,
// instead of one per (array, view1, view2, view3) combination.
//
// Two families:
// - `...Each (x, p)`: every element e of x, visited in the row-major order of
//   x's own shape, is replaced in place by e op p. x may be an array or a view
//   (writes go through to the viewed array); its shape never changes. A scalar
//   operand that is itself one of x's elements is read as it was on entry.
// - `...Assign (x, y)`: x (an owning array) becomes the element-wise result of
//   x op y under numpy broadcasting. The result is built completely before it
//   is moved into x, so y may be x itself or a view of x, and a failure
//   (broadcast error, division error) leaves x unchanged. x takes the broadcast
//   shape. When the element count stays the same the results are moved into
//   x's own buffer, so addresses of x's elements stay valid; otherwise x takes
//   a new buffer and the old one is handed back (`PolyStorage`) for the caller
//   to keep as long as addresses into it may be in use.
//
// Broadcast failures throw `xt::broadcast_error` with the same text in every
// build type (xtensor's own text depends on NDEBUG).
//
// Bodies live in ops_impl.hpp; array/ops_<kind>.cpp instantiate them for the
// four polynomial types. Do not include ops_impl.hpp elsewhere.

#include <cstddef>
#include <stdexcept>
#include <type_traits>
#include <xtensor/xarray.hpp>
#include <xtensor/xexception.hpp>

#include "array/poly_array.hpp"
#include "core/poly.hpp"

namespace libtarro {

/// Non-owning access to the elements of an array, a view or a single value.
/// `data` points at the element of index (0, ..., 0); the element at index i
/// is data[sum(i_k * strides[k])]. Strides may be negative; the stride of an
/// axis of extent 1 is never used. A reference with no axes addresses one
/// element; one with an extent 0 addresses none (and may hold a null `data`).
template <class T>
struct StridedRef {
    using Shape = xt::svector<std::size_t, 4>;
    using Strides = xt::svector<std::ptrdiff_t, 4>;

    T* data = nullptr;
    Shape shape;
    Strides strides;

    operator StridedRef<T const>() const requires(!std::is_const_v<T>) {
        return {data, shape, strides};
    }
};

/// The elements of an `xt::xarray` or an `xt::xstrided_view` (any depth): a
/// const expression gives a read-only reference.
template <class E>
auto Elements(E& e) {
    using T = std::remove_reference_t<decltype(*e.data())>;
    StridedRef<T> r;
    r.shape.assign(e.shape().begin(), e.shape().end());
    r.strides.assign(e.strides().begin(), e.strides().end());
    if (e.size() == 0) return r;
    RequireInside(e);
    r.data = e.data() + e.data_offset();
    return r;
}

/// One value seen as a 0-dimensional operand (broadcast to every position).
template <class T>
StridedRef<T const> Scalar(T const& value) {
    return {&value, {}, {}};
}

/// The numpy broadcast shape of two shapes. Throws `xt::broadcast_error`
/// "Incompatible dimension of arrays, compile in DEBUG for more info".
xt::svector<std::size_t, 4> BroadcastShape(xt::svector<std::size_t, 4> const& a,
                                           xt::svector<std::size_t, 4> const& b);

// ----------------------------------------------------------------------
// Scalar operand, in place (arrays and views)
// ----------------------------------------------------------------------

/// e = p + e (the sum is built from an empty polynomial: p first, then e).
template <class V, class C>
void AddEach(StridedRef<Poly<V, C>> x, Poly<V, C> const& p);
/// e = e - p.
template <class V, class C>
void SubtractEach(StridedRef<Poly<V, C>> x, Poly<V, C> const& p);
/// e = e * (-1).
template <class V, class C>
void NegateEach(StridedRef<Poly<V, C>> x);
/// e = e * p (e the left factor).
template <class V, class C>
void MultiplyEach(StridedRef<Poly<V, C>> x, Poly<V, C> const& p);
/// e = e / d. double: IEEE (0.0 gives infinities). int: truncation toward
/// zero; d == 0 throws `DivisionByZero` and a quotient INT_MIN / -1 throws
/// `DivisionOverflow`, both before any element changes.
template <class V, class C>
void DivideEach(StridedRef<Poly<V, C>> x, std::type_identity_t<C> d);
/// int only: every coefficient divided by d in double and truncated toward
/// zero; zero quotients dropped. d == 0.0 throws `DivisionByZero`; a quotient
/// that is NaN or outside the int range throws std::invalid_argument. Every
/// check comes before any element changes.
template <class V>
void TrueDivideEach(StridedRef<Poly<V, int>> x, double d);
/// e = e^n (n - 1 products; n == 0 gives the constant 1).
template <class V, class C>
void PowEach(StridedRef<Poly<V, C>> x, unsigned long n);

/// Binary only: e = e & p, e | p, e ^ p and 1 - e.
template <class C>
void AndEach(StridedRef<Poly<Binary, C>> x, Poly<Binary, C> const& p);
template <class C>
void OrEach(StridedRef<Poly<Binary, C>> x, Poly<Binary, C> const& p);
template <class C>
void XorEach(StridedRef<Poly<Binary, C>> x, Poly<Binary, C> const& p);
template <class C>
void InvertEach(StridedRef<Poly<Binary, C>> x);

// ----------------------------------------------------------------------
// Array-like operand, with broadcasting (owning left array)
// ----------------------------------------------------------------------

/// The buffer an `...Assign` gave up: empty when x kept its own buffer.
template <class V, class C>
using PolyStorage = typename xt::xarray<Poly<V, C>>::storage_type;

/// x[i] + y[i] (sum built from an empty polynomial, x's element first).
template <class V, class C>
PolyStorage<V, C> AddAssign(xt::xarray<Poly<V, C>>& x,
                            std::type_identity_t<StridedRef<Poly<V, C> const>> y);
template <class V, class C>
PolyStorage<V, C> SubtractAssign(xt::xarray<Poly<V, C>>& x,
                                 std::type_identity_t<StridedRef<Poly<V, C> const>> y);
template <class V, class C>
PolyStorage<V, C> MultiplyAssign(xt::xarray<Poly<V, C>>& x,
                                 std::type_identity_t<StridedRef<Poly<V, C> const>> y);
/// x[i] / n[i] by the rule of `DivideEach` (int: integer division).
template <class V, class C>
PolyStorage<V, C> DivideAssign(xt::xarray<Poly<V, C>>& x,
                               std::type_identity_t<StridedRef<C const>> n);

template <class C>
PolyStorage<Binary, C> AndAssign(xt::xarray<Poly<Binary, C>>& x,
                                 std::type_identity_t<StridedRef<Poly<Binary, C> const>> y);
template <class C>
PolyStorage<Binary, C> OrAssign(xt::xarray<Poly<Binary, C>>& x,
                                std::type_identity_t<StridedRef<Poly<Binary, C> const>> y);
template <class C>
PolyStorage<Binary, C> XorAssign(xt::xarray<Poly<Binary, C>>& x,
                                 std::type_identity_t<StridedRef<Poly<Binary, C> const>> y);

// ----------------------------------------------------------------------
// Comparison
// ----------------------------------------------------------------------

/// Polynomial equality: the same monomials, coefficients within 1e-10 (double;
/// NaN never matches) or equal (int). Symbols are not compared.
template <class V, class C>
bool PolyEqual(Poly<V, C> const& a, Poly<V, C> const& b) noexcept;

/// x[i] == y[i] and x[i] != y[i] under broadcasting; row-major result.
template <class V, class C>
xt::xarray<bool> Equal(StridedRef<Poly<V, C> const> x,
                       std::type_identity_t<StridedRef<Poly<V, C> const>> y);
template <class V, class C>
xt::xarray<bool> NotEqual(StridedRef<Poly<V, C> const> x,
                          std::type_identity_t<StridedRef<Poly<V, C> const>> y);

// ----------------------------------------------------------------------
// Copying out of views
// ----------------------------------------------------------------------

/// A new row-major array of x's shape holding copies of its elements.
template <class V, class C>
xt::xarray<Poly<V, C>> CopyElements(StridedRef<Poly<V, C> const> x);

// ----------------------------------------------------------------------
// Single-element conversions
// ----------------------------------------------------------------------

/// The value of the only element of x (shape with no axes or extents
/// multiplying to 1) when it is constant (0 for the zero polynomial). Any
/// other element count or a non-constant element throws std::bad_cast.
template <class V, class C>
C SingleConstant(StridedRef<Poly<V, C> const> x);

}  // namespace libtarro

// Every operation above for one polynomial type (the Binary-only ones through
// LIBTARRO_ARRAY_LOGIC_OPS); expanded by array/ops_<kind>.cpp.
#define LIBTARRO_ARRAY_OPS(V, C)                                                                 \
    template void AddEach<V, C>(StridedRef<Poly<V, C>>, Poly<V, C> const&);                      \
    template void SubtractEach<V, C>(StridedRef<Poly<V, C>>, Poly<V, C> const&);                 \
    template void NegateEach<V, C>(StridedRef<Poly<V, C>>);                                      \
    template void MultiplyEach<V, C>(StridedRef<Poly<V, C>>, Poly<V, C> const&);                 \
    template void DivideEach<V, C>(StridedRef<Poly<V, C>>, C);                                   \
    template void PowEach<V, C>(StridedRef<Poly<V, C>>, unsigned long);                          \
    template PolyStorage<V, C> AddAssign<V, C>(xt::xarray<Poly<V, C>>&,                          \
                                               StridedRef<Poly<V, C> const>);                    \
    template PolyStorage<V, C> SubtractAssign<V, C>(xt::xarray<Poly<V, C>>&,                     \
                                                    StridedRef<Poly<V, C> const>);               \
    template PolyStorage<V, C> MultiplyAssign<V, C>(xt::xarray<Poly<V, C>>&,                     \
                                                    StridedRef<Poly<V, C> const>);               \
    template PolyStorage<V, C> DivideAssign<V, C>(xt::xarray<Poly<V, C>>&, StridedRef<C const>); \
    template bool PolyEqual<V, C>(Poly<V, C> const&, Poly<V, C> const&) noexcept;                \
    template xt::xarray<bool> Equal<V, C>(StridedRef<Poly<V, C> const>,                          \
                                          StridedRef<Poly<V, C> const>);                         \
    template xt::xarray<bool> NotEqual<V, C>(StridedRef<Poly<V, C> const>,                       \
                                             StridedRef<Poly<V, C> const>);                      \
    template xt::xarray<Poly<V, C>> CopyElements<V, C>(StridedRef<Poly<V, C> const>);            \
    template C SingleConstant<V, C>(StridedRef<Poly<V, C> const>);

#define LIBTARRO_ARRAY_LOGIC_OPS(C)                                                  \
    template void AndEach<C>(StridedRef<Poly<Binary, C>>, Poly<Binary, C> const&);   \
    template void OrEach<C>(StridedRef<Poly<Binary, C>>, Poly<Binary, C> const&);    \
    template void XorEach<C>(StridedRef<Poly<Binary, C>>, Poly<Binary, C> const&);   \
    template void InvertEach<C>(StridedRef<Poly<Binary, C>>);                        \
    template PolyStorage<Binary, C> AndAssign<C>(xt::xarray<Poly<Binary, C>>&,       \
                                                 StridedRef<Poly<Binary, C> const>); \
    template PolyStorage<Binary, C> OrAssign<C>(xt::xarray<Poly<Binary, C>>&,        \
                                                StridedRef<Poly<Binary, C> const>);  \
    template PolyStorage<Binary, C> XorAssign<C>(xt::xarray<Poly<Binary, C>>&,       \
                                                 StridedRef<Poly<Binary, C> const>);
