#pragma once
// Members that every client's Python result class shares, the shared class
// `ClientSolution`, and the warning hook of the client submodule.

#include <cstddef>
#include <vector>

#include "client/result.hpp"
#include "core/docstrings.hpp"
#include "python/common.hpp"

namespace libtarro::python {

/// Client declarations so far in this process; the declaration that reads 0
/// registers `ClientSolution`. Only touched during import.
int& ClientDeclarationCounter();

/// Adds `values`, `energy` and `frequency` to the `ClientSolution` class.
void DeclareClientSolution(py::class_<client::ClientSolution<double>>& c, Docstrings& docs);

/// Routes `client::output_warning` to Python's RuntimeWarning.
void InstallPythonWarningHook();

/// Reference to an element of `owner` that keeps `owner` alive.
template <class T>
py::object ViewOf(T& element, py::handle owner) {
    return py::cast(&element, py::return_value_policy::reference_internal, owner);
}

/// `timing`, `solutions`, `annealing_time_ms` (with docstrings from `docs`),
/// then `__getitem__` (int), `__len__`, `__iter__` and `__getitem__` (slice).
template <class Client>
void DeclareClientResult(py::class_<client::ClientResult<Client, std::nullptr_t>>& c,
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
