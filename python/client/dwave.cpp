// Python classes of the D-Wave QPU sampler client in `kestrin.client.ocean`:
// the parameters, the client, its result and timing.

#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "python/client/dwave_bind.hpp"
#include "python/common/declarations.hpp"

namespace libtarro::python {

namespace {

using client::DWaveSamplerClient;
using client::dwave::QuantumSolverParametersOcean;
using client::dwave::sapi_Postprocess;
using client::dwave::sapi_SolverParameterAnswerMode;
using Parameters = QuantumSolverParametersOcean;

/// An enumerated parameter written and read as its lower-case name.
template <class Table, class Member>
void DefNamedParameter(py::class_<Parameters>& c, char const* name, Member member,
                       Table const& table, Docstrings& docs) {
    c.def_property(
        name,
        [member, &table](Parameters& p) -> py::object {
            auto const& value = (p.*member).get();
            if (!value) return py::none();
            return py::str(std::string(table.ToText(*value)));
        },
        [member, &table](Parameters& p, std::string text) {
            std::transform(text.begin(), text.end(), text.begin(), [](unsigned char ch) {
                return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a')
                                              : static_cast<char>(ch);
            });
            (p.*member).set(table.FromText(text));
        },
        docs.Get(name));
}

}  // namespace

void DeclareDWaveSamplerClient(py::module_& m, std::string const& name) {
    DWaveClientDocstrings docs = MakeDWaveSamplerClientDocstrings();

    DeclareParameterClass<Parameters>(
        m, name + UnqualifiedName("libtarro::client::dwave::QuantumSolverParametersOcean"),
        docs.parameters,
        [](py::class_<Parameters>& c, char const* property, auto member, Docstrings& d) {
            using T = AccessorValue<Parameters, decltype(member)>;
            if constexpr (std::is_same_v<T, sapi_SolverParameterAnswerMode>) {
                DefNamedParameter(c, property, member, client::dwave::kAnswerModeTable, d);
            } else if constexpr (std::is_same_v<T, sapi_Postprocess>) {
                DefNamedParameter(c, property, member, client::dwave::kPostprocessTable, d);
            } else {
                DefAccessorProperty(c, property, member, d);
            }
        });

    auto timing = DeclareDWaveClient<DWaveSamplerClient>(m, name, docs).timing;
    using T = client::dwave::DWaveTiming;
    DefFields(timing, docs.timing, "qpu_access_time", &T::qpu_access_time, "qpu_programming_time",
              &T::qpu_programming_time, "qpu_sampling_time", &T::qpu_sampling_time,
              "qpu_anneal_time_per_sample", &T::qpu_anneal_time_per_sample,
              "qpu_readout_time_per_sample", &T::qpu_readout_time_per_sample,
              "qpu_delay_time_per_sample", &T::qpu_delay_time_per_sample,
              "total_post_processing_time", &T::total_post_processing_time,
              "post_processing_overhead_time", &T::post_processing_overhead_time,
              "qpu_access_overhead_time", &T::qpu_access_overhead_time);
}

}  // namespace libtarro::python
