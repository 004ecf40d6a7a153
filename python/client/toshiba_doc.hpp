/*
 * Builds the help tables for the Python classes of the Toshiba SBM and SQBM+ clients. One maker
 * function per product creates a set of tables, writes the texts specific to that product and then
 * calls AddSharedTexts for the entries both have in common. Several shared texts are templates
 * whose placeholders take the names held in ToshibaNames. Each maker returns a new set by value,
 * so the two clients share no table. The keys are Python names, and the binding helpers find a
 * text by the name of the property they define.
 */
#pragma once
// Help texts of the Toshiba SBM and SQBM+ client classes. Texts only, no logic.

#include <string>
#include <string_view>

#include "python/client/client_docs.hpp"
#include "python/common/docstrings.hpp"

namespace libtarro::python {

/// The five tables of the SBM classes, in declaration order.
struct ToshibaSbmClientDocstrings {
    Docstrings parameters;
    // Filled in two steps: the maker adds the class text, solver, parameters and version, then
    // AddSharedTexts adds url, token, num_bits, solve and the connection texts.
    Docstrings client;
    // Describes the object that the stats entry of the result refers to; the SQBM+ set has no
    // counterpart.
    Docstrings statistics;
    Docstrings result;
    // Written by AddSharedTexts alone.
    Docstrings timing;
};

/// The six tables of the SQBM+ classes, in declaration order; `solution`
/// serves the result's other solutions.
struct ToshibaSqbm2ClientDocstrings {
    Docstrings parameters;
    Docstrings client;
    Docstrings result;
    Docstrings solution;
    Docstrings timing;
    // Describes the values reported with a result, whereas the parameters table above describes
    // the settings the user gives.
    Docstrings result_parameters;
};

namespace doc {

// A named reStructuredText link without closing punctuation, so each text that embeds it adds its
// own. Within one page the same link text must keep the same target, or docutils reports a
// duplicate target name.
inline constexpr char kSbmManual[] =
    "`Simulated Bifurcation Machine User Manual "
    "<https://www.global.toshiba/ww/products-solutions/ai-iot/sbm.html>`_";
inline constexpr char kSbArticle[] =
    "`Goto, H. et al. (2019), Science Advances 5(4), eaav2372 "
    "<https://www.science.org/doi/10.1126/sciadv.aav2372>`_";
inline constexpr char kSb2021Article[] =
    "`Goto, H. et al. (2021), Science Advances 7(6), eabe7953 "
    "<https://www.science.org/doi/10.1126/sciadv.abe7953>`_";

/// The examples of the `solve` texts: the client set up with a url and a
/// timeout, the solutions printed (the SBM example shows the model first).
inline std::string SolveExample(std::string_view client, bool show_model) {
    namespace shared = client_docs;
    // With show_model true the last part is kShownModel followed by kPrintedSolutions, as for SBM;
    // with false only kPrintedSolutions remains, as for SQBM+. The std::string around the choice
    // is needed because two character pointers cannot be added. The joined temporary lives until
    // FillText has returned, so the list may refer to it.
    return FillText(shared::kSolveExample,
                    {{"client", client},
                     {"setup",
                      "        >>> client.url = \"http://xxx.xxx.xxx.xxx:xxxx/\"\n"
                      "        >>> client.parameters.timeout = 1  # timeout 1 second\n"},
                     {"shown", std::string(show_model ? shared::kShownModel : "") +
                                   shared::kPrintedSolutions}});
}
// Goes into the table without FillText, so the client name in the example is fixed text and must
// be edited by hand after a rename. The blank lines and indents in the raw string matter:
// reStructuredText uses them to decide what belongs to the note and code-block directives.
inline constexpr char kRequestDataType[] = R"(Set or get the request data format.
Two types are supported: 'HDF5' and 'MatrixMarket'. The default is 'HDF5'.

.. note::
    With 'HDF5' the data saved through :obj:`write_request_data` is binary HDF5 data;
    with "MatrixMarket" it is text.

.. note::
    A model with linear constraints is always sent as HDF5; this property is then ignored.

Example:

    .. code-block:: python

