#pragma once
// Element access of the array classes without overload resolution.
//
// `x[i]` and `x[i, j, ...]` with exact ints that fix every axis of an array
// (the class itself, not a view or a subclass) are served from the class's
// subscript slot: the element is copied into a new polynomial that keeps the
// array alive, as the `__getitem__` overloads do. Any other key, an index out
// of range (for its error) and every other class go to `__getitem__` as before.

#include <array>
#include <cstddef>

#include "python/common/common.hpp"
#include "python/poly/poly_slots.hpp"

namespace libtarro::python::array_slots {

/// Most axes served by the fast path.
inline constexpr std::size_t kMaxAxes = 4;

template <class A>
struct ItemSlot {
    static inline PyTypeObject* type = nullptr;

    /// Reads `key` as exact ints, one per axis of `a`, made non-negative;
    /// false for anything else.
    static bool ReadKey(A const& a, PyObject* key, std::array<std::size_t, kMaxAxes>& index) {
        std::size_t const ndim = a.dimension();
        if (ndim == 0 || ndim > kMaxAxes) return false;
        PyObject* const* items = &key;
        std::size_t count = 1;
        if (PyTuple_CheckExact(key)) {
            items = &PyTuple_GET_ITEM(key, 0);
            count = static_cast<std::size_t>(PyTuple_GET_SIZE(key));
        }
        if (count != ndim) return false;
        for (std::size_t k = 0; k < count; ++k) {
            int i = 0;
            if (!poly_slots::ExactInt(items[k], i)) return false;
            long long const n = static_cast<long long>(static_cast<int>(a.shape()[k]));
            long long const v = i < 0 ? i + n : i;
            if (v < 0 || v >= n) return false;
            index[k] = static_cast<std::size_t>(v);
        }
        return true;
    }

    static PyObject* Subscript(PyObject* self, PyObject* key) {
        if (Py_TYPE(self) == type) {
            A* a = poly_slots::ValueOf<A>(self);
            std::array<std::size_t, kMaxAxes> index{};
            if (a != nullptr && ReadKey(*a, key, index)) {
                try {
                    using P = typename A::value_type;
                    P copy(a->element(index.begin(), index.begin() + a->dimension()));
                    py::object r =
                        py::reinterpret_steal<py::object>(poly_slots::NewInstance(std::move(copy)));
                    if (!r) return nullptr;
                    py::detail::keep_alive_impl(r, self);
                    return r.release().ptr();
                } catch (py::error_already_set& e) {
                    e.restore();
                    return nullptr;
                } catch (std::bad_alloc const&) {
                    PyErr_NoMemory();
                    return nullptr;
                }
            }
        }
        static PyObject* const name = PyUnicode_InternFromString("__getitem__");
        bool found = false;
        PyObject* r = poly_slots::CallSpecial(self, name, key, found);
        if (!found && !PyErr_Occurred()) PyErr_SetObject(PyExc_AttributeError, name);
        return r;
    }

    /// Call after `__getitem__` is defined (defining it resets the slot).
    static void Install(py::handle cls) {
        type = reinterpret_cast<PyTypeObject*>(cls.ptr());
        type->tp_as_mapping->mp_subscript = &Subscript;
        PyType_Modified(type);
    }
};

}  // namespace libtarro::python::array_slots
