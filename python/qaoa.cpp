// Python classes of the QAOA clients (`QiskitClient`, `QulacsClient`): the
// parameters, the client with its `solve` overloads, the result and the timing.
// One declaration template serves both; the Qiskit client adds its device,
// backend and token.

#include <boost/format.hpp>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "client/qaoa/qaoa_client.hpp"
#include "python/client_result.hpp"
#include "python/common.hpp"
#include "python/declarations.hpp"
#include "python/qaoa_doc.hpp"

namespace libtarro::python {
namespace {

using client::QiskitClient;
using client::QulacsClient;

/// A read/write Python property bound to the `Property` member `member`.
template <class Owner, class Member>
void DefSetting(py::class_<Owner>& c, char const* name, Member Owner::*member, Docstrings& docs) {
    // The getter lambda has no declared return type, so it returns by value: Python gets a copy,
    // and changing that copy does not reach the setting. Assignment goes through `set`. A Python
    // value that does not convert to `value_type` raises TypeError before `set` runs.
    c.def_property(
        name, [member](Owner& o) { return (o.*member).get(); },
        [member](Owner& o, typename Member::value_type const& value) {
            (o.*member).set(value);
        },
        docs.Get(name));
}

// Feeds `values` in order into the directives of `text`, so the first value fills `%1%`. The count
// must match what the text expects: boost::format throws on an extra value, and `str()` throws
// when one is absent. A literal percent sign in the text has to be doubled.
std::string Fill(char const* text, std::initializer_list<std::string> values) {
    boost::format format(text);
    for (auto const& v : values) format % v;
    return format.str();
}

// Builds the texts under the keys that `DeclareQaoaClient` later passes to `Get`. A property
// renamed there needs its key renamed here too. `name` goes into the texts that mention the Python
// class, so they follow the name chosen at registration.
template <class Client>
QaoaClientDocstrings MakeDocstrings(std::string const& name) {
    namespace d = qaoa_doc;
    constexpr bool kQiskit = std::is_same_v<Client, QiskitClient>;
    char const* const product = kQiskit ? "Qiskit" : "Qulacs";
    QaoaClientDocstrings docs;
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
    // `kSolve` is filled with four values for both clients: the class name three times, then the
    // lines setting device and backend. Qulacs has no such lines but still passes a fourth value,
    // because the argument count has to stay the same.
    docs.client
        .Add("__class__", kQiskit ? "A class for using Qiskit IBM Quantum client."
                                  : "A class for using Qulacs client.")
        .Add("__init__", "")
        .Add("parameters", Fill(d::kParameters, {name}))
        .Add("version", d::kVersion)
        .Add("num_bits", d::kNumBits)
        .Add("solve", Fill(d::kSolve, {name, name, name,
                                       kQiskit ? "\n        >>> client.device = \"CPU\"\n"
                                                 "        >>> client.backend = \"automatic\""
                                               : ""}));
    // These keys serve the three properties that are bound for the Qiskit client alone.
    if constexpr (kQiskit) {
        docs.client.Add("device", d::kDevice).Add("token", d::kToken).Add("backend", d::kBackend);
    }
    docs.result.Add("__class__", "").Add("timing", "").Add("solutions", "");
    docs.solution.Add("__class__", "")
        .Add("values", d::kValues)
        .Add("energy", d::kEnergy)
        .Add("frequency", d::kFrequency);
    std::string const running =
        kQiskit ? "Time spent on the machine or simulator, tuning plus measurement, measured in "
                  "seconds.\n\n:type: float\n"
                : "Time spent running the Qulacs simulator, tuning plus measurement, measured in "
                  "seconds.\n\n:type: float\n";
    // The key of the running time depends on the client and must equal the property name bound in
    // the matching branch of `DeclareQaoaClient`.
    docs.timing.Add("__class__", "")
        .Add("__call__", "")
        .Add("total_time", d::kTotalTime)
        .Add(kQiskit ? "machine_running_time" : "qulacs_running_time", running)
        .Add("classical_optimization_time", d::kClassicalOptimizationTime)
        .Add("execution_time", std::string("The sum of the classical optimization time and the ") +
                                   (kQiskit ? "machine" : "Qulacs") +
                                   " running time, measured in seconds.\n\n:type: float\n");
    return docs;
}

// Registers the classes of one client under names derived from `name`: for "X" these are
// `XParameters`, `X`, `XResult` and `XResultTiming`. pybind11 refuses to register the same C++
// type twice, so a second call for the same client throws.
template <class Client>
void DeclareQaoaClient(py::module_& m, std::string const& name) {
    using Parameters = typename Client::Parameters;
    using Result = client::ClientResult<Client, std::nullptr_t>;
    using Timing = client::Timing<Client, std::nullptr_t>;
    constexpr bool kQiskit = std::is_same_v<Client, QiskitClient>;
    QaoaClientDocstrings docs = MakeDocstrings<Client>(name);

    // 1. Parameters.
    py::class_<Parameters> parameters(m, (name + "Parameters").c_str(),
                                      docs.parameters.Get("__class__"));
    // No constructor is bound for the parameters, so Python cannot create them by calling the
    // class; it reaches a client's own set through `client.parameters`.
    DefSetting(parameters, "shots", &Parameters::shots, docs.parameters);
    DefSetting(parameters, "reps", &Parameters::reps, docs.parameters);
    DefSetting(parameters, "n_hot_encoding", &Parameters::n_hot_encoding, docs.parameters);
    DefSetting(parameters, "optimizer", &Parameters::optimizer, docs.parameters);

    // 2. The client.
    py::class_<Client> c(m, name.c_str(), docs.client.Get("__class__"));
    // Neither value depends on the state of the instance. `num_bits` takes the plain Python
    // object, so its getter needs no conversion to `Client`.
    c.def_property_readonly(
         "version", [](Client const&) { return client::GetQaoaPackageVersion(); },
         docs.client.Get("version"))
        .def_property_readonly(
            "num_bits", [](py::object const&) { return Client::kNumBits; },
            docs.client.Get("num_bits"));
    {
        // Only the first overload carries the text, which brings its own
        // signature line.
        char const* solve_doc = docs.client.Get("solve");
        // The options object restores the previous setting when it is destroyed, so the enclosing
        // block limits the change to the overloads defined inside it.
        py::options options;
        options.disable_function_signatures();
        // pybind11 tries overloads in definition order, first without implicit conversions and
        // then with them. The order therefore matters for an argument that several overloads
        // accept.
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
                [](Client& client, QuboMatrix<double> const& matrix, double constant) {
                    return client.Solve(matrix, constant);
                },
                py::arg("matrix"), py::arg("constant") = 0.0)
            .def(
                "solve",
                [](Client& client, QuboMatrix<int> const& matrix, int constant) {
                    // pybind11 does not convert a Python float to int, so a call with
                    // `constant=0.5` cannot match this overload, whatever the matrix is.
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
    // `if constexpr` discards the other branch, so `QulacsClient` needs no `token`, `backend` or
    // `device` member.
    if constexpr (kQiskit) {
        c.def(py::init([](std::string const& token, std::string const& backend) {
                  auto client = std::make_unique<Client>();
                  // An empty argument counts as not given and leaves the property as the client's
                  // constructor set it. Passing only `backend="x"` thus calls `set` once, on the
                  // backend. If `set` throws, the unique_ptr frees the client and no Python object
                  // results.
                  if (!token.empty()) client->token.set(token);
                  if (!backend.empty()) client->backend.set(backend);
                  return client;
              }),
              py::arg("token") = "", py::arg("backend") = "", docs.client.Get("__init__"));
        DefSetting(c, "backend", &Client::backend, docs.client);
        DefSetting(c, "token", &Client::token, docs.client);
        DefSetting(c, "device", &Client::device, docs.client);
    } else {
        // Copy elision makes this a single default construction. pybind11 then moves the returned
        // value into its own heap object, so the client type must be movable or copyable.
        c.def(py::init([] { return Client(Client()); }), docs.client.Get("__init__"));
    }
    // The explicit reference return type is essential: without it the lambda would return a copy,
    // and `client.parameters.shots = 10` would change only that copy. The property's default
    // policy also keeps the client alive while Python holds the parameters.
    c.def_property_readonly(
        "parameters", [](Client& client) -> Parameters& { return client.parameters; },
        docs.client.Get("parameters"));
    // The caller's objective and constraints are copied: the penalties built
    // for the run stay out of them.
    c.def("solve",
          [](Client& client, Poly<Ising, double> poly,
             std::vector<ConstraintTerm<Ising, double, double>> terms) {
              // `poly` and `terms` belong to this call and are passed as lvalues, so `Solve` can
              // modify them in place. The objective and its constraints must be of the same
              // variable kind, here Ising.
              return client.Solve(poly, terms);
          })
        .def("solve", [](Client& client, Poly<Binary, double> poly,
                         std::vector<ConstraintTerm<Binary, double, double>> terms) {
            return client.Solve(poly, terms);
        });

    // 3. The result.
    py::class_<Result> result(m, (name + "Result").c_str(), docs.result.Get("__class__"));
    DeclareResultInterface<Client>(result, docs.result);

    // 4. The solution class shared by all clients, once per process.
    DeclareSharedClientSolution(m, docs.solution);

    // 5. Timing, in seconds; calling it gives milliseconds.
    py::class_<Timing> timing(m, (name + "ResultTiming").c_str(), docs.timing.Get("__class__"));
    timing
        .def(
            "__call__", [](Timing const& t) { return t(); }, docs.timing.Get("__call__"))
        .def_property_readonly(
            "total_time", [](Timing const& t) { return t.total_time; },
            docs.timing.Get("total_time"));
    // Each client's timing has its own running time field, and the discarded branch is not
    // instantiated, so a `Timing` type needs only the field it exposes.
    if constexpr (kQiskit) {
        timing.def_property_readonly(
            "machine_running_time", [](Timing const& t) { return t.machine_running_time; },
            docs.timing.Get("machine_running_time"));
    } else {
        timing.def_property_readonly(
            "qulacs_running_time", [](Timing const& t) { return t.qulacs_running_time; },
            docs.timing.Get("qulacs_running_time"));
    }
    // Both values are read as `Timing` holds them; the sum described in the `execution_time` text
    // is not computed in this binding.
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

// The template has internal linkage, so this function and the next are how other translation units
// register the two clients.
void DeclareQiskitClient(py::module_& m, std::string const& name) {
    DeclareQaoaClient<QiskitClient>(m, name);
}

void DeclareQulacsClient(py::module_& m, std::string const& name) {
    DeclareQaoaClient<QulacsClient>(m, name);
}

}  // namespace libtarro::python
