// Python classes of the NEC vector annealing client: parameters, the client,
// per-solution information, the result (with the shared ClientSolution) and
// timing.

#include <chrono>
#include <string>

#include "client/nec/nec_client.hpp"
#include "python/client_result.hpp"
#include "python/common.hpp"
#include "python/declarations.hpp"
#include "python/nec_doc.hpp"

namespace libtarro::python {
namespace {

using client::NECClient;
using Parameters = NECClient::Parameters;
using Result = client::ClientResult<NECClient, std::nullptr_t>;
using SolutionInfo = Result::SolutionInfo;
using Timing = client::Timing<NECClient, std::nullptr_t>;
using client::nec::VectorMode;

std::string LastComponent(std::string const& qualified) {
    auto const at = qualified.rfind("::");
    return at == std::string::npos ? qualified : qualified.substr(at + 2);
}

/// A text setting whose setter returns the text it was given.
template <class Member>
void DefText(py::class_<NECClient>& c, char const* name, Member NECClient::*member,
             char const* doc) {
    c.def_property(
        name, [member](NECClient& client) { return (client.*member).get(); },
        [member](NECClient& client, std::string const& value) {
            (client.*member).set(value);
            return value;
        },
        doc);
}

}  // namespace

void DeclareNECClient(py::module_& m, std::string const& name) {
    client::NECClientDocstrings docs = client::MakeNECClientDocstrings();

    // 1. Parameters.
    auto& pd = docs.parameter_docs;
    py::class_<Parameters> parameters(
        m, (name + LastComponent("libtarro::client::NECClient::Parameters")).c_str(),
        pd.Get("__class__"));
    DefAccessorProperty(parameters, "num_reads", &Parameters::num_reads, pd);
    DefAccessorProperty(parameters, "num_results", &Parameters::num_results, pd);
    DefAccessorProperty(parameters, "num_sweeps", &Parameters::num_sweeps, pd);
    DefAccessorProperty(parameters, "beta_range", &Parameters::beta_range, pd);
    DefAccessorProperty(parameters, "beta_list", &Parameters::beta_list, pd);
    DefAccessorProperty(parameters, "dense", &Parameters::dense, pd);
    parameters.def_property(
        "vector_mode",
        [](Parameters& p) -> py::object {
            auto const& mode = p.vector_mode.get();
            if (!mode) return py::none();
            return py::str(*mode == VectorMode::Accuracy ? "accuracy" : "speed");
        },
        [](Parameters& p, std::string const& text) {
            if (text == "speed") {
                p.vector_mode.set(VectorMode::Speed);
            } else if (text == "accuracy") {
                p.vector_mode.set(VectorMode::Accuracy);
            } else {
                throw std::invalid_argument("Vector mode must be either \"speed\" or \"accuracy\"");
            }
        },
        pd.Get("vector_mode"));
    parameters.def_property(
        "timeout",
        [](Parameters& p) -> py::object {
            auto const& t = p.timeout.get();
            if (!t) return py::none();
            return py::int_(static_cast<long long>(t->count()));
        },
        [](Parameters& p, int seconds) { p.timeout.set(std::chrono::seconds(seconds)); },
        pd.Get("timeout"));
    DefAccessorProperty(parameters, "ve_num", &Parameters::ve_num, pd);

    // 2. The client.
    auto& cd = docs.client_docs;
    py::class_<NECClient> c(m, name.c_str(), cd.Get("__class__"));
    DeclareClientInterface(c, cd);
    c.def(py::init([](std::string const& token, std::string const& proxy) {
              NECClient temporary;
              if (!token.empty()) temporary.token.set(token);
              if (!proxy.empty()) temporary.proxy.set(proxy);
              return std::make_unique<NECClient>(temporary);
          }),
          py::arg("token") = "", py::arg("proxy") = "");
    DefText(c, "token", &NECClient::token, cd.Get("token"));
    DefText(c, "url", &NECClient::url, "");
    DefText(c, "proxy", &NECClient::proxy, cd.Get("proxy"));
    DefText(c, "write_request_data", &NECClient::write_request_data, cd.Get("write_request_data"));
    DefText(c, "write_response_data", &NECClient::write_response_data,
            cd.Get("write_response_data"));
    DefAccessorProperty(c, "read_timeout", &NECClient::read_timeout, cd);
    DefAccessorProperty(c, "set_onehot", &NECClient::set_onehot, cd);
    DefAccessorProperty(c, "set_andzero", &NECClient::set_andzero, cd);
    DefAccessorProperty(c, "set_orone", &NECClient::set_orone, cd);
    DefAccessorProperty(c, "set_maxone", &NECClient::set_maxone, cd);
    DefAccessorProperty(c, "set_minmaxone", &NECClient::set_minmaxone, cd);
    c.def_property_readonly(
        "parameters", [](NECClient& client) -> Parameters& { return client.parameters; },
        py::return_value_policy::reference_internal, cd.Get("parameters"));

    // 3. Per-solution information.
    auto& id = docs.solution_info_docs;
    py::class_<SolutionInfo>(m, (name + "SolutionInfo").c_str(), id.Get("__class__"))
        .def_property_readonly(
            "constraint", [](SolutionInfo const& s) { return s.constraint; }, id.Get("constraint"))
        .def_property_readonly(
            "energy", [](SolutionInfo const& s) { return s.energy; }, id.Get("energy"))
        .def_property_readonly(
            "memory_usage", [](SolutionInfo const& s) { return s.memory_usage; },
            id.Get("memory_usage"))
        .def_property_readonly(
            "spin", [](SolutionInfo const& s) { return s.spin; }, id.Get("spin"))
        .def_property_readonly(
            "time", [](SolutionInfo const& s) { return s.time; }, id.Get("time"));

    // 4. The result.
    auto& rd = docs.result_docs;
    py::class_<Result> result(m, (name + "Result").c_str(), rd.Get("__class__"));
    DeclareResultInterface<NECClient>(result, rd);
    result.def_property_readonly(
        "solution_info",
        [](py::object self) {
            Result& r = self.cast<Result&>();
            py::list list(r.solution_info.size());
            for (std::size_t i = 0; i < r.solution_info.size(); ++i) {
                list[i] = ViewOf(r.solution_info[i], self);
            }
            return list;
        },
        rd.Get("solution_info"));

    // 5. The solution class shared by all clients, once per process.
    DeclareSharedClientSolution(m, docs.solution_docs);

    // 6. Timing.
    auto& td = docs.timing_docs;
    py::class_<Timing>(m, (name + "ResultTiming").c_str(), td.Get("__class__"))
        .def("__call__", [](Timing const& t) { return t(); })
        .def_property_readonly(
            "time", [](Timing const& t) { return t.time; }, td.Get("time"))
        .def_property_readonly(
            "execution_time", [](Timing const& t) { return t.execution_time; },
            td.Get("execution_time"))
        .def_property_readonly(
            "total_time", [](Timing const& t) { return t.total_time; }, td.Get("total_time"));
}

}  // namespace libtarro::python
