// Help texts of the D-Wave sampler and Leap hybrid client classes.

#include "python/client/dwave_doc.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "client/dwave/dwave_client.hpp"
#include "python/client/client_docs.hpp"

namespace libtarro::python {

namespace {

constexpr char kParametersReference[] =
    "https://docs.dwavesys.com/docs/latest/c_solver_parameters.html";

std::string ParameterLink(std::string const& name) {
    return "For more information, see `" + name + " <" + kParametersReference + "#" + name + ">`_.";
}

/// The usage note of a list-valued parameter {name}: set to {first}, an
/// element written through {element} is lost, set again to {second}.
constexpr char kListNote[] = R"(
Note:
    {sentence1}
    {sentence2}

    .. code-block:: python

        >>> from kestrin.client.ocean import DWaveSamplerClient
        >>> client = DWaveSamplerClient(token="XXXX-xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx")
        >>> client.parameters.{name} = {first}
        >>> client.parameters.{name}
        {shown_first}
        >>> client.parameters.{name}{element}  # List elements cannot be replaced by direct reference.
        >>> client.parameters.{name}
        {shown_first}
        >>> client.parameters.{name} = {second}  # Redefition of the entire list can replace list elements.
        >>> client.parameters.{name}
        {shown_second}
)";

/// Usage note of a list-valued parameter: direct element writes are lost.
std::string ListNote(std::string const& name, bool two_dimensional, std::string const& first,
                     std::string const& element, std::string const& second,
                     std::string const& shown_first, std::string const& shown_second) {
    std::string sentence1, sentence2;
    if (two_dimensional) {
        sentence1 =
            "Modifying each list element of ``" + name + "`` by direct reference is not supported.";
        sentence2 =
            "If you need to replace one or more list elements, the entire two-dimensional list "
            "needs to be redefined.";
    } else {
        sentence1 = std::string("Modifying each element ") + (name == "flux_biases" ? "of " : "") +
                    "``" + name + "`` by direct reference is not supported.";
        sentence2 =
            "If you need to replace one or more elements, the entire list needs to be redefined.";
    }
    return FillText(kListNote, {{"sentence1", sentence1},
                                {"sentence2", sentence2},
                                {"name", name},
                                {"first", first},
                                {"element", element},
                                {"second", second},
                                {"shown_first", shown_first},
                                {"shown_second", shown_second}});
}

void AddParameter(Docstrings& d, std::string const& name, std::string const& description,
                  char const* type, bool not_on_advantage = false, std::string const& note = "") {
    std::string text = description + "\n" + ParameterLink(name) + "\n";
    if (not_on_advantage)
        text += "Not available for Advantage_system4.1 and Advantage_system6.3.\n";
    text += "\n:type: :obj:`" + std::string(type) + "`\n" + note;
    d.Add(name, "", text);
}

constexpr char kSamplerSolve[] = R"(Solves a given polynomial or matrix model.

.. rubric:: Overloads:

* .. method:: solve(*polynomial*)
    :noindex:
* .. method:: solve(*matrix*, *constant*)
    :noindex:

)";

constexpr char kSamplerSolveRest[] = R"(
Returns:
    :class:`~kestrin.client.ocean.DWaveSamplerClientResult`: Result class of D-Wave Sampler clinet.

.. admonition:: Example

    .. code-block:: python

        from kestrin import BinarySymbolGenerator
        from kestrin.client.ocean import DWaveSamplerClient

        gen = BinarySymbolGenerator()
        # Physical bits available on the machine must be used:
        # bits 38 and 39 are used here.
        q = gen.array(40)
        f = 2 * q[38] * q[39] - q[38] - q[39] + 1

        client = DWaveSamplerClient()
        client.token = "XXXX-xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
        client.solver = "Advantage_system4.1"
        client.parameters.num_reads = 100
        result = client.solve(f)

    >>> f
    2 q_38 q_39 - q_38 - q_39 + 1
    >>> [f"energy = {s.energy}, q[38] = {s.values[38]}, q[39] = {s.values[39]}" for s in result]
    ['energy = 0.0, q[38] = 0, q[39] = 1', 'energy = 0.0, q[38] = 1, q[39] = 0']

.. note::

    The graph types available for D-Wave machine are the Pegasus or Chimera topology.
    Problems handled by :obj:`~kestrin.client.ocean.DWaveSamplerClient.solve` are limited to
    those consistent with the Pegasus or Chimera graph; the following problem leads to an error.

    .. code-block:: python

        client.solver = "Advantage_system6.3"  # Chimera graph
        f = 2 * q[0] * q[1]  # Invalid: no connection between 0 and 1 on the Chimera graph
        # result = client.solve(f)  # Error: Problem graph incompatible with solver
)";

