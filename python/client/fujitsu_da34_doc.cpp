// Docstring tables of the Digital Annealer V3 and V4 client classes.

#include "python/client/fujitsu_da34_doc.hpp"

#include "python/client/client_docs.hpp"

#include <functional>
#include <utility>
#include <vector>

namespace libtarro::python {

namespace {

using Texts = std::vector<std::pair<std::string, std::string>>;

void ReplaceAll(std::string& text, std::string const& from, std::string const& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

/// The V4 wording of a V3 text: class, solver and version names and the page
/// of the API reference.
std::string ToDA4(std::string text) {
    ReplaceAll(text, "FujitsuDA3", "FujitsuDA4");
    ReplaceAll(text, "Digital Annealer V3", "Digital Annealer V4");
    ReplaceAll(text, "(QUBO API V3)", "(QUBO API V4)");
    ReplaceAll(text, "apidocs/v3/da-qubo-v3-ja.html", "apidocs/v4/da-qubo-v4-ja.html");
    return text;
}

std::string Link() { return std::string(doc::da34::kReference); }

std::string ConfigExample(std::string const& client, std::string const& name) {
    std::string text = doc::da34::kConfigExample;
    ReplaceAll(text, "%1%", client);
    ReplaceAll(text, "%2%", name);
    return text;
}

Texts ClientTexts(std::string const& default_url) {
    return {
        {"__class__", "A client class for using FujitsuDA3Solver.\n"},
        {"__init__", ""},
        {"url", "The endpoint url for Fujitsu Digital Annealer V3.\n\n    * " + default_url +
                    "\n\n:type: :obj:`str`\n"},
        {"token", "Authentication token for Fujitsu Digital Annealer V3.\n\n:type: :obj:`str`\n"},
        {"parameters",
         "The parameters of :obj:`~kestrin.client.FujitsuDA3SolverClient`.\n\n:type: "
         ":obj:`~kestrin.client.FujitsuDA3SolverClientParameters`\n"},
        {"set_penalty_binary_polynomial",
         "When set to :obj:`True`, ``PenaltyBinaryPolynomial`` is used to handle a problem with "
         "constraints.\nIf set to :obj:`False`, constraint terms are converted to a penalty "
         "function and added to the input polynomial model. The default value is set to "
         ":obj:`False`.\n\n:type: :obj:`bool`\n"},
        {"set_one_way_one_hot_groups",
         "When set to :obj:`True`, ``one_way_one_hot_groups`` is set if the model has one-hot "
         "constraints. The default value is set to :obj:`False`.\n\n:type: :obj:`bool`\n"},
        {"set_two_way_one_hot_groups",
         "When set to :obj:`True`, ``two_way_one_hot_groups`` is set if the model has two-way "
         "one-hot constraints. The default value is set to :obj:`False`.\n\n:type: "
         ":obj:`bool`\n"},
        {"set_inequalities",
         "When set to :obj:`True`, ``Inequalities`` is used to handle a problem with linear "
         "inequality constraints.\nIf set to :obj:`False`, constraint terms are converted to a "
         "penalty function and added to the input polynomial model or the "
         "``PenaltyBinaryPolynomial``. The default value is set to :obj:`False`.\n\n:type: "
         ":obj:`bool`\n"},
        {"version",
         "Get the API version string of the Fujitsu Digital Annealer.\n\n:type: :obj:`str`"},
        {"num_bits",
         "The number of available variables in Fujitsu Digital Annealer V3, which is 100000."},
        {"solve", std::string("solve(*args, **kwargs)\n") + doc::da34::kSolve},
    };
}

Texts ResultTexts() {
    return {
        {"__class__",
         "A class that provides information about the execution results obtained by "
         ":obj:`~kestrin.client.FujitsuDA3SolverClient`.\n"},
        {"status",
         "The Status of the job in FujitsuDA3Solver.\n``'Deleted'`` is output as the default "
         "behavior, since Kestrin SDK posts Delete request of the job after obtaining the "
         "results.\n\n:type: :obj:`str`\n"},
        {"penalty_energy",
         "A list of ``penalty_energy``.\nThe index of the list corresponds to that of "
         ":obj:`~kestrin.client.FujitsuDA3Solver.ClientResult.solutions`.\nThe values of "
         "penalty_energy are :obj:`None` unless "
         ":obj:`~kestrin.client.FujitsuDA3SolverClientParameters.set_penalty_binary_polynomial` "
         "is set to :obj:`True`.\nIf the value of penalty_energy is not 0, it indicates that the "
         "constraint condition of the problem is not satisfied.\nFor more information, see  "
         "QuboSolution Schemas in `Digital Annealer API reference (QUBO API V3) <" +
             Link() + ">`_.\n\n:type: :obj:`list`\n"},
        {"progress",
         "A list of ``progress`` of FujitsuDA3Solver.\nEach element of the list is "
         ":obj:`~kestrin.client.FujitsuDA3Solver.ClientResultProgress` object.\n"
         ":obj:`~kestrin.client.FujitsuDA3SolverClientResult.progress` has "
         ":obj:`~kestrin.client.FujitsuDA3SolverClientResult.progress.time`, "
         ":obj:`~kestrin.client.FujitsuDA3SolverClientResult.progress.energy`, and "
         ":obj:`~kestrin.client.FujitsuDA3SolverClientResult.progress.penalty_energy` "
         "properties.\nFor more information, see  Progress Schemas in `Digital Annealer API "
         "reference (QUBO API V3) <" +
             Link() + ">`_.\n\n:type: :obj:`list`\n"},
        {"timing",
         "Timing-related information about FujitsuDA3Solver client.\n"
         ":obj:`~kestrin.client.FujitsuDA3SolverClientResultTiming.solve_time` and "
         ":obj:`~kestrin.client.FujitsuDA3SolverClientResultTiming.total_elapsed_time` can be "
         "selected.\n\n:type: :obj:`~kestrin.client.FujitsuDA3SolverClientResultTiming`\n"},
        {"solutions",
         "A list of solutions.\nEach element in the list is a "
         ":obj:`~kestrin.client.ClientSolution` object.\nThe values of ``\"energy\"``, "
         "``\"configuration\"``, and ``frequency\"`` of the QuboSolution of FujitsuDA3Solver are "
         "mapped to :obj:`~kestrin.client.ClientSolution.energy`, "
         ":obj:`~kestrin.client.ClientSolution.values`, and "
         ":obj:`~kestrin.client.ClientSolution.frequency` properties, respectively.\n\n:type: "
         ":obj:`list`\n"},
        {"annealing_time_ms", FillText(client_docs::kAnnealingTimeMs, {{"instead", ""}})},
    };
}

Texts ProgressTexts() {
    return {
        {"__class__",
         "A class that provides \"Progress\" of FujitsuDA3Solver.\nFor more information, see "
         "\\\"Progress\\\" Schemas of `Digital Annealer API reference (QUBO API V3) <" +
             Link() + ">`_ .\n"},
        {"energy", "Energy value when the solution is updated.\n\n:type: :obj:`float`\n"},
        {"penalty_energy",
         "``penalty_energy`` value when the solution is updated.\nIf ``penalty_energy`` value is "
         "not zero, one or more constraint conditions are not satisfied.\n\n:type: :obj:`float` "
         "or :obj:`None`\n"},
        {"time", "Elapsed time from the start of calculation in seconds.\n\n:type: :obj:`float`\n"},
    };
}

Texts TimingTexts() {
    return {
        {"__class__",
         "A class that provides time-related information about FujitsuDA3Solver client."},
        {"solve_time",
         "The execution time of the FujitsuDA3Solver in milliseconds.\n\n:type: :obj:`int`\n"},
        {"total_elapsed_time",
         "The total time spent to find the optimal solution in milliseconds.\n\n:type: "
         ":obj:`int`\n"},
    };
}

std::string ClassText(std::string const& client, char const* api) {
    return "A class that handles the parameters of :obj:`~kestrin.client." + client +
           "`.\nFor more information, see " + client.substr(0, client.size() - 6) +
           " Schemas in `Digital Annealer API reference (" + api + ") <" + Link() + ">`_.\n";
}

std::string ConfigTexts(std::string const& client, std::string const& name) {
    if (name == "guidance_config") {
        return "Specifies the initial values of variables.\nThe initial configuration of the "
               "variables are expressed in terms of a dictionary. The key is the index of a "
               "variable in the string form, and the corresponding value is the initial value of "
               "the variable expressed as :obj:`True` or :obj:`False`.\n\n:type: :obj:`dict`\n" +
               ConfigExample(client, name);
    }
    return "Fixes the values of variables.\nHow the values of certain variables should be fixed "
           "is expressed in terms of a dictionary.\nThe key is the index of a variable in the "
           "string form, and the corresponding boolean value is the value of the variable to be "
           "fixed to :obj:`True` or :obj:`False`.\nTo fix the variables labelled 0 and 1 to "
           ":obj:`True` and :obj:`False`, assign ``{\"0\": True, \"1\": False}`` to "
           "``client.parameters.fixed_config``, similarly to ``guidance_config``.\n\n:type: "
           ":obj:`dict`\n" +
           ConfigExample(client, name);
}

Texts DA3ParameterTexts() {
    std::string const client = "FujitsuDA3SolverClient";
    std::string const p = ":class:`~kestrin.client.FujitsuDA3SolverClientParameters.";
    return {
        {"__class__", ClassText(client, "QUBO API V3")},
        {"time_limit_sec",
         "The upper limit of the execution time in the unit of second.\nIt should be set to an "
         "integer value between 1 and 1800. If it is not specified, the default value is "
         "10.\n\n:type: :obj:`int`\n"},
        {"target_energy",
         "Targeted energy value.\nThe range of the value is between :math:`-2^{126}` and "
         ":math:`2^{126}`. When the minimum value of energy reaches the specified target_energy "
         "value, the calculation is stopped. It is unspecified by default.\n\n:type: "
         ":obj:`float`\n"},
        {"num_run",
         "The number of trials computed in parallel.\nIt should be set to an integer between 1 "
         "and 16. The number of trials in parallel is given by " +
             p + "num_run` :math:`\\times` " + p +
             "num_group`. The default value is 16.\n\n:type: :obj:`int`\n"},
        {"num_group",
         "The number of groups for trials in parallel.\nIt should be set to an integer between "
         "1 and 16. The number of trials in parallel is given by " +
             p + "num_run` :math:`\\times` " + p +
             "num_group`. The default value is 1.\n\n:type: :obj:`int`\n"},
        {"num_output_solution",
         "The number of output solutions of each of the parallel trials.\nIt should be set to an "
         "integer value between 1 and 1024. The default value is set to 5.\n\n:type: "
         ":obj:`int`\n"},
        {"gs_level",
         "The level of global searching.\nIt should be set to an integer value between 0 and "
         "100. The default value is set to 5.\n\n:type: :obj:`int`\n"},
        {"gs_cutoff",
         "The level of the convergence test of the global searching.\nThe convergence test is "
         "turned off when set to 0. It is set to an integer between 0 and 1000000. The default "
         "value is set to 8000.\n\n:type: :obj:`int`\n"},
        {"penalty_auto_mode",
         "Selects the mode of global searching for adjusting the coefficient of constraint "
         "terms.\nIt should be set to 0 or 1. The default value is set to 1.\n\n    * "
         ":math:`0`: The coefficient is set by the value in " +
             p +
             "penalty_coef`.\n    * :math:`1`: The coefficient is automatically adjusted by "
             "taking the value in " +
             p + "penalty_coef` as the initial value.\n\n\n:type: :obj:`int`\n"},
        {"penalty_coef",
         "The coefficient of constraint terms.\nIt should be set to an integer between 0 to "
         "9223372036854775807. The default value is set to 0.\n\n:type: :obj:`int`\n"},
        {"penalty_inc_rate",
         "A parameter for automatic adjustment of the constaint terms in the global search.\nIt "
         "should be set to an integer between 100 and 200. The default value is set to "
         "150.\n\n:type: :obj:`int`\n"},
        {"max_penalty_coef",
         "The maximum value of the coefficient of constraint terms.\nIt is set to an integer "
         "between 0 and 9223372036854775807. If it is not specified, it is set to 0.\n\n:type: "
         ":obj:`int`\n"},
        {"guidance_config", ConfigTexts(client, "guidance_config")},
        {"fixed_config", ConfigTexts(client, "fixed_config")},
    };
}

Texts DA4ParameterTexts() {
    std::string const client = "FujitsuDA4SolverClient";
    std::string const p = ":class:`~kestrin.client.FujitsuDA4SolverClientParameters.";
    Texts texts = DA3ParameterTexts();
    auto set = [&texts](std::string const& key, std::string text) {
        for (auto& [name, old] : texts) {
            if (name == key) {
                old = std::move(text);
                return;
            }
        }
        texts.emplace_back(key, std::move(text));
    };
    set("__class__", ToDA4(ClassText(client, "QUBO API V4")));
    set("time_limit_sec",
        "The upper limit of the execution time in the unit of second.\nIt should be set to an "
        "integer value between 1 and 3600. If it is not specified, the default value is "
        "10.\n\n:type: :obj:`int`\n");
    set("num_run",
        "The number of trials computed in parallel.\nIt should be set to an integer between 1 "
        "and 1024. The number of trials in parallel is given by " +
            p + "num_run` :math:`\\times` " + p +
            "num_group`. The default value is 16.\n\n:type: :obj:`int`\n");
    set("num_group",
        "The number of groups for trials in parallel.\nIt should be set to an integer between 1 "
        "and 16. The number of trials in parallel is given by " +
            p + "num_run` :math:`\\times` " + p +
            "num_group`. The default value is 1.\n\n:type: :obj:`int`\n");
    set("num_output_solution",
        "The number of output solutions of each of the parallel groups.\nIt should be set to an "
        "integer value between 1 and 1024. The default value is set to 5.\n\n:type: "
        ":obj:`int`\n");
    set("gs_cutoff",
        "The level of the convergence test of the global searching.\nThe convergence test is "
        "turned off when set to 0. It should be set to an integer between 0 and 1000000. The "
        "default value is set to 8000.\n\n:type: :obj:`int`\n");
    set("one_hot_level",
        "The level of the one-hot constraint searching.\nIt should be set to an integer value "
        "between 0 and 100. The default value is set to 3.\n\n:type: :obj:`int`\n");
    set("one_hot_cutoff",
        "The level of the convergence test of the one-hot constraint searching.\nThe convergence "
        "test is turned off when set to 0. It should be set to an integer value between 0 and "
        "1000000. The default value is set to 100.\n\n:type: :obj:`int`\n");
    set("internal_penalty",
        "Selects the mode of generating one-hot constraints internally.\nIt should be set to 0 "
        "or 1. The default value is set to 0.\n\n:type: :obj:`int`\n");
    set("penalty_auto_mode",
        "Selects the mode of global searching for adjusting the coefficient of constraint "
        "terms.\nIt should be set to an integer between 0 and 10000. The default value is set to "
        "1.\n\n    * :math:`0`: The coefficient is set by the value in " +
            p +
            "penalty_coef`.\n    * :math:`1 ~ 10000`: The coefficient is automatically "
            "adjusted by taking the value in " +
            p + "penalty_coef` as the initial value.\n\n\n:type: :obj:`int`\n");
    set("penalty_coef",
        "The coefficient of constraint terms.\nIt should be set to an integer between 1 to "
        "9223372036854775807. The default value is set to 1.\n\n:type: :obj:`int`\n");
    set("max_penalty_coef",
        "The maximum value of the coefficient of constraint terms.\nIt should be set to an "
        "integer between 0 and 9223372036854775807. If it is not specified, it is set to "
        "0.\n\n:type: :obj:`int`\n");
    set("guidance_config", ConfigTexts(client, "guidance_config"));
    set("fixed_config", ConfigTexts(client, "fixed_config"));
    return texts;
}

void Fill(Docstrings& table, Texts const& texts,
          std::function<std::string(std::string)> const& wording) {
    for (auto const& [name, text] : texts) table.Add(name, wording(text));
}

std::string Same(std::string text) { return text; }

}  // namespace

DA34Docstrings MakeDA3Docstrings(std::string const& default_url) {
    DA34Docstrings docs;
    Fill(docs.parameters, DA3ParameterTexts(), Same);
    Fill(docs.client, ClientTexts(default_url), Same);
    client_docs::AddConnectionTexts(docs.client, client_docs::ConnectionWording::kAttribute);
    Fill(docs.progress, ProgressTexts(), Same);
    Fill(docs.result, ResultTexts(), Same);
    Fill(docs.timing, TimingTexts(), Same);
    return docs;
}

DA34Docstrings MakeDA4Docstrings(std::string const& default_url) {
    DA34Docstrings docs;
    Fill(docs.parameters, DA4ParameterTexts(), Same);
    // The three texts that V4 words differently go in first: a table keeps the
    // first text of a name.
    docs.client.Add("set_penalty_binary_polynomial",
                    "When set to :obj:`True`, ``PenaltyBinaryPolynomial`` is used to handle "
                    "constraints.\nIf set to :obj:`False`, constraint terms are converted to "
                    "penalty functions and added to the input polynomial model. The default value "
                    "is set to :obj:`False`.\n\n:type: :obj:`bool`\n");
    docs.client.Add("set_inequalities",
                    "When set to :obj:`True`, ``Inequalities`` is used to handle linear "
                    "inequality constraints.\nIf set to :obj:`False`, constraint terms are "
                    "converted to penalty functions and added to the input polynomial model or "
                    "the ``PenaltyBinaryPolynomial``. The default value is set to "
                    ":obj:`False`.\n\n:type: :obj:`bool`\n");
    docs.result.Add("timing",
                    "Timing-related information about FujitsuDA4Solver client.\n"
                    ":obj:`~kestrin.client.FujitsuDA4SolverClientResultTiming.solve_time` and "
                    ":obj:`~kestrin.client.FujitsuDA4SolverClientResultTiming.total_elapsed_time` "
                    "are included.\n\n:type: "
                    ":obj:`~kestrin.client.FujitsuDA4SolverClientResultTiming`\n");
    Fill(docs.client, ClientTexts(default_url), ToDA4);
    client_docs::AddConnectionTexts(docs.client, client_docs::ConnectionWording::kAttribute);
    Fill(docs.progress, ProgressTexts(), ToDA4);
    Fill(docs.result, ResultTexts(), ToDA4);
    Fill(docs.timing, TimingTexts(), ToDA4);
    return docs;
}

}  // namespace libtarro::python
