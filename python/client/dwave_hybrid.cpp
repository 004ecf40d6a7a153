// Python classes of the Leap hybrid client in `kestrin.client.ocean`.

#include <string>

#include "python/client/dwave_bind.hpp"
#include "python/common/declarations.hpp"

namespace libtarro::python {

void DeclareLeapHybridSamplerClient(py::module_& m, std::string const& name) {
    using client::LeapHybridSamplerClient;
    using Parameters = client::dwave::LeapHybridSolverParameters;
    DWaveClientDocstrings docs = MakeLeapHybridSamplerClientDocstrings();

    DeclareParameterClass<Parameters>(
        m, name + UnqualifiedName("libtarro::client::dwave::LeapHybridSolverParameters"),
        docs.parameters, DefDurationRow<double>{});  // seconds

    auto timing = DeclareDWaveClient<LeapHybridSamplerClient>(m, name, docs).timing;
    using T = client::dwave::HybridTiming;
    DefFields(timing, docs.timing, "qpu_access_time", &T::qpu_access_time, "run_time", &T::run_time,
              "charge_time", &T::charge_time);
}

}  // namespace libtarro::python