constexpr char kHybridSolve[] = R"(Solves a given polynomial or matrix model.

.. rubric:: Overloads:

#.  solve(*polynomial*)
#.  solve(*matrix*, *constant*)

)";

constexpr char kHybridSolveRest[] = R"(
Returns:
    :class:`~kestrin.client.ocean.LeapHybridSamplerClientResult`: Client's result class whose type depends on the input client.

.. admonition:: Example

    .. code-block:: python

        from kestrin import BinarySymbolGenerator
        from kestrin.client.ocean import LeapHybridSamplerClient

        client = LeapHybridSamplerClient()
        client.token = "XXXX-xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
        client.solver = "hybrid_binary_quadratic_model_version2"
        client.parameters.time_limit = 3  # time limit is 3 seconds

        gen = BinarySymbolGenerator()
        q = gen.array(3)
        f = 2 * q[0] * q[1] - q[0] - q[2] + 1
        result = client.solve(f)

    >>> f
    2 q_0 q_1 - q_0 - q_2 + 1
    >>> [f"energy = {s.energy}, q = {q.decode(s.values)}" for s in result]
    ['energy = -1.0, q = [1. 0. 1.]']
)";

std::string UrlText() {
    return std::string("The end point url for D-Wave Sampler.\n\n    * ") +
           client::dwave::kDefaultEndpoint + "\n\n:type: :obj:`str`\n";
}

/// The texts both clients word alike; {client} is the client class. The
/// `solve` text is `solve_head`, the argument lines and `solve_rest`.
void AddSharedClientTexts(DWaveClientDocstrings& d, std::string_view client, char const* solve_head,
                          char const* solve_rest) {
    d.client.Add("url", "", UrlText())
        .Add("token", "", "Authentication token for a D-Wave account.\n\n:type: :obj:`str`\n")
        .Add("proxy", "", "Sets or gets the address of proxy server.\n\n:type: :obj:`str`\n")
        .Add("solver_names", "",
             "Provides a list of the available solver names.\n\n:type: :obj:`list`\n")
        .Add("version", "",
             "Get the solver name with its version string.\nThe `token` must be set before "
             "calling this property.\n\n:type: :obj:`str`\n")
        .Add("solve", client_docs::kSolveSignature,
             std::string(solve_head) + "Args:\n" + client_docs::ModelArgs("polynomial") +
                 solve_rest);
    d.result
        .Add("__class__", FillText("A result class that provides information about execution via "
                                   ":obj:`~kestrin.client.ocean.{client}`.",
                                   {{"client", client}}))
        .Add("timing",
             FillText("A class that provides information about various calculation "
                      "times.\n\n:type: :obj:`~kestrin.client.ocean.{client}ResultTiming`\n",
                      {{"client", client}}))
        .Add("solutions", FillText(client_docs::kSolutions, {{"article", "A"}}))
        .Add("annealing_time_ms", FillText(client_docs::kAnnealingTimeMs, {{"instead", ""}}));
}

}  // namespace

