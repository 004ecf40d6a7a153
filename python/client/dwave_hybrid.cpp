// Python classes of the Leap hybrid client in `kestrin.client.ocean`.

#include <string>

#include "python/client/dwave_bind.hpp"
#include "python/common/declarations.hpp"

namespace libtarro::python {

void DeclareLeapHybridSamplerClient(py::module_& m, std::string const& name) {
    using client::LeapHybridSamplerClient;
    using Parameters = client::dwave::LeapHybridSolverParameters;
    using Timing = client::Timing<LeapHybridSamplerClient, std::nullptr_t>;
    DWaveClientDocstrings docs = MakeLeapHybridSamplerClientDocstrings();

    py::class_<Parameters> parameters(
        m, (name + UnqualifiedName("libtarro::client::dwave::LeapHybridSolverParameters")).c_str(),
        docs.parameters.Get("__class__"));
    DefDurationProperty<double>(parameters, "time_limit", &Parameters::time_limit,
                                docs.parameters);  // seconds

    auto timing = DeclareDWaveClient<LeapHybridSamplerClient>(m, name, docs).timing;
    using T = client::dwave::HybridTiming;
    for (auto [field, member] :
         {std::pair{"qpu_access_time", &T::qpu_access_time}, std::pair{"run_time", &T::run_time},
          std::pair{"charge_time", &T::charge_time}}) {
        timing.def_property_readonly(
            // An init-capture: clang 14 cannot capture a structured binding.
            field, [ptr = member](Timing const& t) { return t.*ptr; }, docs.timing.Get(field));
    }
}

}  // namespace libtarro::python
