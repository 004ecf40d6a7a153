#pragma once
// The terms of a polynomial as a Python dict {(i, j, ...): c}, built in one pass
// with the C API: keys are tuples of ints in the monomial's order, values float
// (double coefficients) or int, entries in term order. This is the form models
// hand out, with millions of terms, so it avoids pybind11's per-item casts and
// makes one int object per distinct variable index, shared by every key that
// names it. Values are shared too, through a small cache: an entry whose
// coefficient has the bits of a cached one gets that (immutable) object.

#include <Python.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/poly.hpp"
#include "python/common/common.hpp"

namespace libtarro::python {

namespace term_dict {

/// Int objects of variable indices. Indices below the dense bound given at
/// construction are made once and cached; others are made at each use. Holds
/// one reference to each cached object until destroyed.
class IndexInts {
public:
    explicit IndexInts(std::size_t dense) : cache_(dense, nullptr) {}
    IndexInts(IndexInts const&) = delete;
    IndexInts& operator=(IndexInts const&) = delete;
    ~IndexInts() {
        for (PyObject* o : cache_) Py_XDECREF(o);
    }

    /// A new reference to the int of `i`; nullptr with the Python error set.
    PyObject* Get(Index i) {
        if (i >= cache_.size()) return PyLong_FromUnsignedLong(i);
        PyObject*& slot = cache_[i];
        if (slot == nullptr) {
            slot = PyLong_FromUnsignedLong(i);
            if (slot == nullptr) return nullptr;
        }
        Py_INCREF(slot);
        return slot;
    }

private:
    std::vector<PyObject*> cache_;
};

/// Value objects of coefficients: a direct-mapped cache keyed by the
/// coefficient's bits. A value finds the object of its bits while no other
/// value of its slot has replaced it; values only ever get an object of their
/// own bits (0.0 and -0.0, or NaNs of different payloads, never share).
/// Models' polynomials hold millions of terms over a few dozen distinct
/// values; each object made is ~24 bytes of fresh memory and an allocation.
/// Holds one reference to each cached object until destroyed.
template <class C>
class CoefObjects {
public:
    CoefObjects() = default;
    CoefObjects(CoefObjects const&) = delete;
    CoefObjects& operator=(CoefObjects const&) = delete;
    ~CoefObjects() {
        for (Slot& s : slots_) Py_XDECREF(s.object);
    }

    /// A new reference to the value object of `c`; nullptr with the Python
    /// error set.
    PyObject* Get(C c) {
        std::uint64_t const bits = Bits(c);
        Slot& s = slots_[(bits * 0x9e3779b97f4a7c15ULL) >> (64 - kSlotBits)];
        if (s.object == nullptr || s.bits != bits) {
            PyObject* made = std::is_same_v<C, double> ? PyFloat_FromDouble(static_cast<double>(c))
                                                       : PyLong_FromLong(static_cast<long>(c));
            if (made == nullptr) return nullptr;
            Py_XDECREF(s.object);
            s = Slot{bits, made};
        }
        Py_INCREF(s.object);
        return s.object;
    }

private:
    static constexpr unsigned kSlotBits = 10;
    struct Slot {
        std::uint64_t bits = 0;
        PyObject* object = nullptr;
    };

    static std::uint64_t Bits(C c) {
        if constexpr (std::is_same_v<C, double>) {
            std::uint64_t bits;
            std::memcpy(&bits, &c, sizeof bits);
            return bits;
        } else {
            return static_cast<std::uint32_t>(c);
        }
    }

    std::array<Slot, std::size_t{1} << kSlotBits> slots_{};
};

/// Owns one reference until released.
struct OwnedRef {
    PyObject* object;
    explicit OwnedRef(PyObject* o) : object(o) {}
    OwnedRef(OwnedRef const&) = delete;
    OwnedRef& operator=(OwnedRef const&) = delete;
    ~OwnedRef() { Py_XDECREF(object); }
    PyObject* Release() { return std::exchange(object, nullptr); }
};

}  // namespace term_dict

/// {(i, j, ...): c} of every term of `p`, in term order. Needs the GIL.
template <class V, class C>
py::dict TermsToDict(Poly<V, C> const& p) {
    std::size_t occurrences = 0;
    std::size_t span = 0;
    for (auto const& [m, c] : p) {
        occurrences += m.size();
        if (!m.empty()) span = std::max(span, std::size_t{m.back()} + 1);
    }
    // Cache the ints of all indices unless they are far sparser than their uses.
    term_dict::IndexInts ints(span <= 4 * occurrences + 1024 ? span : 0);
    term_dict::CoefObjects<C> values;
    term_dict::OwnedRef dict(_PyDict_NewPresized(static_cast<Py_ssize_t>(p.size())));
    if (dict.object == nullptr) throw py::error_already_set();
    for (auto const& [m, c] : p) {
        term_dict::OwnedRef key(PyTuple_New(static_cast<Py_ssize_t>(m.size())));
        if (key.object == nullptr) throw py::error_already_set();
        for (std::size_t k = 0; k < m.size(); ++k) {
            PyObject* index = ints.Get(m[k]);
            if (index == nullptr) throw py::error_already_set();
            PyTuple_SET_ITEM(key.object, static_cast<Py_ssize_t>(k), index);
        }
        // A tuple of ints takes part in no cycle; the collector would untrack
        // it on its first visit anyway, after scanning millions of them.
        PyObject_GC_UnTrack(key.object);
        term_dict::OwnedRef value(values.Get(c));
        if (value.object == nullptr) throw py::error_already_set();
        if (PyDict_SetItem(dict.object, key.object, value.object) != 0) {
            throw py::error_already_set();
        }
    }
    return py::reinterpret_steal<py::dict>(dict.Release());
}

}  // namespace libtarro::python
