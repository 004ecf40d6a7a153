// Python classes of the ABS QUBO solver client: parameters, the client, its
// result (with the shared ClientSolution) and timing.

#include <chrono>
#include <cstdint>

#include "client/abs/abs_client.hpp"
#include "python/client/abs_doc.hpp"
#include "python/client/client_result.hpp"
#include "python/client/declare_client.hpp"
#include "python/common/common.hpp"
#include "python/common/declarations.hpp"

namespace libtarro::python {
namespace {

using client::ABSClient;
using Parameters = ABSClient::Parameters;
using Result = client::ClientResult<ABSClient, std::nullptr_t>;
using Timing = client::Timing<ABSClient, std::nullptr_t>;

/// A parameter property: None while unset; the setter takes a Python integer
/// (floats refused by the argument conversion) and hands `convert(value)` to
/// the accessor, whose check may refuse it.
template <class Member, class ToPython, class FromInteger>
void DefParameter(py::class_<Parameters>& c, char const* name, Member Parameters::*member,
                  ToPython to_python, FromInteger from_integer, Docstrings& docs) {
    c.def_property(
        name,
        [member, to_python](Parameters& p) -> py::object {
            auto const& value = (p.*member).get();
            if constexpr (requires { value.has_value(); }) {
                if (!value) return py::none();
                return to_python(*value);
            } else {
                return to_python(value);
            }
        },
        [member, from_integer](Parameters& p, std::int64_t value) {
            (p.*member).set(from_integer(value));
        },
        docs.Get(name));
}

int Low32(std::int64_t v) { return static_cast<int>(static_cast<std::uint32_t>(v)); }

}  // namespace

void DeclareABSClient(py::module_& m, std::string const& name) {
    client::ABSClientDocstrings docs = client::MakeABSClientDocstrings();

    // 1. Parameters.
    py::class_<Parameters> parameters(
        m, (name + UnqualifiedName("libtarro::client::ABSClient::Parameters")).c_str(),
        docs.parameter_docs.Get("__class__"));
    DefParameter(
        parameters, "timeout", &Parameters::timeout,
        [](std::chrono::seconds s) { return py::int_(static_cast<long long>(s.count())); },
        [](std::int64_t v) { return std::chrono::seconds(v); }, docs.parameter_docs);
    DefParameter(
        parameters, "target_energy", &Parameters::target_energy,
        [](double v) { return py::float_(v); },
        [](std::int64_t v) { return static_cast<double>(v); }, docs.parameter_docs);
    DefParameter(
        parameters, "word_size", &Parameters::word_size, [](int v) { return py::int_(v); }, Low32,
        docs.parameter_docs);
    DefParameter(
        parameters, "arithmetic_precision", &Parameters::arithmetic_precision,
        [](int v) { return py::int_(v); }, Low32, docs.parameter_docs);
    DefParameter(
        parameters, "scale", &Parameters::scale, [](bool v) { return py::bool_(v); },
        [](std::int64_t v) { return v != 0; }, docs.parameter_docs);

    // 2. The client, its result (with the shared ClientSolution) and timing.
    auto classes =
        DeclareClient<ABSClient>(m, name, {docs.client_docs, docs.result_docs, docs.timing_docs},
                                 {.settings = {"url", "write_request_data", "write_response_data",
                                               "user_name", "password", "proxy", "read_timeout"},
                                  .setters_return_text = true},
                                 [&](py::class_<ABSClient>& c) {
                                     c.def(py::init<std::string const&, std::string const&,
                                                    std::string const&, std::string const&>(),
                                           py::arg("url") = "", py::arg("user_name") = "",
                                           py::arg("password") = "", py::arg("proxy") = "");
                                     DefParameters(c, docs.client_docs);
                                 });
    classes.result
        .def_property_readonly(
            "one_hot_row", [](Result const& r) { return r.one_hot_row; },
            docs.result_docs.Get("one_hot_row"))
        .def_property_readonly(
            "one_hot_column", [](Result const& r) { return r.one_hot_column; },
            docs.result_docs.Get("one_hot_column"));

    // Timing, in seconds; the call gives milliseconds.
    classes.timing
        .def_property_readonly(
            "actual_time", [](Timing const& t) { return t.actual_time; },
            docs.timing_docs.Get("actual_time"))
        .def_property_readonly(
            "specified_time", [](Timing const& t) { return t.specified_time; },
            docs.timing_docs.Get("specified_time"))
        .def_property_readonly(
            "time_to_solution", [](Timing const& t) { return t.time_to_solution; },
            docs.timing_docs.Get("time_to_solution"));
}

}  // namespace libtarro::python
