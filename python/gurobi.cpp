// Python classes of the Gurobi client: parameters, the client, its result
// (with the shared ClientSolution), timing and status.

#include <boost/core/demangle.hpp>
#include <typeinfo>

#include "client/gurobi/gurobi_client.hpp"
#include "python/client_result.hpp"
#include "python/common.hpp"
#include "python/declarations.hpp"
#include "python/declare_client.hpp"
#include "python/gurobi_doc.hpp"

namespace libtarro::python {
namespace {

using client::GurobiClient;
using Parameters = GurobiClient::Parameters;
using Result = client::ClientResult<GurobiClient, std::nullptr_t>;
using Timing = client::Timing<GurobiClient, std::nullptr_t>;
using Status = Result::Status;

/// The last component of the qualified name of T ("Parameters" for
/// libtarro::client::GurobiClient::Parameters).
template <class T>
std::string NestedName() {
    // On GCC and Clang typeid yields a mangled name, which has no "::" to search for, so it is
    // demangled before the last component is cut out. The name is that of the type itself, so the
    // local aliases in this file do not influence it.
    return UnqualifiedName(boost::core::demangle(typeid(T).name()));
}

/// Saves the signature setting, switches generated signatures off, and restores
/// the setting on every way out.
class NoSignatures {
public:
    // The member options_ is constructed before this body runs, so the previous setting is already
    // saved when signatures are switched off.
    NoSignatures() { options_.disable_function_signatures(); }

private:
    // Its destructor puts the saved setting back, which ties the effect to the lifetime of this
    // object.
    py::options options_;
};

void DefTune(py::class_<GurobiClient>& c, Docstrings& docs) {
    // Has to be a named local that covers the whole function. An unnamed temporary would be
    // destroyed at the semicolon and restore the setting before the first overload is declared.
    NoSignatures scope;
    // The quadratic models are taken by non-const reference, so TuneProblem receives the caller's
    // own model and is able to change it; polynomials and matrices are passed as const. For the
    // matrix forms a missing constant means zero.
    c.def(
         "tune",
         [](GurobiClient const& client, QuadraticModel<Binary, double, double, double>& model) {
             return client.TuneProblem(model);
         },
         py::arg("model"))
        .def(
            "tune",
            [](GurobiClient const& client, QuadraticModel<Binary, int, int, int>& model) {
                return client.TuneProblem(model);
            },
            py::arg("model"))
        .def(
            "tune",
            [](GurobiClient const& client, QuadraticModel<Ising, double, double, double>& model) {
                return client.TuneProblem(model);
            },
            py::arg("model"))
        .def(
            "tune",
            [](GurobiClient const& client, QuadraticModel<Ising, int, int, int>& model) {
                return client.TuneProblem(model);
            },
            py::arg("model"))
        .def("tune", [](GurobiClient const& client,
                        Poly<Binary, double> const& poly) { return client.TuneProblem(poly); })
        .def("tune", [](GurobiClient const& client,
                        Poly<Binary, int> const& poly) { return client.TuneProblem(poly); })
        .def("tune", [](GurobiClient const& client,
                        Poly<Ising, double> const& poly) { return client.TuneProblem(poly); })
        .def("tune", [](GurobiClient const& client,
                        Poly<Ising, int> const& poly) { return client.TuneProblem(poly); })
        .def(
            "tune",
            [](GurobiClient const& client, QuboMatrix<double> const& matrix, double constant) {
                return client.TuneProblem(matrix, constant);
            },
            py::arg("matrix"), py::arg("constant") = 0.0)
        .def(
            "tune",
            [](GurobiClient const& client, QuboMatrix<int> const& matrix, int constant) {
                return client.TuneProblem(matrix, constant);
            },
            py::arg("matrix"), py::arg("constant") = 0)
        .def(
            "tune",
            [](GurobiClient const& client, IsingMatrix<double> const& matrix, double constant) {
                return client.TuneProblem(matrix, constant);
            },
            py::arg("matrix"), py::arg("constant") = 0.0);
    // The family's text rides on its last overload.
    char const* text = docs.Get("tune");
    // pybind11 joins the texts of an overload set into one docstring, so attaching the text to a
    // single overload shows it once. This definition is still under the NoSignatures scope above.
    c.def(
        "tune",
        [](GurobiClient const& client, IsingMatrix<int> const& matrix, int constant) {
            return client.TuneProblem(matrix, constant);
        },
        py::arg("matrix"), py::arg("constant") = 0, text);
}

}  // namespace

/// The version of the Gurobi library the client loads, which the client class
/// does not state itself.
template <>
struct VersionAdapter<GurobiClient> {
    // The argument is ignored because the version belongs to the library and not to a client
    // object. C++ requires this specialization to be declared before any use that would
    // instantiate the primary template for GurobiClient, so it stays above the function that
    // declares the client.
    static std::string Get(GurobiClient const&) { return client::GurobiVersion(); }
};

// Registers parameters, client, result, timing and status from one local set of docstring tables.
// The tables remember which texts were issued, so the steps share them by reference and must not
// ask for the same key twice.
void DeclareGurobiClient(py::module_& m, std::string const& name) {
    GurobiClientDocstrings docs = MakeGurobiClientDocstrings();

    // 1. Parameters (durations in seconds).
    DeclareParameterClass<Parameters>(m, name + NestedName<Parameters>(), docs.parameters,
                                      DefDurationRow<double>{});

    // 2. The client, its result (with the shared ClientSolution) and timing.
    auto& cd = docs.client;
    // The callback receives the client class and adds what is particular to Gurobi. The returned
    // object gives access to the result and timing classes, which are extended afterwards with
    // texts from the same tables.
    auto classes = DeclareClient<GurobiClient>(
        m, name, {cd, docs.result, docs.timing}, {}, [&](py::class_<GurobiClient>& c) {
            // Python constructs the client without arguments; paths and output settings are
            // assigned through the properties below.
            c.def(py::init<>());
            DefParameters(c, cd);
            // The path setters check the path.
            DefAccessorProperty(c, "gurobi_path", &GurobiClient::gurobi_path, cd);
            DefAccessorProperty(c, "write_model", &GurobiClient::write_model, cd);
            DefAccessorProperty(c, "write_solution", &GurobiClient::write_solution, cd);
            DefTune(c, cd);
        });
    // Returns a reference, so the status object in Python is the one inside the result, and
    // pybind11 keeps the result alive while it is in use.
    classes.result.def_property_readonly(
        "status", [](Result& r) -> Status& { return r.status; }, docs.result.Get("status"));
    // Timing, in seconds; called, in milliseconds.
    classes.timing.def_readonly("runtime", &Timing::runtime, docs.timing.Get("runtime"));

    // 3. Status.
    auto& sd = docs.status;
    // Registered after the property that returns it. This works because pybind11 looks up the
    // Python class when the getter runs, not when it is declared; both happen before the module is
    // handed to the user.
    py::class_<Status> status(m, (name + "Result" + NestedName<Status>()).c_str(),
                              sd.Get("__class__"));
    // Each field's name doubles as the key of its help text in the status table.
    status.def_readonly("optimal", &Status::optimal, sd.Get("optimal"))
        .def_readonly("time_limit", &Status::time_limit, sd.Get("time_limit"))
        .def_readonly("value", &Status::value, sd.Get("value"))
        .def_readonly("status_code", &Status::status_code, sd.Get("status_code"));
}

}  // namespace libtarro::python
