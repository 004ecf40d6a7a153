#pragma once
// Number slots of the polynomial classes: `+`, `-`, `*` and their in-place
// forms reach the overloads of the common operand pairs without pybind11's
// method lookup and overload resolution.
//
// The interpreter calls a type's number slot (`nb_add`, ...) for `a + b`; a
// class that defines `__add__` gets a generic slot that looks the method up and
// calls it, and pybind11's dispatcher then tries the overloads in order. Here
// each class's slots are replaced by one function per operator, shared by the
// four classes, that serves the pairs whose overload is known from the exact
// operand types alone:
//   own class with own class, exact `float`, exact `int` in the 32-bit range,
//   and the reflected forms (exact `float` or `int` on the left);
// it calls the very lambda the overload chain would pick for that pair, so
// results, symbols, term order, reused temporaries and errors are those of the
// chain. Every other pair (subclass instances, bool, numpy scalars, big ints,
// the twin class, the other variable kind, arrays, constraints, dicts, ...)
// goes the generic way: the slot does what the interpreter's generic slot does
// (the left operand's method, then the right operand's reflected method), and
// pybind11 resolves the overload as before.
//
// Python subclasses of the classes get the same slots (the generic slot of a
// subclass would not recognise these as the classes' own and would change the
// order in which mixed operands are asked).

#include <array>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "python/common/common.hpp"
#include "python/poly/poly_operand.hpp"
#include "python/poly/poly_temporary.hpp"

namespace libtarro::python {

/// The result of an overload that returns its own left operand (`+a`, the
/// in-place forms with the own class or scalar): converted back to that very
/// Python object, which pybind11's conversion of a `P&` finds only for
/// objects in its registry of instances (see `NewInstance`).
template <class P>
struct SelfResult {
    P* value;
};

template <class P>
SelfResult<P> Self(P& p) {
    return {&p};
}

}  // namespace libtarro::python

namespace pybind11::detail {

template <class P>
struct type_caster<libtarro::python::SelfResult<P>> {
    static constexpr auto name = make_caster<P>::name;

    /// `parent` is the object the method was called on.
    static handle cast(libtarro::python::SelfResult<P> src, return_value_policy policy,
                       handle parent) {
        make_caster<P> self;
        if (parent && self.load(parent, false) && &cast_op<P&>(self) == src.value) {
            return parent.inc_ref();
        }
        return make_caster<P>::cast(*src.value, policy, parent);
    }
};

}  // namespace pybind11::detail

