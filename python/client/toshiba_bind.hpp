#pragma once
// Binding helpers shared by the Toshiba SBM and SQBM+ client declarations.

#include <chrono>
#include <cstddef>
#include <locale>
#include <string>
#include <type_traits>

#include "client/client_error.hpp"
#include "python/client/client_result.hpp"
#include "python/common/common.hpp"

namespace libtarro::python::toshiba_bind {

/// The text lower-cased with the default locale's character facet.
inline std::string Lower(std::string text) {
    std::locale const locale;
    auto const& facet = std::use_facet<std::ctype<char>>(locale);
    for (char& ch : text) ch = facet.tolower(ch);
    return text;
}

/// An enumeration property given and read as the texts of `table`.
template <class Owner, class Base, class Member, class Table>
void DefText(py::class_<Owner>& c, char const* name, Member Base::*member, Table const& table,
             Docstrings& docs) {
    using Enum = typename Member::value_type;
    c.def_property(
        name,
        [member, &table](Owner& o) -> py::object {
            decltype(auto) v = (o.*member).get();
            if constexpr (requires { v.has_value(); }) {
                if (!v) return py::none();
                return py::str(std::string(table.ToText(*v)));
            } else {
                return py::str(std::string(table.ToText(v)));
            }
        },
        [member, &table](Owner& o, std::string const& text) {
            Enum const value = table.FromText(Lower(text));
            (o.*member).set(value);
        },
        docs.Get(name));
}

/// The parameter class `name` of a client: no constructor, one property per
/// accessor of `Parameters::ForEachAccessor`, in its order. Durations are read
/// and written as seconds, enumerations as the texts of their table.
template <class Parameters>
void DeclareParameters(py::module_& m, std::string const& name, Docstrings& docs) {
    DeclareParameterClass<Parameters>(
        m, name, docs, [](auto& c, char const* property, auto member, Docstrings& d) {
            using Accessor = std::remove_cvref_t<decltype(std::declval<Parameters&>().*member)>;
            using T = typename Accessor::value_type;
            if constexpr (std::is_same_v<T, std::chrono::duration<double>>) {
                DefDurationProperty<double>(c, property, member, d);
            } else if constexpr (std::is_enum_v<T>) {
                DefText(c, property, member, TextTableOf(T{}), d);
            } else {
                DefAccessorProperty(c, property, member, d);
            }
        });
}

/// `others`: None while the reply had none, else a new list of views into the
/// result's further solutions (each keeps the result alive).
template <class Result>
void DefOthers(py::class_<Result>& c, Docstrings& docs) {
    c.def_property_readonly(
        "others",
        [](py::object self) -> py::object {
            Result& r = self.cast<Result&>();
            if (!r.others) return py::none();
            py::list list(r.others->size());
            for (std::size_t i = 0; i < r.others->size(); ++i) {
                list[i] = ViewOf((*r.others)[i], self);
            }
            return list;
        },
        docs.Get("others"));
}

/// `wait` and `time` (seconds) of the timing class.
template <class Timing>
void DefTimingMembers(py::class_<Timing>& timing, Docstrings& docs) {
    timing.def_readonly("wait", &Timing::wait, docs.Get("wait"))
        .def_readonly("time", &Timing::time, docs.Get("time"));
}

}  // namespace libtarro::python::toshiba_bind
