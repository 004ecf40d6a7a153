#include "python/poly/poly_slots.hpp"

#include "python/common/common.hpp"

namespace libtarro::python::poly_slots {

namespace {

struct Names {
    PyObject* forward;
    PyObject* reflected;
};

/// The method names of each operator, interned once.
Names const& NamesOf(Op op) {
    static std::array<Names, kOpCount> const names = [] {
        auto intern = [](char const* s) {
            return s == nullptr ? nullptr : PyUnicode_InternFromString(s);
        };
        std::array<Names, kOpCount> r{};
        char const* const forward[] = {"__add__",  "__sub__",  "__mul__",
                                       "__iadd__", "__isub__", "__imul__"};
        char const* const reflected[] = {"__radd__", "__rsub__", "__rmul__"};
        for (std::size_t i = 0; i < kOpCount; ++i) {
            r[i].forward = intern(forward[i]);
            r[i].reflected = i < kBinaryOps ? intern(reflected[i]) : nullptr;
        }
        return r;
    }();
    return names[op];
}

/// The method or NotImplemented when the type lacks it.
PyObject* CallOrNotImplemented(PyObject* self, PyObject* name, PyObject* other) {
    bool found = false;
    PyObject* r = CallSpecial(self, name, other, found);
    if (!found && !PyErr_Occurred()) Py_RETURN_NOTIMPLEMENTED;
    return r;
}

/// True when `right` defines `name` differently from `left`.
int Overrides(PyTypeObject* left, PyTypeObject* right, PyObject* name) {
    PyObject* b = PyObject_GetAttr(reinterpret_cast<PyObject*>(right), name);
    if (b == nullptr) {
        if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
            PyErr_Clear();
            return 0;
        }
        return -1;
    }
    PyObject* a = PyObject_GetAttr(reinterpret_cast<PyObject*>(left), name);
    if (a == nullptr) {
        Py_DECREF(b);
        if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
            PyErr_Clear();
            return 1;
        }
        return -1;
    }
    int const r = PyObject_RichCompareBool(a, b, Py_NE);
    Py_DECREF(a);
    Py_DECREF(b);
    return r;
}

template <Op op>
PyObject* Slot(PyObject* v, PyObject* w);

template <Op op>
binaryfunc& SlotField(PyNumberMethods* nb) {
    if constexpr (op == kAdd) return nb->nb_add;
    if constexpr (op == kSub) return nb->nb_subtract;
    if constexpr (op == kMul) return nb->nb_multiply;
    if constexpr (op == kIAdd) return nb->nb_inplace_add;
    if constexpr (op == kISub) return nb->nb_inplace_subtract;
    if constexpr (op == kIMul) return nb->nb_inplace_multiply;
}

template <Op op>
bool HasSlot(PyTypeObject* t) {
    return t->tp_as_number != nullptr && SlotField<op>(t->tp_as_number) == &Slot<op>;
}

/// What the interpreter's generic slot of a class with `__add__`/`__radd__`
/// (or `__iadd__`) does, with this slot standing for the classes' own.
template <Op op>
PyObject* Generic(PyObject* v, PyObject* w) {
    Names const& names = NamesOf(op);
    if constexpr (op >= kBinaryOps) {
        bool found = false;
        PyObject* r = CallSpecial(v, names.forward, w, found);
        if (!found && !PyErr_Occurred()) PyErr_SetObject(PyExc_AttributeError, names.forward);
        return r;
    } else {
        bool do_other = Py_TYPE(v) != Py_TYPE(w) && HasSlot<op>(Py_TYPE(w));
        if (HasSlot<op>(Py_TYPE(v))) {
            if (do_other && PyType_IsSubtype(Py_TYPE(w), Py_TYPE(v))) {
                int const overrides = Overrides(Py_TYPE(v), Py_TYPE(w), names.reflected);
                if (overrides < 0) return nullptr;
                if (overrides > 0) {
                    PyObject* r = CallOrNotImplemented(w, names.reflected, v);
                    if (r != Py_NotImplemented) return r;
                    Py_DECREF(r);
                    do_other = false;
                }
            }
            PyObject* r = CallOrNotImplemented(v, names.forward, w);
            if (r != Py_NotImplemented || Py_TYPE(w) == Py_TYPE(v)) return r;
            Py_DECREF(r);
        }
        if (do_other) return CallOrNotImplemented(w, names.reflected, v);
        Py_RETURN_NOTIMPLEMENTED;
    }
}

