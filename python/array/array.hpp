#pragma once
// Python polynomial arrays: operand conversion, index conversion and the
// per-kind class declaration (bodies in python/array_*.cpp and
// python/array/array_bind.hpp).

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "array/poly_array.hpp"
#include "python/array/array_nesting.hpp"
#include "python/common/common.hpp"
#include "python/poly/array_operand.hpp"

namespace libtarro {

/// Appends the leaves of `items`, a sequence at `depth` (depth-first), to
/// `elements`, reporting the nesting to `shape` (which refuses irregular and
/// too deep nestings). Leaves: the kind's own polynomials, Python floats
/// (numpy float64 is one; no other numpy scalar is), Python ints (not bool) in
/// the int32 range; anything else throws std::invalid_argument
/// "Cannot cast an element of list to Poly: " + str(item). Strings and
/// bytes-like objects are never descended into.
template <class V, class C>
void FlattenToPolys(py::iterable items, std::vector<Poly<V, C>>& elements, NestedShape& shape,
                    std::size_t depth);

/// A numpy array of element type T as an array of constants of its shape, in
/// index order whatever its memory order.
template <class V, class C, class T>
PolyArray<V, C> NumpyToPolyArray(py::array_t<T> const& array);

/// The numbers of a numpy array of a numeric dtype (the dtypes `ToPolyArray`
/// reads as constants), converted to C as the constant polynomials of
/// `ToPolyArray` convert them, in index order.
template <class C>
struct NumpyCoefficients {
    std::vector<std::size_t> shape;
    std::vector<C> coefs;
};

/// Fills `out` from `object` when it is a numpy array of a numeric dtype;
/// false otherwise. Conversion errors are those of `ToPolyArray`.
template <class C>
bool ReadNumpyCoefficients(py::handle object, NumpyCoefficients<C>& out);

/// An iterable as a new array: a copy of an array of the kind, a numpy array of
/// a numeric dtype, else the flattened leaves in the shape of their regular
/// nesting (an irregular one throws std::invalid_argument naming the depth).
template <class V, class C>
PolyArray<V, C> ToPolyArray(py::handle object);

/// A copy of a view of the kind (any depth), else nothing.
template <class V, class C>
std::optional<PolyArray<V, C>> ViewToPolyArray(py::handle object);

/// `ViewToPolyArray`, then `ToPolyArray`.
template <class V, class C>
PolyArray<V, C> ToPolyArrayWithViews(py::handle object);

/// The item of an index tuple or of a shape: a tuple read as integral values
/// (`CastInteger`; a refused item raises its cast error).
template <class T>
std::vector<T> TupleToVector(py::handle tuple);

/// Result of converting an index key.
struct IndexSelection {
    /// The integer items, made non-negative.
    std::vector<int> integers;
    /// One slice per key item.
    xt::xstrided_slice_vector slices;
};

/// A tuple key against `shape`.
IndexSelection ConvertIndex(py::tuple const& key, std::vector<std::size_t> const& shape);
/// A single key (slice, None, Ellipsis, integer) against axis 0 of `shape`.
IndexSelection ConvertIndex(py::object const& key, std::vector<std::size_t> const& shape);

#define LIBTARRO_EXTERN_ARRAY_CAST(V, C)                                              \
    extern template void FlattenToPolys<V, C>(py::iterable, std::vector<Poly<V, C>>&, \
                                              NestedShape&, std::size_t);             \
    extern template PolyArray<V, C> ToPolyArray<V, C>(py::handle);                    \
    extern template std::optional<PolyArray<V, C>> ViewToPolyArray<V, C>(py::handle); \
    extern template PolyArray<V, C> ToPolyArrayWithViews<V, C>(py::handle);
LIBTARRO_FOR_EACH_VC(LIBTARRO_EXTERN_ARRAY_CAST)

namespace python {

template <class T, class V, class C>
inline constexpr bool kIsViewOf = std::is_same_v<T, typename ArrayTypes<V, C>::View1> ||
                                  std::is_same_v<T, typename ArrayTypes<V, C>::View2> ||
                                  std::is_same_v<T, typename ArrayTypes<V, C>::View3>;

/// The twelve view classes: their elements live in an array's buffer.
template <class T>
inline constexpr bool kIsArrayView = kIsViewOf<T, Binary, double> || kIsViewOf<T, Binary, int> ||
                                     kIsViewOf<T, Ising, double> || kIsViewOf<T, Ising, int>;

/// Keeps `storage`, the buffer that `array` gave up (see `PolyStorage`), alive as
/// long as the Python object that owns `array` lives: iterators, yielded
/// elements and `data` taken from it before point into that buffer.
template <class A>
void KeepRetiredStorage(A const& array, typename A::storage_type&& storage) {
    using Storage = typename A::storage_type;
    if (storage.empty()) return;
    py::handle owner = py::detail::get_object_handle(&array, py::detail::get_type_info(typeid(A)));
    // Without a Python object nothing can have been handed out.
    if (!owner) return;
    auto kept = std::make_unique<Storage>(std::move(storage));
    py::capsule holder(kept.get(), [](void* p) { delete static_cast<Storage*>(p); });
    kept.release();
    py::detail::keep_alive_impl(owner, holder);
}

/// The array class `name`, its views `name` + "View1".."View3", their members,
/// and the module and `constraint` functions over them.
template <class V, class C>
void DeclareArrayClasses(py::module_& m, py::module_& constraint, std::string const& name);

#define LIBTARRO_EXTERN_DECLARE_ARRAY(V, C) \
    extern template void DeclareArrayClasses<V, C>(py::module_&, py::module_&, std::string const&);
LIBTARRO_FOR_EACH_VC(LIBTARRO_EXTERN_DECLARE_ARRAY)

/// Remembers a class as an array operand of the polynomial operators.
void RegisterArrayOperandType(py::handle type);

}  // namespace python
}  // namespace libtarro

namespace pybind11::detail {

/// A view reaches a bound function only while it lies inside its array's
/// buffer (`RequireInside`; IndexError otherwise). The check runs when the call
/// takes the view, after every argument has loaded, so no Python code runs
/// between it and the function body; a body that runs Python code before it
/// touches the elements checks again.
template <class T>
class type_caster<T, std::enable_if_t<libtarro::python::kIsArrayView<T>>>
    : public type_caster_base<T> {
public:
    // NOLINTNEXTLINE(google-explicit-constructor)
    operator T*() {
        T* view = type_caster_base<T>::operator T*();
        if (view != nullptr) libtarro::RequireInside(*view);
        return view;
    }
    // NOLINTNEXTLINE(google-explicit-constructor)
    operator T&() {
        T& view = type_caster_base<T>::operator T&();
        libtarro::RequireInside(view);
        return view;
    }
};

}  // namespace pybind11::detail
