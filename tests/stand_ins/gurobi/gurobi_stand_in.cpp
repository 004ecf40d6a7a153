// A stand-in for the Gurobi optimiser's C library, for the tests of the Gurobi
// client. It provides the functions the client calls, with the behaviour the
// client relies on: environments with parameters and error texts, models of
// binary variables with a quadratic objective and linear and quadratic
// constraints, exact optimisation by enumeration (small models only), the
// attributes the client reads, tuning and the files the client asks for.
//
// Files are written in a plain line format of this stand-in:
//   model (.lp, .mps, .rew, .rlp, .dua, .dlp): "vars n", "objcon c", "obj i c"
//     (one line per coefficient set, in call order), "qterm i j c",
//     "row <sense> <rhs> : i:c ...", "qrow <sense> <rhs> : i:c ... | i,j:c ...";
//   solution (.sol, .json): "objval v" and "x i v" lines;
//   parameters (.prm, also read by GRBread): "Name value" lines.
// Numbers are printed with 17 significant digits.
//
// Test knobs (environment variables): KESTRIN_GUROBI_STAND_IN_REFUSE makes
// GRBloadenv fail with an environment that explains why;
// KESTRIN_GUROBI_STAND_IN_DELAY_MS makes GRBoptimize sleep that long first,
// after creating the file named by KESTRIN_GUROBI_STAND_IN_STARTED, if any.

#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

// Keeps a whole optimiser in plain structs and containers behind C entry points. An environment
// holds parameters as text plus the last error message; a new model takes a copy of those
// parameters into an environment of its own. Later calls fill the model with variables, objective
// and constraints, GRBoptimize tries every 0/1 assignment and stores the outcome in the model, and
// the attribute and file functions read it back. Entry points that can fail return zero on success
// or an error code, in most cases leaving a text that GRBgeterrormsg returns.
#define STAND_IN_API extern "C" __attribute__((visibility("default")))

namespace {

// Each added variable doubles the work of GRBoptimize: 24 variables mean 2^24 = 16,777,216
// assignments, each checked against the rows. The error text in GRBoptimize spells the number out,
// so both change together.
constexpr int kMaxVariables = 24;

// Unscoped on purpose of use: the values convert to int without a cast, both as the code given to
// Fail and as the direct return value of the entry points.
enum ErrorCode : int {
    kNullArgument = 10002,
    kInvalidArgument = 10003,
    kUnknownAttribute = 10004,
    kDataNotAvailable = 10005,
    kIndexOutOfRange = 10006,
    kUnknownParameter = 10007,
    kNoLicense = 10009,
    kSizeLimit = 10010,
    kFileRead = 10012,
    kFileWrite = 10013,
};

enum class Kind { Int, Double, String };

// Returns null for a name outside the table. The map is static, so the returned pointer stays
// valid after the call; a parameter missing here is refused by the setters and by GRBread.
Kind const* ParameterKind(std::string const& name) {
    static std::map<std::string, Kind> const kinds{
        {"LogToConsole", Kind::Int},     {"Threads", Kind::Int},
        {"MIPFocus", Kind::Int},         {"Seed", Kind::Int},
        {"TimeLimit", Kind::Double},     {"TuneTimeLimit", Kind::Double},
        {"NodefileStart", Kind::Double}, {"Heuristics", Kind::Double},
        {"NodefileDir", Kind::String},   {"LogFile", Kind::String}};
    auto found = kinds.find(name);
    return found == kinds.end() ? nullptr : &found->second;
}

std::string Number(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

struct Term {
    int index;
    double value;
};

// The pair is kept as given, without sorting or merging: (0,1) and (1,0) are separate terms and
// both count in Value.
struct QTerm {
    int row;
    int column;
    double value;
};

// Serves both kinds of constraint: GRBaddconstrs leaves the quadratic part empty, GRBaddqconstr
// may fill both. The left side is compared with rhs according to sense, one of '<', '>' and '='.
struct Row {
    std::vector<Term> linear;
    std::vector<QTerm> quadratic;
    char sense;
    double rhs;
};

}  // namespace

// Holds only the parameters that were set; one that is absent gets its default from the caller of
// Double. A success does not clear the error text, so it is meaningful only right after a failing
// call.
struct _GRBenv {
    std::string error;
    /// Parameter name -> value text.
    std::map<std::string, std::string> parameters;

    // Stores the text and hands the code back, so that a caller can record and return a failure in
    // one statement.
    int Fail(int code, std::string text) {
        error = std::move(text);
        return code;
    }

