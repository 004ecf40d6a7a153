// Python classes of the Hitachi CMOS annealer client: output settings,
// parameters, the client, its result (with the shared ClientSolution) and
// timing.

#include <functional>
#include <memory>

#include "client/hitachi/hitachi_client.hpp"
#include "python/client_result.hpp"
#include "python/common.hpp"
#include "python/declarations.hpp"
#include "python/hitachi_doc.hpp"

namespace libtarro::python {
namespace {

using client::HitachiClient;
using Outputs = HitachiClient::Parameters::Outputs;
using Parameters = HitachiClient::Parameters;
using Result = client::ClientResult<HitachiClient, std::nullptr_t>;
using Timing = client::Timing<HitachiClient, std::nullptr_t>;

/// A read/write Python property bound to the `Property` member `member`.
template <class Owner, class Member>
void DefSetting(py::class_<Owner>& c, char const* name, Member Owner::*member, Docstrings& docs) {
    c.def_property(
        name, [member](Owner& o) { return (o.*member).get(); },
        [member](Owner& o, typename Member::value_type const& value) {
            (o.*member).set(value);
        },
        docs.Get(name));
}

/// `version`, `num_bits` and the eight `solve` overloads; only the first
/// overload carries the text, without a generated signature list.
void DeclareSolve(py::class_<HitachiClient>& c, Docstrings& docs) {
    c.def_property_readonly(
         "version", [](HitachiClient const&) { return HitachiClient::GetVersion(); },
         docs.Get("version"))
        .def_property_readonly(
            "num_bits", [](py::object const&) { return HitachiClient::kNumBits; },
            docs.Get("num_bits"));
    char const* solve_doc = docs.Get("solve");
    py::options options;
    options.disable_function_signatures();
    c.def(
         "solve",
         [](HitachiClient const& client, Poly<Binary, double> const& poly) {
             return client.Solve(poly);
         },
         solve_doc)
        .def("solve", [](HitachiClient const& client,
                         Poly<Binary, int> const& poly) { return client.Solve(poly); })
        .def("solve", [](HitachiClient const& client,
                         Poly<Ising, double> const& poly) { return client.Solve(poly); })
        .def("solve", [](HitachiClient const& client,
                         Poly<Ising, int> const& poly) { return client.Solve(poly); })
        .def(
            "solve",
            [](HitachiClient const& client, QuboMatrix<double> const& matrix, double constant) {
                return client.Solve(matrix, constant);
            },
            py::arg("matrix"), py::arg("constant") = 0.0)
        .def(
            "solve",
            [](HitachiClient const& client, QuboMatrix<int> const& matrix, int constant) {
                return client.Solve(matrix, constant);
            },
            py::arg("matrix"), py::arg("constant") = 0)
        .def(
            "solve",
            [](HitachiClient const& client, IsingMatrix<double> const& matrix, double constant) {
                return client.Solve(matrix, constant);
            },
            py::arg("matrix"), py::arg("constant") = 0.0)
        .def(
            "solve",
            [](HitachiClient const& client, IsingMatrix<int> const& matrix, int constant) {
                return client.Solve(matrix, constant);
            },
            py::arg("matrix"), py::arg("constant") = 0);
}

}  // namespace

void DeclareHitachiClient(py::module_& m, std::string const& name) {
    HitachiClientDocstrings docs = MakeHitachiClientDocstrings();

    // Outputs and parameters: no constructors; obtained from a client.
    std::string const parameters_name = name + "Parameters";
    py::class_<Outputs> outputs(m, (parameters_name + "Outputs").c_str(),
                                docs.outputs.Get("__class__"));
    DefSetting(outputs, "spins", &Outputs::spins, docs.outputs);
    DefSetting(outputs, "energies", &Outputs::energies, docs.outputs);
    DefSetting(outputs, "execution_time", &Outputs::execution_time, docs.outputs);
    DefSetting(outputs, "num_outputs", &Outputs::num_outputs, docs.outputs);

    py::class_<Parameters> parameters(m, parameters_name.c_str(), docs.parameters.Get("__class__"));
    DefSetting(parameters, "num_executions", &Parameters::num_executions, docs.parameters);
    DefSetting(parameters, "temperature_num_steps", &Parameters::temperature_num_steps,
               docs.parameters);
    DefSetting(parameters, "temperature_step_length", &Parameters::temperature_step_length,
               docs.parameters);
    DefSetting(parameters, "temperature_initial", &Parameters::temperature_initial,
               docs.parameters);
    DefSetting(parameters, "temperature_target", &Parameters::temperature_target, docs.parameters);
    parameters.def_property_readonly(
        "outputs", [](Parameters& p) -> Outputs& { return p.outputs; },
        py::return_value_policy::reference_internal, docs.parameters.Get("outputs"));

    py::class_<HitachiClient> c(m, name.c_str(), docs.client.Get("__class__"));
    DeclareSolve(c, docs.client);
    c.def(py::init([](std::string const& token, std::string const& url, std::string const& proxy) {
              return std::make_unique<HitachiClient>(token, url, proxy);
          }),
          py::arg("token") = "", py::arg("url") = "", py::arg("proxy") = "");
    DefSetting(c, "url", &HitachiClient::url, docs.client);
    DefSetting(c, "token", &HitachiClient::token, docs.client);
    DefSetting(c, "proxy", &HitachiClient::proxy, docs.client);
    DefSetting(c, "write_request_data", &HitachiClient::write_request_data, docs.client);
    DefSetting(c, "write_response_data", &HitachiClient::write_response_data, docs.client);
    DefAccessorProperty(c, "read_timeout", &HitachiClient::read_timeout, docs.client);
    c.def_property_readonly(
        "parameters", [](HitachiClient& client) -> Parameters& { return client.parameters; },
        py::return_value_policy::reference_internal, docs.client.Get("parameters"));

    py::class_<Result> result(m, (name + "Result").c_str(), docs.result.Get("__class__"));
    DeclareResultInterface<HitachiClient>(result, docs.result);
    result
        .def_property_readonly(
            "job_id", [](Result const& r) { return r.job_id; }, docs.result.Get("job_id"))
        .def_property_readonly(
            "status", [](Result const& r) { return r.status; }, docs.result.Get("status"));

    DeclareSharedClientSolution(m, docs.solution);

    py::class_<Timing> timing(m, (name + "ResultTiming").c_str(), docs.timing.Get("__class__"));
    timing.def("__call__", [](Timing const& t) { return t(); })
        .def_property_readonly(
            "execution_time", [](Timing const& t) { return t.execution_time; },
            docs.timing.Get("execution_time"));
}

}  // namespace libtarro::python
