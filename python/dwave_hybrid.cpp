// Python classes of the Leap hybrid client in `kestrin.client.ocean`.

#include <string>

#include "python/declarations.hpp"
#include "python/dwave_bind.hpp"

namespace libtarro::python {

void DeclareLeapHybridSamplerClient(py::module_& m, std::string const& name) {
    using client::LeapHybridSamplerClient;
    using Parameters = client::dwave::LeapHybridSolverParameters;
    using Timing = client::Timing<LeapHybridSamplerClient, std::nullptr_t>;
    DWaveClientDocstrings docs = MakeLeapHybridSamplerClientDocstrings();

    // The type name is cut to "LeapHybridSolverParameters", so the Python class is called name
    // followed by that text.
    DeclareParameterClass<Parameters>(
        m, name + UnqualifiedName("libtarro::client::dwave::LeapHybridSolverParameters"),
        docs.parameters, DefDurationRow<double>{});  // seconds

    // This call creates the timing class, so it has to come before the loop that adds fields to
    // it.
    auto timing = DeclareDWaveClient<LeapHybridSamplerClient>(m, name, docs).timing;
    using T = client::dwave::HybridTiming;
    // Pairs each Python name with its member pointer. The list needs one pair type, so a field of
    // another type could not join it. The name is also the key of the help text.
    for (auto [field, member] :
         {std::pair{"qpu_access_time", &T::qpu_access_time}, std::pair{"run_time", &T::run_time},
          std::pair{"charge_time", &T::charge_time}}) {
        timing.def_property_readonly(
            // An init-capture: clang 14 cannot capture a structured binding.
            field, [ptr = member](Timing const& t) { return t.*ptr; }, docs.timing.Get(field));
    }
}

}  // namespace libtarro::python
