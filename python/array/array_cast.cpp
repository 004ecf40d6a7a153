#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "python/array/array.hpp"
#include "python/common/bytes_like.hpp"
#include "python/common/common.hpp"
#include "python/common/integer.hpp"

namespace libtarro {

namespace {

[[noreturn]] void FailElement(py::handle item) {
    throw std::invalid_argument("Cannot cast an element of list to Poly: " +
                                py::str(item).cast<std::string>());
}

}  // namespace

template <class V, class C>
void FlattenToPolys(py::iterable items, std::vector<Poly<V, C>>& elements, NestedShape& shape,
                    std::size_t depth) {
    shape.EnterSequence(depth);
    std::size_t length = 0;
    for (py::handle item : items) {
        if (python::IsTextLike(item)) {
            FailElement(item);
        } else if (py::isinstance<py::iterable>(item)) {
            FlattenToPolys<V, C>(py::reinterpret_borrow<py::iterable>(item), elements, shape,
                                 depth + 1);
        } else {
            shape.Leaf(depth + 1);
            if (py::isinstance<Poly<V, C>>(item)) {
                elements.push_back(item.cast<Poly<V, C> const&>());
            } else if (PyFloat_Check(item.ptr())) {
                elements.emplace_back(PyFloat_AsDouble(item.ptr()));
            } else if (PyLong_Check(item.ptr()) && !PyBool_Check(item.ptr())) {
                elements.emplace_back(python::CastInteger<int>(item));
            } else {
                FailElement(item);
            }
        }
        ++length;
    }
    shape.LeaveSequence(depth, length);
}

/// Calls f(value) for every element of `array`, in index order whatever its
/// memory order.
template <class T, class F>
void ForEachNumpyValue(py::array_t<T> const& array, F&& f) {
    std::size_t const ndim = static_cast<std::size_t>(array.ndim());
    if (array.size() == 0) return;
    char const* base = reinterpret_cast<char const*>(array.data());
    std::vector<std::size_t> index(ndim, 0);
    while (true) {
        std::ptrdiff_t offset = 0;
        for (std::size_t k = 0; k < ndim; ++k) {
            offset += static_cast<std::ptrdiff_t>(index[k]) * array.strides(k);
        }
        T value;
        std::memcpy(&value, base + offset, sizeof(T));
        f(value);
        std::size_t k = ndim;
        while (k > 0) {
            --k;
            if (++index[k] < static_cast<std::size_t>(array.shape(k))) break;
            index[k] = 0;
            if (k == 0) return;
        }
        if (ndim == 0) return;
    }
}

template <class V, class C, class T>
PolyArray<V, C> NumpyToPolyArray(py::array_t<T> const& array) {
    std::size_t const ndim = static_cast<std::size_t>(array.ndim());
    std::vector<std::size_t> shape(ndim);
    for (std::size_t k = 0; k < ndim; ++k) shape[k] = static_cast<std::size_t>(array.shape(k));
    PolyArray<V, C> result = ZeroArray<V, C>(shape);
    std::size_t pos = 0;
    ForEachNumpyValue(array, [&](T value) { result.storage()[pos++] = Poly<V, C>(value); });
    return result;
}

namespace {

template <class T>
bool DtypeIs(py::array const& a) {
    auto& api = py::detail::npy_api::get();
    return api.PyArray_EquivTypes_(a.dtype().ptr(), py::dtype::of<T>().ptr());
}

template <class V, class C, class T>
bool TryNumpy(py::array const& a, std::optional<PolyArray<V, C>>& out) {
    if (!DtypeIs<T>(a)) return false;
    out.emplace(NumpyToPolyArray<V, C, T>(py::reinterpret_borrow<py::array_t<T>>(a)));
    return true;
}

template <class C, class T>
bool TryNumpyCoefficients(py::array const& a, NumpyCoefficients<C>& out) {
    if (!DtypeIs<T>(a)) return false;
    auto const typed = py::reinterpret_borrow<py::array_t<T>>(a);
    out.shape.resize(static_cast<std::size_t>(typed.ndim()));
    for (std::size_t k = 0; k < out.shape.size(); ++k) {
        out.shape[k] = static_cast<std::size_t>(typed.shape(static_cast<py::ssize_t>(k)));
    }
    out.coefs.clear();
    out.coefs.reserve(static_cast<std::size_t>(typed.size()));
    ForEachNumpyValue(typed, [&](T value) { out.coefs.push_back(detail::ToCoef<C>(value)); });
    return true;
}

}  // namespace

template <class V, class C>
PolyArray<V, C> ToPolyArray(py::handle object) {
    using Array = PolyArray<V, C>;
    if (py::isinstance<Array>(object)) return object.cast<Array const&>();
    if (py::isinstance<py::array>(object)) {
        auto a = py::reinterpret_borrow<py::array>(object);
        std::optional<Array> out;
        if (TryNumpy<V, C, double>(a, out) || TryNumpy<V, C, std::int64_t>(a, out) ||
            TryNumpy<V, C, float>(a, out) || TryNumpy<V, C, std::uint64_t>(a, out) ||
            TryNumpy<V, C, bool>(a, out) || TryNumpy<V, C, std::int8_t>(a, out) ||
            TryNumpy<V, C, std::int16_t>(a, out) || TryNumpy<V, C, std::int32_t>(a, out) ||
            TryNumpy<V, C, std::uint8_t>(a, out) || TryNumpy<V, C, std::uint16_t>(a, out) ||
            TryNumpy<V, C, std::uint32_t>(a, out)) {
            return std::move(*out);
        }
    }
    // Walked into, a bytes-like object would give its bytes as numbers.
    if (python::IsBytesLike(object)) FailElement(object);
    std::vector<Poly<V, C>> elements;
    NestedShape shape;
    FlattenToPolys<V, C>(py::reinterpret_borrow<py::iterable>(object), elements, shape, 0);
    // A regular nesting has exactly as many leaves as its lengths multiply to.
    Array result(shape.lengths());
    std::move(elements.begin(), elements.end(), result.storage().begin());
    return result;
}

template <class C>
bool ReadNumpyCoefficients(py::handle object, NumpyCoefficients<C>& out) {
    if (!py::isinstance<py::array>(object)) return false;
    auto a = py::reinterpret_borrow<py::array>(object);
    return TryNumpyCoefficients<C, double>(a, out) ||
           TryNumpyCoefficients<C, std::int64_t>(a, out) ||
           TryNumpyCoefficients<C, float>(a, out) ||
           TryNumpyCoefficients<C, std::uint64_t>(a, out) ||
           TryNumpyCoefficients<C, bool>(a, out) || TryNumpyCoefficients<C, std::int8_t>(a, out) ||
           TryNumpyCoefficients<C, std::int16_t>(a, out) ||
           TryNumpyCoefficients<C, std::int32_t>(a, out) ||
           TryNumpyCoefficients<C, std::uint8_t>(a, out) ||
           TryNumpyCoefficients<C, std::uint16_t>(a, out) ||
           TryNumpyCoefficients<C, std::uint32_t>(a, out);
}
template bool ReadNumpyCoefficients<double>(py::handle, NumpyCoefficients<double>&);
template bool ReadNumpyCoefficients<int>(py::handle, NumpyCoefficients<int>&);

template <class V, class C>
std::optional<PolyArray<V, C>> ViewToPolyArray(py::handle object) {
    using T = ArrayTypes<V, C>;
    if (py::isinstance<typename T::View1>(object)) {
        return PolyArray<V, C>(object.cast<typename T::View1 const&>());
    }
    if (py::isinstance<typename T::View2>(object)) {
        return PolyArray<V, C>(object.cast<typename T::View2 const&>());
    }
    if (py::isinstance<typename T::View3>(object)) {
        return PolyArray<V, C>(object.cast<typename T::View3 const&>());
    }
    return std::nullopt;
}

template <class V, class C>
PolyArray<V, C> ToPolyArrayWithViews(py::handle object) {
    if (auto view = ViewToPolyArray<V, C>(object)) return std::move(*view);
    return ToPolyArray<V, C>(object);
}

namespace {
std::unordered_set<PyObject*>& ArrayOperandTypes() {
    static std::unordered_set<PyObject*> types;
    return types;
}
}  // namespace

void python::RegisterArrayOperandType(py::handle type) { ArrayOperandTypes().insert(type.ptr()); }

bool IsArrayOperand(py::handle object) {
    if (py::isinstance<py::array>(object)) return true;
    auto const& types = ArrayOperandTypes();
    for (PyTypeObject* t = Py_TYPE(object.ptr()); t != nullptr; t = t->tp_base) {
        if (types.count(reinterpret_cast<PyObject*>(t)) != 0) return true;
    }
    return false;
}

template <class T>
std::vector<T> TupleToVector(py::handle tuple) {
    std::vector<T> out;
    for (py::handle item : tuple) out.push_back(python::CastInteger<T>(item));
    return out;
}
template std::vector<int> TupleToVector<int>(py::handle);
template std::vector<std::size_t> TupleToVector<std::size_t>(py::handle);

#define LIBTARRO_INSTANTIATE_ARRAY_CAST(V, C)                                                \
    template void FlattenToPolys<V, C>(py::iterable, std::vector<Poly<V, C>>&, NestedShape&, \
                                       std::size_t);                                         \
    template PolyArray<V, C> ToPolyArray<V, C>(py::handle);                                  \
    template std::optional<PolyArray<V, C>> ViewToPolyArray<V, C>(py::handle);               \
    template PolyArray<V, C> ToPolyArrayWithViews<V, C>(py::handle);
LIBTARRO_FOR_EACH_VC(LIBTARRO_INSTANTIATE_ARRAY_CAST)

}  // namespace libtarro
