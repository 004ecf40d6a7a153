// Python classes of the solver's results: LogicalResult[Int], SolverResult[Int],
// LogicalSolution[Int], SolverSolution[Int]. Objects come only from the Solver.

#include "client/result.hpp"
#include "python/common.hpp"
#include "python/declarations.hpp"

namespace libtarro::python {
namespace {

/// `solutions` (views that keep the result alive), `__getitem__` (a copy; no
/// negative indices, no slices), `__len__` and `__iter__` (views).
template <class Result>
void DefResultMembers(py::class_<Result>& c) {
    c.def_property_readonly("solutions",
                            [](py::object self) {
                                Result& r = self.cast<Result&>();
                                py::list list(r.solutions.size());
                                for (std::size_t i = 0; i < r.solutions.size(); ++i) {
                                    list[i] =
                                        py::cast(&r.solutions[i],
                                                 py::return_value_policy::reference_internal, self);
                                }
                                return list;
                            })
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
            py::keep_alive<0, 1>());
}

template <class T>
void DeclareResultClasses(py::module_& m, std::string const& suffix) {
    using client::LogicalResult;
    using client::LogicalSolution;
    using client::SolverResult;
    using client::SolverSolution;

    py::class_<LogicalResult<T>> logical_result(m, ("LogicalResult" + suffix).c_str());
    DefResultMembers(logical_result);
    py::class_<SolverResult<T>> solver_result(m, ("SolverResult" + suffix).c_str());
    DefResultMembers(solver_result);

    py::class_<LogicalSolution<T>>(m, ("LogicalSolution" + suffix).c_str())
        .def_property_readonly("values", [](LogicalSolution<T> const& s) { return s.values; })
        .def_property_readonly("energy", [](LogicalSolution<T> const& s) { return s.energy; })
        .def_property_readonly("frequency",
                               [](LogicalSolution<T> const& s) { return s.frequency; });

    py::class_<SolverSolution<T>>(m, ("SolverSolution" + suffix).c_str())
        .def_property_readonly("values",
                               [](SolverSolution<T> const& s) {
                                   py::dict dict;
                                   for (auto const& [index, value] : s.values) {
                                       dict[py::int_(index)] = py::int_(value);
                                   }
                                   return dict;
                               })
        .def_property_readonly("energy", [](SolverSolution<T> const& s) { return s.energy; })
        .def_property_readonly("frequency", [](SolverSolution<T> const& s) { return s.frequency; })
        .def_property_readonly("is_feasible",
                               [](SolverSolution<T> const& s) { return s.is_feasible; });
}

}  // namespace

void DeclareResults(py::module_& m) {
    DeclareResultClasses<int>(m, "Int");
    DeclareResultClasses<double>(m, "");
}

}  // namespace libtarro::python
