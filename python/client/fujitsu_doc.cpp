// Help texts of the Digital Annealer classes of API versions 1 and 2. Texts
// only, no logic.

#include "python/client/fujitsu_doc.hpp"

#include <string>
#include <type_traits>

#include "client/fujitsu/fujitsu_client.hpp"
#include "python/client/client_docs.hpp"

namespace libtarro::python {

namespace {

/// The placeholder token of the examples.
std::string const X64(64, 'x');

// Parameter texts; K is the client class name, R the parameter that counts
// the anneals.
std::string SM(std::string const& K, std::string const& R) {
    // Builds a cross reference from both arguments: K "FujitsuDASolverClient" and R "number_runs"
    // link to kestrin.client.FujitsuDASolverClientParameters.number_runs. K must therefore be the
    // class name without "Parameters", which is appended here. The triple backslashes leave a
    // backslash in front of each quote in the finished text, which reStructuredText reads as an
    // escaped quote.
    return std::string(
               "Specifies how solutions are returned.\nCan be set to \\\"COMPLETE\\\" or "
               "\\\"QUICK\\\". \\\"COMPLETE\\\" is set as the default if no value is "
               "specified.\n\n* COMPLETE: Returns all results obtained by the number of annealing "
               "specified by :obj:`~kestrin.client.") +
           K + "Parameters." + R +
           "`, but combines the same results into one and returns with the total number of "
           "occurrence as ``frequency``.\n* QUICK: Returns one result with the lowerst "
           "energy.\n\n:type: :obj:`str`\n";
}
std::string NI1() {
    // Used by the PT column alone, and the only iterations text that states a default.
    return std::string(
        "Number of searchs in one annealing.\nAn integer greater than or equal to 1 should be "
        "specified. If not specified, 100,000 is set as the default. It is recommended to set an "
        "integer greater than 100,000.\n\n:type: :obj:`int`\n");
}
std::string NI2() {
    // Shared by all four DA2 columns of kVariantRows, so changing the range here changes the help
    // of four records at once.
    return std::string(
        "Number of searchs in one annealing.\nSpecified by an integer from 1 to "
        "2,000,000,000.\n\n:type: :obj:`int`\n");
}
std::string NI3() {
    // Serves the DA expert and DA mixed mode columns. It states the same bound as NI4 in other
    // words, so merging the two would alter the help of one side.
    return std::string(
        "Number of searchs in one annealing.\nAn integer greater than or equal to 1 should be "
        "specified.\n\n:type: :obj:`int`\n");
}
std::string NI4() {
    return std::string(
        "Number of searchs in one annealing.\nSpecified by an integer greater than or equal to "
        "1.\n\n:type: :obj:`int`\n");
}
std::string NR1() {
    return std::string(
        "Number of replicas.\nThis is the number of annealing performed in parallel at different "
        "initialized temperatures.\nAn integer greater than or equal to 1 should be specified. If "
        "not specified, it is set to 100 as the default. The recommended value is 100. A value "
        "that is a multiple of 20 is recommended.\n\n:type: :obj:`int`\n");
}
// The DA2PT column has a closed range, 26 to 128, and no default, unlike the open range of NR1.
std::string NR2() {
    return std::string(
        "Number of replicas.\nThis is the number of annealing performed in parallel at different "
        "initialized temperatures.\nIt is specified by an integer from 26 to 128.\n\n:type: "
        ":obj:`int`\n");
}
std::string OI1() {
    return std::string(
        "Cumulative energy increment when no new state is selected.\nAn integer greater than or "
        "equal to 0 should be specified. If not specified, 1000 is set as the default "
        "value.\n\n:type: :obj:`int`");
}
// The DA2PT wording: a float that is adjusted automatically when left unset. The DA texts OI1 and
// OI3 describe an integer instead, so the types are not interchangeable between columns.
std::string OI2() {
    return std::string(
        "Cumulative energy increment when no new state is selected.\nIf not specified, it is "
        "automatically adjusted.\nIt is specified by a value from 0 to 2,000,000,000. Automatic "
        "adjustment is recommended.\n\n:type: :obj:`float`");
}
std::string OI3() {
    return std::string(
        "Cumulative energy increment when no new state is selected.\nAn integer greater than or "
        "equal to 0 should be specified.\n\n:type: :obj:`int`");
}
// Same range as OI5 plus the expert mode condition. The link names the DA2 expert record outright,
// so this text fits that column only; the same holds for TD2, TI2, TS2 and TM2.
std::string OI4() {
    return std::string(
        "Cumulative energy increment when no new state is selected.\nA value between 0 and "
        "2,000,000,000 should be specified.\nEnabled only when "
        ":obj:`~kestrin.client.FujitsuDA2SolverExpertClientParameters.expert_mode` is set to "
        ":obj:`True`.\n\n:type: :obj:`float`");
}
std::string OI5() {
    return std::string(
        "Cumulative energy increment when no new state is selected.\nA value between 0 and "
        "2,000,000,000 should be specified.\n\n:type: :obj:`float`");
}
std::string MRT() {
    return std::string(
        "Maximum temperature to set for each replica.\nIf not specified, it is automatically "
        "adjusted.\nA number greater than or equal to 0 should be specified. Automatic adjustment "
        "is recommended.\n\n:type: :obj:`float`\n");
}
// Shared by the two expert columns. With True, scaling and rounding are off and the manual
// parameters count; with False it is the other way round, which is why the DA2 expert texts carry
// an "Enabled only when" line.
std::string EM() {
    return std::string(
        "Boolean value for whether to set the expert mode.\nSpecify :obj:`True` or :obj:`False` to "
        "enable or disable Scaling and Rounding and the ability to manually set various parameters "
        "(Parameter Setting). Set to :obj:`False` as the default.\n\n* :obj:`True`: Scaling and "
        "Rounding are disabled, and Parameter Setting is enabled.\n* :obj:`False`: Scaling and "
        "Rounding are enabled, and Parameter Setting is disabled.\n\n:type: :obj:`bool`\n");
}
// Used for DA expert and DA mixed mode; the DA2 columns of this row are null.
std::string NM() {
    return std::string(
        "Method of judging state transition.\nSpecified from \\\"METROPOLIS\\\" or \\\"GIBBS\\\". "
        "If not specified, set to \\\"METROPOLIS\\\" as the default.\nMETROPOLIS is "
        "recommended.\n\n:type: :obj:`str`\n");
}
std::string RU1() {
    return std::string(
        "Number of repeats of annealing.\nAn integer greater than or equal to 1 should be "
        "specified.\n\n:type: :obj:`int`");
}
// Shared by the three DA2 columns that count runs: expert, mixed mode and plain.
std::string RU2() {
    return std::string(
        "Number of repeats of annealing.\nAn integer from 16 to 128 be specified.\n\n:type: "
        ":obj:`int`");
}
// Links to the plain DA record by name, so it can serve that column only. The advice multiplies
// two parameters: at the default of 100 runs, number_iterations has to be at least 1,000 to reach
// 100,000.
std::string RU3() {
    return std::string(
        "Number of repeats of annealing.\nSpecified by an integer greater than or equal to 1. If "
        "not specified, set to 100 as the default.\nRecommended to set it to a value that is a "
        "multiple of 20 and is such that "
        ":obj:`~kestrin.client.FujitsuDASolverClientParameters.number_runs`:math:`\\times`:obj:`~"
        "kestrin.client.FujitsuDASolverClientParameters.number_iterations` being greater than or "
        "equal to 100,000.\n\n:type: :obj:`int`\n");
}
// Shared by DA expert, DA mixed mode and DA2 mixed mode; only DA2 expert needs the longer TD2.
std::string TD1() {
    return std::string("Annealing temperature decay rate.\n\n:type: :obj:`float`\n");
}
std::string TD2() {
    return std::string(
        "Annealing temperature decay rate.\nEnabled only when "
        ":obj:`~kestrin.client.FujitsuDA2SolverExpertClientParameters.expert_mode` is set to "
        ":obj:`True`.\n\n:type: :obj:`float`\n");
}
std::string TI1() {
    return std::string(
        "Interval of temperature change during annealing.\nAn integer greater than or equal to 1 "
        "should be specified. If not specified, it is set to 100 as the default.\n\n:type: "
        ":obj:`int`\n");
}
std::string TI2() {
    return std::string(
        "Interval of temperature change during annealing.\nAn integer greater than or equal to 1 "
        "should be specified.\nEnabled only when "
        ":obj:`~kestrin.client.FujitsuDA2SolverExpertClientParameters.expert_mode` is set to "
        ":obj:`True`.\n\n:type: :obj:`int`\n");
}
// The DA2 mixed mode text: it has the bound of TI1 but states no default, and lacks the expert
// mode condition of TI2.
std::string TI3() {
    return std::string(
        "Interval of temperature change during annealing.\nAn integer greater than or equal to 1 "
        "should be specified.\n\n:type: :obj:`int`\n");
}
std::string TS1() {
    return std::string(
        "Start temperature of annealing.\nA number greater than or equal to 0 should be "
        "specified.\n\n:type: :obj:`float`\n");
}
std::string TS2() {
    return std::string(
        "Start temperature of annealing.\nA value greater than or equal to 0 should be "
        "specified.\nEnabled only when "
        ":obj:`~kestrin.client.FujitsuDA2SolverExpertClientParameters.expert_mode` is set to "
        ":obj:`True`.\n\n:type: :obj:`float`\n");
}
std::string TS3() {
    return std::string(
        "Start temperature of annealing.\nA value greater than or equal to 0 should be "
        "specified.\n\n:type: :obj:`float`\n");
}
std::string TM1() {
    return std::string(
        "Model of annealing temperature change.\nSpecified from \\\"EXPONENTIAL\\\", "
        "\\\"INVERSE\\\", or \\\"INVERSE_ROOT\\\". If not specified, \\\"EXPONENTIAL\\\" is set as "
        "the default.\n\n:type: :obj:`str`\n");
}
std::string TM2() {
    return std::string(
        "Model of annealing temperature change.\nSpecified from \\\"EXPONENTIAL\\\", "
        "\\\"INVERSE\\\", or \\\"INVERSE_ROOT\\\". If not specified, \\\"EXPONENTIAL\\\" is set as "
        "the default.\nEnabled only when "
        ":obj:`~kestrin.client.FujitsuDA2SolverExpertClientParameters.expert_mode` is set to "
        ":obj:`True`.\n\n:type: :obj:`str`\n");
}
// Takes the client class name because the example imports and constructs that class, so it cannot
// be a plain Text entry in kVariantRows. K is inserted four times and the token X64 twice. The
// sample energies follow from f: q = [1, 0, 1] gives 0 - 1 - 1 + 1 = -1, and all zeros gives 1.
// X64 is a namespace-level string built at start-up, so this must not run before the statics of
// this source file are initialised.
std::string GC(std::string const& K) {
    return std::string(
               "Specifies the initial values of variables.\nThe initial configuration of the "
               "variables are expressed in terms of a dictionary. The key is the index of a "
               "variable in the string form, and the corresponding value is the initial value of "
               "the variable expressed as :obj:`True` or :obj:`False`.\n\n:type: :obj:`dict`\n\n.. "
               "admonition:: Example\n\n    .. code-block:: python\n\n        from kestrin import "
               "BinarySymbolGenerator\n        from kestrin.client import ") +
           K +
           "\n\n        gen = BinarySymbolGenerator()\n        q = gen.array(3)\n        f = 2 * "
           "q[0] * q[1] - q[0] - q[2] + 1\n\n        client = " +
           K + "()\n        client.token = \"" + X64 +
           "\"\n        client.parameters.number_iterations = 1000000\n        "
           "client.parameters.guidance_config = {\"0\": True, \"2\": False}\n\n        result = "
           "client.solve(f)\n\n    >>> f\n    2 q_0 q_1 - q_0 - q_2 + 1\n    >>> print([f\"energy "
           "= {s.energy}, q = {q.decode(s.values)}\" for s in result])\n    ['energy = -1.0, q = "
           "[1. 0. 1.]',\n     'energy = 1.0, q = [0. 0. 0.]']\n\nNote:\n    Modifying each "
           "element of ``guidance_config`` by direct reference is not supported.\n    If you need "
           "to replace one or more elements, the entire dictionary needs to be redefined.\n\n    "
           ".. code-block:: python\n\n        from kestrin.client import " +
           K + "\n\n        client = " + K + "(token=\"" + X64 +
           "\")\n        client.parameters.guidance_config = {\"0\": True, \"1\": True}\n\n    >>> "
           "client.parameters.guidance_config\n    {'1': True, '0': True}\n    >>> "
           "client.parameters.guidance_config[\"0\"] = False # Dictionary elements cannot be "
           "replaced by direct reference.\n    >>> client.parameters.guidance_config\n    {'1': "
           "True, '0': True}\n    >>> client.parameters.guidance_config= {\"0\": False, \"1\": "
           "False}  # Redefition of the entire dictionary can replace dictionary elements.\n    "
           ">>> client.parameters.guidance_config\n    {'1': False, '0': False}\n";
}

using Text = std::string (*)();

/// Texts of the properties that read differently per record, one column a
/// record in the order of LIBTARRO_FOR_EACH_DA_PARAMETERS: PT, DA2PT, DA
/// expert, DA2 expert, DA mixed mode, DA2 mixed mode, DA, DA2 (nullptr: the
/// record has no such property).
struct VariantRow {
    // Compared by content with the names that ForEachAccessor reports, so the spelling must match
    // exactly; a property without a matching row ends up with an empty text.
    char const* property;
    // Indexed by RecordColumn, so the size must grow together with the record list: a ninth record
    // would get column 8, one past the end. Functions are stored rather than strings, so a text is
    // built only when its record asks for it.
    Text texts[8];
};
// Rows may list fewer than eight entries; the remaining ones are null by aggregate initialisation,
// as in number_replicas, where only columns 0 and 1 are set. An entry may be null only if the
// record really lacks the property, since ParametersDocstrings calls it without a check. Reading
// across number_runs, column 5 (DA2 mixed mode) gives RU2 and column 6 (DA) gives RU3.
VariantRow const kVariantRows[] = {
    {"number_iterations", {NI1, NI2, NI3, NI2, NI3, NI2, NI4, NI2}},
    {"number_replicas", {NR1, NR2}},
    {"offset_increase_rate", {OI1, OI2, OI3, OI4, OI3, OI5}},
    {"maximum_replica_temperature", {nullptr, MRT}},
    {"expert_mode", {nullptr, nullptr, EM, EM}},
    {"noise_model", {nullptr, nullptr, NM, nullptr, NM}},
    {"number_runs", {nullptr, nullptr, RU1, RU2, RU1, RU2, RU3, RU2}},
    {"temperature_decay", {nullptr, nullptr, TD1, TD2, TD1, TD1}},
    {"temperature_interval", {nullptr, nullptr, TI1, TI2, TI1, TI3}},
    {"temperature_start", {nullptr, nullptr, TS1, TS2, TS1, TS3}},
    {"temperature_mode", {nullptr, nullptr, TM1, TM2, TM1, TM1}},
};

/// The column of record `R` in kVariantRows.
template <class R>
constexpr int RecordColumn() {
    // column counts the records passed so far, and found keeps the position of the match, or -1 if
    // R is not in the list.
    int column = 0, found = -1;
// Expands to one comparison and one increment per record. The semicolons are part of the macro
// because the list is invoked without separators. For the third record the increments have run
// twice when the comparison succeeds, so found becomes 2 and later records leave it alone.
#define LIBTARRO_DA_COLUMN(Record)                                  \
    if (std::is_same_v<R, client::fujitsu::Record>) found = column; \
    ++column;
    // The same list also generates the specialisations further down, so inserting or moving a
    // record here shifts the columns, and every row of kVariantRows has to be rearranged to match.
    LIBTARRO_FOR_EACH_DA_PARAMETERS(LIBTARRO_DA_COLUMN)
#undef LIBTARRO_DA_COLUMN
    return found;
}

/// The table of record `R`, whose client class is `client`: one text per
/// property, in property order. The solution mode text names the property that
/// counts the anneals.
template <class R>
Docstrings ParametersDocstrings(std::string const& client) {
    // Computed at compile time so that the check below can use it and the lambda can read it
    // without a capture.
    constexpr int kColumn = RecordColumn<R>();
    // Turns a record missing from the list into a compile error instead of a table access at index
    // -1.
    static_assert(kColumn >= 0);
    // Tests whether R has a member number_replicas. Because the expression depends on the template
    // parameter, a missing member yields false rather than an error.
    constexpr bool kReplicas = requires(R r) { r.number_replicas; };
    // Going by the table, the two PT records have replicas and no runs, while the others have runs
    // and no replicas, so the solution mode text links to a property that exists in its own
    // record.
    std::string const counted = kReplicas ? "number_replicas" : "number_runs";
    Docstrings docs;
    docs.Add("__class__",
             "A class that handles the parameters of :obj:`~kestrin.client." + client + "`.");
    // Called on the type, without an instance; only the property name is used and the accessor
    // itself is ignored. Entries are added in the order of the calls, which gives the table its
    // property order.
    R::ForEachAccessor([&](char const* property, auto) {
        std::string const name = property;
        std::string text;
        if (name == "solution_mode") {
            // Handled apart from the table, like guidance_config below, because the text depends
            // on the client name and Text functions take no arguments.
            text = SM(client, counted);
        } else if (name == "guidance_config") {
            text = GC(client);
        } else {
            // Scans every row without stopping early; this is harmless because each property has a
            // single row, so at most one assignment takes place.
            for (VariantRow const& row : kVariantRows) {
                // Calls through the pointer directly, so a record that gains a property needs a
                // non-null entry in its column first.
                if (name == row.property) text = row.texts[kColumn]();
            }
        }
        // Runs for every accessor, even when no text was found, so each property still has an
        // entry.
        docs.Add(property, std::string(), text);
    });
    return docs;
}

}  // namespace

// Defines one specialisation per record and derives the client class name from the stringised
// record name. DASolverClientParameters has 24 characters; cutting the 10 of "Parameters" leaves
// "DASolverClient", and the prefix makes it "FujitsuDASolverClient". The cut goes by length and
// does not look at the ending, so record names have to end in "Parameters".
#define LIBTARRO_DA_PARAMETER_DOCS(Record)                                                   \
    template <>                                                                              \
    Docstrings MakeParametersDocstrings<client::fujitsu::Record>() {                         \
        std::string const record = #Record;                                                  \
        return ParametersDocstrings<client::fujitsu::Record>(                                \
            "Fujitsu" + record.substr(0, record.size() - std::string("Parameters").size())); \
    }
// Expands to a full definition for each listed record; a new record gets its function here without
// further code, but still needs its column in kVariantRows.
LIBTARRO_FOR_EACH_DA_PARAMETERS(LIBTARRO_DA_PARAMETER_DOCS)
#undef LIBTARRO_DA_PARAMETER_DOCS

using namespace client::fujitsu;

// Fills the client, result, timing and detailed timing tables for one variant. N is the display
// name, such as "FujitsuDASolver expert mode", not the class name; it goes into the prose as it
// stands, while the links are looked up from it.
FujitsuClientDocstrings MakeClientDocstrings(std::string const& N) {
    // The variant's own cross references; a name of no variant leaves them empty.
    static char const* const kVariants[][2] = {
        {"FujitsuDAPTSolver", "FujitsuDAPTSolverClient"},
        {"FujitsuDA2PTSolver", "FujitsuDA2PTSolverClient"},
        {"FujitsuDASolver expert mode", "FujitsuDASolverExpertClient"},
        {"FujitsuDA2Solver expert mode", "FujitsuDA2SolverExpertClient"},
        {"FujitsuDAMixedModeSolver", "FujitsuDAMixedModeSolverClient"},
        {"FujitsuDA2MixedModeSolver", "FujitsuDA2MixedModeSolverClient"},
        {"FujitsuDASolver", "FujitsuDASolverClient"},
        {"FujitsuDA2Solver", "FujitsuDA2SolverClient"},
    };
    // Finished links to the client class, its parameter class, its timing class and its detailed
    // timing class, in that order.
    std::string C, P, T, D;
    for (auto const& v : kVariants) {
        // An exact match is required, including the " expert mode" part. The class cannot be had
        // by appending "Client": "FujitsuDASolver expert mode" belongs to
        // FujitsuDASolverExpertClient.
        if (N == v[0]) {
            // Left without its closing backquote so that each line below can add a suffix and then
            // close the link. For "FujitsuDA2Solver", P ends in FujitsuDA2SolverClientParameters
            // followed by the backquote.
            std::string const ref = std::string(":obj:`~kestrin.client.") + v[1];
            C = ref + "`";
            P = ref + "Parameters`";
            T = ref + "ResultTiming`";
            D = ref + "ResultTimingDetailed`";
        }
    }
    // Every variant has the same default endpoint.
    std::string const U =
        client::FujitsuClient<DASolverClientParameters, EndpointVersion::V1>::kDefaultUrl;
    FujitsuClientDocstrings docs;
    // Wording shared with other clients goes in first; the entries specific to this variant
    // follow.
    client_docs::AddConnectionTexts(docs.client, client_docs::ConnectionWording::kAttribute);
    // The chained calls rely on Add handing back the table it was called on; the three chains
    // below do the same. The url text shows U, taken from the V1 DA client, for DA2 variants too.
    docs.client.Add("__class__", std::string("A class for using ") + N + ".")
        .Add("url", "",
             std::string("The end point url for ") + N + ".\n\n    * " + U +
                 "\n\n:type: :obj:`str`\n")
        .Add("token", "", std::string("Authentication token for ") + N + ".\n\n:type: :obj:`str`\n")
        .Add("parameters", "", std::string("The parameters of ") + C + ".\n\n:type: " + P)
        .Add(
            "version", "",
            std::string(
                "Get the API version string of the Fujitsu Digital Annealer.\n\n:type: :obj:`str`"))
        .Add("num_bits", "",
             std::string("The number of available bits in ") + C + ".\n\n:type: :obj:`int`\n")
        .Add("solve", "", "");
    // The status text explains why users see 'Deleted' after a successful run: the job is deleted
    // once its results have been fetched. The solutions text records how the service's
    // "configuration" field becomes the values property.
    docs.result
        .Add("__class__",
             std::string(
                 "A class that provides information about the execution results obtained by ") +
                 C + ".")
        .Add("solver_input_parameters", "",
             std::string("Solver's set parameters and their values."))
        .Add("status", "",
             std::string("The Status of the job in ") + N +
                 ".\n``'Deleted'`` is output as the default behavior, since Kestrin SDK posts "
                 "Delete request of the job after obtaining the results.\n\n:type: :obj:`str`\n")
        .Add("timing", "",
             std::string("Timing-related information about ") + C + ".\n\n:type: " + T)
        .Add("solutions", "",
             std::string(
                 "A list of solutions.\nEach element in the list is a "
                 ":obj:`~kestrin.client.ClientSolution` object.\nThe values of ``\"energy\"``, "
                 "``\"configuration\"``, and ``frequency\"`` of the QuboSolution of ") +
                 N +
                 " are mapped to :obj:`~kestrin.client.ClientSolution.energy`, "
                 ":obj:`~kestrin.client.ClientSolution.values`, and "
                 ":obj:`~kestrin.client.ClientSolution.frequency` properties, "
                 "respectively.\n\n:type: :obj:`list`\n")
        .Add("annealing_time_ms", FillText(client_docs::kAnnealingTimeMs, {{"instead", ""}}));
    // Uses neither N nor the links, so these two texts are the same for every variant.
    docs.timing_detailed
        .Add("__class__", std::string("A class that handles extra timing-related infomation."))
        .Add("anneal_time", "",
             std::string("Hardware (Fujitsu Digital Annealer) processing time in "
                         "milliseconds.\n\n:type: :obj:`int`\n"));
    // Here solve_time names the variant through N, while the class text and the type of detailed
    // use the links C and D, which must belong to the same variant.
    docs.timing
        .Add("__class__",
             std::string("A class that provides time-related information about ") + C + ".")
        .Add("cpu_time", "", std::string("CPU usage time in milliseconds.\n\n:type: :obj:`int`\n"))
        .Add("queue_time", "",
             std::string("Processing wait time in milliseconds.\n\n:type: :obj:`int`\n"))
        .Add("solve_time", "",
             std::string("The execution time of the ") + N +
                 " in milliseconds.\n\n:type: :obj:`int`\n")
        .Add("total_elapsed_time", "",
             std::string("The total time spent to find the optimal solution in "
                         "milliseconds.\n\n:type: :obj:`int`\n"))
        .Add("detailed", "", std::string("Extra timing information.\n\n:type: ") + D);
    return docs;
}

}  // namespace libtarro::python
