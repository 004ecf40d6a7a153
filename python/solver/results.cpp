// Python classes of the solver's results: LogicalResult[Int], SolverResult[Int],
// LogicalSolution[Int], SolverSolution[Int]. Objects come only from the Solver.

#include "client/result.hpp"
#include "python/client/client_result.hpp"
#include "python/common/common.hpp"
#include "python/common/declarations.hpp"

namespace libtarro::python {
namespace {

/// `solutions`, `__getitem__`, `__len__` and `__iter__`.
template <class Result>
void DefResultMembers(py::class_<Result>& c) {
    DefSolutionViews(c);
    DefSolutionSequence(c);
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
