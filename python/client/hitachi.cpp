// Python classes of the Hitachi CMOS annealer client: output settings,
// parameters, the client, its result (with the shared ClientSolution) and
// timing.

#include <memory>
#include <string>

#include "client/hitachi/hitachi_client.hpp"
#include "python/client/client_result.hpp"
#include "python/client/declare_client.hpp"
#include "python/client/hitachi_doc.hpp"
#include "python/common/common.hpp"
#include "python/common/declarations.hpp"

namespace libtarro::python {
namespace {

using client::HitachiClient;
using Outputs = HitachiClient::Parameters::Outputs;
using Parameters = HitachiClient::Parameters;
using Result = client::ClientResult<HitachiClient, std::nullptr_t>;
using Timing = client::Timing<HitachiClient, std::nullptr_t>;

}  // namespace

void DeclareHitachiClient(py::module_& m, std::string const& name) {
    HitachiClientDocstrings docs = MakeHitachiClientDocstrings();

    // Outputs and parameters: no constructors; obtained from a client.
    std::string const parameters_name = name + "Parameters";
    py::class_<Outputs> outputs(m, (parameters_name + "Outputs").c_str(),
                                docs.outputs.Get("__class__"));
    DefAccessorProperty(outputs, "spins", &Outputs::spins, docs.outputs);
    DefAccessorProperty(outputs, "energies", &Outputs::energies, docs.outputs);
    DefAccessorProperty(outputs, "execution_time", &Outputs::execution_time, docs.outputs);
    DefAccessorProperty(outputs, "num_outputs", &Outputs::num_outputs, docs.outputs);

    py::class_<Parameters> parameters(m, parameters_name.c_str(), docs.parameters.Get("__class__"));
    DefAccessorProperty(parameters, "num_executions", &Parameters::num_executions, docs.parameters);
    DefAccessorProperty(parameters, "temperature_num_steps", &Parameters::temperature_num_steps,
                        docs.parameters);
    DefAccessorProperty(parameters, "temperature_step_length", &Parameters::temperature_step_length,
                        docs.parameters);
    DefAccessorProperty(parameters, "temperature_initial", &Parameters::temperature_initial,
                        docs.parameters);
    DefAccessorProperty(parameters, "temperature_target", &Parameters::temperature_target,
                        docs.parameters);
    parameters.def_property_readonly(
        "outputs", [](Parameters& p) -> Outputs& { return p.outputs; },
        py::return_value_policy::reference_internal, docs.parameters.Get("outputs"));

    auto classes = DeclareClient<HitachiClient>(
        m, name, {docs.client, docs.result, docs.timing},
        {.settings = {"url", "token", "proxy", "write_request_data", "write_response_data",
                      "read_timeout"}},
        [&](py::class_<HitachiClient>& c) {
            c.def(py::init([](std::string const& token, std::string const& url,
                              std::string const& proxy) {
                      return std::make_unique<HitachiClient>(token, url, proxy);
                  }),
                  py::arg("token") = "", py::arg("url") = "", py::arg("proxy") = "");
            DefParameters(c, docs.client);
        });
    classes.result
        .def_property_readonly(
            "job_id", [](Result const& r) { return r.job_id; }, docs.result.Get("job_id"))
        .def_property_readonly(
            "status", [](Result const& r) { return r.status; }, docs.result.Get("status"));
    classes.timing.def_property_readonly(
        "execution_time", [](Timing const& t) { return t.execution_time; },
        docs.timing.Get("execution_time"));
}
}  // namespace libtarro::python
