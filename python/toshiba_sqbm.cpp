// Python classes of the Toshiba SQBM+ client: parameters, the client, the
// result with its timing, result parameters and other solutions.

#include "client/toshiba/sqbm_client.hpp"
#include "python/client_result.hpp"
#include "python/common.hpp"
#include "python/declarations.hpp"
#include "python/toshiba_bind.hpp"
#include "python/toshiba_doc.hpp"

namespace libtarro::python {
namespace {

using client::ToshibaSqbm2Client;
using Parameters = ToshibaSqbm2Client::Parameters;
using Result = client::ClientResult<ToshibaSqbm2Client, std::nullptr_t>;
using Timing = client::Timing<ToshibaSqbm2Client, std::nullptr_t>;
using ResultParameters = Result::ToshibaSqbm2ResultParameters;
using OthersSolution = Result::ToshibaSqbm2ClientSolution;
namespace tb = toshiba_bind;
namespace toshiba2 = client::toshiba2;

}  // namespace

void DeclareToshibaSqbm2Client(py::module_& m, std::string const& name) {
    ToshibaSqbm2ClientDocstrings docs = MakeToshibaSqbm2ClientDocstrings();

    // 1. Parameters.
    tb::DeclareParameters<Parameters>(m, name + "Parameters", docs.parameters);

    // 2. The client.
    py::class_<ToshibaSqbm2Client> c(m, name.c_str(), docs.client.Get("__class__"));
    DeclareClientInterface(c, docs.client);
    c.def(py::init([](std::string const& token, std::string const& url, std::string const& proxy) {
              ToshibaSqbm2Client client;
              if (!url.empty()) client.url.set(url);
              if (!proxy.empty()) client.proxy.set(proxy);
              if (!token.empty()) client.token.set(token);
              return client;
          }),
          py::arg("token") = "", py::arg("url") = "", py::arg("proxy") = "");
    tb::DefConnectionSettings(c, docs.client);
    tb::DefText(c, "request_data_type", &ToshibaSqbm2Client::request_data_type,
                toshiba2::kRequestDataTypeTable, docs.client);
    tb::DefText(c, "solver", &ToshibaSqbm2Client::solver_type, toshiba2::kSolverTypeTable,
                docs.client);
    c.def_property_readonly(
        "parameters", [](ToshibaSqbm2Client& client) -> Parameters& { return client.parameters; },
        docs.client.Get("parameters"));

    // 3. The result.
    auto& rd = docs.result;
    py::class_<Result> result(m, (name + "Result").c_str(), rd.Get("__class__"));
    DeclareResultInterface<ToshibaSqbm2Client>(result, rd);
    result.def_readonly("id", &Result::id, rd.Get("id"))
        .def_readonly("runs", &Result::runs, rd.Get("runs"));
    tb::DefOthers(result, rd);
    result
        .def_property_readonly(
            "message",
            [](Result const& r) {
                return std::string(toshiba2::kFinishReasonTable.ToText(r.message));
            },
            rd.Get("message"))
        .def_readonly("value", &Result::value, rd.Get("value"))
        .def_property_readonly(
            "parameters", [](Result& r) -> ResultParameters& { return r.parameters; },
            rd.Get("parameters"));

    // 4. The solution class shared by all clients, once per process.
    DeclareSharedClientSolution(m, docs.solution);

    // 5. Timing and result parameters.
    tb::DeclareTiming<Timing>(m, name + "ResultTiming", docs.timing);
    auto& qd = docs.result_parameters;
    py::class_<ResultParameters>(m, (name + "ResultParameters").c_str(), qd.Get("__class__"))
        .def_readonly("algo", &ResultParameters::algo, qd.Get("algo"))
        .def_readonly("C", &ResultParameters::C, qd.Get("C"))
        .def_readonly("dt", &ResultParameters::dt, qd.Get("dt"))
        .def_readonly("steps", &ResultParameters::steps, qd.Get("steps"));

    // 6. The other solutions: no Python base class, own value properties.
    auto& sd = docs.solution;
    py::class_<OthersSolution>(m, (name + "ResultOthersSolution").c_str())
        .def_property_readonly("parameters",
                               [](OthersSolution& s) -> ResultParameters& { return s.parameters; })
        .def_property_readonly(
            "values", [](OthersSolution const& s) { return s.values; }, sd.Get("values"))
        .def_property_readonly(
            "energy", [](OthersSolution const& s) { return s.energy; }, sd.Get("energy"))
        .def_property_readonly(
            "frequency", [](OthersSolution const& s) { return s.frequency; }, sd.Get("frequency"));
}

}  // namespace libtarro::python