        >>> from kestrin.client import ToshibaSQBM2Client
        >>> client = ToshibaSQBM2Client(token="xxxx")
        >>> client.request_data_type = "HDF5"
        >>> client.write_request_data = "request_data.h5"
        >>> client.request_data_type = "MatrixMarket"
        >>> client.write_request_data = "request_data.txt"

:type: :obj:`str`
)";

// Serves SQBM+ only. The SBM client has a solver entry as well, but with other values such as
// ising and tsp.
inline constexpr char kSolverType[] = R"(Set or get the solver type.
Three types are supported: 'auto', 'qubo' and 'qplib'. The default is 'auto'.

.. note::
    'auto' selects 'qplib' when the model contains linear constraints and 'qubo' otherwise;
    'qubo' or 'qplib' fixes the solver.

Example:

    .. code-block:: python

        >>> from kestrin.client import ToshibaSQBM2Client
        >>> client = ToshibaSQBM2Client(token="xxxx")
        >>> client.solver = "qubo"

:type: :obj:`str`
)";

/// A name in literal markup: ``"name"``.
inline std::string Literal(char const* name) { return std::string("``\"") + name + "\"``"; }

/// The names a text shared by the SBM and SQBM+ tables is filled with.
struct ToshibaNames {
    // The members are views and own nothing, so the strings behind them must outlive the object.
    // Passing temporaries inside the call to AddSharedTexts meets this; keeping a ToshibaNames in
    // a variable built from a temporary string would leave a dangling view.
    std::string_view product;       ///< "SBM" or "SQBM+"
    std::string_view result_owner;  ///< the client name the result texts refer to
    std::string_view example;       ///< the example of the `solve` text
};

/// Adds the texts that the SBM and SQBM+ client, result and timing tables
/// share.
inline void AddSharedTexts(Docstrings& client, Docstrings& result, Docstrings& timing,
                           ToshibaNames const& names) {
    namespace shared = client_docs;
    std::string_view const product = names.product;
    // The tables arrive by reference, so these entries join the ones the maker has already added.
    // A text changed here changes for both products; wording that differs by more than the
    // filled-in names belongs in the makers. With product SQBM+, the url text starts "URL address
    // of the SQBM+ instance."
    client.Add("__init__", "")
        .Add("url", FillText("URL address of the {product} instance.\n\n:type: :obj:`str`\n",
                             {{"product", product}}))
        .Add("token",
             FillText("Set or get the API token of the {product} instance.\n\n:type: :obj:`str`\n",
                      {{"product", product}}))
        .Add("num_bits", shared::kNumBits)
        .Add("solve", shared::kSolveSignature,
             shared::SolveText(names.result_owner, names.example, shared::kExampleSection));
    shared::AddConnectionTexts(client, shared::ConnectionWording::kSetOrGet);
    // The timing reference is built from result_owner: ToshibaClient gives
    // ToshibaClientResultTiming. Python names are case-sensitive, so the result must match the
    // registered class name letter by letter. The manual link is appended after FillText has run
    // and so takes no part in the replacement. DefOthers in toshiba_bind.hpp looks up the others
    // entry by that key.
    result
        .Add("__class__",
             FillText("A class that provides infomation about the execution results of the "
                      "Toshiba {product} client.\n",
                      {{"product", product}}) +
                 kSbmManual + " .\n")
        .Add("id", "Internally assigned request ID.\n\n:type: :obj:`str`\n")
        .Add("runs", "The number of the processed executable units.\n\n:type: :obj:`int`\n")
        .Add("message",
             "A message that provides information about completion condition etc.\n\n:type: "
             ":obj:`str`\n")
        .Add("value",
             "The best value of the objective function calculated using the obtained "
             "solution.\n\n:type: :obj:`float`\n")
        .Add("others",
             "A list of solutions other than the one with the best value of objective "
             "function.\nEach element is :obj:`~kestrin.client.ClientSolution`.\n\n:type: "
             ":obj:`list`\n")
        .Add("timing", FillText("A class that provides information about various calculation "
                                "times.\n\n:type: :obj:`~kestrin.client.{client}ResultTiming`\n",
                                {{"client", names.result_owner}}))
        .Add("solutions", FillText(shared::kSolutions, {{"article", "A"}}))
        .Add("annealing_time_ms", FillText(shared::kAnnealingTimeMs, {{"instead", ""}}));
    // DefTimingMembers in toshiba_bind.hpp asks for the keys wait and time, so they must keep
    // these names. Of this table only the class text depends on the product.
    timing
        .Add("__class__", FillText("A class that provides the timing-related information about "
                                   "the Toshiba {product} client.",
                                   {{"product", product}}))
        .Add("wait",
             "The amount of time (in seconds) to wait in the queue for the preceding request to "
             "finish.\n\n:type: :obj:`float`\n")
        .Add("time",
             "Net calculation time in seconds, without overhead such as data transfer\ntime."
             "\n\n:type: :obj:`float`\n")
        .Add("__call__", "");
}

}  // namespace doc

