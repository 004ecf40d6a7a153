// Python classes of the Hitachi CMOS annealer client: output settings,
// parameters, the client, its result (with the shared ClientSolution) and
// timing.

#include <memory>
#include <string>

#include "client/hitachi/hitachi_client.hpp"
#include "python/client_result.hpp"
#include "python/common.hpp"
#include "python/declarations.hpp"
#include "python/declare_client.hpp"
#include "python/hitachi_doc.hpp"

namespace libtarro::python {
namespace {

using client::HitachiClient;
using Outputs = HitachiClient::Parameters::Outputs;
using Parameters = HitachiClient::Parameters;
using Result = client::ClientResult<HitachiClient, std::nullptr_t>;
using Timing = client::Timing<HitachiClient, std::nullptr_t>;

}  // namespace

// Works from the inside out: output settings, then the parameters that contain them, then the
// client, and last the extra fields of its result and timing classes.
void DeclareHitachiClient(py::module_& m, std::string const& name) {
    // Lives until the end of the function, because the result and timing tables are read again
    // after the client has been declared.
    HitachiClientDocstrings docs = MakeHitachiClientDocstrings();

    // Outputs and parameters: no constructors; obtained from a client.
    std::string const parameters_name = name + "Parameters";
    // For the name "X" the two classes are "XParametersOutputs" and "XParameters".
    DeclareParameterClass<Outputs>(m, parameters_name + "Outputs", docs.outputs);
    auto parameters = DeclareParameterClass<Parameters>(m, parameters_name, docs.parameters);
    // Ties the two classes together: the outputs member of a parameters object becomes its
    // "outputs" property.
    DefRecordView(parameters, "outputs", &Parameters::outputs, docs.parameters);

    // The settings are given by name, and the callback adds the constructor and the parameters
    // property.
    auto classes = DeclareClient<HitachiClient>(
        m, name, {docs.client, docs.result, docs.timing},
        {.settings = {"url", "token", "proxy", "write_request_data", "write_response_data",
                      "read_timeout"}},
        [&](py::class_<HitachiClient>& c) {
            c.def(py::init([](std::string const& token, std::string const& url,
                              std::string const& proxy) {
                      // The three strings are passed on unchanged, empty ones included, so the
                      // native constructor decides what an omitted argument means. Returning a
                      // unique_ptr hands ownership to pybind11 without copying or moving the
                      // client.
                      return std::make_unique<HitachiClient>(token, url, proxy);
                  }),
                  py::arg("token") = "", py::arg("url") = "", py::arg("proxy") = "");
            DefParameters(c, docs.client);
        });
    // These getters return by value, so what Python receives does not refer back into the result.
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
