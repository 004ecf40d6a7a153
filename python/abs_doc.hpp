/*
 * Builds the Python help texts for the solver client as five tables keyed by member name.
 * MakeABSClientDocstrings fills one table after another through chained Add calls and returns them
 * together by value. The entry under __class__ describes the class itself, and the other entries
 * pass a signature slot followed by the body text. The texts are boost::format objects, so a
 * placeholder can be filled in from a C++ constant before the text is stored. The long help for
 * solve is kept apart as a raw string, where its line breaks and indentation can be read as they
 * will appear.
 */
#pragma once
// Help texts of the ABS QUBO solver client classes. Texts only, no logic.

#include <boost/format.hpp>

#include "client/abs/abs_client.hpp"
#include "python/docstrings.hpp"

namespace libtarro::client {

/// The five tables of the ABS classes, in declaration order.
struct ABSClientDocstrings {
    // Solver settings such as the timeout and the word size. The key of an entry is the Python
    // name of the member it describes, so renaming a member means renaming its key.
    Docstrings parameter_docs;
    // The one table that has a call signature, for solve, and a text with a placeholder to fill.
    Docstrings client_docs;
    // Describes what solve returns; its timing and solutions entries point to the classes covered
    // by the next two tables.
    Docstrings result_docs;
    // Covers a single element of the result's solution list.
    Docstrings solution_docs;
    // Covers the object behind the result's timing member. Besides the properties it has an entry
    // for __call__.
    Docstrings timing_docs;
};

namespace abs_doc {

// The raw string ends at the first closing parenthesis directly followed by a double quote, so the
// text must not contain that pair; in the last example line a brace keeps them apart. Leading
// spaces are part of the text and carry the reStructuredText nesting. The text later passes
// through boost::format, where a literal percent sign has to be doubled. The printed energy fits
// the example: for q = 1, 0, 1 the polynomial gives 0 - 1 - 1 + 1 = -1.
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
    :obj:`~kestrin.client.ABSClientResult`: A result class that provides information about execution.

.. admonition:: Example

    .. code-block:: python

        >>> from kestrin import BinarySymbolGenerator
        >>> from kestrin.client import ABSClient
        >>> gen = BinarySymbolGenerator()
        >>> q = gen.array(3)
        >>> f = 2 * q[0] * q[1] - q[0] - q[2] + 1
        >>> client = ABSClient()
        >>> client.user_name = "xxxxxxxx"
        >>> client.password = "xxxxxxxx"
        >>> client.parameters.timeout = 1  # run for 1 second
        >>> result = client.solve(f)
        >>> f
        2 q_0 q_1 - q_0 - q_2 + 1
        >>> [f"energy = {s.energy}, q = {q.decode(s.values[:3])}" for s in result]
        ['energy = -1.0, q = [1. 0. 1.]']
)";

}  // namespace abs_doc

// Inline because it is defined in a header that several source files may include. Each call builds
// a fresh set, so a caller can change its copy without affecting the next one.
inline ABSClientDocstrings MakeABSClientDocstrings() {
    using boost::format;
    // Built once and passed again and again below, mostly in the slot where the solve entry puts
    // its signature.
    format const none("");
    ABSClientDocstrings d;
    // The permitted values, such as 1 to 100 for the timeout, are plain prose here. Nothing in
    // this function ties them to a check, so a change of the limits has to be repeated by hand.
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
    // The URL text takes its default from ABSClient::kDefaultUrl through %1% and so follows that
    // constant. The read timeout of 86400 seconds, one day, is typed into the text and does not. A
    // placeholder must be given its value here, because boost::format by default throws when a
    // text with missing arguments is turned into a string.
    d.client_docs.Add("__class__", format("A class for using ABS client."))
        .Add("__init__", none, none)
        .Add("url", none,
             format("Set or get the API URL for ABS client.\nSet to %1% by default.\n\n:type: "
                    ":obj:`str`\n") %
                 ABSClient::kDefaultUrl)
        .Add("user_name", none, format("Set or get the user name.\n\n:type: :obj:`str`\n"))
        .Add("password", none, format("Set or get the password.\n\n:type: :obj:`str`\n"))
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
        .Add("parameters", none,
             format("Obtains the parameter class of :obj:`~kestrin.client.ABSClient`.\n\n:type: "
                    ":class:`~kestrin.client.ABSClientParameters`\n"))
        .Add("version", none,
             format("Get the version string of the ABS QUBO solver client.\n\n:type: "
                    ":obj:`str`\n"))
        .Add("num_bits", none,
             format("The maximum number of available variables.\n\n:type: :obj:`int`\n"))
        .Add("solve", format("solve(*args, **kwargs)"), format(abs_doc::kSolve));
    // The deprecated annealing_time_ms counts milliseconds while timing.actual_time counts
    // seconds, so 1500 in the old member corresponds to 1.5 in the new one. The text names both
    // units to warn callers who switch.
    d.result_docs
        .Add("__class__",
             format("A class that provides information about the execution results obtained by "
                    ":obj:`~kestrin.client.ABSClient`."))
        .Add("timing", none,
             format("Provides the timing-related information.\n\n:type: "
                    ":obj:`~kestrin.client.ABSClientResultTiming`\n"))
        .Add("solutions", none,
             format("The list of solutions.\nEach element of the list is "
                    ":obj:`~kestrin.client.ClientSolution`.\n\n:type: :obj:`list`\n"))
        .Add("one_hot_row", none,
             format("Whether row-by-row one-hot constraints is detected or not.\n\n:type: "
                    ":obj:`bool`\n"))
        .Add("one_hot_column", none,
             format("Whether column-by-column one-hot constraints is detected or not.\n\n:type: "
                    ":obj:`bool`\n"))
        .Add("annealing_time_ms", none,
             format("[Deprecated] The annealing time in a given job, measured in "
                    "milliseconds.\nUse ``timing.actual_time`` instead.\n\n:type: "
                    ":obj:`int`\n"));
    // The position in values is the index of the input variable, which is what lets the solve
    // example decode a slice of the list directly.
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
    // The three time entries are given in seconds, unlike the millisecond member of the result
    // table.
    d.timing_docs
        .Add("__class__", format("A class that provides various types of execution time-related "
                                 "information."))
        .Add("actual_time", none,
             format("Annealing execution time in seconds.\n\n:type: :obj:`float`\n"))
        .Add("specified_time", none,
             format("The run time specified to the solver, in seconds.\n\n:type: "
                    ":obj:`float`\n"))
        .Add("time_to_solution", none,
             format("The time at which the solution was found, in seconds.\n\n:type: "
                    ":obj:`float`\n"))
        .Add("__call__", none, none);
    // Returned by value: the tables are moved or built in place, so the caller owns them and no
    // shared static state is involved.
    return d;
}

}  // namespace libtarro::client
