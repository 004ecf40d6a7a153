#pragma once
// Help texts of the Gurobi client classes. Texts only, no logic.

#include <string>

#include "python/client/client_docs.hpp"
#include "python/common/docstrings.hpp"

namespace libtarro::python {

/// The tables of the Gurobi classes, in declaration order; the shared texts
/// come from python/client/client_docs.hpp.
struct GurobiClientDocstrings {
    Docstrings parameters;
    Docstrings client;
    Docstrings result;
    Docstrings timing;
    Docstrings status;
};

namespace doc {

/// {model_args}: `client_docs::ModelArgs("poly")`.
inline constexpr char kGurobiTune[] = R"(Tune parameters for a given model.

.. rubric:: Overloads:

* .. method:: tune(poly)
    :noindex:
* .. method:: tune(matrix, constant)
    :noindex:
* .. method:: tune(model)
    :noindex:

Args:
    model (:obj:`BinaryQuadraticModel`, :obj:`BinaryIntQuadraticModel`, :obj:`IsingQuadraticModel` or :obj:`IsingIntQuadraticModel`)
        * Input quadratic model.
{model_args}
Returns:
    :obj:`str`: The path of the parameter file written with the tuned parameters, or :obj:`None` when tuning yields no parameter set.

.. admonition:: Example

    .. code-block:: python

        from kestrin import BinarySymbolGenerator
        from kestrin.client import GurobiClient

        gen = BinarySymbolGenerator()
        q = gen.array(3)
        f = 2 * q[0] * q[1] - q[0] - q[2] + 1  # BinaryPoly type input model

        client = GurobiClient()
        client.parameters.time_limit = 10  # time_limit 10 second

        prmfile = client.tune(f)
        if prmfile is not None:
            client.parameters.prmfile = prmfile
        result = client.solve(f)
)";

}  // namespace doc

inline GurobiClientDocstrings MakeGurobiClientDocstrings() {
    GurobiClientDocstrings d;
    d.parameters.Add("__class__", "A parameter class of Gurobi client.")
        .Add("time_limit", "", "Set the time limit in seconds.\n\n:type: :obj:`float`\n")
        .Add("tune_time_limit", "",
             "Set the time limit of tuning in seconds.\n\n:type: :obj:`float`\n")
        .Add("prmfile", "", "Parameter file name.\n\n:type: :obj:`str`\n")
        .Add("threads", "",
             "The number of threads to apply to parallel algorithms.\nAn integer value ranging "
             "between 0 (automatic setting) to NProc can be set.\n\n:type: :obj:`int`\n")
        .Add("node_file_start", "",
             "The max amount of memory (GB) used to store nodes.\n                If exceed, a "
             "file to store nodes will be made.\n\n:type: :obj:`float`\n")
        .Add("node_file_dir", "",
             "The path to directory where node file will be located.\n\n:type: :obj:`str`\n"
             "        ")
        .Add("logfile", "", "The logfile name.\n\n:type: :obj:`str`\n        ")
        .Add("mip_focus", "", "Strategy of optimization.\n\n:type: :obj:`int`\n        ")
        .Add("heuristics", "",
             "The ratio of runtime devoted to heuristics.\n\n:type: :obj:`double`\n")
        .Add("seed", "",
             "The random seed to give to the optimizer. If the value is out of the range that can "
             "be passed to the optimizer, a random value will be given as a seed.\n\n:type: "
             ":obj:`int`\n")
        .Add("tune_file", "",
             "The path where to locate the output parameter file of tuning result.\n\n:type: "
             ":obj:`str`\n");
    namespace shared = client_docs;
    std::string const client_name = "GurobiClient";
    d.client.Add("__class__", "A class for using Gurobi client.")
        .Add("__init__", "", "")
        .Add("parameters", FillText(shared::kParametersOf, {{"client", client_name}}))
        .Add("version", "",
             "Get the version string of the Gurobi dynamic library.\n\n:type: :obj:`str`\n")
        .Add("num_bits", shared::kNumBits)
        .Add("gurobi_path", "",
             "The filepath to the shared library file of gurobi.\n\n:type: :obj:`str`\n")
        .Add("write_model", "",
             "Set or get the file path to save the model. The default value is an empty string, "
             "so saving is disabled. Valid extentions are .mps, .rew, .lp, or .rlp for writing "
             "the model itself, .dua or .dlp for writing the dualized model (only pure "
             "LP).\n\n:type: :obj:`str`\n")
        .Add("write_solution", "",
             "Set or get the file path to save the solution. The default value is an empty "
             "string, so saving is disabled. Valid extentions are .sol or .json.\n\n:type: "
             ":obj:`str`\n")
        .Add("tune", "tune(*args, **kwargs)",
             FillText(doc::kGurobiTune, {{"model_args", shared::ModelArgs("poly")}}))
        .Add("solve", shared::kSolveSignature,
             shared::SolveText(client_name,
                               shared::SolveExample(client_name,
                                                    "        >>> client.parameters.time_limit = 1  "
                                                    "# time_limit 1 second\n")));
    shared::AddResultTexts(d.result, client_name, "A", "");
    d.result.Add("status", "",
                 "Obtains the information on the optimization status.\n\n:type: "
                 ":obj:`~kestrin.client.GurobiClientResultStatus`\n");
    d.timing.Add("__class__", shared::kTimingClass)
        .Add("runtime", "", "Runtime in seconds.\n\n:type: :obj:`float`\n");
    d.status.Add("__class__", "A class that provides information about the status of optimization.")
        .Add("optimal", "", "Whether the solution is optimal or not.\n\n:type: :obj:`bool`\n")
        .Add("time_limit", "",
             "Whether the optimization ended due to time limit or not.\n\n:type: :obj:`bool`\n")
        .Add("value", "", "The value of the status code.\n\n:type: :obj:`int`\n")
        .Add("status_code", "", "Description of the status.\n\n:type: :obj:`str`\n");
    return d;
}

}  // namespace libtarro::python