DWaveClientDocstrings MakeDWaveSamplerClientDocstrings() {
    DWaveClientDocstrings d;
    auto& p = d.parameters;
    p.Add("__class__",
          "D-Wave solver parameters available in :obj:`~kestrin.client.ocean.DWaveSamplerClient` "
          "of Kestrin SDK.\nFor more information, see `D-Wave Sampler Properties "
          "<https://docs.ocean.dwavesys.com/en/stable/docs_system/reference/samplers.html>`_ and "
          "`Solver Parameters <" +
              std::string(kParametersReference) + ">`_.\n");
    AddParameter(p, "annealing_time",
                 "Sets the duration, in microseconds, of quantum annealing time, per read.", "int");
    AddParameter(p, "answer_mode",
                 "Indicates how answers are returned from the solver.\nSupported values are "
                 "``'raw'`` and ``'histogram'``.",
                 "str");
    AddParameter(p, "auto_scale", "Indicates whether :math:`-h` and :math:`J` values are rescaled.",
                 "bool");
    AddParameter(p, "beta", "Provides a value for the Boltzmann distribution parameter.", "float",
                 true);
    AddParameter(p, "chains",
                 "Defines which qubits represent the same logical variable.\nGiven by the "
                 "two-dimensional list, where each element in the list is a list of bits that form "
                 "a chain.",
                 "list", true,
                 ListNote("chains", true, "[[0, 1], [2, 3]]", "[0] = [4, 5, 6]",
                          "[[4, 5, 6], [7, 8]]", "[[0, 1], [2, 3]]", "[[4, 5, 6], [7, 8]]"));
    AddParameter(p, "max_answers",
                 "Specifies the maximum number of answers returned from the solver.", "int");
    AddParameter(p, "num_reads",
                 "Indicates the number of states (output solutions) to read from the solver.",
                 "int");
    AddParameter(p, "num_spin_reversal_transforms",
                 "Specifies the number of spin-reversal transforms to perform.", "int");
    AddParameter(p, "postprocess",
                 "Defines what type of postprocessing the system runs online on raw solutions.",
                 "str", true);
    AddParameter(p, "programming_thermalization",
                 "Sets the time, in microseconds, to wait after programming the QPU for it to cool "
                 "back to base temperature.",
                 "int");
    AddParameter(
        p, "readout_thermalization",
        "Sets the time, in microseconds, to wait after each state is read from the QPU for "
        "it to cool back to base temperature.",
        "int");
    AddParameter(p, "anneal_offsets",
                 "Provides offsets to annealing paths, per qubit.\nGiven by the list, where the "
                 "indices and elements correspond to the qubit indices and their annealing offset "
                 "values, respectively.",
                 "list", false,
                 ListNote("anneal_offsets", false, "[0.1, 0.2]", "[0] = 0.3", "[0.3, 0.4]",
                          "[0.1, 0.2]", "[0.3, 0.4]"));
    AddParameter(
        p, "anneal_schedule", "Introduces variations to the global anneal schedule.", "list", false,
        ListNote("anneal_schedule", true, "[[0.0, 0.0], [2, 0.3], [5, 1.0]]", "[1] = [3, 0.5]",
                 "[[0.0, 0.0], [3, 0.5], [5, 1.0]]", "[[0.0, 0.0], [2.0, 0.3], [5.0, 1.0]]",
                 "[[0.0, 0.0], [3.0, 0.5], [5.0, 1.0]]"));
    AddParameter(
        p, "initial_state",
        "Initial state to which the system is set for reverse annealing.\nGiven by a list "
        "of tuples (or lists), where the first and second tuple elements correspond to the "
        "qubit index and its initial value, respectively.",
        "list", false,
        ListNote("initial_state", true, "[(5, 1), (10, 0)]", "[0] = [5, 0]", "[(5, 0), (10, 1)]",
                 "[(5, 1), (10, 0)]", "[(5, 0), (10, 1)]"));
    AddParameter(p, "reinitialize_state", "Boolean parameter to control reinitialization.", "bool");
    AddParameter(p, "flux_biases",
                 "List of flux-bias offset values with which to calibrate a chain.", "list", false,
                 ListNote("flux_biases", false, "[0.001, 0.002]", "[0] = 0.003", "[0.003, 0.004]",
                          "[0.001, 0.002]", "[0.003, 0.004]") +
                     "\n");
    AddParameter(p, "flux_drift_compensation",
                 "Boolean flag indicating whether the D-Wave system compensates for flux drift.",
                 "bool");
    AddParameter(p, "reduce_intersample_correlation",
                 "Boolean flag indicating whether the system adds a delay between reads.", "bool");
    AddParameter(
        p, "h_gain_schedule",
        "Sets a time-dependent gain for linear coefficients (qubit biases, see the h "
        "parameter) in the Hamiltonian.",
        "list", false,
        ListNote("h_gain_schedule", true, "[[0.0, 0.0], [2, 0.3], [5, 1.0]]", "[1] = [3, 0.5]",
                 "[[0.0, 0.0], [3, 0.5], [5, 1.0]]", "[[0.0, 0.0], [2.0, 0.3], [5.0, 1.0]]",
                 "[[0.0, 0.0], [3.0, 0.5], [5.0, 1.0]]"));

    auto& c = d.client;
    c.Add("__class__",
          "A client class for using DWaveSampler class in D-Wave system. For more information, "
          "see `DWaveSampler "
          "<https://docs.ocean.dwavesys.com/en/stable/docs_system/reference/samplers.html>`_.");
    AddSharedClientTexts(d, "DWaveSamplerClient", kSamplerSolve, kSamplerSolveRest);
    c.Add("solver", "",
          "Set to one of the ``'Advantage_system4.1'``, ``'Advantage_system6.3'`` and "
          "``'Advantage2_prototype1.1'`` solvers.\n\n:type: :obj:`str`\n");
    c.Add("parameters", "",
          "Parameters of :obj:`~kestrin.client.ocean.DWaveSamplerClient`.\nSee "
          ":obj:`~kestrin.client.ocean.DWaveSamplerClientQuantumSolverParametersOcean` for all "
          "available parameters.\n\n:type: "
          ":obj:`~kestrin.client.ocean.DWaveSamplerClientQuantumSolverParametersOcean`\n");
    c.Add("num_bits", "", "N/A");

    auto& t = d.timing;
    t.Add("__class__",
          "A class that provides the QPU timing-related information in D-Wave's Ocean SDK.\nFor "
          "more information, see `QPU Timing Information "
          "<https://docs.dwavesys.com/docs/latest/c_qpu_timing.html>`_.\n");
    t.Add("qpu_access_time", "", "Total time in QPU in microseconds.\n\n:type: :obj:`int`\n");
    // What each further figure measures, in microseconds.
    for (auto const& [name, what] : {
             std::pair{"qpu_programming_time", "Total time to program the QPU"},
             std::pair{"qpu_sampling_time", "Total time for all samples"},
             std::pair{"qpu_anneal_time_per_sample", "Time for one anneal"},
             std::pair{"qpu_readout_time_per_sample", "Time for one read"},
             std::pair{"qpu_delay_time_per_sample", "Delay between anneals"},
             std::pair{"total_post_processing_time", "Total time for postprocessing "},
             std::pair{"post_processing_overhead_time",
                       "Extra time needed to process the last batch"},
             std::pair{"qpu_access_overhead_time", "Extra time to access the QPU"},
         }) {
        t.Add(name, "", std::string(what) + " in microseconds.\n\n:type: :obj:`int`");
    }
    return d;
}

