/*
 * Turns a client type into a family of pybind11 classes, using the types nested in it and pointers
 * to its members. DeclareFamily works out the class name and then registers parameters, client and
 * results in that order, with one set of docstring tables passed through by reference. Those
 * tables give out a text once per key, so a property asks for its own text a single time and a set
 * of tables is used up by one family. Names and pointers must match members of the client, or the
 * template does not compile.
 */
#pragma once
// The Python classes of a Digital Annealer V3 or V4 client, written once over
// the client type: parameters, client, result progress, result, the shared
// ClientSolution (first client declaration only) and timing.
// Included by fujitsu_da3.cpp and fujitsu_da4.cpp only.

#include <string>
#include <vector>

#include "client/fujitsu/da34_common.hpp"
#include "python/client_result.hpp"
#include "python/common.hpp"
#include "python/fujitsu_da34_doc.hpp"

namespace libtarro::python::da34 {

/// The parameter class `name` of record `P`: no constructor, one property per
/// row of the record, in row order.
template <class P>
void DeclareParameters(py::module_& m, std::string const& name, Docstrings& docs) {
    // With no py::init declared, pybind11 raises TypeError when Python tries to construct the
    // class.
    py::class_<P> c(m, name.c_str(), docs.Get("__class__"));
    // The record itself supplies the property names and member pointers, so a new row there
    // appears in Python without a change here. The lambda is generic because rows may differ in
    // member type.
    P::ForEachAccessor(
        [&](char const* property, auto member) { DefAccessorProperty(c, property, member, docs); });
}

/// The client class `name` with every member, in registration order.
template <class Client>
void DeclareClientClass(py::module_& m, std::string const& name, Docstrings& docs) {
    using Parameters = typename Client::Parameters;
    using BTerms = std::vector<ConstraintTerm<Binary, double, double>>;
    using ITerms = std::vector<ConstraintTerm<Ising, double, double>>;
    // The object c collects every member below. Definitions that share a name are chained into one
    // overload set, even when other members are declared in between.
    py::class_<Client> c(m, name.c_str(), docs.Get("__class__"));
    c.def_property_readonly(
         "version", [](Client const&) { return std::string(Client::kVersion); },
         docs.Get("version"))
        .def_property_readonly(
            "num_bits", [](py::object const&) { return Client::kNumBits; }, docs.Get("num_bits"));
    {
        // Held in a variable because the table yields this text once. It goes to the first
        // overload, and the others carry none, so the help is not repeated.
        char const* solve_doc = docs.Get("solve");
        // Works until the end of this block, where its destructor brings generated signatures back
        // for the constructor.
        py::options options;
        options.disable_function_signatures();
        // Each overload fixes one pairing of variable type and coefficient type, and pybind11
        // tries them in this order. The matrix forms name their arguments, so Python can call
        // solve(matrix, constant=3); without a constant, zero is passed.
        c.def(
             "solve",
             [](Client& client, Poly<Binary, double> const& poly) { return client.Solve(poly); },
             solve_doc)
            .def("solve",
                 [](Client& client, Poly<Binary, int> const& poly) { return client.Solve(poly); })
            .def("solve",
                 [](Client& client, Poly<Ising, double> const& poly) { return client.Solve(poly); })
            .def("solve",
                 [](Client& client, Poly<Ising, int> const& poly) { return client.Solve(poly); })
            .def(
                "solve",
                [](Client& client, QuboMatrix<double> const& matrix, double constant) {
                    return client.Solve(matrix, constant);
                },
                py::arg("matrix"), py::arg("constant") = 0.0)
            .def(
                "solve",
                [](Client& client, QuboMatrix<int> const& matrix, int constant) {
                    return client.Solve(matrix, constant);
                },
                py::arg("matrix"), py::arg("constant") = 0)
            .def(
                "solve",
                [](Client& client, IsingMatrix<double> const& matrix, double constant) {
                    return client.Solve(matrix, constant);
                },
                py::arg("matrix"), py::arg("constant") = 0.0)
            .def(
                "solve",
                [](Client& client, IsingMatrix<int> const& matrix, int constant) {
                    return client.Solve(matrix, constant);
                },
                py::arg("matrix"), py::arg("constant") = 0);
    }
    c.def(py::init([](std::string const& token, std::string const& url, std::string const& proxy) {
              // Starts from a default-constructed client and overrides only what was given. An
              // empty string counts as not given and leaves the default in place, so this
              // constructor cannot be used to set a value to "".
              Client client;
              if (!token.empty()) client.token.set(token);
              if (!url.empty()) client.url.set(url);
              if (!proxy.empty()) client.proxy.set(proxy);
              // Returns a copy of the configured local by value, which pybind11 then moves into
              // the new Python object. The client type therefore has to stay copyable.
              return Client(client);
          }),
          py::arg("token") = "", py::arg("url") = "", py::arg("proxy") = "");
    // From here on, each property name is also the key of its help text, so a renamed property
    // needs a renamed entry in the table.
    DefAccessorProperty(c, "url", &Client::url, docs);
    DefAccessorProperty(c, "write_request_data", &Client::write_request_data, docs);
    DefAccessorProperty(c, "write_response_data", &Client::write_response_data, docs);
    DefAccessorProperty(c, "token", &Client::token, docs);
    DefAccessorProperty(c, "proxy", &Client::proxy, docs);
    DefAccessorProperty(c, "read_timeout", &Client::read_timeout, docs);
    DefAccessorProperty(c, "set_penalty_binary_polynomial", &Client::set_penalty_binary_polynomial,
                        docs);
    DefAccessorProperty(c, "set_one_way_one_hot_groups", &Client::set_one_way_one_hot_groups, docs);
    DefAccessorProperty(c, "set_two_way_one_hot_groups", &Client::set_two_way_one_hot_groups, docs);
    DefAccessorProperty(c, "set_inequalities", &Client::set_inequalities, docs);
    // The explicit reference return type matters: without it the lambda would return a copy, and
    // changes made from Python would not reach the client's own parameters.
    c.def_property_readonly(
        "parameters", [](Client& client) -> Parameters& { return client.parameters; },
        docs.Get("parameters"));
    {
        // A fresh options object is needed, since the earlier one ended with its block. These two
        // overloads join the existing "solve" set and pass no text, because the only one has
        // already been issued.
        py::options options;
        options.disable_function_signatures();
        // The copies take the penalties that the request builder computes.
        c.def("solve", [](Client& client, Poly<Ising, double> poly, ITerms terms) {
             // The polynomial and the terms are local copies, so changes made to them while
             // solving do not show in the caller's Python objects.
             return client.Solve(poly, terms);
         }).def("solve", [](Client& client, Poly<Binary, double> poly, BTerms terms) {
            return client.Solve(poly, terms);
        });
    }
}

/// Progress, result, ClientSolution (once per process) and timing classes.
template <class Client>
void DeclareResultClasses(py::module_& m, std::string const& name, DA34Docstrings& docs) {
    using Result = typename Client::Result;
    using Progress = typename Result::Progress;
    using Timing = typename Result::TimingType;

    // The class names are built from the client's name: "X" gives "XResultProgress", "XResult" and
    // "XResultTiming".
    py::class_<Progress> progress(m, (name + "ResultProgress").c_str(),
                                  docs.progress.Get("__class__"));
    progress
        .def_property_readonly(
            "energy", [](Progress const& p) { return p.energy; }, docs.progress.Get("energy"))
        .def_property_readonly(
            "penalty_energy", [](Progress const& p) { return p.penalty_energy; },
            docs.progress.Get("penalty_energy"))
        .def_property_readonly(
            "time",
            [](Progress const& p) -> std::optional<double> {
                // An unset time reaches Python as None; otherwise the bare number of the duration
                // is returned, without its unit.
                if (!p.time) return std::nullopt;
                return p.time->count();
            },
            docs.progress.Get("time"));

    py::class_<Result> result(m, (name + "Result").c_str(), docs.result.Get("__class__"));
    DeclareResultInterface<Client>(result, docs.result);
    result
        .def_property_readonly(
            "progress",
            [](Result const& r) {
                // The list is created at full length with empty slots, so the loop has to fill
                // each index before the list is returned. No progress entries give an empty list.
                py::list list(r.progress.size());
                for (std::size_t i = 0; i < r.progress.size(); ++i) {
                    // Each entry is copied, so the Python objects do not point into the result's
                    // vector and stay valid after the result is gone. A new list is built on each
                    // read, and editing it leaves the result unchanged.
                    list[i] = py::cast(Progress(r.progress[i]));
                }
                return list;
            },
            docs.result.Get("progress"))
        .def_property_readonly(
            "penalty_energy", [](Result const& r) { return r.penalty_energy; },
            docs.result.Get("penalty_energy"))
        .def_property_readonly(
            "status", [](Result const& r) { return client::da_job::StatusText(r.status); },
            docs.result.Get("status"));

    DeclareSharedClientSolution(m, docs.solution);

    py::class_<Timing> timing(m, (name + "ResultTiming").c_str(), docs.timing.Get("__class__"));
    // Python gets the overall value by calling the object, while the two properties return copies
    // of single fields.
    timing.def("__call__", [](Timing const& t) { return t(); })
        .def_property_readonly(
            "solve_time", [](Timing const& t) { return t.solve_time; },
            docs.timing.Get("solve_time"))
        .def_property_readonly(
            "total_elapsed_time", [](Timing const& t) { return t.total_elapsed_time; },
            docs.timing.Get("total_elapsed_time"));
}

/// Every class of one version: "Fujitsu" + `kVersion` ("DA3"/"DA4") +
/// "SolverClientParameters", then the client prefix + `kVersion` + "Solver" +
/// suffix and its result classes.
template <class Client>
void DeclareFamily(py::module_& m, std::string const& version, std::string const& prefix,
                   std::string const& suffix, DA34Docstrings docs) {
    using Parameters = typename Client::Parameters;
    // With prefix "P", version "DA3" and suffix "S" this gives "PDA3SolverS".
    std::string const name = prefix + version + "Solver" + suffix;
    // This name ignores prefix and suffix, and pybind11 refuses to register the same native type
    // twice, so a family is declared once per client type. Coming before the client also lets
    // generated signatures show the Python name of the parameter class instead of the C++ one.
    DeclareParameters<Parameters>(m, "Fujitsu" + version + "SolverClientParameters",
                                  docs.parameters);
    DeclareClientClass<Client>(m, name, docs.client);
    DeclareResultClasses<Client>(m, name, docs);
}

}  // namespace libtarro::python::da34