// Returns the SBM tables. The parameters and statistics texts are written here in full, the client
// and result tables receive only their SBM entries, and timing is left to the shared step.
inline ToshibaSbmClientDocstrings MakeToshibaSbmClientDocstrings() {
    using doc::Literal;
    ToshibaSbmClientDocstrings d;
    // In the three-argument Add the signature stands in the middle, as the solve entry in
    // AddSharedTexts shows. Texts that append a link constant start from std::string, because two
    // character arrays cannot be added; those joined with Literal need no wrapper, since it
    // returns a std::string. The doubled backslash in the C text leaves a single one for the math
    // role.
    d.parameters
        .Add("__class__",
             std::string("A parameter class for the Toshiba client in Volmora Kestrin SDK.\nFor "
                         "more information, see the Calculation parameters section of ") +
                 doc::kSbmManual + " .\n")
        .Add("steps", "",
             "Specifies the number of steps in SBM calculation.\nThe value 0 means automatic "
             "setup where the number of steps is dynamically determined.\nAssumed 0 if no value "
             "is specified.\n\n:type: :obj:`int`\n")
        .Add("loops", "",
             "Specifies the number of loops in SBM calculation.\nSBM searches for a better "
             "solution through repeated calculations.\nIf 0 is specified, calculation will be "
             "repeated to the maximum calculation time.\nAssumed 1 if no value is "
             "specified.\n\n:type: :obj:`int`\n")
        .Add("timeout", "",
             "Specifies the maximum calculation time in seconds.\n\n:type: :obj:`float`\n")
        .Add("maxwait", "",
             "Specifies the maximum waiting time in seconds for each request.\nIf time "
             "specified by maxwait passes during the wait in a queue, the request ends with a "
             "timeout error.\n\n:type: :obj:`float`\n")
        .Add("target", "",
             "Specifies the end condition of calculation.\nThe calculation will stop when the "
             "value of the objective function reaches the target value.\n\n:type: :obj:`int`\n")
        .Add("prefer", "",
             "Specifies the strategy for calculation.\nSelect " + Literal("speed") + " or " +
                 Literal("auto") + ".\n\n    - " + Literal("speed") +
                 ": A setup where calculation time is prioritized over accuracy.\n    - " +
                 Literal("auto") + ": A standard setup.\n\n:type: :obj:`str`\n")
        .Add("stats", "",
             "Specifies how to output statistical information.\nSpecify one from " +
                 Literal("none") + ", " + Literal("summary") + ", or " + Literal("full") +
                 ".\n\n    - " + Literal("none") + ": outputs nothing.\n    - " +
                 Literal("summary") +
                 ": outputs the average, standard deviation, and the best frequency.\n    - " +
                 Literal("full") +
                 ": outputs the average, standard deviation, and a histogram.\n\n:type: "
                 ":obj:`str`\n")
        .Add("C", "",
             std::string("A parameter for the calculation.\nSee the definition of :math:`\\xi_0` "
                         "on page 2 of ") +
                 doc::kSbArticle +
                 ".\nSpecified by a positive floating point number.\nIf set to 0, the constant C "
                 "is automatically determined and applied to calculation.\n\n:type: "
                 ":obj:`float`\n")
        .Add("dt", "",
             "Specifies the time differential between one step and the next in "
             "calculation.\nSpecified as a positive floating point number.\nAssumed 1.0 if it "
             "is not specified.\n\n:type: :obj:`float`\n")
        .Add("maxout", "",
             "Specifies the maximum number of output solutions.\nWith maxout as the upper limit, "
             "the solutions found are output in order from the one with the best value of the "
             "objective function.\nThe maximum possible value is 1000.\n\n:type: :obj:`int`\n")
        .Add("algo", "",
             "A parameter for selecting the algorithm for calculation.\n\n    - :math:`1.5`: "
             "bSBM algorithm is selected.\n    - :math:`2.0`: dSBM algorithm is "
             "selected.\n\nAssumed 2.0 if no value is specified.\n\n:type: :obj:`float`\n")
        .Add("deeper", "",
             "The number of steps in the deeper algorithm (simulated annealing "
             "method).\n\n:type: :obj:`int`\n");
    // The solver key exists for both products but with different values: ising, the stated
    // default, and four others here, against auto, qubo and qplib for SQBM+. The entry therefore
    // cannot move into AddSharedTexts as it stands. The parameters text also differs, since it
    // links to the product's own parameter class.
    d.client.Add("__class__", "A class for using the Toshiba client in Volmora Kestrin SDK.")
        .Add("solver", "",
             "Specifies the type of SBM solver.\nCan be selected from " + Literal("ising") + ", " +
                 Literal("autoising") + ", " + Literal("tsp") + ", " + Literal("qap") + ", and " +
                 Literal("shift") + ".\nSet to " + Literal("ising") +
                 " by default.\n\n:type: :obj:`str`\n")
        .Add("parameters", "",
             "The parameters of the Toshiba SBM client in Volmora Kestrin SDK.\n\n:type: "
             ":obj:`~kestrin.client.ToshibaClientParameters`\n")
        .Add("version", "",
             "Get the API version string of the Toshiba SBM/SQBM+.\n\n:type: :obj:`str`\n");
    // Reached through the stats entry of the result. Each histogram element is a pair of energy
    // and frequency: an energy of -3 found 12 times appears as -3 with 12.
    d.statistics
        .Add("__class__",
             "The statistical information of the solutions obtained by the Toshiba SBM client.")
        .Add("avg", "", "The average of the energy values.\n\n:type: :obj:`float`\n")
        .Add("stddev", "", "The standard deviation of the energy values.\n\n:type: :obj:`float`\n")
        .Add("histogram_width", "",
             "The width of the histogram of energy values.\n\n:type: :obj:`int`\n")
        .Add("histogram", "",
             "A list where each element is a pair of energy value and number of its occurrence "
             "(frequency).\n\n:type: :obj:`list`\n");
    // Keys are case-sensitive, hence C and NAME in capitals. The algo text maps a reported code
    // back to the parameter: a run with algo 2.0 reports 0 and one with 1.5 reports 1, so the two
    // numbers must not be compared directly. C and dt are described as rounded to five and two
    // significant digits, so a dt set to 0.125 cannot be expected back exactly.
    d.result
        .Add("steps", "",
             "The number of steps by which the result of the solutions has been "
             "obtained.\n\n:type: :obj:`int`\n")
        .Add("C", "",
             "The value of parameter :obj:`~kestrin.client.ToshibaClientParameters.C` expressed "
             "with five significant digits.\nWhen parameter ``C`` is set to 0, a value that is "
             "automatically set is output.\n\n:type: :obj:`float`\n")
        .Add("dt", "",
             "The value of parameter :obj:`~kestrin.client.ToshibaClientParameters.dt` "
             "expressed with two significant digits.\n\n:type: :obj:`float`\n")
        .Add("stats", "",
             "Statistical information.\nIf :obj:`~kestrin.client.ToshibaClientParameters.stats` "
             "is set to " +
                 Literal("none") +
                 ", no output is shown.\n\n:type: "
                 ":obj:`~kestrin.client.ToshibaClientStatisticalInformation`\n")
        .Add("NAME", "", "The name of the problem set by the user.\n\n:type: :obj:`str`\n")
        .Add("deeper", "",
             "The number of steps in the \"deeper algorithm\".\n\n:type: :obj:`int`\n")
        .Add("algo", "",
             "Provides information about which algorithm is employed in calculation.\n\n    - "
             ":math:`0`: :obj:`~kestrin.client.ToshibaClientParameters` = 2.0 (Default), where "
             "dSBM is used.\n    - :math:`1`: :obj:`~kestrin.client.ToshibaClientParameters` = "
             "1.5, where bSBM is used.\n\n:type: :obj:`int`\n");
    // Designated initialisers must follow the declaration order of ToshibaNames. SolveExample
    // returns a temporary string that lives until this call ends, which is as long as the example
    // view is needed. The true argument adds the model display to the example.
    doc::AddSharedTexts(d.client, d.result, d.timing,
                        {.product = "SBM",
                         .result_owner = "ToshibaClient",
                         .example = doc::SolveExample("ToshibaClient", true)});
    return d;
}

