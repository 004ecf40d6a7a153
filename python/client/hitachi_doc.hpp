#pragma once
// Help texts of the Hitachi CMOS annealer client classes. Texts only, no logic.

#include <string>

#include "client/hitachi/hitachi_client.hpp"
#include "python/client/client_docs.hpp"
#include "python/common/docstrings.hpp"

namespace libtarro::python {

/// The tables of the Hitachi client classes, in declaration order; the shared
/// texts come from python/client/client_docs.hpp.
struct HitachiClientDocstrings {
    Docstrings outputs;
    Docstrings parameters;
    Docstrings client;
    Docstrings result;
    Docstrings timing;
};

namespace doc {

inline constexpr char kHitachiSolveExample[] =
    R"(        >>> from kestrin import BinarySymbolGenerator
        >>> from kestrin.client import HitachiClient
        >>> gen = BinarySymbolGenerator()
        >>> q = gen.array(512, 512)
        >>> f = -2 * q[0][0] * q[1][1] - q[0][0] - q[1][1] + 1
        >>> client = HitachiClient()
        >>> client.token = "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
        >>> client.parameters.temperature_num_steps = 10
        >>> client.parameters.temperature_step_length = 100
        >>> client.parameters.temperature_initial = 100.0
        >>> client.parameters.temperature_target = 0.02
        >>> result = client.solve(f)
        >>> [f"energy = {s.energy}, q[0][0] = {s.values[0]}, q[1][1] = {s.values[513]}" for s in result]
        ['energy = -3.0, q[0][0] = 1, q[1][1] = 1']
)";

}  // namespace doc

inline HitachiClientDocstrings MakeHitachiClientDocstrings() {
    using std::string;
    HitachiClientDocstrings d;
    d.outputs.Add("__class__", "", "Control parameters for outputs.")
        .Add("spins", "",
             "A Boolean parameter that determines whther to output a spin array.\nAssumed "
             ":obj:`True` if no value is specified.\n\n:type: :obj:`bool`\n")
        .Add("energies", "",
             "A Boolean parameter that determines whether to output energy values.\nAssumed "
             ":obj:`True` if no value is specified.\n\n:type: :obj:`bool`\n")
        .Add("execution_time", "",
             "A Boolean parameter that determines whether to output the execution time (in "
             "nanoseconds).\nAssumed :obj:`False` if no value is specified.\n\n:type: "
             ":obj:`bool`\n")
        .Add("num_outputs", "",
             "A parameter that specifies the number of outputs for spin and energy values.\nAll "
             "outputs are given if it is 0.\nAssumed 0 if no value is specified.\n\n:type: "
             ":obj:`int`\n");
    d.parameters.Add("__class__", "", "A parameter class for the Hitachi CMOS client.")
        .Add("num_executions", "",
             "Specifies the number of times annealing is performed.\nAn integer value between 1 "
             "and 10 should be used.\nAssumed 1 if no value is specified.\n\n:type: :obj:`int`\n")
        .Add("temperature_num_steps", "",
             "Specifies the number of steps in changing temperature.\nAn integer value between 1 "
             "and 100 should be specified.\nAssumed 10 if no value is specified.\n\n:type: "
             ":obj:`int`\n")
        .Add("temperature_step_length", "",
             "Specifies the length of a temperature step.\nAn integer between 1 and 1000 should "
             "be specified.\nAssumed 100 if no value is specified.\n\n:type: :obj:`int`\n")
        .Add("temperature_initial", "",
             "Initial temperature.\nA number between 0 and 3.402823e+38 should be "
             "specified.\nAssumed 10.0 if no value is specified.\n\n:type: :obj:`float`\n")
        .Add("temperature_target", "",
             "Final temperature.\nA number between 0 and 3.402823e+38 should be "
             "specified.\nAssumed 0.01 if no value is specified.\n\n:type: :obj:`float`\n")
        .Add("outputs", "",
             "Control parameters for outputs.\n\n:type: "
             ":obj:`~kestrin.client.HitachiClientParametersOutputs`\n");
    namespace shared = client_docs;
    string const client_name = "HitachiClient";
    shared::AddConnectionTexts(d.client, shared::ConnectionWording::kSetOrGet);
    d.client.Add("__class__", "", "A class for using Hitachi CMOS client.")
        .Add("__init__", "")
        .Add("url", FillText(shared::kApiUrl,
                             {{"service", "Hitachi CMOS"},
                              {"default_url", string(client::HitachiClient::kDefaultUrl) + "/"}}))
        .Add("token", shared::kApiToken)
        .Add("parameters", "",
             "The parameters of the Hitachi CMOS client.\n\n:type: "
             ":class:`~kestrin.client.HitachiClientParameters`\n")
        .Add("version", "",
             "Get the API version string of the Hitachi CMOS annealing machine.\n\n:type: "
             ":obj:`str`\n")
        .Add("num_bits", shared::kNumBits)
        .Add("solve", shared::kSolveSignature,
             shared::SolveText(client_name, doc::kHitachiSolveExample));
    shared::AddResultTexts(d.result, client_name, "A", "");
    d.result.Add("status", "", "The status of Web API execution result.\n\n:type: :obj:`int`\n")
        .Add("job_id", "", "ID that identifies the job.\n\n:type: :obj:`str`\n");
    d.timing.Add("__class__", shared::kTimingClass)
        .Add("execution_time", "", "Execution time in nanoseconds.\n\n:type: :obj:`int`\n");
    return d;
}

}  // namespace libtarro::python