    // The three checks run before the map is touched, so a refused call leaves the earlier value
    // in place. Setting a parameter again replaces its value.
    int Set(char const* name, Kind kind, std::string value) {
        if (name == nullptr) return Fail(kNullArgument, "Null parameter name");
        Kind const* known = ParameterKind(name);
        if (known == nullptr)
            return Fail(kUnknownParameter, std::string("Unknown parameter: ") + name);
        if (*known != kind)
            return Fail(kInvalidArgument, std::string("Wrong parameter type: ") + name);
        parameters[name] = std::move(value);
        return 0;
    }

    // The fallback applies only when the parameter was never set; a stored 0 is returned as 0,
    // which is how a zero time limit is told from no limit at all.
    double Double(char const* name, double fallback) const {
        auto found = parameters.find(name);
        return found == parameters.end() ? fallback : std::atof(found->second.c_str());
    }
};

// The environment is a member, not a pointer, so it lives and dies with the model. obj keeps one
// coefficient per variable, while qterms and the rows refer to variables by index, checked when
// they are added. The results below are meaningful only while sol_count is at least 1.
struct _GRBmodel {
    _GRBenv env;
    int num_vars = 0;
    std::vector<double> obj;
    double objcon = 0.0;
    std::vector<QTerm> qterms;
    std::vector<Row> rows;
    std::vector<Row> qrows;
    /// Every objective call, in call order, for the model file.
    std::vector<std::string> log;

    // Set to 2 by GRBoptimize when a feasible assignment was found, to 3 when none exists and to 9
    // when the time limit leaves no time; 1 is the state before any run.
    int status = 1;
    int sol_count = 0;
    double obj_val = 0.0;
    std::vector<double> x;
    double runtime = 0.0;
    int tune_results = 0;

