#pragma once
// The pieces of the Python surface that every service client shares: the
// version, bit count and `solve` members, the result interface, the shared
// `ClientSolution` class and the setting properties. python/client/declare_client.hpp
// puts them together into one client declaration.
//
// What the templates expect of `Client`:
//   - `Client::kNumBits`: static constant, the largest number of variables;
//   - a version text: `version()`, `GetVersion()` or `kVersion`, or else a
//     `VersionAdapter<Client>` specialisation in the binding;
//   - `Solve(Poly<V, C> const&)` for the four polynomial types and
//     `Solve(QuboMatrix<C> const&, C)`, `Solve(IsingMatrix<C> const&, C)` for
//     C = double and int, const or not, each returning
//     `client::ClientResult<Client, std::nullptr_t>`;
//   - that result: `solutions`, `timing` and `annealing_time_ms()` (whole
//     milliseconds, truncated toward zero).

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "client/result.hpp"
#include "core/poly.hpp"
#include "matrix/matrix.hpp"
#include "python/common/common.hpp"
#include "python/common/docstrings.hpp"
#include "python/common/integer.hpp"

namespace libtarro::python {

/// Client declarations so far in this process; the declaration that reads 0
/// registers `ClientSolution`. Only touched during import, under the GIL.
extern int client_declaration_count;

/// Adds `values`, `energy` and `frequency` to the `ClientSolution` class.
void DeclareClientSolution(py::class_<client::ClientSolution<double>>& c, Docstrings& docs);

/// Reads and increments `client_declaration_count`; when it read 0, declares the
/// class "ClientSolution" in `m` (class text `docs.Get("__class__")`) through
/// `DeclareClientSolution`. Every client declaration calls it once.
void DeclareSharedClientSolution(py::module_& m, Docstrings& docs);
/// The same with the shared texts of python/client/client_docs.hpp.
void DeclareSharedClientSolution(py::module_& m);

/// Routes `client::output_warning` to Python's RuntimeWarning, and hands a
/// SIGINT that Python's own handler (signal.default_int_handler) holds to
/// the first interruptible wait.
void InstallPythonWarningHook();

/// The part of a qualified type name after its last "::" (all of it when there
/// is none): the native name a nested Python class name ends with.
inline std::string UnqualifiedName(std::string const& qualified) {
    auto const at = qualified.rfind("::");
    return at == std::string::npos ? qualified : qualified.substr(at + 2);
}

/// Reference to an element of `owner` that keeps `owner` alive.
template <class T>
py::object ViewOf(T& element, py::handle owner) {
    return py::cast(&element, py::return_value_policy::reference_internal, owner);
}

/// The value type of the `Property` member `MemberPointer` of `Owner`.
template <class Owner, class MemberPointer>
using AccessorValue =
    typename std::remove_cvref_t<decltype(std::declval<Owner&>().*
                                          std::declval<MemberPointer>())>::value_type;

/// A read/write Python property `name` over the `Property` member `member` of
/// `Owner` (or of a base of it): the getter returns the stored value (None for
/// an unset optional), the setter passes the Python value to the accessor,
/// whose std::invalid_argument becomes ValueError. Docstring `docs.Get(name)`.
template <class Owner, class MemberPointer>
void DefAccessorProperty(py::class_<Owner>& c, char const* name, MemberPointer member,
                         Docstrings& docs) {
    using Value = Argument<AccessorValue<Owner, MemberPointer>>;
    c.def_property(
        name, [member](Owner& o) { return (o.*member).get(); },
        [member](Owner& o, typename Value::type const& value) {
            (o.*member).set(Value::Get(value));
        },
        docs.Get(name));
}

/// `DefAccessorProperty` as a row callback of `DeclareParameterClass`.
struct DefAccessorRow {
    template <class Owner, class MemberPointer>
    void operator()(py::class_<Owner>& c, char const* name, MemberPointer member,
                    Docstrings& docs) const {
        DefAccessorProperty(c, name, member, docs);
    }
};

/// One property of `c` per accessor of `R::ForEachAccessor`, in its order,
/// each defined by `def_row(class, property, member, docs)`.
template <class R, class DefRow = DefAccessorRow>
void DefParameterRows(py::class_<R>& c, Docstrings& docs, DefRow def_row = {}) {
    R::ForEachAccessor(
        [&](char const* property, auto member) { def_row(c, property, member, docs); });
}

/// The parameter class `name` of record `R`: no constructor, the properties of
/// `DefParameterRows`. Returned for members that are not rows.
template <class R, class DefRow = DefAccessorRow>
py::class_<R> DeclareParameterClass(py::module_& m, std::string const& name, Docstrings& docs,
                                    DefRow def_row = {}) {
    py::class_<R> c(m, name.c_str(), docs.Get("__class__"));
    DefParameterRows(c, docs, def_row);
    return c;
}

/// Read-only properties of `c` over plain fields of the bound type (or of a
/// base of it), given as pairs `name, &T::field`: each returns a copy of the
/// field, with the docstring `docs.Get(name)`.
template <class T>
void DefFields(py::class_<T>&, Docstrings&) {}
template <class T, class Member, class... Rest>
void DefFields(py::class_<T>& c, Docstrings& docs, char const* name, Member member, Rest... rest) {
    c.def_property_readonly(
        name, [member](T const& t) { return t.*member; }, docs.Get(name));
    DefFields(c, docs, rest...);
}

/// The read-only property `name` over the nested record `member` of `Owner`: a
/// reference that keeps the owner alive.
template <class Owner, class Record>
void DefRecordView(py::class_<Owner>& c, char const* name, Record Owner::*member,
                   Docstrings& docs) {
    c.def_property_readonly(
        name, [member](Owner& o) -> Record& { return o.*member; },
        py::return_value_policy::reference_internal, docs.Get(name));
}

/// A property over the optional duration `Property` member `member`, read and
/// written as a count of the duration's unit: None while unset; the setter
/// takes a `Count` (the Python type pybind11 converts to: int or float) and
/// passes `Duration(count)` to the accessor.
template <class Count, class Owner, class MemberPointer>
void DefDurationProperty(py::class_<Owner>& c, char const* name, MemberPointer member,
                         Docstrings& docs) {
    using Duration =
        typename std::remove_cvref_t<decltype(std::declval<Owner&>().*member)>::value_type;
    c.def_property(
        name,
        [member](Owner& o) -> py::object {
            auto const& value = (o.*member).get();
            if (!value) return py::none();
            return py::cast(value->count());
        },
        [member](Owner& o, typename Argument<Count>::type const& count) {
            (o.*member).set(Duration(Argument<Count>::Get(count)));
        },
        docs.Get(name));
}

/// A row callback of `DeclareParameterClass`: a duration row read and written
/// as a `Count` of its unit (`DefDurationProperty`), any other row through
/// `DefAccessorProperty`.
template <class Count>
struct DefDurationRow {
    template <class Owner, class MemberPointer>
    void operator()(py::class_<Owner>& c, char const* name, MemberPointer member,
                    Docstrings& docs) const {
        using T = AccessorValue<Owner, MemberPointer>;
        if constexpr (requires {
                          typename T::rep;
                          typename T::period;
                      }) {
            DefDurationProperty<Count>(c, name, member, docs);
        } else {
            DefAccessorProperty(c, name, member, docs);
        }
    }
};

/// Where the binding reads the version text of a client whose version is none of
/// `version()`, `GetVersion()` or a constant `kVersion` (a free function of its
/// service, or a text the binding composes): specialised beside the client's
/// declaration with `static std::string Get(Client const&)`.
template <class Client>
struct VersionAdapter {};

template <class Client>
concept HasVersionText = requires(Client const& c) {
    VersionAdapter<Client>::Get(c);
}
|| requires(Client const& c) { c.version(); }
|| requires(Client const& c) { c.GetVersion(); }
|| requires { Client::kVersion; };

/// The version text of `client`: the adapter when one is specialised, else the
/// client's own `version()`, `GetVersion()` or `kVersion`, in that order.
template <HasVersionText Client>
std::string VersionText(Client const& client) {
    if constexpr (requires { VersionAdapter<Client>::Get(client); }) {
        return VersionAdapter<Client>::Get(client);
    } else if constexpr (requires { client.version(); }) {
        return std::string(client.version());
    } else if constexpr (requires { client.GetVersion(); }) {
        return std::string(client.GetVersion());
    } else {
        return std::string(Client::kVersion);
    }
}

/// The eight model-input overloads of the method `name`: BinaryPoly,
/// BinaryIntPoly, IsingPoly, IsingIntPoly, then matrix= BinaryMatrix,
/// BinaryIntMatrix, IsingMatrix, IsingIntMatrix with constant= 0.0 / 0. Each
/// returns `call(client, input...)`; the first carries `first_doc`, the last
/// `last_doc` (nullptr: none).
template <class Client, class Call>
void DefModelInputOverloads(py::class_<Client>& c, char const* name, Call call,
                            char const* first_doc, char const* last_doc) {
    auto poly = [&]<class P>(char const* doc) {
        c.def(
            name, [call](Client& client, P const& p) { return call(client, p); }, doc);
    };
    auto matrix = [&]<class M, class T>(char const* doc) {
        c.def(
            name,
            [call](Client& client, M const& m, T constant) { return call(client, m, constant); },
            py::arg("matrix"), py::arg("constant") = T(0), doc);
    };
    poly.template operator()<Poly<Binary, double>>(first_doc);
    poly.template operator()<Poly<Binary, int>>(nullptr);
    poly.template operator()<Poly<Ising, double>>(nullptr);
    poly.template operator()<Poly<Ising, int>>(nullptr);
    matrix.template operator()<QuboMatrix<double>, double>(nullptr);
    matrix.template operator()<QuboMatrix<int>, int>(nullptr);
    matrix.template operator()<IsingMatrix<double>, double>(nullptr);
    matrix.template operator()<IsingMatrix<int>, int>(last_doc);
}

/// The eight `solve` overloads of `DefModelInputOverloads`, the first one
/// carrying `doc`, with generated signatures off. `Solve` may be const or not.
template <class Client>
void DefSolveOverloads(py::class_<Client>& c, char const* doc) {
    py::options options;  // restores the previous options when it goes out of scope
    options.disable_function_signatures();
    DefModelInputOverloads(
        c, "solve", [](Client& client, auto const&... input) { return client.Solve(input...); },
        doc, nullptr);
}

/// `version`, `num_bits` and the eight `solve` overloads. Only the first
/// overload carries the "solve" text, and no generated signature is prefixed
/// to it.
template <class Client>
void DeclareClientInterface(py::class_<Client>& c, Docstrings& docs) {
    c.def_property_readonly(
         "version", [](Client const& client) { return VersionText(client); }, docs.Get("version"))
        .def_property_readonly(
            "num_bits", [](py::object const&) { return Client::kNumBits; }, docs.Get("num_bits"));
    DefSolveOverloads(c, docs.Get("solve"));
}

/// The read-only `parameters` property: a reference into the client that keeps
/// it alive.
template <class Client>
void DefParameters(py::class_<Client>& c, Docstrings& docs) {
    c.def_property_readonly(
        "parameters", [](Client & client) -> auto& { return client.parameters; },
        docs.Get("parameters"));
}

/// `solutions`: a new list of views of the result's solutions, each keeping the
/// result alive.
template <class Result>
void DefSolutionViews(py::class_<Result>& c, char const* doc = nullptr) {
    c.def_property_readonly(
        "solutions",
        [](py::object self) {
            Result& r = self.cast<Result&>();
            py::list list(r.solutions.size());
            for (std::size_t i = 0; i < r.solutions.size(); ++i) {
                list[i] = ViewOf(r.solutions[i], self);
            }
            return list;
        },
        py::return_value_policy::move, doc);
}

/// `__getitem__` (a copy; no negative indices), `__len__` and `__iter__`
/// (views that keep the result alive).
template <class Result>
void DefSolutionSequence(py::class_<Result>& c) {
    c.def("__getitem__",
          [](Result const& r, std::size_t i) {
              if (i >= r.solutions.size()) throw py::index_error("");
              return r.solutions[i];
          })
        .def("__len__", [](Result const& r) { return r.solutions.size(); })
        .def(
            "__iter__",
            [](Result& r) {
                return py::make_iterator<py::return_value_policy::reference_internal>(
                    r.solutions.begin(), r.solutions.end());
            },
            py::keep_alive<0, 1>());
}

/// `timing`, `solutions`, `annealing_time_ms` (with docstrings from `docs`),
/// then `__getitem__` (int), `__len__`, `__iter__` and `__getitem__` (slice).
template <class Client>
void DeclareResultInterface(py::class_<client::ClientResult<Client, std::nullptr_t>>& c,
                            Docstrings& docs) {
    using Result = client::ClientResult<Client, std::nullptr_t>;
    using Solution = client::ClientSolution<double>;
    c.def_property_readonly(
        "timing", [](Result & r) -> auto& { return r.timing; }, docs.Get("timing"));
    DefSolutionViews(c, docs.Get("solutions"));
    c.def_property_readonly(
        "annealing_time_ms", [](Result const& r) { return r.annealing_time_ms(); },
        docs.Get("annealing_time_ms"));
    DefSolutionSequence(c);
    c.def("__getitem__", [](Result const& r, py::slice slice) {
        std::size_t start = 0, stop = 0, step = 0, length = 0;
        if (!slice.compute(r.solutions.size(), &start, &stop, &step, &length)) {
            throw py::error_already_set();
        }
        std::vector<Solution> copies;
        copies.reserve(length);
        for (std::size_t k = 0; k < length; ++k) {
            copies.push_back(r.solutions[start]);
            start += step;
        }
        return copies;
    });
}

}  // namespace libtarro::python
