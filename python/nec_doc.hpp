#pragma once
// Help texts of the NEC vector annealing client classes. Texts only, no logic.

#include <boost/format.hpp>

#include "python/docstrings.hpp"

namespace libtarro::client {

/// The six tables of the NEC classes, in declaration order.
struct NECClientDocstrings {
    Docstrings parameter_docs;
    Docstrings client_docs;
    Docstrings solution_info_docs;
    Docstrings result_docs;
    Docstrings solution_docs;
    Docstrings timing_docs;
};

namespace nec_doc {

inline constexpr char kSolve[] = R"(Solves a given polynomial or matrix model.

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
    :obj:`~kestrin.client.NECClientResult`: A result class that provides information about execution.

.. admonition:: Example

    .. code-block:: python

        >>> from kestrin import BinarySymbolGenerator
        >>> from kestrin.client import NECClient
        >>> gen = BinarySymbolGenerator()
        >>> q = gen.array(3)
        >>> f = 2 * q[0] * q[1] - q[0] - q[2] + 1
        >>> client = NECClient()
        >>> client.token = "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
        >>> result = client.solve(f)
        >>> f
        2 q_0 q_1 - q_0 - q_2 + 1
        >>> [f"energy = {s.energy}, q = {q.decode(s.values)}" for s in result]
        ['energy = -1.0, q = [1. 0. 1.]']
)";

}  // namespace nec_doc