namespace libtarro::python::poly_slots {

enum Op : std::size_t { kAdd, kSub, kMul, kIAdd, kISub, kIMul, kOpCount };
inline constexpr std::size_t kBinaryOps = 3;

/// A handler's answer that it does not serve this pair.
inline PyObject* const kDecline = reinterpret_cast<PyObject*>(1);

using Handler = PyObject* (*)(PyObject* self, PyObject* other);

/// The handlers of one class: `forward[op]` takes the class's instance on the
/// left (and is the in-place form for the in-place ops); `reflected[op]` takes
/// it on the right of `+`, `-`, `*`.
struct ClassHandlers {
    PyTypeObject* type = nullptr;
    std::array<Handler, kOpCount> forward{};
    std::array<Handler, kBinaryOps> reflected{};
};

/// The classes registered so far, and the slots they had before.
struct Registry {
    std::array<ClassHandlers, 4> classes{};
    std::size_t count = 0;
    std::array<void*, kOpCount> previous{};
};
Registry& registry();

/// `self.<name>(other)` with the method looked up on the type, as the
/// interpreter's generic slots do; `found` is false (and nothing is called)
/// when the type has no such attribute.
PyObject* CallSpecial(PyObject* self, PyObject* name, PyObject* other, bool& found);

/// Installs the shared slots on a class whose handlers are given.
void Install(ClassHandlers const& handlers);

/// The polynomial held by an instance of exactly `type`'s bound class, or null
/// when it is not constructed yet (then the generic path reports it).
template <class P>
P* ValueOf(PyObject* obj) {
    auto* inst = reinterpret_cast<py::detail::instance*>(obj);
    if (!inst->simple_layout || !inst->simple_holder_constructed) return nullptr;
    return static_cast<P*>(inst->simple_value_holder[0]);
}

/// An exact `int` within the 32-bit range.
inline bool ExactInt(PyObject* obj, int& out) {
    if (!PyLong_CheckExact(obj)) return false;
    int overflow = 0;
    long const v = PyLong_AsLongAndOverflow(obj, &overflow);
    if (overflow != 0 || v < -2147483648L || v > 2147483647L) return false;
    if (v == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

/// Key of the call paths of one reusing overload reached through a slot.
template <class Tag, bool kReflected>
struct SlotPath {};

/// Whether the left operand `obj` of a reusing overload may be changed and
/// returned (the rule of python/poly/poly_temporary.hpp, with the slot's own call
/// paths). Not inlined: the stack distance it measures must not depend on
/// the caller's inlining.
template <class Key>
[[gnu::noinline]] bool Disposable(PyObject* obj) {
    using temporary::Paths;
    Py_ssize_t const refs = Py_REFCNT(obj);
    if (refs > temporary::kMaxRefs) return false;
    PyTypeObject* type = Py_TYPE(obj);
    if (type->tp_weaklistoffset > 0 &&
        *reinterpret_cast<PyObject**>(reinterpret_cast<char*>(obj) + type->tp_weaklistoffset) !=
            nullptr) {
        return false;
    }
    std::ptrdiff_t const distance = temporary::DistanceToInterpreter();
    if (distance == 0) return false;
    if (temporary::calibrating) {
        Paths<Key>::Record(refs, distance);
        return false;
    }
    return Paths<Key>::Known(refs, distance);
}

/// The operand as the overloads' `LeftOperand` would load it.
template <class P, class Tag, bool kReflected>
LeftOperand<P, Tag> Left(PyObject* obj, P* poly) {
    LeftOperand<P, Tag> r;
    r.poly = poly;
    r.object = obj;
    r.disposable = Disposable<SlotPath<LeftOperand<P, Tag>, kReflected>>(obj);
    return r;
}

/// A new Python object owning `value` moved, as pybind11's cast with the move
/// policy makes it, but made directly: the class's registration is looked up
/// once, there is no search for an object that already holds `value` (it is a
/// fresh result), and the object is not entered in pybind11's registry of
/// instances. That registry only serves conversions of a pointer or reference
/// back to the object holding it; for these classes that is the overloads
/// returning their own left operand, which return it through `SelfResult`
/// instead. An entry and its removal are a third of an operator's cost.
template <class T>
PyObject* NewInstance(T&& value) {
    static py::detail::type_info const* const tinfo = py::detail::get_type_info(typeid(T));
    auto inst = py::reinterpret_steal<py::object>(py::detail::make_new_instance(tinfo->type));
    auto* wrapper = reinterpret_cast<py::detail::instance*>(inst.ptr());
    py::detail::value_and_holder v_h = *py::detail::values_and_holders(wrapper).begin();
    v_h.value_ptr() = new T(std::move(value));
    wrapper->owned = true;
    if (tinfo->default_holder) {
        using Holder = std::unique_ptr<T>;
        new (std::addressof(v_h.holder<Holder>())) Holder(v_h.value_ptr<T>());
        v_h.set_holder_constructed();
    } else {
        tinfo->init_instance(wrapper, nullptr);
    }
    return inst.release().ptr();
}

template <class T>
struct IsSelfResult : std::false_type {};
template <class T>
struct IsSelfResult<SelfResult<T>> : std::true_type {};

template <class T>
struct IsPolyResult : std::false_type {};
template <class T>
struct IsPolyResult<PolyResult<T>> : std::true_type {};

/// A lambda of the overload chain, called on ready arguments: a new reference
/// to its result, or null with the Python error set (pybind11's translators).
template <class F, class... Args>
PyObject* Call(PyObject* self, Args&&... args) {
    try {
        using R = decltype(F{}(std::forward<Args>(args)...));
        if constexpr (IsSelfResult<R>::value) {
            // The in-place overloads return their own instance.
            F{}(std::forward<Args>(args)...);
            Py_INCREF(self);
            return self;
        } else if constexpr (IsPolyResult<R>::value) {
            R r = F{}(std::forward<Args>(args)...);
            if (r.reused != nullptr) {
                Py_INCREF(r.reused);
                return r.reused;
            }
            return NewInstance(std::move(r.value));
        } else if constexpr (std::is_base_of_v<py::object, R>) {
            return F{}(std::forward<Args>(args)...).release().ptr();
        } else if constexpr (py::detail::is_pyobject<R>::value) {
            return py::detail::make_caster<R>::cast(F{}(std::forward<Args>(args)...),
                                                    py::return_value_policy::move, py::handle())
                .ptr();
        } else if constexpr (std::is_class_v<R> && requires { typename R::Monomial; }) {
            return NewInstance(F{}(std::forward<Args>(args)...));
        } else {
            return py::detail::make_caster<R>::cast(F{}(std::forward<Args>(args)...),
                                                    py::return_value_policy::move, py::handle())
                .ptr();
        }
    } catch (py::error_already_set& e) {
        e.restore();
        return nullptr;
    } catch (...) {
        auto& local = py::detail::get_local_internals().registered_exception_translators;
        if (py::detail::apply_exception_translators(local)) return nullptr;
        auto& global = py::detail::get_internals().registered_exception_translators;
        if (py::detail::apply_exception_translators(global)) return nullptr;
        PyErr_SetString(PyExc_SystemError, "Exception escaped from default exception translator!");
        return nullptr;
    }
}

/// The handlers of class P from the lambdas of its overloads (`Ops` names their
/// types). `OwnScalar` is the scalar type of the in-place overload that changes
/// the object (double for a double class, `IntOperand` for an int class).
template <class P, class Ops, bool kInt>
struct Handlers {
    template <class FSame, class FFloat, class FInt, class TagFloat, class TagInt,
              bool kSameTakesLeft, class TagSame>
    static PyObject* Binary(PyObject* self, PyObject* other) {
        P* a = ValueOf<P>(self);
        if (a == nullptr) return kDecline;
        if (Py_TYPE(other) == Py_TYPE(self)) {
            P* b = ValueOf<P>(other);
            if (b == nullptr) return kDecline;
            if constexpr (kSameTakesLeft) {
                return Call<FSame>(self, Left<P, TagSame, false>(self, a), *b);
            } else {
                return Call<FSame>(self, *a, *b);
            }
        }
        if (PyFloat_CheckExact(other)) {
            return Call<FFloat>(self, Left<P, TagFloat, false>(self, a), PyFloat_AS_DOUBLE(other));
        }
        int n = 0;
        if (ExactInt(other, n))
            return Call<FInt>(self, Left<P, TagInt, false>(self, a), IntOperand{n});
        return kDecline;
    }

    static PyObject* Add(PyObject* self, PyObject* other) {
        return Binary<typename Ops::AddSame, typename Ops::AddFloat, typename Ops::AddInt,
                      typename Ops::TagAddFloat, typename Ops::TagAddInt, true,
                      typename Ops::TagAddSame>(self, other);
    }
    static PyObject* Sub(PyObject* self, PyObject* other) {
        return Binary<typename Ops::SubSame, typename Ops::SubFloat, typename Ops::SubInt,
                      typename Ops::TagSubFloat, typename Ops::TagSubInt, false, void>(self, other);
    }
    static PyObject* Mul(PyObject* self, PyObject* other) {
        return Binary<typename Ops::MulSame, typename Ops::MulFloat, typename Ops::MulInt,
                      typename Ops::TagMulFloat, typename Ops::TagMulInt, false, void>(self, other);
    }

    /// `other + self`, `other * self`: the reflected overloads are the reusing
    /// float and int ones.
    template <class FFloat, class FInt, class TagFloat, class TagInt>
    static PyObject* ReflectedReusing(PyObject* self, PyObject* other) {
        P* a = ValueOf<P>(self);
        if (a == nullptr) return kDecline;
        if (PyFloat_CheckExact(other)) {
            return Call<FFloat>(self, Left<P, TagFloat, true>(self, a), PyFloat_AS_DOUBLE(other));
        }
        int n = 0;
        if (ExactInt(other, n))
            return Call<FInt>(self, Left<P, TagInt, true>(self, a), IntOperand{n});
        return kDecline;
    }
    static PyObject* RAdd(PyObject* self, PyObject* other) {
        return ReflectedReusing<typename Ops::AddFloat, typename Ops::AddInt,
                                typename Ops::TagAddFloat, typename Ops::TagAddInt>(self, other);
    }
    static PyObject* RMul(PyObject* self, PyObject* other) {
        return ReflectedReusing<typename Ops::MulFloat, typename Ops::MulInt,
                                typename Ops::TagMulFloat, typename Ops::TagMulInt>(self, other);
    }
    static PyObject* RSub(PyObject* self, PyObject* other) {
        P* a = ValueOf<P>(self);
        if (a == nullptr) return kDecline;
        if (PyFloat_CheckExact(other)) {
            return Call<typename Ops::RSubFloat>(self, *a, PyFloat_AS_DOUBLE(other));
        }
        int n = 0;
        if (ExactInt(other, n)) return Call<typename Ops::RSubInt>(self, *a, IntOperand{n});
        return kDecline;
    }

    /// In place: the own class, then the own scalar (changes the object), then
    /// the other scalar (a new object), as the overloads are listed.
    template <class FSame, class FOwn, class FForeign>
    static PyObject* InPlace(PyObject* self, PyObject* other) {
        P* a = ValueOf<P>(self);
        if (a == nullptr) return kDecline;
        if (Py_TYPE(other) == Py_TYPE(self)) {
            P* b = ValueOf<P>(other);
            if (b == nullptr) return kDecline;
            return Call<FSame>(self, *a, *b);
        }
        int n = 0;
        if (PyFloat_CheckExact(other)) {
            double const x = PyFloat_AS_DOUBLE(other);
            if constexpr (kInt) {
                return Call<FForeign>(self, *a, x);
            } else {
                return Call<FOwn>(self, *a, x);
            }
        }
        if (ExactInt(other, n)) {
            if constexpr (kInt) {
                return Call<FOwn>(self, *a, IntOperand{n});
            } else {
                return Call<FForeign>(self, *a, IntOperand{n});
            }
        }
        return kDecline;
    }

    static ClassHandlers Make(PyTypeObject* type) {
        ClassHandlers h;
        h.type = type;
        h.forward[kAdd] = &Add;
        h.forward[kSub] = &Sub;
        h.forward[kMul] = &Mul;
        h.forward[kIAdd] =
            &InPlace<typename Ops::IAddSame, typename Ops::IAddOwn, typename Ops::IAddForeign>;
        h.forward[kISub] =
            &InPlace<typename Ops::ISubSame, typename Ops::ISubOwn, typename Ops::ISubForeign>;
        h.forward[kIMul] =
            &InPlace<typename Ops::IMulSame, typename Ops::IMulOwn, typename Ops::IMulForeign>;
        h.reflected[kAdd] = &RAdd;
        h.reflected[kSub] = &RSub;
        h.reflected[kMul] = &RMul;
        return h;
    }
};

}  // namespace libtarro::python::poly_slots
