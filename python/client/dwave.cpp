// Python classes of the D-Wave QPU sampler client in `kestrin.client.ocean`:
// the parameters, the client, its result and timing.

#include <algorithm>
#include <string>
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
using Timing = client::Timing<DWaveSamplerClient, std::nullptr_t>;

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

    py::class_<Parameters> parameters(
        m,
        (name + UnqualifiedName("libtarro::client::dwave::QuantumSolverParametersOcean")).c_str(),
        docs.parameters.Get("__class__"));
    auto& pd = docs.parameters;
    DefAccessorProperty(parameters, "annealing_time", &Parameters::annealing_time, pd);
    DefNamedParameter(parameters, "answer_mode", &Parameters::answer_mode,
                      client::dwave::kAnswerModeTable, pd);
    DefAccessorProperty(parameters, "auto_scale", &Parameters::auto_scale, pd);
    DefAccessorProperty(parameters, "beta", &Parameters::beta, pd);
    DefAccessorProperty(parameters, "chains", &Parameters::chains, pd);
    DefAccessorProperty(parameters, "max_answers", &Parameters::max_answers, pd);
    DefAccessorProperty(parameters, "num_reads", &Parameters::num_reads, pd);
    DefAccessorProperty(parameters, "num_spin_reversal_transforms",
                        &Parameters::num_spin_reversal_transforms, pd);
    DefNamedParameter(parameters, "postprocess", &Parameters::postprocess,
                      client::dwave::kPostprocessTable, pd);
    DefAccessorProperty(parameters, "programming_thermalization",
                        &Parameters::programming_thermalization, pd);
    DefAccessorProperty(parameters, "readout_thermalization", &Parameters::readout_thermalization,
                        pd);
    DefAccessorProperty(parameters, "anneal_offsets", &Parameters::anneal_offsets, pd);
    DefAccessorProperty(parameters, "anneal_schedule", &Parameters::anneal_schedule, pd);
    DefAccessorProperty(parameters, "initial_state", &Parameters::initial_state, pd);
    DefAccessorProperty(parameters, "reinitialize_state", &Parameters::reinitialize_state, pd);
    DefAccessorProperty(parameters, "flux_biases", &Parameters::flux_biases, pd);
    DefAccessorProperty(parameters, "flux_drift_compensation", &Parameters::flux_drift_compensation,
                        pd);
    DefAccessorProperty(parameters, "reduce_intersample_correlation",
                        &Parameters::reduce_intersample_correlation, pd);
    DefAccessorProperty(parameters, "h_gain_schedule", &Parameters::h_gain_schedule, pd);

    auto timing = DeclareDWaveClient<DWaveSamplerClient>(m, name, docs).timing;
    auto field = [&](char const* field_name, double client::dwave::DWaveTiming::*member) {
        timing.def_property_readonly(
            field_name, [member](Timing const& t) { return t.*member; },
            docs.timing.Get(field_name));
    };
    using T = client::dwave::DWaveTiming;
    field("qpu_access_time", &T::qpu_access_time);
    field("qpu_programming_time", &T::qpu_programming_time);
    field("qpu_sampling_time", &T::qpu_sampling_time);
    field("qpu_anneal_time_per_sample", &T::qpu_anneal_time_per_sample);
    field("qpu_readout_time_per_sample", &T::qpu_readout_time_per_sample);
    field("qpu_delay_time_per_sample", &T::qpu_delay_time_per_sample);
    field("total_post_processing_time", &T::total_post_processing_time);
    field("post_processing_overhead_time", &T::post_processing_overhead_time);
    field("qpu_access_overhead_time", &T::qpu_access_overhead_time);
}

}  // namespace libtarro::python
