#pragma once
// Left operands that an operator may reuse for its result.
//
// `acc + term` must leave `acc` unchanged, so it copies `acc`; in a fold such
// as Python's `sum()` that copy makes the fold quadratic. When nothing but the
// caller can still reach `acc` and the caller drops it right after the call,
// the copy is unobservable and the operator may change `acc` and return it.
//
// Who holds the last reference is not visible from the reference count alone:
// a C extension (numpy's object loops, for one) may own the only reference and
// read the object again after the call. So an operand counts as disposable only
// when the call arrives by a path known to drop it: the interpreter's binary
// operator on a value of its evaluation stack, or the builtin `sum()` on its
// running total. Those paths are recognised by two numbers, the reference count
// and the C stack distance from the innermost running interpreter loop to the
// caster, which are the same on every call along one path. At module
// initialisation each class runs operator expressions on fresh temporaries and
// records the pairs it sees (`CalibrateTemporaries`); later calls reuse their
// left operand only when their pair is one of those. Any other path, an exact
// subclass mismatch, a weak reference, or an interpreter whose thread state
// layout is not known here, simply copies as before.

#include <array>
#include <cstddef>
#include <utility>

#include "python/common/common.hpp"

namespace libtarro::python {

namespace temporary {

/// Bytes of C stack between the innermost running interpreter loop and the
/// caller of this function; 0 when unknown.
std::ptrdiff_t DistanceToInterpreter();

/// True while `CalibrateTemporaries` runs its expressions.
extern bool calibrating;

/// The (reference count, distance) pairs seen on the known paths of one
/// operator overload of one class (`Key` is its `LeftOperand` type).
template <class Key>
struct Paths {
    static inline std::array<std::pair<Py_ssize_t, std::ptrdiff_t>, 8> seen{};
    static inline std::size_t count = 0;

    static bool Known(Py_ssize_t refs, std::ptrdiff_t distance) {
        for (std::size_t i = 0; i < count; ++i) {
            if (seen[i].first == refs && seen[i].second == distance) return true;
        }
        return false;
    }
    static void Record(Py_ssize_t refs, std::ptrdiff_t distance) {
        if (Known(refs, distance) || count == seen.size()) return;
        seen[count++] = {refs, distance};
    }
};

/// No reference count above this can belong to a known path.
inline constexpr Py_ssize_t kMaxRefs = 8;

}  // namespace temporary

/// The left operand of an operator: the polynomial and its Python object, and
/// whether the object may be changed and returned as the result. `Tag` names
/// the operator overload (each overload has its own known paths).
template <class P, class Tag>
struct LeftOperand {
    P* poly = nullptr;
    PyObject* object = nullptr;
    bool disposable = false;
};

/// An operator's result: a new polynomial, or the reused left operand.
template <class P>
struct PolyResult {
    P value;
    PyObject* reused = nullptr;
};

/// Runs operator expressions on fresh temporaries of `cls` so that every
/// `LeftOperand` overload of the class records the paths of its calls.
void CalibrateTemporaries(py::object const& cls, bool int_class);

}  // namespace libtarro::python

namespace pybind11::detail {

template <class P, class Tag>
struct type_caster<libtarro::python::LeftOperand<P, Tag>> {
    using Value = libtarro::python::LeftOperand<P, Tag>;
    // Shown in signatures as the polynomial class itself.
    static constexpr auto name = make_caster<P>::name;
    template <class T>
    using cast_op_type = Value;

    bool load(handle src, bool convert) {
        if (!inner_.load(src, convert)) return false;
        value_.poly = static_cast<P*>(inner_.value);
        if (value_.poly == nullptr) return false;
        value_.object = src.ptr();
        value_.disposable = false;
        Py_ssize_t const refs = Py_REFCNT(src.ptr());
        if (refs > libtarro::python::temporary::kMaxRefs) return true;
        PyTypeObject* type = Py_TYPE(src.ptr());
        if (type != inner_.typeinfo->type) return true;
        if (type->tp_weaklistoffset > 0 &&
            *reinterpret_cast<PyObject**>(reinterpret_cast<char*>(src.ptr()) +
                                          type->tp_weaklistoffset) != nullptr) {
            return true;
        }
        std::ptrdiff_t const distance = libtarro::python::temporary::DistanceToInterpreter();
        if (distance == 0) return true;
        using Paths = libtarro::python::temporary::Paths<Value>;
        if (libtarro::python::temporary::calibrating) {
            Paths::Record(refs, distance);
        } else {
            value_.disposable = Paths::Known(refs, distance);
        }
        return true;
    }

    operator Value() { return value_; }

private:
    make_caster<P> inner_;
    Value value_;
};

template <class P>
struct type_caster<libtarro::python::PolyResult<P>> {
    static constexpr auto name = make_caster<P>::name;

    static handle cast(libtarro::python::PolyResult<P>&& src, return_value_policy, handle parent) {
        if (src.reused != nullptr) return handle(src.reused).inc_ref();
        return make_caster<P>::cast(std::move(src.value), return_value_policy::move, parent);
    }
    template <class T>
    using cast_op_type = libtarro::python::PolyResult<P>;
};

}  // namespace pybind11::detail