// Returns the SQBM+ tables. This set has no statistics but adds solution and result_parameters.
inline ToshibaSqbm2ClientDocstrings MakeToshibaSqbm2ClientDocstrings() {
    ToshibaSqbm2ClientDocstrings d;
    // Several keys also exist for SBM but carry other rules, so texts must not be copied across.
    // Here loops 0 stands for 100,000,000 loops and is the default; for SBM it means repeating up
    // to the maximum time, and the default is 1. Here dt 0 asks for automatic adjustment, while
    // SBM states a default of 1.0. The algo values are strings such as 15 or 20 instead of the
    // floats 1.5 and 2.0, and algos replaces algo when given. The keys prefer, stats and deeper
    // have no entry here.
    d.parameters
        .Add("__class__",
             std::string("A parameter class for the Toshiba SQBM+ client in Volmora Kestrin "
                         "SDK.\nFor more information, see the Calculation parameters section of ") +
                 doc::kSbmManual + " .\n")
        .Add("steps", "",
             "Specifies the number of steps in SQBM+ calculation.\nThe value 0 means automatic "
             "setup where the number of steps is dynamically determined.\nIt should be set to an "
             "integer value between 0 and 100,000,000.\nThe default value is set to 0.\n:type: "
             ":obj:`int`\n")
        .Add("loops", "",
             "Specifies the number of loops in SQBM+ calculation.\nSQBM+ searches for a better "
             "solution through repeated calculations.\nIf 0 is specified, that means "
             "loops=100,000,000.\nIt should be set to an integer value between 0 and "
             "100,000,000.\nThe default value is set to 0.\n:type: :obj:`int`\n")
        .Add("timeout", "",
             "Specifies the maximum calculation time in seconds.\nIf the maximum computation "
             "time is reached before the computation specified by loops is completed, the "
             "computation terminates there.\nIn this case, the best solution obtained up to that "
             "point becomes the result of the execution.\nThe default value is specified in the "
             "system configuration file.\n:type: :obj:`float`\n")
        .Add("maxwait", "",
             "Specifies the maximum waiting time in seconds for each request.\nIf time "
             "specified by maxwait passes during the wait in a queue, the request ends with a "
             "timeout error.\nThe default value is specified in the system configuration "
             "file.\n:type: :obj:`float`\n")
        .Add("target", "",
             "If target is specified, computation terminates when the evaluated value of the "
             "objective function reaches target.\nIf loops is 0, the loop is repeated until the "
             "value of the objective function reaches the value specified by target or times "
             "out.\n:type: :obj:`int`\n")
        .Add("C", "",
             std::string("A parameter for the calculation.\nSee the definition of :math:`\\xi_0` "
                         "on page 2 of ") +
                 doc::kSbArticle +
                 ".\nSpecified by a positive single-precision floating-point number.\nIf set to "
                 "0, the constant C is automatically determined and applied to "
                 "calculation.\n:type: :obj:`float`\n")
        .Add("dt", "",
             "Specifies the time step width used for time evolution of the SB algorithm.\n0 "
             "means automatic adjustment of the time step width is specified, and\nSQBM+ "
             "Calculation Service will automatically vary dt internally.\nIt should be set to an "
             "floating point value between 0.0 and 1.5.\n:type: :obj:`float`\n")
        .Add("maxout", "",
             "Specifies the maximum number of output solutions.\nThe solutions are output in "
             "order of the best value of the objective function among the solutions found.\nThe "
             "value must be an integer greater than or equal to 1.\nAssumed 1 if no value is "
             "specified.\n:type: :obj:`int`\n")
        .Add("algo", "",
             std::string("Specifies the SQBM+ calculation algorithm: 15 is the bSB algorithm "
                         "presented in ") +
                 doc::kSb2021Article +
                 ",\n20 is the dSB algorithm, and the other numbers are algorithms implemented "
                 "inside SQBM+.\nSee Table 9 in User Manual for the algorithms that can be "
                 "specified.\nThe calculation results may vary depending on the algorithm "
                 "used.\nIf 0 is specified, SQBM+ performs a solution search using a variety of "
                 "algorithms.\n:type: :obj:`string`")
        .Add("algos", "",
             "Specify multiple calculation algorithms using regular expressions.\nIf this "
             "parameter is specified, multiple algorithms specified with algos are used instead "
             "of algo.\n:type: :obj:`string`");
    // The request_data_type and solver texts depend on each other's rules: a model with linear
    // constraints is described as sent in HDF5 whatever the format setting, and auto then selects
    // qplib. When the handling of linear constraints changes, both texts need an update.
    d.client.Add("__class__", "A class for using the Toshiba SQBM+ client in Volmora Kestrin SDK.")
        .Add("request_data_type", "", doc::kRequestDataType)
        .Add("solver", "", doc::kSolverType)
        .Add("parameters", "",
             "The parameters of the Toshiba SQBM+ client in Volmora Kestrin SDK.\n\n:type: "
             ":obj:`~kestrin.client.ToshibaSQBM2ClientParameters`\n")
        .Add("version", "",
             "Get the API version string of the Toshiba SQBM+.\n\n:type: :obj:`str`\n");
    // Refers to the class described by result_parameters below, not to the client's parameter
    // class. The two references also differ in case: ToshibaSqbm2ResultParameters against
    // ToshibaSQBM2ClientParameters.
    d.result.Add("parameters", "",
                 "The value of each parameter setting used in obtaining the solution.\n\n:type: "
                 ":obj:`~kestrin.client.ToshibaSqbm2ResultParameters`\n");
    // Assigns a whole ready-made table instead of adding entries, so anything added to d.solution
    // before this line would be lost.
    d.solution = client_docs::SolutionDocstrings();
    // The two names differ in case on purpose of their use: ToshibaSqbm2Client goes into the
    // result references, ToshibaSQBM2Client into the example code, as in the solver and
    // request_data_type examples. The false argument leaves the model display out.
    doc::AddSharedTexts(d.client, d.result, d.timing,
                        {.product = "SQBM+",
                         .result_owner = "ToshibaSqbm2Client",
                         .example = doc::SolveExample("ToshibaSQBM2Client", false)});
    // These texts cover the values behind the best solution. Here algo is an int, although the
    // parameter of that name is given as a string. After a run with algo 0 or with algos, which
    // let several algorithms take part, this entry tells which one gave the best solution.
    d.result_parameters
        .Add("__class__",
             "A class that provides information about the execution parameters used to obtain "
             "the best solution.")
        .Add("algo", "",
             "The algorithm number used to obtain the best solution.\n\n:type: :obj:`int`\n")
        .Add("C", "", "The parameter C used to obtain the best solution.\n\n:type: :obj:`float`\n")
        .Add("dt", "",
             "The parameter dt used to obtain the best solution.\n\n:type: :obj:`float`\n")
        .Add("steps", "",
             "The parameter steps used to obtain the best solution.\n\n:type: :obj:`int`\n");
    return d;
}

}  // namespace libtarro::python