inline NECClientDocstrings MakeNECClientDocstrings() {
    using boost::format;
    format const none("");
    NECClientDocstrings d;
    d.parameter_docs.Add("__class__", format("A parameter class of NEC SAC service client."))
        .Add("num_reads", none,
             format("The number of sampling.\nIt should be set to an integer value between 1 and "
                    "20. If it is not specified, the default value of 1 will be used.\n\n:type: "
                    ":obj:`int`\n"))
        .Add("num_results", none,
             format("The number of results to be returned.\nIf set to 1 or None, only the best "
                    "result will be returned. If set to the same value as num_reads, all results "
                    "well be returned.\n\n:type: :obj:`int`\n"))
        .Add("num_sweeps", none,
             format("The number of sweeps in VA annealing.\nIt should be set to an integer value "
                    "between 1 and 100000. If it is not specified, the default value of 500 will "
                    "be used.\n\n:type: :obj:`int`\n"))
        .Add("beta_range", none,
             format("The beta parameter of VA in the form of [start, end, steps].\n\n:type: "
                    ":obj:`list`\n"))
        .Add("beta_list", none,
             format("The list of the beta values in each sweeps of VA.\n\n:type: "
                    ":obj:`list[float]`\n"))
        .Add("dense", none,
             format("The matrix mode of VA.\nIf set to `True`, VA will be executed in dense matrix "
                    "mode. If set to `False`, it will be executed in sparse matrix mode. If set to "
                    "`None`, matrix mode is automatically determined according to the density of "
                    "QUBO.\n\n:type: :obj:`bool`\n"))
        .Add("vector_mode", none,
             format("The annealing mode of VA.\n`speed` or `accuracy` can be set. If set to "
                    "`speed`, VA will be executed in speed priority mode. If set to `accuracy`, "
                    "it will be executed in accuracy priority mode. If it is not specified, the "
                    "default value is `accuracy`.\n\n:type: :obj:`str`\n"))
        .Add("timeout", none, format("The timeout value of job execution.\n\n:type: :obj:`int`\n"))
        .Add("ve_num", none,
             format("The number of VEs used in VA annealing.\n\n:type: :obj:`int`\n"));
    d.client_docs.Add("__class__", format("A class for using NEC SAC service client."))
        .Add("__init__", none, none)
        .Add("token", none, format("Set or get the API token.\n\n:type: :obj:`str`\n"))
        .Add("proxy", none,
             format("Set or get the address of proxy server.\n\n:type: :obj:`str`\n"))
        .Add("read_timeout", none,
             format("Set or get the longest time in seconds to wait for data from the service. "
                    "Set to 86400 by default.\n\n:type: :obj:`float`\n"))
        .Add("write_request_data", none,
             format("Set or get the file path to save request data. The default value is an "
                    "empty string, so saving is disabled.\n\n:type: :obj:`str`\n"))
        .Add("write_response_data", none,
             format("Set or get the file path to save response data. The default value is an "
                    "empty string, so saving is disabled.\n\n:type: :obj:`str`\n"))
        .Add("set_onehot", none,
             format("Specifies whether to set the onehot constraint parameter of VA.\n\n:type: "
                    ":obj:`bool`\n"))
        .Add("set_andzero", none,
             format("Specifies whether to set the andzero constraint parameter of VA.\n\n:type: "
                    ":obj:`bool`\n"))
        .Add("set_orone", none,
             format("Specifies whether to set the orone constraint parameter of VA.\n\n:type: "
                    ":obj:`bool`\n"))
        .Add("set_maxone", none,
             format("Specifies whether to set the maxone constraint parameter of VA.\n\n:type: "
                    ":obj:`bool`\n"))
        .Add("set_minmaxone", none,
             format("Specifies whether to set the minmaxone constraint parameter of "
                    "VA.\n\n:type: :obj:`bool`\n"))
        .Add("parameters", none,
             format("Obtains the parameter class of :obj:`~kestrin.client.NECClient`.\n\n:type: "
                    ":class:`~kestrin.client.NECClientParameters`\n"))
        .Add("version", none,
             format("Get the version string of NEC Vector Annealing Service.\n\n:type: "
                    ":obj:`str`\n"))
        .Add("num_bits", none,
             format("The maximum number of available variables.\n\n:type: :obj:`int`\n"))
        .Add("solve", format("solve(*args, **kwargs)"), format(nec_doc::kSolve));
    d.solution_info_docs
        .Add("__class__", format("A class that provides information about a solution obtained by "
                                 ":obj:`~kestrin.client.NECClient`."))
        .Add("constraint", none,
             format("The constraint satisfaction status of spins.\n\n:type: :obj:`bool`\n"))
        .Add("energy", none, format("The energy value of the solution.\n\n:type: :obj:`float`\n"))
        .Add("memory_usage", none, format("The memory usage of VA.\n\n:type: :obj:`float`\n"))
        .Add("spin", none, format("The result of spins.\n\n:type: :obj:`list`\n"))
        .Add("time", none, format("The calculation time of VA.\n\n:type: :obj:`float`\n"));
    d.result_docs
        .Add("__class__",
             format("A class that provides information about the execution results obtained by "
                    ":obj:`~kestrin.client.NECClient`."))
        .Add("timing", none,
             format("Provides the timing-related information.\n\n:type: "
                    ":obj:`~kestrin.client.NECClientResultTiming`\n"))
        .Add("solutions", none,
             format("The list of solutions.\nEach element of the list is "
                    ":obj:`~kestrin.client.ClientSolution`.\n\n:type: :obj:`list`\n"))
        .Add("annealing_time_ms", none,
             format("[Deprecated] The annealing time in a given job, measured in "
                    "milliseconds.\nUse ``timing.execution_time`` instead.\n\n:type: "
                    ":obj:`int`\n"))
        .Add("solution_info", none,
             format("The list of solutions with information on time, constraint satisfaction, "
                    "memory usage.\n\n:type: :obj:`list`\n"));
    d.solution_docs
        .Add("__class__",
             format("A class that provides infomation about the physical model solution obtained "
                    "by the client."))
        .Add("values", none,
             format("A list of the values of variables for the solution.\nThe index of the list "
                    "corresponds to the index of the input variables.\n\n:type: :obj:`list`\n"))
        .Add("energy", none, format("The energy value of the solution.\n\n:type: :obj:`float`\n"))
        .Add("frequency", none,
             format("The number of identical solutions.\n\n:type: :obj:`int`\n"));
    d.timing_docs
        .Add("__class__", format("A class that provides various types of execution time-related "
                                 "information."))
        .Add("annealing_time", none,
             format("Annealing execution time in milliseconds.\n\n:type: :obj:`float`\n"))
        .Add("time", none,
             format("The list of times spent on calculations, measured in seconds.\n\n:type: "
                    ":obj:`list[float]`\n"))
        .Add("execution_time", none,
             format("The time spent on the processing, measured in milliseconds.\n\n:type: "
                    ":obj:`float`\n"))
        .Add("total_time", none,
             format("The total time spent on network transmission, queueing, and execution, "
                    "measured in milliseconds.\n\n:type: :obj:`float`\n"))
        .Add("__call__", none, none);
    return d;
}

}  // namespace libtarro::client
