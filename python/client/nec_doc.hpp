#pragma once
// Help texts of the NEC vector annealing client classes. Texts only, no logic.

#include <boost/format.hpp>

#include "python/client/client_docs.hpp"
#include "python/common/docstrings.hpp"

namespace libtarro::client {

/// The tables of the NEC classes, in declaration order; the shared texts come
/// from python/client/client_docs.hpp.
struct NECClientDocstrings {
    Docstrings parameter_docs;
    Docstrings client_docs;
    Docstrings solution_info_docs;
    Docstrings result_docs;
    Docstrings timing_docs;
};

namespace nec_doc {

inline constexpr char kTokenLine[] =
    "        >>> client.token = \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"\n";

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
    namespace shared = python::client_docs;
    std::string const client_name = "NECClient";
    shared::AddConnectionTexts(d.client_docs, shared::ConnectionWording::kSetOrGet);
    d.client_docs.Add("__class__", "A class for using NEC SAC service client.")
        .Add("__init__", "")
        .Add("token", shared::kApiToken)
        .Add("url", "")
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
        .Add("parameters", FillText(shared::kParametersOf, {{"client", client_name}}))
        .Add("version",
             "Get the version string of NEC Vector Annealing Service.\n\n:type: :obj:`str`\n")
        .Add("num_bits", shared::kNumBits)
        .Add(
            "solve", shared::kSolveSignature,
            shared::SolveText(client_name, shared::SolveExample(client_name, nec_doc::kTokenLine)));
    d.solution_info_docs
        .Add("__class__", format("A class that provides information about a solution obtained by "
                                 ":obj:`~kestrin.client.NECClient`."))
        .Add("constraint", none,
             format("The constraint satisfaction status of spins.\n\n:type: :obj:`bool`\n"))
        .Add("energy", none, format("The energy value of the solution.\n\n:type: :obj:`float`\n"))
        .Add("memory_usage", none, format("The memory usage of VA.\n\n:type: :obj:`float`\n"))
        .Add("spin", none, format("The result of spins.\n\n:type: :obj:`list`\n"))
        .Add("time", none, format("The calculation time of VA.\n\n:type: :obj:`float`\n"));
    shared::AddResultTexts(d.result_docs, client_name, "The",
                           "\nUse ``timing.execution_time`` instead.");
    d.result_docs.Add(
        "solution_info", none,
        format("The list of solutions with information on time, constraint satisfaction, "
               "memory usage.\n\n:type: :obj:`list`\n"));
    d.timing_docs.Add("__class__", shared::kTimingClass)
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
                    "measured in milliseconds.\n\n:type: :obj:`float`\n"));
    return d;
}

}  // namespace libtarro::client