template <Op op>
PyObject* Slot(PyObject* v, PyObject* w) {
    Registry const& reg = registry();
    for (std::size_t i = 0; i < reg.count; ++i) {
        if (Py_TYPE(v) == reg.classes[i].type) {
            PyObject* r = reg.classes[i].forward[op](v, w);
            if (r != kDecline) return r;
            break;
        }
    }
    if constexpr (op < kBinaryOps) {
        // Reflected: the left operand is an exact float or int (the handlers
        // take nothing else), whose own slot has already declined.
        if (Py_TYPE(w) != Py_TYPE(v)) {
            for (std::size_t i = 0; i < reg.count; ++i) {
                if (Py_TYPE(w) == reg.classes[i].type) {
                    PyObject* r = reg.classes[i].reflected[op](w, v);
                    if (r != kDecline) return r;
                    break;
                }
            }
        }
    }
    return Generic<op>(v, w);
}

template <Op op>
void Replace(PyTypeObject* type, bool remember) {
    binaryfunc& field = SlotField<op>(type->tp_as_number);
    if (remember) registry().previous[op] = reinterpret_cast<void*>(field);
    field = &Slot<op>;
}

/// Gives a new subclass the shared slots where it got the interpreter's
/// generic ones, then runs the base's hook.
void TakeSubclass(py::handle base, py::handle sub, py::kwargs const& kwargs) {
    auto* type = reinterpret_cast<PyTypeObject*>(sub.ptr());
    Registry const& reg = registry();
    if (type->tp_as_number != nullptr) {
        auto take = [&]<Op op>() {
            binaryfunc& field = SlotField<op>(type->tp_as_number);
            if (reinterpret_cast<void*>(field) == reg.previous[op]) field = &Slot<op>;
        };
        take.template operator()<kAdd>();
        take.template operator()<kSub>();
        take.template operator()<kMul>();
        take.template operator()<kIAdd>();
        take.template operator()<kISub>();
        take.template operator()<kIMul>();
        PyType_Modified(type);
    }
    py::object super = py::module_::import("builtins").attr("super");
    super(base, sub).attr("__init_subclass__")(**kwargs);
}

}  // namespace

PyObject* CallSpecial(PyObject* self, PyObject* name, PyObject* other, bool& found) {
    PyObject* f = _PyType_Lookup(Py_TYPE(self), name);
    found = f != nullptr;
    if (f == nullptr) return nullptr;
    Py_INCREF(f);
    PyObject* result = nullptr;
    if (PyType_HasFeature(Py_TYPE(f), Py_TPFLAGS_METHOD_DESCRIPTOR)) {
        PyObject* args[2] = {self, other};
        result = PyObject_Vectorcall(f, args, 2, nullptr);
    } else if (descrgetfunc get = Py_TYPE(f)->tp_descr_get) {
        PyObject* bound = get(f, self, reinterpret_cast<PyObject*>(Py_TYPE(self)));
        if (bound != nullptr) {
            result = PyObject_CallOneArg(bound, other);
            Py_DECREF(bound);
        }
    } else {
        result = PyObject_CallOneArg(f, other);
    }
    Py_DECREF(f);
    return result;
}

Registry& registry() {
    static Registry r;
    return r;
}

void Install(ClassHandlers const& handlers) {
    Registry& reg = registry();
    if (reg.count == reg.classes.size()) throw std::logic_error("too many polynomial classes");
    bool const first = reg.count == 0;
    reg.classes[reg.count++] = handlers;
    PyTypeObject* type = handlers.type;
    Replace<kAdd>(type, first);
    Replace<kSub>(type, first);
    Replace<kMul>(type, first);
    Replace<kIAdd>(type, first);
    Replace<kISub>(type, first);
    Replace<kIMul>(type, first);
    PyType_Modified(type);
    py::handle base(reinterpret_cast<PyObject*>(type));
    py::cpp_function hook(
        [base](py::handle sub, py::kwargs const& kwargs) { TakeSubclass(base, sub, kwargs); });
    PyObject* method = PyClassMethod_New(hook.ptr());
    if (method == nullptr) throw py::error_already_set();
    base.attr("__init_subclass__") = py::reinterpret_steal<py::object>(method);
}

}  // namespace libtarro::python::poly_slots
