/*
 * Registers with pybind11 what the D-Wave clients have in common, as templates over the client
 * type. DeclareDWaveClientMembers adds members to a class object that the caller has already
 * created, while DeclareDWaveResults creates the result and timing classes itself and returns the
 * timing one for more fields. Both draw their texts from the same DWaveClientDocstrings, whose
 * tables give a text out once per key, so a set of tables should serve one client class.
 */
#pragma once
// Members that the two D-Wave client classes share: `version`, `num_bits`, the
// eight `solve` overloads, `__init__`, the connection settings, `solver_names`
// and `parameters`; and the result, solution and timing registration.

#include <memory>
#include <optional>
#include <string>

#include "client/dwave/dwave_client.hpp"
#include "client/dwave/ocean_bridge.hpp"
#include "python/client_result.hpp"
#include "python/common.hpp"
#include "python/dwave_doc.hpp"

namespace libtarro::python {

/// An optional value as Python sees it: None while unset.
template <class T>
py::object OptionalToPython(std::optional<T> const& value) {
    // Tested first because dereferencing an empty optional is undefined behaviour.
    if (!value) return py::none();
    return py::cast(*value);
}

/// Class name of a parameters class: the client name and the text after the
/// last "::" of the native type's name.
inline std::string UnqualifiedName(std::string const& qualified) {
    auto const at = qualified.rfind("::");
    // Adding 2 skips the two colons, so "a::b::C" gives "C"; a name without "::" comes back whole.
    return at == std::string::npos ? qualified : qualified.substr(at + 2);
}

template <class Client>
void DeclareDWaveClientMembers(py::class_<Client>& c, DWaveClientDocstrings& docs) {
    c.def_property_readonly(
         "version",
         [](Client const& client) -> std::string {
             // The configured solver name wins when it is set and not empty; otherwise the client
             // is passed to GetSolverId for the answer.
             auto const& solver = client.connection.solver;
             if (solver && !solver->empty()) return *solver;
             return client::dwave::GetSolverId(client);
         },
         docs.client.Get("version"))
        .def_property_readonly(
            "num_bits", [](py::object const&) { return Client::kNumBits; },
            docs.client.Get("num_bits"));
    {
        // Fetched once and attached to the first overload alone, since a second request for
        // "solve" would return an empty string.
        char const* solve_doc = docs.client.Get("solve");
        // Switches off generated signatures for the overloads in this block. The destructor of
        // py::options restores the earlier setting at the closing brace, so the constructor
        // declared below is not affected.
        py::options options;
        options.disable_function_signatures();
        // pybind11 tries overloads in the order of registration, so the order here matters
        // whenever an argument could convert to more than one parameter type. The matrix overloads
        // default the constant to zero, which makes solve(matrix) the same as solve(matrix, 0).
        c.def(
             "solve", [](Client& client, Poly<Binary, double> const& p) { return client.Solve(p); },
             solve_doc)
            .def("solve",
                 [](Client& client, Poly<Binary, int> const& p) { return client.Solve(p); })
            .def("solve",
                 [](Client& client, Poly<Ising, double> const& p) { return client.Solve(p); })
            .def("solve", [](Client& client, Poly<Ising, int> const& p) { return client.Solve(p); })
            .def(
                "solve",
                [](Client& client, QuboMatrix<double> const& m, double constant) {
                    return client.Solve(m, constant);
                },
                py::arg("matrix"), py::arg("constant") = 0.0)
            .def(
                "solve",
                [](Client& client, QuboMatrix<int> const& m, int constant) {
                    return client.Solve(m, constant);
                },
                py::arg("matrix"), py::arg("constant") = 0)
            .def(
                "solve",
                [](Client& client, IsingMatrix<double> const& m, double constant) {
                    return client.Solve(m, constant);
                },
                py::arg("matrix"), py::arg("constant") = 0.0)
            .def(
                "solve",
                [](Client& client, IsingMatrix<int> const& m, int constant) {
                    return client.Solve(m, constant);
                },
                py::arg("matrix"), py::arg("constant") = 0);
    }
    c.def(py::init([](std::string const& token, std::string const& solver, std::string const& url,
                      std::string const& proxy) {
              // The client starts with an empty string argument, and then only non-empty Python
              // arguments are applied. An omitted argument and an explicit "" therefore mean the
              // same: the setting is left as the client's constructor made it.
              Client client("");
              if (!token.empty()) client.token.set(token);
              if (!solver.empty()) client.solver.set(solver);
              if (!url.empty()) client.url.set(url);
              if (!proxy.empty()) client.proxy.set(proxy);
              // The configured client is moved to the heap, and pybind11 takes ownership through
              // the unique_ptr, the default holder of py::class_.
              return std::make_unique<Client>(std::move(client));
          }),
          py::arg("token") = "", py::arg("solver") = "", py::arg("url") = "",
          py::arg("proxy") = "");
    // Declares one read-write string property from a pointer to member. The getters and setters
    // capture that pointer by value because they outlive this function, while c and docs are used
    // only during the call. The setter takes a std::string, so Python can read None from an unset
    // setting but cannot assign None to it.
    auto string_setting = [&](char const* name, auto member) {
        c.def_property(
            name, [member](Client& client) { return OptionalToPython((client.*member).get()); },
            [member](Client& client, std::string const& value) { (client.*member).set(value); },
            docs.client.Get(name));
    };
    string_setting("url", &Client::url);
    string_setting("token", &Client::token);
    string_setting("proxy", &Client::proxy);
    string_setting("solver", &Client::solver);
    // The solver names are fetched through get() on each read. The getter of "parameters" returns
    // a reference, which pybind11 properties expose as an internal reference by default: Python
    // edits the client's own parameters, and the client stays alive as long as that object is in
    // use.
    c.def_property_readonly(
         "solver_names", [](Client& client) { return client.solver_names.get(); },
         docs.client.Get("solver_names"))
        .def_property_readonly(
            "parameters", [](Client & client) -> auto& { return client.parameters; },
            docs.client.Get("parameters"));
}

/// The result class, `ClientSolution` when no client declared it before, and
/// the timing class with `__call__`; the caller adds the timing fields.
template <class Client>
py::class_<client::Timing<Client, std::nullptr_t>> DeclareDWaveResults(
    py::module_& m, std::string const& name, DWaveClientDocstrings& docs) {
    using Result = client::ClientResult<Client, std::nullptr_t>;
    using Timing = client::Timing<Client, std::nullptr_t>;
    // The joined name is a temporary, which is enough because pybind11 copies it while creating
    // the class.
    py::class_<Result> result(m, (name + "Result").c_str(), docs.result.Get("__class__"));
    DeclareResultInterface<Client>(result, docs.result);
    DeclareSharedClientSolution(m, docs.solution);
    py::class_<Timing> timing(m, (name + "ResultTiming").c_str(), docs.timing.Get("__class__"));
    // Calling the Python object forwards to the call operator of the native timing.
    timing.def("__call__", [](Timing const& t) { return t(); });
    return timing;
}

}  // namespace libtarro::python
