/*
 * Registers the polynomial array classes with a Python module, along with the functions around
 * them: einsum, sum_poly, the symbol generators and decode_solution. DeclareArray is the way in
 * and calls the other declaring functions. The C++ side is templated on variable and coefficient
 * type, so the einsum, summing and generator functions first work out the kind at run time, from
 * the class of an operand or the name of a type, and then call the matching instance. pybind11
 * tries overloads in the order they were registered, so the order of the def calls under one name
 * is part of the behaviour.
 */
#include "python/array/array.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "python/common/common.hpp"
#include "python/common/declarations.hpp"
#include "python/common/integer.hpp"

namespace libtarro::python {

namespace {

// ----------------------------------------------------------------------
// einsum
// ----------------------------------------------------------------------

template <class V, class C>
bool IsOfKind(py::handle h) {
    using T = ArrayTypes<V, C>;
    // Accepts the array class and its three view classes, so a sliced array selects the kind just
    // as a whole one does.
    return py::isinstance<typename T::Array>(h) || py::isinstance<typename T::View1>(h) ||
           py::isinstance<typename T::View2>(h) || py::isinstance<typename T::View3>(h);
}

template <class V, class C>
py::object EinsumOfKind(std::string const& subscripts, py::args const& args) {
    using Array = PolyArray<V, C>;
    // The operands hold raw pointers, so arrays made during the loop have to live until
    // EinsumMixed returns. Each sits in its own heap object, whose address stays the same whatever
    // happens to this vector.
    std::vector<std::shared_ptr<Array>> owners;
    // Sized up front with one slot per argument, in argument order, to match the subscripts. A
    // slot ends up with either a pointer to polynomials or a shape with plain coefficients.
    std::vector<EinsumOperand<V, C>> operands(args.size());
    owners.reserve(args.size());
    std::size_t q = 0;
    for (py::handle h : args) {
        EinsumOperand<V, C>& operand = operands[q++];
        NumpyCoefficients<C> numbers;
        if (py::isinstance<Array>(h)) {
            // Points into the caller's object without a copy; args keeps that object alive for the
            // length of the call.
            operand.polys = &h.cast<Array const&>();
        } else if (auto view = ViewToPolyArray<V, C>(h)) {
            // Before the iterable test: a view that no longer fits its array
            // refuses iteration, which would read as "not iterable".
            owners.push_back(std::make_shared<Array>(std::move(*view)));
            operand.polys = owners.back().get();
        } else if (py::isinstance<py::array>(h) &&
                   py::reinterpret_borrow<py::array>(h).ndim() == 0) {
            // A zero-dimensional array is a number, not an iterable: read as
            // coefficients it would fail later, against the subscripts.
            throw std::invalid_argument("operand is not iterable object");
        } else if (ReadNumpyCoefficients<C>(h, numbers)) {
            // Numbers are read as coefficients, without a polynomial each.
            operand.shape = std::move(numbers.shape);
            operand.coefs = std::move(numbers.coefs);
        } else if (py::isinstance<py::iterable>(h)) {
            // The general route for nested lists and the like. It comes after the numeric test
            // because it builds a polynomial for each element.
            owners.push_back(std::make_shared<Array>(ToPolyArrayWithViews<V, C>(h)));
            operand.polys = owners.back().get();
        } else {
            throw std::invalid_argument("operand is not iterable object");
        }
    }
    Array result = EinsumMixed<V, C>(subscripts, operands);
    // A result without dimensions has exactly one element, so Python gets the polynomial itself:
    // "i,i->" returns a polynomial, "ij,jk->ik" an array.
    if (result.dimension() == 0) return py::cast(std::move(result.storage()[0]));
    return py::cast(std::move(result));
}

py::object EinsumEntry(std::string const& subscripts, py::args const& args) {
    auto any = [&](auto test) {
        for (py::handle h : args) {
            if (test(h)) return true;
        }
        return false;
    };
    // The first kind found among the operands decides for the whole call, and double is tried
    // before int. A Binary int array next to a Binary double array is therefore computed in
    // double, whichever comes first.
    if (any(IsOfKind<Binary, double>)) return EinsumOfKind<Binary, double>(subscripts, args);
    if (any(IsOfKind<Ising, double>)) return EinsumOfKind<Ising, double>(subscripts, args);
    if (any(IsOfKind<Binary, int>)) return EinsumOfKind<Binary, int>(subscripts, args);
    if (any(IsOfKind<Ising, int>)) return EinsumOfKind<Ising, int>(subscripts, args);
    // Reached when no operand is an array or view of the four kinds; pybind11 turns this into a
    // RuntimeError.
    throw std::runtime_error(
        "operand is not polynomial array. Maybe numpy einsum should be called.");
}

/// Whether `h` is an instance of the class bound to P itself (no subclass).
template <class P>
bool IsExactly(py::handle h) {
    // Compares the type pointers, so an instance of a Python subclass does not match and takes the
    // slower list route in SumOfIterator.
    return reinterpret_cast<PyObject*>(Py_TYPE(h.ptr())) == py::type::of<P>().ptr();
}

/// sum_poly(generator or other iterator): the items summed in order. Items of
/// one polynomial class are summed as they come; anything else (no item, or an
/// item of another class) hands the whole list to the list forms, which decide.
py::object SumOfIterator(py::iterator items) {
    // Raw iteration: each item is fetched exactly once, in order.
    auto next = [&]() -> py::object {
        // PyIter_Next returns null both at the end and on an error, and the error indicator tells
        // the two apart. Otherwise the new reference is taken over without another increment, and
        // a null object ends the callers' loops.
        PyObject* item = PyIter_Next(items.ptr());
        if (item == nullptr && PyErr_Occurred()) throw py::error_already_set();
        return py::reinterpret_steal<py::object>(item);
    };
    // An iterator cannot be rewound, so each item taken is kept here in case the list form has to
    // start again from the beginning.
    py::list seen;
    auto sum_as = [&]<class V, class C>(py::object const& first) -> py::object {
        using P = Poly<V, C>;
        PyTypeObject* const type = Py_TYPE(first.ptr());
        P acc;
        // Adds into a fresh accumulator, so the first item, which the caller may still hold, is
        // not modified.
        acc += first.cast<P const&>();
        for (py::object h = next(); h; h = next()) {
            seen.append(h);
            // A different class abandons the partial sum and returns a null object. For items a,
            // b, 3 the list already holds all three at this point, so nothing is lost.
            if (Py_TYPE(h.ptr()) != type) return py::object();
            acc += h.cast<P const&>();
        }
        return py::cast(std::move(acc));
    };
    py::object result;
    // An empty iterator skips this block, leaves result null and ends up passing an empty list on.
    if (py::object first = next()) {
        seen.append(first);
        if (IsExactly<Poly<Binary, double>>(first)) {
            result = sum_as.operator()<Binary, double>(first);
        } else if (IsExactly<Poly<Binary, int>>(first)) {
            result = sum_as.operator()<Binary, int>(first);
        } else if (IsExactly<Poly<Ising, double>>(first)) {
            result = sum_as.operator()<Ising, double>(first);
        } else if (IsExactly<Poly<Ising, int>>(first)) {
            result = sum_as.operator()<Ising, int>(first);
        }
    }
    if (result) return result;
    // Collects the items after the one that stopped sum_as, so the list is complete and in the
    // original order.
    for (py::object h = next(); h; h = next()) seen.append(h);
    // A list is iterable but is not itself an iterator, so this call does not match the overload
    // that led here and cannot recurse.
    return py::module_::import("kestrin").attr("sum_poly")(seen);
}

// ----------------------------------------------------------------------
// Symbol generators
// ----------------------------------------------------------------------

/// The name of a polynomial type: the text of a str, else its `__name__`.
std::string PolyTypeName(py::handle type) {
    if (PyUnicode_Check(type.ptr())) return type.cast<std::string>();
    return type.attr("__name__").cast<std::string>();
}

enum class KindId { kBinaryInt, kBinary, kIsingInt, kIsing, kNone };

// The longer prefix has to be tested first: "BinaryIntPoly" also starts with "Binary" and would
// otherwise resolve to the double kind. Only the start of the name counts, so generator and array
// class names work as well as polynomial names.
KindId ResolveKind(std::string const& name) {
    auto starts = [&](char const* prefix) { return name.rfind(prefix, 0) == 0; };
    if (starts("BinaryInt")) return KindId::kBinaryInt;
    if (starts("Binary")) return KindId::kBinary;
    if (starts("IsingInt")) return KindId::kIsingInt;
    if (starts("Ising")) return KindId::kIsing;
    return KindId::kNone;
}

// Turns the run-time kind into a compile-time type by passing f a default generator. The callback
// may use that object or merely take its type through decltype.
template <class F>
py::object WithKind(KindId kind, F&& f) {
    switch (kind) {
        case KindId::kBinaryInt:
            return f(SymbolGenerator2<Binary, int>{});
        case KindId::kBinary:
            return f(SymbolGenerator2<Binary, double>{});
        case KindId::kIsingInt:
            return f(SymbolGenerator2<Ising, int>{});
        case KindId::kIsing:
            return f(SymbolGenerator2<Ising, double>{});
        default:
            break;
    }
    // Reached for kNone, which the callers in this namespace reject beforehand with their own
    // messages.
    throw std::logic_error("unresolved polynomial kind");
}

template <class V, class C>
void DeclareGeneratorClass(py::module_& m, std::string const& name) {
    using G = SymbolGenerator2<V, C>;
    py::class_<G> cls(m, name.c_str());
    cls.def(py::init<>());
    cls.def(py::init([](Integer<std::uint32_t> start) { return G(start.value); }));
    // Registered before the variadic form, which would otherwise accept array((2, 3)) as a single
    // argument that is itself a tuple.
    cls.def(
        "array", [](G& g, py::tuple shape) { return g.Array(TupleToVector<std::size_t>(shape)); },
        py::arg("shape"));
    cls.def("array", [](G& g, py::args args) { return g.Array(TupleToVector<std::size_t>(args)); });
    cls.def("scalar", [](G& g) { return g.Scalar(); });
}

void DeclareSymbolGenerator(py::module_& m, std::string const& name) {
    // The classes get prefixed names such as BinarySymbolGenerator, while the bare name registered
    // below is a function that returns an instance of one of them.
    DeclareGeneratorClass<Binary, double>(m, "Binary" + name);
    DeclareGeneratorClass<Binary, int>(m, "BinaryInt" + name);
    DeclareGeneratorClass<Ising, double>(m, "Ising" + name);
    DeclareGeneratorClass<Ising, int>(m, "IsingInt" + name);

    auto factory = [](py::handle type, std::uint32_t start) -> py::object {
        KindId kind = ResolveKind(PolyTypeName(type));
        if (kind == KindId::kNone) throw std::runtime_error("invalid polynomial type");
        // Uses the generator it is handed only for its type and builds a new one with the
        // requested start.
        return WithKind(kind, [start](auto g) { return py::cast(decltype(g)(start)); });
    };
    m.def(name.c_str(), [factory](py::handle type) { return factory(type, 0); });
    m.def(name.c_str(), [factory](py::handle type, Integer<std::int32_t> start) {
        return factory(type, static_cast<std::uint32_t>(start.value));
    });

    // Matches a start index followed by a shape tuple. A call such as gen_symbols(T, 2, 3) fails
    // here because 3 is not a tuple, and falls through to the variadic overload, which reads 2 and
    // 3 as the shape.
    m.def(
        "gen_symbols",
        [](py::handle type, Integer<std::int32_t> first, py::tuple shape) -> py::object {
            std::int32_t const start = first.value;
            if (shape.empty()) throw std::invalid_argument("no shape is given");
            // Tested while the value is still signed, so a negative start is refused instead of
            // turning into a huge index in the unsigned cast below.
            if (start <= 0) throw std::invalid_argument("start index must be positive");
            auto dims = TupleToVector<std::size_t>(shape);
            std::string const type_name = PolyTypeName(type);
            KindId kind = ResolveKind(type_name);
            if (kind == KindId::kNone) {
                throw std::invalid_argument("Invalid PolyType name: " + type_name);
            }
            return WithKind(kind, [&](auto g) {
                decltype(g) gen(static_cast<std::uint32_t>(start));
                return py::cast(gen.Array(dims));
            });
        },
        py::arg("PolyType"), py::arg("start"), py::arg("shape"));
    m.def("gen_symbols", [](py::handle type, py::args args) -> py::object {
        if (args.empty()) throw std::invalid_argument("no argument");
        auto dims = TupleToVector<std::size_t>(args);
        std::string const type_name = PolyTypeName(type);
        KindId kind = ResolveKind(type_name);
        if (kind == KindId::kNone) {
            throw std::invalid_argument("Invalid PolyType name: " + type_name);
        }
        // No start was given, so the default generator supplied by WithKind is used as it is.
        return WithKind(kind, [&](auto g) { return py::cast(g.Array(dims)); });
    });
}

// ----------------------------------------------------------------------
// decode_solution (solution-first and list forms)
// ----------------------------------------------------------------------

std::vector<std::int32_t> SolutionValues(std::unordered_map<Index, int> const& solution,
                                         int fallback) {
    std::vector<std::int32_t> values;
    // Keys are unique, so the result has at least this many entries; gaps between keys can make it
    // longer.
    values.reserve(solution.size());
    for (auto const& [k, x] : solution) {
        // Widened before adding one, so that the largest 32-bit index does not wrap round to zero
        // and skip the resize.
        std::uint64_t const needed = static_cast<std::uint64_t>(k) + 1;
        // Grows but never shrinks, which makes the result independent of the map's iteration
        // order. {0: 1, 3: 0} with fallback 9 gives 1, 9, 9, 0 whichever key comes first.
        if (values.size() < needed) values.resize(needed, fallback);
        values[k] = x;
    }
    return values;
}

py::array_t<std::int32_t> Int32Array(std::vector<std::int32_t>&& values,
                                     std::vector<std::size_t> const& shape) {
    // The vector moves to the heap and the capsule deletes it once NumPy drops the array. Passing
    // the capsule as the base makes the array share this buffer instead of copying it.
    auto* buffer = new std::vector<std::int32_t>(std::move(values));
    py::capsule owner(buffer, [](void* p) { delete static_cast<std::vector<std::int32_t>*>(p); });
    std::vector<py::ssize_t> dims(shape.begin(), shape.end());
    return py::array_t<std::int32_t>(dims, buffer->data(), owner);
}

py::list ReplaceInList(py::list const& items, py::object const& solution,
                       py::object const& fallback, bool all, std::size_t depth = 0) {
    // Checked before the items are walked, because a Python list can contain itself and sets no
    // limit on the recursion.
    NestedShape::CheckDepth(depth);
    py::list out;
    for (py::handle item : items) {
        // Recursion is for lists only. A tuple is treated like any other item and is kept as it is
        // unless it has the method looked for.
        if (PyList_Check(item.ptr())) {
            out.append(ReplaceInList(py::reinterpret_borrow<py::list>(item), solution, fallback,
                                     all, depth + 1));
        } else if (all && py::hasattr(item, "replace_all")) {
            out.append(item.attr("replace_all")(solution, fallback));
        } else if (!all && py::hasattr(item, "replace")) {
            out.append(item.attr("replace")(solution));
        } else {
            // Items without the method, such as plain numbers, go into the new list as the same
            // objects. The input list itself is not changed.
            out.append(item);
        }
    }
    return out;
}

void DeclareDecodeSolution(py::module_& m) {
    using Map = IntegerMap<Index, int>;
    m.def(
        "decode_solution",
        [](Map const& solution, Integer<int> fallback) {
            // The length follows from the highest key: {2: 0} with the default of 1 gives 1, 1, 0,
            // and an empty solution gives an empty array.
            auto values = SolutionValues(solution.values, fallback.value);
            std::size_t const n = values.size();
            return Int32Array(std::move(values), {n});
        },
        py::arg("solution"), py::arg("default") = 1);
    m.def(
        "decode_solution",
        [](Map const& solution, py::tuple shape, Integer<int> default_value) {
            int const fallback = default_value.value;
            // Read as signed integers so that a negative entry can be recognised and refused
            // before it is converted to an unsigned size.
            std::vector<int> entries = TupleToVector<int>(shape);
            RequireDimensions(entries.size());
            std::vector<std::size_t> dims;
            for (int e : entries) {
                if (e < 0) throw std::invalid_argument("shape entries must not be negative");
                dims.push_back(static_cast<std::size_t>(e));
            }
            std::size_t const count = ElementCount(dims);
            auto values = SolutionValues(solution.values, fallback);
            // Cuts or pads to the requested shape. For (2, 3), a solution with keys up to 7 loses
            // its last two values, and one with keys up to 3 gets two fallback entries at the end.
            values.resize(count, fallback);
            return Int32Array(std::move(values), dims);
        },
        py::arg("solution"), py::arg("shape"), py::arg("default") = 1);
    // The list form with an integer default goes through replace_all, which is handed the fallback
    // along with the solution.
    m.def(
        "decode_solution",
        [](py::list array, py::object solution, Integer<int> fallback) {
            return ReplaceInList(array, solution, py::int_(fallback.value), true);
        },
        py::arg("array"), py::arg("solution"), py::arg("default") = 1);
    // Chosen when None is passed explicitly, since this argument has no default here. Items then
    // get replace with the solution alone, and no fallback is involved.
    m.def(
        "decode_solution",
        [](py::list array, py::object solution, py::none) {
            return ReplaceInList(array, solution, py::none(), false);
        },
        py::arg("array"), py::arg("solution"), py::arg("default"));
}

}  // namespace

void DeclareArray(py::module_& m, py::module_& constraint, std::string const& name) {
    m.attr("MAX_VIEW_NEST_DEPTH") = kMaxViewNestDepth;
    // Registering the classes before the functions that return them lets pybind11 put their Python
    // names into the generated signatures.
    DeclareArrayClasses<Binary, double>(m, constraint, "BinaryPoly" + name);
    DeclareArrayClasses<Binary, int>(m, constraint, "BinaryIntPoly" + name);
    DeclareArrayClasses<Ising, double>(m, constraint, "IsingPoly" + name);
    DeclareArrayClasses<Ising, int>(m, constraint, "IsingIntPoly" + name);
    m.def("einsum", &EinsumEntry);
    // This overload needs a string first, so a generator passed to sum_poly falls through to
    // SumOfIterator below.
    m.def("sum_poly", &EinsumEntry);
    m.def("sum_poly", &SumOfIterator);
    // The same convention as NumPy, where newaxis is also None, so either spelling works in an
    // index.
    m.attr("newaxis") = py::none();
    DeclareSymbolGenerator(m, "SymbolGenerator");
    DeclareDecodeSolution(m);
}

}  // namespace libtarro::python
