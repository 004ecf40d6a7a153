#pragma once
// The Python surface that every service client shares.
//
// A client's declaration routine (for a client named N) runs these steps, with
// one docstring table per class built first (see core/docstrings.hpp):
//
//     py::class_<Client::Parameters> p(m, (N + "Parameters").c_str(),
//     docs.parameters.Get("__class__")); DefAccessorProperty(p, "timeout",
//     &Client::Parameters::timeout, docs.parameters);  // ...
//
//     py::class_<Client> c(m, N.c_str(), docs.client.Get("__class__"));
//     DeclareClientInterface(c, docs.client);    // version, num_bits, solve x 8
//     c.def(py::init(...));                      // then the client's own properties
//
//     py::class_<client::ClientResult<Client>> r(m, (N + "Result").c_str(),
//     docs.result.Get("__class__")); DeclareResultInterface(r, docs.result);    // timing,
//     solutions, annealing_time_ms, sequence
//
//     DeclareSharedClientSolution(m, docs.solution);  // `ClientSolution`, first declaration only
//
//     py::class_<client::Timing<Client>> t(m, (N + "ResultTiming").c_str(),
//     docs.timing.Get("__class__")); t.def("__call__", ...);                    // then the timing
//     properties
//
// What the templates expect of `Client`:
//   - `Client::kNumBits`: static constant, the largest number of variables;
//   - `GetVersion() const`: the API version text (anything convertible to str);
//   - `Solve(Poly<V, C> const&)` for the four polynomial types and
//     `Solve(QuboMatrix<C> const&, C)`, `Solve(IsingMatrix<C> const&, C)` for
//     C = double and int, each returning `client::ClientResult<Client>`;
//   - `ClientResult<Client>`: `solutions`, `timing` and `annealing_time_ms()`
//     (whole milliseconds, truncated toward zero).

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/result.hpp"
#include "python/docstrings.hpp"
#include "core/poly.hpp"
#include "matrix/matrix.hpp"
#include "python/common.hpp"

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

/// Routes `client::output_warning` to Python's RuntimeWarning.
void InstallPythonWarningHook();

/// Reference to an element of `owner` that keeps `owner` alive.
template <class T>
py::object ViewOf(T& element, py::handle owner) {
    return py::cast(&element, py::return_value_policy::reference_internal, owner);
}

/// A read/write Python property `name` over the `Property` member `member` of
/// `Owner`: the getter returns the stored value (None for an unset optional),
/// the setter passes the Python value to the accessor, whose std::invalid_argument
/// becomes ValueError. Docstring `docs.Get(name)`.
template <class Owner, class Member>
void DefAccessorProperty(py::class_<Owner>& c, char const* name, Member Owner::*member,
                         Docstrings& docs) {
    c.def_property(
        name, [member](Owner& o) { return (o.*member).get(); },
        [member](Owner& o,
                 typename Member::value_type const& value) {
            (o.*member).set(value);
        },
        docs.Get(name));
}

/// `version`, `num_bits` and the eight `solve` overloads (BinaryPoly,
/// BinaryIntPoly, IsingPoly, IsingIntPoly, then matrix= BinaryMatrix,
/// BinaryIntMatrix, IsingMatrix, IsingIntMatrix with constant= 0.0 / 0). Only
/// the first overload carries the "solve" text, and no generated signature is
/// prefixed to it.
template <class Client>
void DeclareClientInterface(py::class_<Client>& c, Docstrings& docs) {
    c.def_property_readonly(
         "version", [](Client const& client) { return std::string(client.GetVersion()); },
         docs.Get("version"))
        .def_property_readonly(
            "num_bits", [](py::object const&) { return Client::kNumBits; }, docs.Get("num_bits"));

    char const* solve_doc = docs.Get("solve");
    py::options options;  // restores the previous options when it goes out of scope
    options.disable_function_signatures();
    c.def(
         "solve",
         [](Client const& client, Poly<Binary, double> const& poly) { return client.Solve(poly); },
         solve_doc)
        .def("solve",
             [](Client const& client, Poly<Binary, int> const& poly) { return client.Solve(poly); })
        .def("solve", [](Client const& client,
                         Poly<Ising, double> const& poly) { return client.Solve(poly); })
        .def("solve",
             [](Client const& client, Poly<Ising, int> const& poly) { return client.Solve(poly); })
        .def(
            "solve",
            [](Client const& client, QuboMatrix<double> const& matrix, double constant) {
                return client.Solve(matrix, constant);
            },
            py::arg("matrix"), py::arg("constant") = 0.0)
        .def(
            "solve",
            [](Client const& client, QuboMatrix<int> const& matrix, int constant) {
                return client.Solve(matrix, constant);
            },
            py::arg("matrix"), py::arg("constant") = 0)
        .def(
            "solve",
            [](Client const& client, IsingMatrix<double> const& matrix, double constant) {
                return client.Solve(matrix, constant);
            },
            py::arg("matrix"), py::arg("constant") = 0.0)
        .def(
            "solve",
            [](Client const& client, IsingMatrix<int> const& matrix, int constant) {
                return client.Solve(matrix, constant);
            },
            py::arg("matrix"), py::arg("constant") = 0);
}

/// `timing`, `solutions`, `annealing_time_ms` (with docstrings from `docs`),
/// then `__getitem__` (int), `__len__`, `__iter__` and `__getitem__` (slice).
template <class Client>
void DeclareResultInterface(py::class_<client::ClientResult<Client, std::nullptr_t>>& c,
                            Docstrings& docs) {
    using Result = client::ClientResult<Client, std::nullptr_t>;
    using Solution = client::ClientSolution<double>;
    c.def_property_readonly(
         "timing", [](Result & r) -> auto& { return r.timing; }, docs.Get("timing"))
        .def_property_readonly(
            "solutions",
            [](py::object self) {
                Result& r = self.cast<Result&>();
                py::list list(r.solutions.size());
                for (std::size_t i = 0; i < r.solutions.size(); ++i) {
                    list[i] = ViewOf(r.solutions[i], self);
                }
                return list;
            },
            py::return_value_policy::move, docs.Get("solutions"))
        .def_property_readonly(
            "annealing_time_ms", [](Result const& r) { return r.annealing_time_ms(); },
            docs.Get("annealing_time_ms"))
        .def("__getitem__",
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
            py::keep_alive<0, 1>())
        .def("__getitem__", [](Result const& r, py::slice slice) {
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