DWaveClientDocstrings MakeLeapHybridSamplerClientDocstrings() {
    DWaveClientDocstrings d;
    d.parameters.Add("__class__",
                     "A class for the parameters of D-Wave Leap Hybrid Solver client.");
    d.parameters.Add(
        "time_limit", "",
        "Specifies the maximum run time, in seconds, the solver is allowed to work on the given "
        "problem.\nFor more information, see `time_limit "
        "<https://docs.dwavesys.com/docs/latest/c_solver_parameters.html#time-limit>`_.\n\n:type: "
        ":obj:`int` or :obj:`float`\n");

    auto& c = d.client;
    c.Add("__class__", "A class for using D-Wave Leap Hybrid Solver client.");
    AddSharedClientTexts(d, "LeapHybridSamplerClient", kHybridSolve, kHybridSolveRest);
    c.Add("solver", "",
          "Set or get the name of solver to be used.\nIt should be set to "
          "``\"hybrid_binary_quadratic_model_version2\"`` or "
          "``\"hybrid_binary_quadratic_model_version2p\"`` to use Leap Hybrid Solver client.\n");
    c.Add("parameters", "",
          "Parameters of Leap Hybrid Solver client.\nSee "
          ":obj:`~kestrin.client.ocean.LeapHybridSamplerClientLeapHybridSolverParameters` for all "
          "available parameters.\n\n:type: "
          ":obj:`~kestrin.client.ocean.LeapHybridSamplerClientLeapHybridSolverParameters`\n");
    c.Add("num_bits", "",
          "Maximux number of problem variables accepted by Leap Hybrid Solver client.\nFor more "
          "information, see `maximum_number_of_variables "
          "<https://docs.dwavesys.com/docs/latest/c_solver_properties.html#maximum-number-of-"
          "variables>`_.\n\n:type: :obj:`int`\n");

    auto& t = d.timing;
    t.Add("__class__",
          "A class that provides timing-related information about D-Wave Leap Hybrid Solver "
          "client.\nFor more information, see `Leap's Hybrid Solvers' Timing Information "
          "<https://docs.dwavesys.com/docs/latest/c_qpu_timing.html>`_.\n\n:type: :obj:`int`\n");
    t.Add("qpu_access_time", "",
          "QPU time, in microseconds, used by the hybrid solver.\n\n:type: :obj:`int`\n");
    t.Add("run_time", "",
          "Time, in microseconds, the hybrid solver spent working on the problem.\n\n");
    t.Add("charge_time", "",
          "Time, in microseconds, charged to the account.\n\n:type: :obj:`int`\n");
    return d;
}

}  // namespace libtarro::python
