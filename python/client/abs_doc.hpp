#pragma once
// Help texts of the ABS QUBO solver client classes. Texts only, no logic.

#include <boost/format.hpp>

#include "client/abs/abs_client.hpp"
#include "python/client/client_docs.hpp"
#include "python/common/docstrings.hpp"

namespace libtarro::client {

/// The tables of the ABS classes, in declaration order; the shared texts come
/// from python/client/client_docs.hpp.
struct ABSClientDocstrings {
    Docstrings parameter_docs;
    Docstrings client_docs;
    Docstrings result_docs;
    Docstrings timing_docs;
};

namespace abs_doc {}  // namespace abs_doc

inline ABSClientDocstrings MakeABSClientDocstrings() {
    using boost::format;
    format const none("");
    ABSClientDocstrings d;
    d.parameter_docs
        .Add("__class__", format("A parameter class of ABS Kestrin Annealing Engine client."))
        .Add("timeout", none,
             format("Set the timeout in seconds.\nAn integer value ranging between 1 to 100 can "
                    "be set.\n\n:type: :obj:`int`\n"))
        .Add("target_energy", none, format("Set the target energy.\n\n:type: :obj:`float`\n"))
        .Add("scale", none,
             format("Set whether scale the model.\nRecommended to be set true only if all of the "
                    "model elements are integers.\n\n:type: :obj:`bool`\n"))
        .Add("word_size", none,
             format("Set the word size of QUBO matrix elements.\n16, 32, or 64 can be "
                    "set.\n\n:type: :obj:`int`\n"))
        .Add("arithmetic_precision", none,
             format("Set the arithmetic precision of ABS solver.\n32 or 64 can be set.\n\n:type: "
                    ":obj:`int`\n"));
    namespace shared = python::client_docs;
    std::string const client_name = "ABSClient";
    shared::AddConnectionTexts(d.client_docs, shared::ConnectionWording::kSetOrGet);
    d.client_docs.Add("__class__", "A class for using ABS client.")
        .Add("__init__", "")
        .Add("url", FillText(shared::kApiUrl,
                             {{"service", "ABS"}, {"default_url", ABSClient::kDefaultUrl}}))
        .Add("user_name", "Set or get the user name.\n\n:type: :obj:`str`\n")
        .Add("password", "Set or get the password.\n\n:type: :obj:`str`\n")
        .Add("parameters", FillText(shared::kParametersOf, {{"client", client_name}}))
        .Add("version",
             "Get the version string of the ABS QUBO solver client.\n\n:type: :obj:`str`\n")
        .Add("num_bits", shared::kNumBits)
        .Add("solve", shared::kSolveSignature,
             shared::SolveText(client_name,
                               shared::SolveExample(client_name,
                                                    "        >>> client.user_name = \"xxxxxxxx\"\n"
                                                    "        >>> client.password = \"xxxxxxxx\"\n"
                                                    "        >>> client.parameters.timeout = 1  "
                                                    "# run for 1 second\n",
                                                    "s.values[:3]")));
    shared::AddResultTexts(d.result_docs, client_name, "The",
                           "\nUse ``timing.actual_time`` instead.");
    d.result_docs
        .Add("one_hot_row",
             "Whether row-by-row one-hot constraints is detected or not.\n\n:type: :obj:`bool`\n")
        .Add("one_hot_column",
             "Whether column-by-column one-hot constraints is detected or not.\n\n:type: "
             ":obj:`bool`\n");
    d.timing_docs.Add("__class__", shared::kTimingClass)
        .Add("actual_time", "Annealing execution time in seconds.\n\n:type: :obj:`float`\n")
        .Add("specified_time",
             "The run time specified to the solver, in seconds.\n\n:type: :obj:`float`\n")
        .Add("time_to_solution",
             "The time at which the solution was found, in seconds.\n\n:type: :obj:`float`\n");
    return d;
}

}  // namespace libtarro::client
