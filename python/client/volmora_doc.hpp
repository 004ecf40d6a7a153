#pragma once
// Help texts of the annealing-engine client classes. Texts only, no logic.

#include "python/client/client_docs.hpp"
#include "python/common/docstrings.hpp"

namespace libtarro::python {

/// The tables of the annealing-engine classes, in declaration order; the
/// shared texts come from python/client/client_docs.hpp.
struct VolmoraClientDocstrings {
    Docstrings outputs;
    Docstrings parameters;
    Docstrings client;
    Docstrings result;
    Docstrings timing;
    Docstrings execution_parameters;
};

namespace doc {

inline constexpr char kDefaultUrlText[] = "https://engine.volmora.com/v1";
inline constexpr char kPricingLink[] = "`contract plan <https://volmora.com/en/pricing>`_";

}  // namespace doc

inline VolmoraClientDocstrings MakeVolmoraClientDocstrings() {
    using std::string;
    VolmoraClientDocstrings d;
    d.outputs.Add("__class__", "", "Output control parameters of Volmora Annealing Engine client.")
        .Add("spins", "",
             "Boolean value that determines whether to output a spin array.\nAssumed :obj:`True` "
             "if no value is set.\n\n:type: :obj:`bool`\n")
        .Add("energies", "",
             "Boolean value that determines whether to output energy values of the "
             "solutions.\nAssumed :obj:`True` if no value is set.\n\n:type: :obj:`bool`\n")
        .Add("sort", "",
             "A Boolean value that determines whether the spin array and energies are sorted in "
             "ascending order of energy values.\nAssumed :obj:`True` if no value is "
             "set.\n\n:type: :obj:`bool`\n")
        .Add("duplicate", "",
             "A Boolean value that determines whether to output solutions with the same energy "
             "value.\nAssumed :obj:`False` if no value is set.\n\n:type: :obj:`bool`\n")
        .Add("feasibilities", "",
             "Boolean value that determines whether to output the feasibilities of the "
             "solutions.\nAssumed :obj:`True` if no value is set.\n\n:type: :obj:`bool`\n")
        .Add("num_outputs", "",
             "The number of outputs for spin arrays and energy values.\nAssumed 1 if no value is "
             "set. If set to 0, all spin arrays and energy values are output.\n\n:type: "
             ":obj:`int`\n");
    d.parameters
        .Add("__class__", "", "A parameter class of Volmora Kestrin Annealing Engine clinet.")
        .Add("num_gpus", "",
             string("The number of GPUs to be used for annealing.\nAssumed 1 if no value is set. "
                    "The maximum value available depends on the ") +
                 doc::kPricingLink +
                 " , and 0 means the maximum number available.\n\n:type: :obj:`int`\n")
        .Add("timeout", "",
             string("Set the timeout in milliseconds.\nAn integer value ranging between 0 to "
                    "600000 can be set. The maximum value available depends on the ") +
                 doc::kPricingLink + " .\n\n:type: :obj:`int`\n")
        .Add("penalty_calibration", "",
             "Boolean value that determines whether to automatically adjust the coefficients of "
             "the penalty functions of constraint objects.\nAssumed :obj:`True` if no value is "
             "set.\n\n:type: :obj:`bool`\n")
        .Add("outputs", "",
             "Output control parameters.\n\n:type: "
             ":obj:`~kestrin.client.VolmoraClientParametersOutputs`");
    namespace shared = client_docs;
    string const client_name = "VolmoraClient";
    shared::AddConnectionTexts(d.client, shared::ConnectionWording::kSetOrGet);
    d.client.Add("__class__", "", "A class for using Volmora Kestrin Annealing Engine client.")
        .Add("url", FillText(shared::kApiUrl, {{"service", "Volmora Kestrin Annealing Engine"},
                                               {"default_url", doc::kDefaultUrlText}}))
        .Add("token", shared::kApiToken)
        .Add("compression", "",
             "Specifies whether to compress the transmitted data.\nAssumed :obj:`True` if no value "
             "is set.\n\n:type: :obj:`bool`\n")
        .Add("parameters", FillText(shared::kParametersOf, {{"client", client_name}}))
        .Add("version", "",
             "Get the version string of the Kestrin Annealing Engine.\n\n:type: :obj:`str`\n")
        .Add("num_bits", shared::kNumBits)
        .Add("solve", shared::kSolveSignature,
             shared::SolveText(
                 client_name,
                 shared::SolveExample(
                     client_name,
                     "        >>> client.token = \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"\n"
                     "        >>> client.parameters.timeout = 1000  # timeout 1 second\n")));
    shared::AddResultTexts(d.result, client_name, "A", "");
    d.result
        .Add("execution_parameters", "",
             "A class for the execution parameters of Volmora Kestrin Annealing Engine "
             "client.\n\n:type: :obj:`~kestrin.client.VolmoraClientResultExecutionParameters`\n")
        .Add("feasibilities", "",
             "A list of Boolean values \u200b\u200bthat indicate whether the corresponding "
             "solutions are feasible.\n\n:type: :obj:`list`\n");
    d.timing.Add("__class__", shared::kTimingClass)
        .Add("annealing_time", "",
             "Annealing execution time in milliseconds.\n\n:type: :obj:`float`\n")
        .Add("queue_time", "", "Queue wait time in milliseconds.\n\n:type: :obj:`float`\n        ")
        .Add("cpu_time", "", "CPU processing time in milliseconds.\n\n:type: :obj:`float`\n")
        .Add("time_stamps", "",
             "A list of times at which solutions are found.\n\n:type: :obj:`list`\n");
    d.execution_parameters
        .Add("__class__", "",
             "A class that provides information about the execution parameters of Volmora "
             "Kestrin Annealing Engine client.")
        .Add("timeout", "", "The timeout value.\n\n:type: :obj:`float`\n")
        .Add("num_gpus", "", "The number of GPUs used for annealing.\n\n:type: :obj:`int`\n")
        .Add("num_iterations", "",
             "The number of searches of solutions until timeout.\n\n:type: :obj:`int`\n")
        .Add("penalty_calibration", "",
             "Boolean value that indicates whether the auto adjustment of the penalty "
             "coefficients was enabled.\n\n:type: :obj:`bool`\n")
        .Add("penalty_multipliers", "",
             "A list of the values of the penalty coefficients used in the solution "
             "search.\n\n:type: :obj:`list`\n")
        .Add("version", "",
             "Get the version string of the Kestrin Annealing Engine.\nThe `token` must be set "
             "before calling this property in order to get the runtime version correctly.\n\n"
             ":type: :obj:`str`\n");
    return d;
}

}  // namespace libtarro::python
