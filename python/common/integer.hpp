#pragma once
// The one conversion of a Python value where an integer is expected (exponents,
// indices, shapes, axes, term indices, int coefficients and solution values).
//
// Only integral values convert: a Python int (bool included) or an object with
// `__index__` (numpy integer scalars, zero-dimensional integer arrays, a
// polynomial that is an integer constant), with its value in the target's range.
// pybind11's own integer caster, when conversions are allowed, also takes any
// object with `__int__` and so truncates numpy float32, float16 and longdouble
// scalars, numpy complex scalars and zero-dimensional float arrays, while it
// refuses a Python float and numpy float64 (a float subclass). Everything that
// is not integral is refused here, whatever the pass.
//
// `Integer<T>`, `IntegerList<T>` and `IntegerMap<K, T>` are that conversion as
// argument types of bound functions; their signature texts are pybind11's for
// T, `std::vector<T>` and `std::unordered_map<K, T>`, and, as those, they accept
// any non-text sequence and any dict respectively.

#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "python/common/common.hpp"

namespace libtarro::python {

/// `h` as a T when it is integral (see the file comment); false, with no Python
/// error set, otherwise.
template <class T>
bool LoadInteger(py::handle h, T& out) {
    PyObject* const o = h.ptr();
    py::detail::make_caster<T> caster;
    if (PyLong_Check(o)) {
        if (!caster.load(h, false)) return false;
    } else {
        if (PyFloat_Check(o) || !PyIndex_Check(o)) return false;
        auto const index = py::reinterpret_steal<py::object>(PyNumber_Index(o));
        if (!index) {
            PyErr_Clear();
            return false;
        }
        if (!caster.load(index, false)) return false;
    }
    out = py::detail::cast_op<T>(std::move(caster));
    return true;
}

/// pybind11's cast error for `h` read as a T.
template <class T>
[[noreturn]] void ThrowIntegerCastError(py::handle h) {
    throw py::cast_error("Unable to cast Python instance of type " +
                         static_cast<std::string>(py::str(py::type::handle_of(h))) +
                         " to C++ type '" + py::type_id<T>() + "'");
}

/// `h` as a T when it is integral; pybind11's cast error (RuntimeError) otherwise.
template <class T>
T CastInteger(py::handle h) {
    T value{};
    if (!LoadInteger(h, value)) ThrowIntegerCastError<T>(h);
    return value;
}

/// An integral argument.
template <class T>
struct Integer {
    T value{};
};

/// A sequence of integral values.
template <class T>
struct IntegerList {
    std::vector<T> values;
};

/// A dict of integral keys and values.
template <class K, class T>
struct IntegerMap {
    std::unordered_map<K, T> values;
};

/// How a bound setter takes a T: an integral T other than bool as `Integer<T>`
/// (also inside std::optional), so that a setting refuses a numpy float as it
/// refuses a Python float; any other T as itself. `Get` gives the T back.
template <class T>
struct Argument {
    using type = T;
    static T const& Get(T const& value) { return value; }
};
template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) struct Argument<T> {
    using type = Integer<T>;
    static T Get(type const& value) { return value.value; }
};
template <class T>
struct Argument<std::optional<T>> {
    using type = std::optional<typename Argument<T>::type>;
    static std::optional<T> Get(type const& value) {
        if (!value) return std::nullopt;
        return Argument<T>::Get(*value);
    }
};

/// The argument type that takes a T (see Argument).
template <class T>
using ArgumentOf = typename Argument<T>::type;

/// The value an argument of ArgumentOf<T> holds.
template <class T>
T const& ValueOf(T const& value) {
    return value;
}
template <class T>
T ValueOf(Integer<T> const& value) {
    return value.value;
}
template <class T>
std::optional<T> ValueOf(std::optional<Integer<T>> const& value) {
    return Argument<std::optional<T>>::Get(value);
}

}  // namespace libtarro::python

namespace pybind11::detail {

template <class T>
struct type_caster<libtarro::python::Integer<T>> {
    PYBIND11_TYPE_CASTER(libtarro::python::Integer<T>, make_caster<T>::name);

    bool load(handle src, bool) { return libtarro::python::LoadInteger(src, value.value); }

    static handle cast(libtarro::python::Integer<T> src, return_value_policy policy,
                       handle parent) {
        return make_caster<T>::cast(src.value, policy, parent);
    }
};

template <class T>
struct type_caster<libtarro::python::IntegerList<T>> {
    PYBIND11_TYPE_CASTER(libtarro::python::IntegerList<T>,
                         const_name("List[") + make_caster<T>::name + const_name("]"));

    bool load(handle src, bool) {
        if (!isinstance<sequence>(src) || isinstance<bytes>(src) || isinstance<str>(src)) {
            return false;
        }
        auto const seq = reinterpret_borrow<sequence>(src);
        value.values.clear();
        value.values.reserve(seq.size());
        for (handle item : seq) {
            T v{};
            if (!libtarro::python::LoadInteger(item, v)) return false;
            value.values.push_back(v);
        }
        return true;
    }

    static handle cast(libtarro::python::IntegerList<T> const& src, return_value_policy policy,
                       handle parent) {
        return make_caster<std::vector<T>>::cast(src.values, policy, parent);
    }
};

template <class K, class T>
struct type_caster<libtarro::python::IntegerMap<K, T>> {
    using Map = libtarro::python::IntegerMap<K, T>;
    PYBIND11_TYPE_CASTER(Map, const_name("Dict[") + make_caster<K>::name + const_name(", ") +
                                  make_caster<T>::name + const_name("]"));

    bool load(handle src, bool) {
        if (!isinstance<dict>(src)) return false;
        auto const d = reinterpret_borrow<dict>(src);
        value.values.clear();
        for (auto item : d) {
            K k{};
            T v{};
            if (!libtarro::python::LoadInteger(item.first, k) ||
                !libtarro::python::LoadInteger(item.second, v)) {
                return false;
            }
            value.values[k] = v;
        }
        return true;
    }

    static handle cast(libtarro::python::IntegerMap<K, T> const& src, return_value_policy policy,
                       handle parent) {
        return make_caster<std::unordered_map<K, T>>::cast(src.values, policy, parent);
    }
};

}  // namespace pybind11::detail
