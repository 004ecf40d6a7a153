// Python classes of the Gurobi client: parameters, the client, its result
// (with the shared ClientSolution), timing and status.

#include <boost/core/demangle.hpp>
#include <typeinfo>

#include "client/gurobi/gurobi_client.hpp"
#include "python/client/client_result.hpp"
#include "python/client/declare_client.hpp"
#include "python/client/gurobi_doc.hpp"
#include "python/common/common.hpp"
#include "python/common/declarations.hpp"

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
    return UnqualifiedName(boost::core::demangle(typeid(T).name()));
}

/// Saves the signature setting, switches generated signatures off, and restores
/// the setting on every way out.
class NoSignatures {
public:
    NoSignatures() { options_.disable_function_signatures(); }

private:
    py::options options_;
};

/// `tune` on the four quadratic model kinds, then on the eight model inputs;
/// the family's text rides on its last overload.
void DefTune(py::class_<GurobiClient>& c, Docstrings& docs) {
    NoSignatures scope;
    auto model = [&]<class M>() {
        c.def(
            "tune", [](GurobiClient const& client, M& model) { return client.TuneProblem(model); },
            py::arg("model"));
    };
    model.template operator()<QuadraticModel<Binary, double, double, double>>();
    model.template operator()<QuadraticModel<Binary, int, int, int>>();
    model.template operator()<QuadraticModel<Ising, double, double, double>>();
    model.template operator()<QuadraticModel<Ising, int, int, int>>();
    DefModelInputOverloads(
        c, "tune",
        [](GurobiClient const& client, auto const&... input) {
            return client.TuneProblem(input...);
        },
        nullptr, docs.Get("tune"));
}

}  // namespace

/// The version of the Gurobi library the client loads, which the client class
/// does not state itself.
template <>
struct VersionAdapter<GurobiClient> {
    static std::string Get(GurobiClient const&) { return client::GurobiVersion(); }
};

void DeclareGurobiClient(py::module_& m, std::string const& name) {
    GurobiClientDocstrings docs = MakeGurobiClientDocstrings();

    // 1. Parameters (durations in seconds).
    DeclareParameterClass<Parameters>(m, name + NestedName<Parameters>(), docs.parameters,
                                      DefDurationRow<double>{});

    // 2. The client, its result (with the shared ClientSolution) and timing.
    auto& cd = docs.client;
    auto classes = DeclareClient<GurobiClient>(
        m, name, {cd, docs.result, docs.timing}, {}, [&](py::class_<GurobiClient>& c) {
            c.def(py::init<>());
            DefParameters(c, cd);
            // The path setters check the path.
            DefAccessorProperty(c, "gurobi_path", &GurobiClient::gurobi_path, cd);
            DefAccessorProperty(c, "write_model", &GurobiClient::write_model, cd);
            DefAccessorProperty(c, "write_solution", &GurobiClient::write_solution, cd);
            DefTune(c, cd);
        });
    classes.result.def_property_readonly(
        "status", [](Result& r) -> Status& { return r.status; }, docs.result.Get("status"));
    // Timing, in seconds; called, in milliseconds.
    classes.timing.def_readonly("runtime", &Timing::runtime, docs.timing.Get("runtime"));

    // 3. Status.
    auto& sd = docs.status;
    py::class_<Status> status(m, (name + "Result" + NestedName<Status>()).c_str(),
                              sd.Get("__class__"));
    status.def_readonly("optimal", &Status::optimal, sd.Get("optimal"))
        .def_readonly("time_limit", &Status::time_limit, sd.Get("time_limit"))
        .def_readonly("value", &Status::value, sd.Get("value"))
        .def_readonly("status_code", &Status::status_code, sd.Get("status_code"));
}

}  // namespace libtarro::python
