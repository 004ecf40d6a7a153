// Python classes of the QAOA clients (`QiskitClient`, `QulacsClient`): the
// parameters, the client with its `solve` overloads, the result and the timing.
// One declaration template serves both; the Qiskit client adds its device,
// backend and token.

#include <string>
#include <type_traits>
#include <vector>

#include "client/qaoa/qaoa_client.hpp"
#include "python/client/client_docs.hpp"
#include "python/client/client_result.hpp"
#include "python/client/declare_client.hpp"
#include "python/client/qaoa_doc.hpp"
#include "python/common/common.hpp"
#include "python/common/declarations.hpp"

namespace libtarro::python {

/// The QAOA clients report the version of the package that runs them.
template <>
struct VersionAdapter<client::QiskitClient> {
    // The argument only selects this specialisation; no state of the client is read.
    static std::string Get(client::QiskitClient const&) { return client::GetQaoaPackageVersion(); }
};
template <>
struct VersionAdapter<client::QulacsClient> {
    static std::string Get(client::QulacsClient const&) { return client::GetQaoaPackageVersion(); }
};

namespace {

using client::QiskitClient;
using client::QulacsClient;

// Builds the four help tables for one client. Keys such as total_time are the Python names that
// DeclareQaoaClient later passes to Get, so a key changed here must change there too. name is the
// Python class name and goes into the cross references and the example.
template <class Client>
QaoaClientDocstrings MakeDocstrings(std::string const& name) {
    namespace d = qaoa_doc;
    constexpr bool kQiskit = std::is_same_v<Client, QiskitClient>;
    char const* const product = kQiskit ? "Qiskit" : "Qulacs";
    QaoaClientDocstrings docs;
    // The joined texts start from std::string because two character pointers cannot be added. The
    // default for shots is written out per client, 1024 for Qiskit and 1000000 for Qulacs; it is
    // text only and is not read from the parameter class.
    docs.parameters
        .Add("__class__",
             std::string("A parameter class of the ") + product + " client.\n" + d::kQaoaLine)
        .Add("shots",
             std::string("The number of executions of each quantum circuit in the tune and run "
                         "phases.\n\nDefault: ") +
                 (kQiskit ? "1024" : "1000000") + "\n\n:type: int\n")
        .Add("reps", d::kReps)
        .Add("optimizer", d::kOptimizer)
        .Add("n_hot_encoding", d::kNHotEncoding);
    // The Qiskit text for {device} begins with a line break because the placeholder sits directly
    // behind the constructor call in the example. For Qulacs the next example line follows that
    // call at once.
    docs.client
        .Add("__class__", kQiskit ? "A class for using Qiskit IBM Quantum client."
                                  : "A class for using Qulacs client.")
        .Add("__init__", "")
        .Add("parameters", FillText(d::kParameters, {{"client", name}}))
        .Add("version", d::kVersion)
        .Add("num_bits", d::kNumBits)
        .Add("solve", client_docs::kSolveSignature,
             client_docs::SolveText(
                 name, FillText(d::kSolveExample,
                                {{"client", name},
                                 {"device", kQiskit ? "\n        >>> client.device = \"CPU\"\n"
                                                      "        >>> client.backend = \"automatic\""
                                                    : ""}})));
    // DeclareQaoaClient looks these three up in its Qiskit branch only, so the Qulacs table does
    // without them.
    if constexpr (kQiskit) {
        docs.client.Add("device", d::kDevice).Add("token", d::kToken).Add("backend", d::kBackend);
    }
    docs.result.Add("__class__", "").Add("timing", "").Add("solutions", "");
    std::string const running =
        kQiskit ? "Time spent on the machine or simulator, tuning plus measurement, measured in "
                  "seconds.\n\n:type: float\n"
                : "Time spent running the Qulacs simulator, tuning plus measurement, measured in "
                  "seconds.\n\n:type: float\n";
    // The key of the running time depends on the client and must match the property declared in
    // the same branch of DeclareQaoaClient: machine_running_time or qulacs_running_time.
    docs.timing.Add("__class__", "")
        .Add("total_time", d::kTotalTime)
        .Add(kQiskit ? "machine_running_time" : "qulacs_running_time", running)
        .Add("classical_optimization_time", d::kClassicalOptimizationTime)
        .Add("execution_time", std::string("The sum of the classical optimization time and the ") +
                                   (kQiskit ? "machine" : "Qulacs") +
                                   " running time, measured in seconds.\n\n:type: float\n");
    return docs;
}

// Registers the parameter class first, then the client with its result and timing. The parameter
// class is named by suffix, so QiskitClient gives QiskitClientParameters. The timing properties
// are added last, because DeclareClient has to return the timing class object before anything can
// be defined on it.
template <class Client>
void DeclareQaoaClient(py::module_& m, std::string const& name) {
    using Parameters = typename Client::Parameters;
    using Timing = client::Timing<Client, std::nullptr_t>;
    constexpr bool kQiskit = std::is_same_v<Client, QiskitClient>;
    QaoaClientDocstrings docs = MakeDocstrings<Client>(name);

    // 1. Parameters.
    DeclareParameterClass<Parameters>(m, name + "Parameters", docs.parameters);

    // 2. The client, its result (with the shared ClientSolution) and timing.
    auto classes = DeclareClient<Client>(
        m, name, {docs.client, docs.result, docs.timing}, {}, [&](py::class_<Client>& c) {
            if constexpr (kQiskit) {
                // An empty argument leaves its accessor untouched, so the client keeps the state
                // it was constructed with: QiskitClient("abc") sets the token but not the backend.
                // The unique_ptr hands ownership to pybind11 without copying or moving the client.
                c.def(py::init([](std::string const& token, std::string const& backend) {
                          auto client = std::make_unique<Client>();
                          if (!token.empty()) client->token.set(token);
                          if (!backend.empty()) client->backend.set(backend);
                          return client;
                      }),
                      py::arg("token") = "", py::arg("backend") = "", docs.client.Get("__init__"));
                DefAccessorProperty(c, "backend", &Client::backend, docs.client);
                DefAccessorProperty(c, "token", &Client::token, docs.client);
                // The device has no constructor argument, so Python code sets it through this
                // property after construction.
                DefAccessorProperty(c, "device", &Client::device, docs.client);
            } else {
                // The nested call creates a single object under C++17 copy elision. pybind11 then
                // moves it into the Python instance, so the client type has to be movable.
                c.def(py::init([] { return Client(Client()); }), docs.client.Get("__init__"));
            }
            DefParameters(c, docs.client);
            // The caller's objective and constraints are copied: the penalties
            // built for the run stay out of them. These overloads keep their
            // generated signatures, so they come before the result class.
            c.def("solve",
                  [](Client& client, Poly<Ising, double> poly,
                     std::vector<ConstraintTerm<Ising, double, double>> terms) {
                      // pybind11 tries overloads in the order they were registered, so the Ising
                      // form is tested before the Binary one. In both, the objective and the
                      // constraint terms share one variable type.
                      return client.Solve(poly, terms);
                  })
                .def("solve", [](Client& client, Poly<Binary, double> poly,
                                 std::vector<ConstraintTerm<Binary, double, double>> terms) {
                    return client.Solve(poly, terms);
                });
        });

    // Timing, in seconds; calling it gives milliseconds.
    auto& timing = classes.timing;
    timing.def_property_readonly(
        "total_time", [](Timing const& t) { return t.total_time; }, docs.timing.Get("total_time"));
    // The branch not taken is never instantiated, so each Timing type needs only its own running
    // time field. A plain if would require both fields in both types.
    if constexpr (kQiskit) {
        timing.def_property_readonly(
            "machine_running_time", [](Timing const& t) { return t.machine_running_time; },
            docs.timing.Get("machine_running_time"));
    } else {
        timing.def_property_readonly(
            "qulacs_running_time", [](Timing const& t) { return t.qulacs_running_time; },
            docs.timing.Get("qulacs_running_time"));
    }
    timing
        .def_property_readonly(
            "classical_optimization_time",
            [](Timing const& t) { return t.classical_optimization_time; },
            docs.timing.Get("classical_optimization_time"))
        .def_property_readonly(
            "execution_time", [](Timing const& t) { return t.execution_time; },
            docs.timing.Get("execution_time"));
}

}  // namespace

// The caller picks the Python name; the name of the parameter class and the client name in the
// help example follow from it.
void DeclareQiskitClient(py::module_& m, std::string const& name) {
    DeclareQaoaClient<QiskitClient>(m, name);
}

void DeclareQulacsClient(py::module_& m, std::string const& name) {
    DeclareQaoaClient<QulacsClient>(m, name);
}

}  // namespace libtarro::python