    bool ValidIndex(int i) const { return i >= 0 && i < num_vars; }
};

namespace {

// Shared by the objective and the constraints. With linear terms 1 on variable 0 and -2 on
// variable 1, a quadratic term 3 on (0,1) and q = {1, 1}, the sum is 1 - 2 + 3 = 2. A diagonal
// term (i,i) acts as a linear one, since q is 0 or 1.
double Value(std::vector<Term> const& linear, std::vector<QTerm> const& quadratic,
             std::vector<int> const& q) {
    double sum = 0.0;
    for (auto const& t : linear) sum += t.value * q[t.index];
    for (auto const& t : quadratic) sum += t.value * q[t.row] * q[t.column];
    return sum;
}

bool Holds(Row const& row, std::vector<int> const& q) {
    // Exact comparison: the client's margins of 1e-10 must stay meaningful.
    double const lhs = Value(row.linear, row.quadratic, q);
    // The default branch means '=', because both functions that add rows reject other senses
    // through ValidSense first.
    switch (row.sense) {
        case '<':
            return lhs <= row.rhs;
        case '>':
            return lhs >= row.rhs;
        default:
            return lhs == row.rhs;
    }
}

bool ValidSense(char sense) { return sense == '<' || sense == '>' || sense == '='; }

// Returns the extension that selects the format in GRBwrite, looking through one compression
// suffix: "out/model.lp.gz" gives ".lp". The result includes the dot, and is empty when the file
// name has none.
std::string Extension(std::string const& path) {
    // The directory is dropped first, so that a dot in it is not taken for an extension:
    // "run.1/model" yields an empty string.
    std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    for (char const* compressed : {".gz", ".bz2", ".zip", ".7z"}) {
        std::size_t const n = std::strlen(compressed);
        // The strict size comparison keeps a name that consists of the suffix alone, such as
        // ".gz", from being emptied.
        if (name.size() > n && name.compare(name.size() - n, n, compressed) == 0) {
            name.resize(name.size() - n);
            break;
        }
    }
    auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

void SleepMilliseconds(long ms) {
    // nanosleep is a cancellation point: an interrupted client can cancel us.
    timespec pause{ms / 1000, (ms % 1000) * 1000000L};
    // When a signal cuts the sleep short, nanosleep writes the remaining time back into pause, so
    // the next round sleeps only the rest and the total delay holds.
    while (nanosleep(&pause, &pause) != 0) {
    }
}

// A row 1*x0 + 2*x1 <= 3 becomes "< 3 : 0:1 1:2"; a quadratic term 2 on (0,1) appends " | 0,1:2".
// The bar appears only when there are quadratic terms.
std::string RowText(Row const& row) {
    std::string text = Number(row.rhs) + " :";
    for (auto const& t : row.linear) text += " " + std::to_string(t.index) + ":" + Number(t.value);
    if (!row.quadratic.empty()) {
        text += " |";
        for (auto const& t : row.quadratic) {
            text += " " + std::to_string(t.row) + "," + std::to_string(t.column) + ":" +
                    Number(t.value);
        }
    }
    return std::string(1, row.sense) + " " + text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Environments
// ---------------------------------------------------------------------------

STAND_IN_API int GRBloadenv(_GRBenv** envP, char const*) {
    // The environment is created and stored before the refusal is decided, so the caller can read
    // the error text from it. It therefore owns the environment, and has to free it, on failure as
    // well as on success.
    if (envP == nullptr) return kNullArgument;
    *envP = new _GRBenv;
    if (std::getenv("KESTRIN_GUROBI_STAND_IN_REFUSE") != nullptr) {
        return (*envP)->Fail(kNoLicense, "No license for the stand-in optimiser");
    }
    return 0;
}

STAND_IN_API void GRBfreeenv(_GRBenv* env) { delete env; }

// The pointer refers to the environment's own string: it is valid until the next failure recorded
// there or until the environment is freed, so callers copy the text if they keep it.
STAND_IN_API char const* GRBgeterrormsg(_GRBenv* env) {
    return env == nullptr ? "" : env->error.c_str();
}

STAND_IN_API void GRBversion(int* major, int* minor, int* technical) {
    *major = 9;
    *minor = 5;
    *technical = 1;
}

// Gives access to the environment inside the model, where failures of model calls are recorded and
// where the parameters that GRBoptimize reads are set. It belongs to the model and must not be
// passed to GRBfreeenv.
STAND_IN_API _GRBenv* GRBgetenv(_GRBmodel* model) {
    return model == nullptr ? nullptr : &model->env;
}

STAND_IN_API int GRBsetintparam(_GRBenv* env, char const* name, int value) {
    if (env == nullptr) return kNullArgument;
    return env->Set(name, Kind::Int, std::to_string(value));
}

STAND_IN_API int GRBsetdblparam(_GRBenv* env, char const* name, double value) {
    if (env == nullptr) return kNullArgument;
    // The value is stored as text; the kind check in Set makes this call fail for a parameter of
    // integer kind such as "Threads".
    return env->Set(name, Kind::Double, Number(value));
}

STAND_IN_API int GRBsetstrparam(_GRBenv* env, char const* name, char const* value) {
    if (env == nullptr || value == nullptr) return kNullArgument;
    return env->Set(name, Kind::String, value);
}

// ---------------------------------------------------------------------------
// Models
// ---------------------------------------------------------------------------

STAND_IN_API int GRBnewmodel(_GRBenv* env, _GRBmodel** modelP, char const*, int num_vars, double*,
                             double*, double*, char*, char**) {
    if (env == nullptr || modelP == nullptr) return kNullArgument;
    if (num_vars != 0) return env->Fail(kInvalidArgument, "The stand-in starts models empty");
    auto* model = new _GRBmodel;
    // Copies the values only, so parameters set later on the original environment do not reach
    // this model; they have to be set through GRBgetenv. The error text starts empty.
    model->env.parameters = env->parameters;
    *modelP = model;
    return 0;
}

STAND_IN_API int GRBfreemodel(_GRBmodel* model) {
    delete model;
    return 0;
}

STAND_IN_API int GRBaddvars(_GRBmodel* model, int num_vars, int num_nz, int*, int*, double*,
                            double*, double*, double*, char* vtype, char**) {
    if (model == nullptr) return kNullArgument;
    if (num_vars < 0 || num_nz != 0) return model->env.Fail(kInvalidArgument, "Invalid variables");
    // All types are checked before the model changes, so a refused call adds no variable. A null
    // vtype is refused unless num_vars is 0, because the enumeration handles 0/1 values only.
    for (int i = 0; i < num_vars; ++i) {
        if (vtype == nullptr || vtype[i] != 'B') {
            return model->env.Fail(kInvalidArgument, "The stand-in takes binary variables only");
        }
    }
    // New variables take the next free indices and start with objective coefficient 0. With 3
    // variables present, adding 2 gives indices 3 and 4.
    model->num_vars += num_vars;
    model->obj.resize(model->num_vars, 0.0);
    return 0;
}

STAND_IN_API int GRBsetdblattr(_GRBmodel* model, char const* name, double value) {
    if (model == nullptr || name == nullptr) return kNullArgument;
    if (std::strcmp(name, "ObjCon") != 0) {
        return model->env.Fail(kUnknownAttribute, std::string("Unknown attribute: ") + name);
    }
    model->objcon = value;
    // The assignment replaces the constant, but the log gains a line each time, so a model file
    // shows every call while the optimiser uses the last value.
    model->log.push_back("objcon " + Number(value));
    return 0;
}

STAND_IN_API int GRBsetdblattrelement(_GRBmodel* model, char const* name, int element,
                                      double value) {
    if (model == nullptr || name == nullptr) return kNullArgument;
    if (std::strcmp(name, "Obj") != 0) {
        return model->env.Fail(kUnknownAttribute, std::string("Unknown attribute: ") + name);
    }
    if (!model->ValidIndex(element)) return model->env.Fail(kIndexOutOfRange, "Index out of range");
    // Replaces the coefficient rather than adding to it, unlike GRBaddqpterms, where repeated
    // terms accumulate.
    model->obj[element] = value;
    model->log.push_back("obj " + std::to_string(element) + " " + Number(value));
    return 0;
}

STAND_IN_API int GRBaddqpterms(_GRBmodel* model, int count, int* rows, int* columns,
                               double* values) {
    if (model == nullptr) return kNullArgument;
    // A separate pass checks every index first, so that a bad one at the end does not leave the
    // earlier terms in the objective or in the log.
    for (int k = 0; k < count; ++k) {
        if (!model->ValidIndex(rows[k]) || !model->ValidIndex(columns[k])) {
            return model->env.Fail(kIndexOutOfRange, "Index out of range");
        }
    }
    for (int k = 0; k < count; ++k) {
        model->qterms.push_back({rows[k], columns[k], values[k]});
        model->log.push_back("qterm " + std::to_string(rows[k]) + " " + std::to_string(columns[k]) +
                             " " + Number(values[k]));
    }
    return 0;
}

STAND_IN_API int GRBaddconstrs(_GRBmodel* model, int num_constrs, int num_nz, int* begins,
                               int* indices, double* values, char* senses, double* rhs, char**) {
    if (model == nullptr) return kNullArgument;
    // Rows are collected here and moved into the model only once the whole batch has passed, so a
    // bad sense or index in a later row adds none of them.
    std::vector<Row> added;
    for (int r = 0; r < num_constrs; ++r) {
        // begins holds the offset of each row's first entry, and a row ends where the next begins;
        // the last one ends at num_nz. With begins {0, 2} and num_nz 3, row 0 takes entries 0 and
        // 1, and row 1 takes entry 2.
        int const end = r + 1 < num_constrs ? begins[r + 1] : num_nz;
        if (!ValidSense(senses[r])) return model->env.Fail(kInvalidArgument, "Invalid sense");
        Row row{{}, {}, senses[r], rhs[r]};
        for (int k = begins[r]; k < end; ++k) {
            if (!model->ValidIndex(indices[k])) {
                return model->env.Fail(kIndexOutOfRange, "Index out of range");
            }
            row.linear.push_back({indices[k], values[k]});
        }
        added.push_back(std::move(row));
    }
    for (auto& row : added) model->rows.push_back(std::move(row));
    return 0;
}

STAND_IN_API int GRBaddqconstr(_GRBmodel* model, int num_lnz, int* lind, double* lval, int num_qnz,
                               int* qrow, int* qcol, double* qval, char sense, double rhs,
                               char const*) {
    if (model == nullptr) return kNullArgument;
    if (!ValidSense(sense)) return model->env.Fail(kInvalidArgument, "Invalid sense");
    // The row is built locally and appended last, so an invalid index in either part leaves the
    // model unchanged.
    Row row{{}, {}, sense, rhs};
    for (int k = 0; k < num_lnz; ++k) {
        if (!model->ValidIndex(lind[k]))
            return model->env.Fail(kIndexOutOfRange, "Index out of range");
        row.linear.push_back({lind[k], lval[k]});
    }
    for (int k = 0; k < num_qnz; ++k) {
        if (!model->ValidIndex(qrow[k]) || !model->ValidIndex(qcol[k])) {
            return model->env.Fail(kIndexOutOfRange, "Index out of range");
        }
        row.quadratic.push_back({qrow[k], qcol[k], qval[k]});
    }
    model->qrows.push_back(std::move(row));
    return 0;
}

// ---------------------------------------------------------------------------
// Attributes
// ---------------------------------------------------------------------------

STAND_IN_API int GRBgetintattr(_GRBmodel* model, char const* name, int* value) {
    if (model == nullptr || name == nullptr || value == nullptr) return kNullArgument;
    std::string const n = name;
    if (n == "Status") {
        *value = model->status;
    } else if (n == "SolCount") {
        *value = model->sol_count;
    } else if (n == "NumVars") {
        *value = model->num_vars;
    } else if (n == "NumConstrs") {
        *value = static_cast<int>(model->rows.size());
    } else if (n == "NumQConstrs") {
        *value = static_cast<int>(model->qrows.size());
    } else if (n == "TuneResultCount") {
        *value = model->tune_results;
    } else {
        return model->env.Fail(kUnknownAttribute, "Unknown attribute: " + n);
    }
    return 0;
}

STAND_IN_API int GRBgetdblattr(_GRBmodel* model, char const* name, double* value) {
    if (model == nullptr || name == nullptr || value == nullptr) return kNullArgument;
    std::string const n = name;
    if (n == "Runtime") {
        *value = model->runtime;
    } else if (n == "ObjCon") {
        *value = model->objcon;
    } else if (n == "ObjVal") {
        // obj_val keeps its old number when a later run finds nothing, so sol_count decides
        // whether it may be read.
        if (model->sol_count < 1)
            return model->env.Fail(kDataNotAvailable, "No solution available");
        *value = model->obj_val;
    } else {
        return model->env.Fail(kUnknownAttribute, "Unknown attribute: " + n);
    }
    return 0;
}

STAND_IN_API int GRBgetdblattrarray(_GRBmodel* model, char const* name, int start, int len,
                                    double* values) {
    if (model == nullptr || name == nullptr) return kNullArgument;
    if (std::strcmp(name, "X") != 0) {
        return model->env.Fail(kUnknownAttribute, std::string("Unknown attribute: ") + name);
    }
    // Checked before the range, because x is empty until a run has found a solution.
    if (model->sol_count < 1) return model->env.Fail(kDataNotAvailable, "No solution available");
    if (start < 0 || len < 0 || start + len > model->num_vars) {
        return model->env.Fail(kIndexOutOfRange, "Index out of range");
    }
    for (int i = 0; i < len; ++i) values[i] = model->x[start + i];
    return 0;
}

// ---------------------------------------------------------------------------
// Optimisation and tuning
// ---------------------------------------------------------------------------

STAND_IN_API int GRBoptimize(_GRBmodel* model) {
    if (model == nullptr) return kNullArgument;
    // Taken before the optional delay, so the reported Runtime includes the time spent sleeping.
    auto const start = std::chrono::steady_clock::now();
    if (char const* marker = std::getenv("KESTRIN_GUROBI_STAND_IN_STARTED")) {
        // The temporary stream is closed at the end of the statement, so the file is complete on
        // disk before the sleep starts and a test waiting for it can tell that the call is under
        // way.
        std::ofstream(marker) << "started\n";
    }
    if (char const* delay = std::getenv("KESTRIN_GUROBI_STAND_IN_DELAY_MS")) {
        SleepMilliseconds(std::atol(delay));
    }
    if (model->num_vars > kMaxVariables) {
        return model->env.Fail(kSizeLimit,
                               "The stand-in optimiser enumerates at most 24 variables");
    }
    // The previous result is dropped before the new run, so an infeasible or timed-out run cannot
    // be read as having a solution.
    model->sol_count = 0;
    model->x.clear();
    // An unset limit falls back to 1.0, which takes the enumeration. A positive limit is only
    // compared with zero here; the loop itself does not watch the clock.
    if (model->env.Double("TimeLimit", 1.0) <= 0.0) {
        // No time at all: stopped before the first solution.
        model->status = 9;
    } else {
        int const n = model->num_vars;
        std::vector<int> q(n, 0);
        std::vector<Term> linear;
        for (int i = 0; i < n; ++i) linear.push_back({i, model->obj[i]});
        bool found = false;
        double best = 0.0;
        std::vector<int> best_q;
        // Bit i of mask is the value of variable i: with n = 2, mask 2 gives q = {0, 1}. With n =
        // 0 a single empty assignment is tried, whose value is objcon.
        for (unsigned long mask = 0; mask < (1ul << n); ++mask) {
            for (int i = 0; i < n; ++i) q[i] = static_cast<int>((mask >> i) & 1u);
            bool feasible = true;
            for (auto const& row : model->rows) feasible = feasible && Holds(row, q);
            for (auto const& row : model->qrows) feasible = feasible && Holds(row, q);
            if (!feasible) continue;
            double const value = model->objcon + Value(linear, model->qterms, q);
            // The strict comparison keeps the first of equally good assignments, so results are
            // repeatable. With coefficients -1 and -1 and a term 2 on (0,1), masks 0 to 3 give 0,
            // -1, -1, 0 and mask 1 wins, so x is {1, 0}.
            if (!found || value < best) {
                found = true;
                best = value;
                best_q = q;
            }
        }
        if (found) {
            model->status = 2;
            model->sol_count = 1;
            model->obj_val = best;
            model->x.assign(best_q.begin(), best_q.end());
        } else {
            model->status = 3;
        }
    }
    model->runtime =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Finding no solution is not an error: the call still succeeds, and the caller has to look at
    // Status and SolCount.
    return 0;
}

STAND_IN_API int GRBtunemodel(_GRBmodel* model) {
    if (model == nullptr) return kNullArgument;
    // No tuning time: no parameter set found.
    model->tune_results = model->env.Double("TuneTimeLimit", 1.0) <= 0.0 ? 0 : 1;
    return 0;
}

STAND_IN_API int GRBgettuneresult(_GRBmodel* model, int i) {
    if (model == nullptr) return kNullArgument;
    // Valid only after GRBtunemodel has stored a result; since it stores at most one, 0 is the
    // only index that can pass.
    if (i < 0 || i >= model->tune_results) {
        return model->env.Fail(kDataNotAvailable, "No tuning result available");
    }
    // Applies the tuned setting to the model's own environment, so a later ".prm" file contains it
    // and the environment the model came from stays as it was.
    model->env.parameters["MIPFocus"] = "1";
    return 0;
}

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

STAND_IN_API int GRBread(_GRBmodel* model, char const* path) {
    if (model == nullptr || path == nullptr) return kNullArgument;
    std::ifstream file(path);
    if (!file) return model->env.Fail(kFileRead, std::string("Unable to open file: ") + path);
    std::string line;
    // Lines take effect one by one: an unknown name ends the reading with an error, while the
    // parameters from earlier lines stay set. Blank lines and those starting with '#' are skipped.
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string name, value;
        if (!(words >> name) || name[0] == '#') continue;
        words >> value;
        Kind const* kind = ParameterKind(name);
        if (kind == nullptr)
            return model->env.Fail(kUnknownParameter, "Unknown parameter: " + name);
        model->env.parameters[name] = value;
    }
    return 0;
}

STAND_IN_API int GRBwrite(_GRBmodel* model, char const* path) {
    if (model == nullptr || path == nullptr) return kNullArgument;
    std::string const ext = Extension(path);
    // The text is assembled in memory first, so an unknown extension or a missing solution returns
    // before the target file is opened and an existing file keeps its contents.
    std::ostringstream out;
    if (ext == ".lp" || ext == ".mps" || ext == ".rew" || ext == ".rlp" || ext == ".dua" ||
        ext == ".dlp") {
        out << "vars " << model->num_vars << "\n";
        // The log comes before the constraints whatever the order of the calls was; only the
        // objective lines keep their order among themselves.
        for (auto const& line : model->log) out << line << "\n";
        for (auto const& row : model->rows) out << "row " << RowText(row) << "\n";
        for (auto const& row : model->qrows) out << "qrow " << RowText(row) << "\n";
    } else if (ext == ".sol" || ext == ".json") {
        if (model->sol_count < 1)
            return model->env.Fail(kDataNotAvailable, "No solution available");
        out << "objval " << Number(model->obj_val) << "\n";
        for (std::size_t i = 0; i < model->x.size(); ++i) {
            out << "x " << i << " " << Number(model->x[i]) << "\n";
        }
    } else if (ext == ".prm") {
        // The map iterates in name order, so the same settings give the same file regardless of
        // the order in which they were set.
        for (auto const& [name, value] : model->env.parameters) out << name << " " << value << "\n";
    } else {
        return model->env.Fail(kFileWrite, std::string("Unknown file type: ") + path);
    }
    std::ofstream file(path);
    if (!(file << out.str())) {
        return model->env.Fail(kFileWrite, std::string("Unable to write file: ") + path);
    }
    return 0;
}
