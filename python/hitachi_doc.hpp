#pragma once
// Help texts of the Hitachi CMOS annealer client classes. Texts only, no logic.

#include <string>

#include "client/hitachi/hitachi_client.hpp"
#include "python/docstrings.hpp"

namespace libtarro::python {

/// The six tables of the Hitachi client classes, in declaration order.
struct HitachiClientDocstrings {
    Docstrings outputs;
    Docstrings parameters;
    Docstrings client;
    Docstrings result;
    Docstrings solution;
    Docstrings timing;
};

namespace doc {

inline constexpr char kHitachiSolve[] = R"(Solves a given polynomial or matrix model.

.. rubric:: Overloads:

* .. method:: solve(poly)
    :noindex:
* .. method:: solve(matrix, constant)
    :noindex:

Args:
    poly (:obj:`~kestrin.BinaryPoly`, :obj:`~kestrin.BinaryIntPoly`, :obj:`~kestrin.IsingPoly` or :obj:`~kestrin.IsingIntPoly`)
        * Input polynomial model
    matrix (:obj:`~kestrin.BinaryMatrix`, :obj:`~kestrin.BinaryIntMatrix`, :obj:`~kestrin.IsingMatrix` or :obj:`~kestrin.IsingIntMatrix`)
        * Input matrix model
    constant (:obj:`int` or :obj:`float`, optional)
        * A constant value to be added to the above matrix. The type is set in accordance with the coefficients of the matrix.

Returns:
    :obj:`~kestrin.client.HitachiClientResult`: A result class that provides information about execution.

.. admonition:: Example

    .. code-block:: python

        >>> from kestrin import BinarySymbolGenerator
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
    d.client.Add("__class__", "", "A class for using Hitachi CMOS client.")
        .Add("__init__", "")
        .Add("url", "",
             string("Set or get the API URL for Hitachi CMOS client.\nSet to ") +
                 client::HitachiClient::kDefaultUrl + "/ by default.\n\n:type: :obj:`str`\n")
        .Add("token", "", "Set or get the API token.\n\n:type: :obj:`str`\n")
        .Add("proxy", "", "Set or get the address of proxy server.\n\n:type: :obj:`str`\n")
        .Add("read_timeout", "",
             "Set or get the longest time in seconds to wait for data from the service. Set to "
             "86400 by default.\n\n:type: :obj:`float`\n")
        .Add("write_request_data", "",
             "Set or get the file path to save request data. The default value is an empty "
             "string, so saving is disabled.\n\n:type: :obj:`str`\n")
        .Add("write_response_data", "",
             "Set or get the file path to save response data. The default value is an empty "
             "string, so saving is disabled.\n\n:type: :obj:`str`\n")
        .Add("parameters", "",
             "The parameters of the Hitachi CMOS client.\n\n:type: "
             ":class:`~kestrin.client.HitachiClientParameters`\n")
        .Add("version", "",
             "Get the API version string of the Hitachi CMOS annealing machine.\n\n:type: "
             ":obj:`str`\n")
        .Add("num_bits", "", "The maximum number of available variables.\n\n:type: :obj:`int`\n")
        .Add("solve", "solve(*args, **kwargs)", doc::kHitachiSolve);
    d.result
        .Add("__class__", "",
             "A class that provides information about the execution results obtained by "
             ":obj:`~kestrin.client.HitachiClient`.")
        .Add("status", "", "The status of Web API execution result.\n\n:type: :obj:`int`\n")
        .Add("job_id", "", "ID that identifies the job.\n\n:type: :obj:`str`\n")
        .Add("timing", "",
             "Provides the timing-related information.\n\n:type: "
             ":obj:`~kestrin.client.HitachiClientResultTiming`\n")
        .Add("solutions", "",
             "A list of solutions.\nEach element of the list is "
             ":obj:`~kestrin.client.ClientSolution`.\n\n:type: :obj:`list`\n")
        .Add("annealing_time_ms", "",
             "[Deprecated] The annealing time in a given job, measured in milliseconds.\n\n:type: "
             ":obj:`int`\n");
    d.solution
        .Add("__class__", "",
             "A class that provides infomation about the physical model solution obtained by the "
             "client.")
        .Add("values", "",
             "A list of the values of variables for the solution.\nThe index of the list "
             "corresponds to the index of the input variables.\n\n:type: :obj:`list`\n")
        .Add("energy", "", "The energy value of the solution.\n\n:type: :obj:`float`\n")
        .Add("frequency", "", "The number of identical solutions.\n\n:type: :obj:`int`\n");
    d.timing
        .Add("__class__", "",
             "A class that provides various types of execution time-related information.")
        .Add("execution_time", "", "Execution time in nanoseconds.\n\n:type: :obj:`int`\n")
        .Add("__call__", "");
    return d;
}

}  // namespace libtarro::python
