// The Gurobi client: process-wide environment, errors, model building for every
// input, solving, read-back and tuning.

#include "client/gurobi/gurobi_client.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <type_traits>

#include "client/gurobi/gurobi_loader.hpp"
#include "client/interruptible.hpp"
#include "client/solve_fan_out_impl.hpp"

namespace libtarro::client {

// ---------------------------------------------------------------------------
// Environment and errors
// ---------------------------------------------------------------------------

void CheckGurobiError(_GRBenv* env, int code) {
    // Success returns before any table entry is used, so a null `env` matters only when there is
    // an error to report.
    if (code == 0) return;
    // The library's text is copied at once; a later call may overwrite it.
    char const* text = env != nullptr ? GRBgeterrormsg(env) : nullptr;
    // Without an environment or a text the message is only the number, as in "5: " for code 5. The
    // code also travels as a value of its own, so a handler need not parse the message.
    throw GurobiError(std::to_string(code) + ": " + (text != nullptr ? text : ""), code);
}

// Handed out by reference so that a caller can assign the path. The value is read only while the
// environment is being created, so an assignment made after the first success has no effect on
// `GetGurobiEnvironment`.
std::string& GurobiLibraryPath() {
    static std::string path;
    return path;
}

namespace {

// Builds the same text as `CheckGurobiError` but returns it, because `CreateProcessEnvironment`
// has to free `env` before it throws. `env` must not be null here.
std::string MessageOf(_GRBenv* env, int code) {
    char const* text = GRBgeterrormsg(env);
    return std::to_string(code) + ": " + (text != nullptr ? text : "");
}

/// The steps of a first creation; any throw leaves nothing behind.
_GRBenv* CreateProcessEnvironment() {
    std::vector<std::string> paths;
    // An unset path leaves the list empty, and the choice of places to look is then the loader's
    // alone.
    if (!GurobiLibraryPath().empty()) paths.push_back(GurobiLibraryPath());
    auto loaded = LoadGurobiDynamicLibrary(std::move(paths));
    // No library call has run at this point, so there is no Gurobi code to report; -1 fills its
    // place, as in every `GurobiLoadError` thrown below.
    if (!loaded.IsOk()) throw GurobiLoadError(loaded.UnwrapErr(), -1);

    _GRBenv* env = nullptr;
    // The two outcomes differ in the exception type. Here a refused start is a `GurobiError`
    // carrying the library's own code; past this block every path ends in a `GurobiLoadError`.
    if (GurobiIsCorrectlyInstalled()) {
        int const code = GRBloadenv(&env, nullptr);
        if (code != 0) {
            // `GRBloadenv` may hand back an environment even when it fails, since that is where
            // its error text lives. The text has to be copied out before `GRBfreeenv` releases it.
            std::string message =
                env != nullptr ? MessageOf(env, code) : std::to_string(code) + ": ";
            if (env != nullptr) GRBfreeenv(env);
            throw GurobiError(message, code);
        }
        // A code of 0 with a null pointer still counts as a failed load. Callers may therefore
        // rely on the returned pointer being non-null.
        if (env == nullptr) throw GurobiLoadError("Gurobi not correctly loaded", -1);
        return env;
    }
    // Only to learn why the library refuses to start.
    int const code = GRBloadenv(&env, nullptr);
    // The reason is passed on only if the library supplied an environment to read it from;
    // otherwise the general message at the end is used.
    if (code != 0 && env != nullptr) {
        std::string message = MessageOf(env, code);
        GRBfreeenv(env);
        throw GurobiLoadError(message, -1);
    }
    // Reached also when `GRBloadenv` succeeded. The environment is given back even then, because a
    // library that failed the installation test is not used.
    if (env != nullptr) GRBfreeenv(env);
    throw GurobiLoadError("Gurobi not correctly loaded", -1);
}

}  // namespace

// The initialisation of a local static is thread-safe: concurrent first callers wait for one
// creation and then share the pointer. No code here frees the environment, so models may depend on
// it for the rest of the process.
_GRBenv* GetGurobiEnvironment() {
    // A throwing initialiser leaves the static uninitialised: the next caller
    // runs the creation again (with the library path as it is then).
    static _GRBenv* const env = CreateProcessEnvironment();
    return env;
}

// The environment is requested only for its side effect. Until the library is loaded `GRBversion`
// is an empty entry, and calling it would throw std::bad_function_call. A failed load therefore
// surfaces here as the loader's exception. The parts 1, 2 and 3 give "1.2.3".
std::string GurobiVersion() {
    GetGurobiEnvironment();
    int major = 0, minor = 0, technical = 0;
    GRBversion(&major, &minor, &technical);
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(technical);
}

void ModelDeleter::operator()(_GRBmodel* model) const noexcept {
    // The operator is noexcept, so an exception escaping it would end the process; failures of
    // both the table calls and the check are swallowed for that reason.
    try {
        // Fetched before the model is freed, because a freed model can no longer be asked for its
        // environment.
        _GRBenv* env = GRBgetenv(model);
        CheckGurobiError(env, GRBfreemodel(model));
    } catch (...) {
        // Nothing may leave a deleter; the model is lost either way.
    }
}

// ---------------------------------------------------------------------------
// Small helpers
// ---------------------------------------------------------------------------

std::string GetUncompressedExtension(std::string const& path) {
    // The extension includes its dot and starts at the last one. A name whose only dot comes first
    // is all extension, so ".lp" gives ".lp", unlike std::filesystem::path, which finds none
    // there.
    auto extension = [](std::string const& name) -> std::string {
        if (name == "." || name == "..") return {};
        auto dot = name.rfind('.');
        return dot == std::string::npos ? std::string() : name.substr(dot);
    };
    // Only the part after the last slash counts. Otherwise the dot in "runs.old/model" would yield
    // ".old/model" instead of no extension.
    auto slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string ext = extension(name);
    // One compression suffix is removed at most, and the comparison is case-sensitive: "m.lp.gz"
    // gives ".lp", "m.lp.gz.gz" gives ".gz", and "m.lp.GZ" gives ".GZ".
    for (char const* compressed : {".zip", ".gz", ".bz2", ".7z"}) {
        if (ext == compressed) {
            // The stem of a name that is its own extension (".gz") is empty.
            std::string stem = name.size() == ext.size() ? std::string()
                                                         : name.substr(0, name.size() - ext.size());
            return extension(stem);
        }
    }
    return ext;
}

// Turns the library's "Status" attribute into its name. The codes start at 1, so the entry for a
// code sits one place earlier: 2 reads names[1], "OPTIMAL", and 9 reads names[8], "TIME_LIMIT".
std::string GurobiStatusName(int code) {
    static char const* const names[] = {
        "LOADED",      "OPTIMAL",         "INFEASIBLE", "INF_OR_UNBD", "UNBOUNDED",
        "CUTOFF",      "ITERATION_LIMIT", "NODE_LIMIT", "TIME_LIMIT",  "SOLUTION_LIMIT",
        "INTERRUPTED", "NUMERIC",         "SUBOPTIMAL", "INPROGRESS",  "USER_OBJ_LIMIT"};
    // The range test guards the array access. 0, 16 and negative codes give "UNKNOWN", so a code
    // added to the library later needs both a new name and a new upper bound.
    return code >= 1 && code <= 15 ? names[code - 1] : "UNKNOWN";
}

// The solver works in floating point and meets integrality only within a tolerance, so values are
// snapped: 0.00005 becomes 0 and 0.99995 becomes 1. A value such as 0.3 throws instead of being
// rounded, and so does NaN, which fails both comparisons.
int GurobiBinaryValue(double x) {
    if (std::fabs(x) < 0.0001) return 0;
    if (std::fabs(x - 1.0) < 0.0001) return 1;
    throw std::runtime_error("gurobi returned non-binary number");
}

// ---------------------------------------------------------------------------
// Result
// ---------------------------------------------------------------------------

ClientResult<GurobiClient, std::nullptr_t>::ClientResult(std::shared_ptr<_GRBmodel> const& model) {
    // Reads everything out of an already optimised model. Each query is checked, so a failing one
    // throws from the constructor and no partly filled result reaches the caller.
    _GRBmodel* m = model.get();
    _GRBenv* env = GRBgetenv(m);
    int count = 0;
    CheckGurobiError(env, GRBgetintattr(m, "SolCount", &count));
    // "ObjVal" and "X" can be queried only when a solution exists. An infeasible model, or one
    // stopped too early, skips this block and adds no solution, but still reports its runtime and
    // status.
    if (count >= 1) {
        int n = 0;
        double energy = 0.0;
        CheckGurobiError(env, GRBgetintattr(m, "NumVars", &n));
        CheckGurobiError(env, GRBgetdblattr(m, "ObjVal", &energy));
        // Keeps a negative count from becoming a huge size in the cast on the next line.
        n = std::max(n, 0);
        std::vector<double> x(static_cast<std::size_t>(n), 0.0);
        // "X" holds the best solution found, so one solution is reported even if "SolCount" is
        // larger.
        CheckGurobiError(env, GRBgetdblattrarray(m, "X", 0, n, x.data()));
        ClientSolution<double> solution;
        solution.values.reserve(x.size());
        // One entry that is not close to 0 or 1 throws and abandons the whole result.
        for (double v : x) solution.values.push_back(GurobiBinaryValue(v));
        solution.energy = energy;
        solution.frequency = 1;
        solutions.push_back(std::move(solution));
    }
    CheckGurobiError(env, GRBgetdblattr(m, "Runtime", &timing.runtime));
    int code = 0;
    CheckGurobiError(env, GRBgetintattr(m, "Status", &code));
    // 2 and 9 are the codes `GurobiStatusName` calls OPTIMAL and TIME_LIMIT. Neither flag says
    // whether a solution is present: a run stopped by its time limit may well have one.
    status.optimal = code == 2;
    status.time_limit = code == 9;
    status.value = code;
    status.status_code = GurobiStatusName(code);
}

// ---------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------

void GurobiClient::SetWriteModel(std::string const& path) {
    CheckPath(path);
    // An empty path is accepted and stored; `SolveModel` then writes nothing, which makes it the
    // way to switch writing off again.
    if (!path.empty()) {
        // The library picks the file format from the extension, so a wrong one is rejected here
        // instead of after the model has been built. Compression is looked through: "model.lp.gz"
        // is judged as ".lp".
        std::string const ext = GetUncompressedExtension(path);
        if (ext != ".mps" && ext != ".rew" && ext != ".lp" && ext != ".rlp" && ext != ".dua" &&
            ext != ".dlp") {
            throw std::invalid_argument(
                "Invalid file extension for saving the model: " + path +
                ". Valid extensions are .mps, .rew, .lp, or .rlp for writing the model itself, "
                ".dua or .dlp for writing the dualized model (only pure LP).");
        }
    }
    // Stored only after all checks, so a rejected path leaves the former setting in force.
    write_model_ = path;
}

void GurobiClient::SetWriteSolution(std::string const& path) {
    CheckPath(path);
    if (!path.empty()) {
        // Follows the same scheme as `SetWriteModel`: "best.sol.gz" passes as ".sol", while
        // "best.lp" throws and the former path is kept.
        std::string const ext = GetUncompressedExtension(path);
        if (ext != ".sol" && ext != ".json") {
            throw std::invalid_argument("Invalid file extension for saving the solution: " + path +
                                        ". Valid extensions are .sol or .json.");
        }
    }
    write_solution_ = path;
}

// ---------------------------------------------------------------------------
// Model building
// ---------------------------------------------------------------------------

namespace {

using Model = GurobiClient::Model;

/// Seeds above this are out of the library's range and replaced.
constexpr std::uint32_t kMaxSeed = 2000000000u;
/// Margin of the double constraints: the tolerance of the condition tests.
constexpr double kMargin = 1e-10;

// Errors of calls on a model are recorded in that model's environment, so the checks below read
// their text from here and not from the process-wide one.
_GRBenv* EnvOf(Model const& model) { return GRBgetenv(model.get()); }

// Starts a model with no variables. Asking for the environment loads the library on first use, so
// model building needs no separate start-up call. A failure is looked up in the process
// environment, as there is no model yet to ask.
Model NewModel() {
    _GRBenv* env = GetGurobiEnvironment();
    _GRBmodel* raw = nullptr;
    CheckGurobiError(
        env, GRBnewmodel(env, &raw, "Kestrin", 0, nullptr, nullptr, nullptr, nullptr, nullptr));
    // Should the owner not be allocated, shared_ptr calls the deleter itself.
    return Model(raw, ModelDeleter{});
}

void AddBinaryVariables(Model const& model, std::size_t n) {
    // The C API counts in int. Without this test the cast below would wrap silently: a size of
    // 4294967296 would become 0 variables.
    if (n > static_cast<std::size_t>(INT_MAX)) {
        throw std::out_of_range("The problem size " + std::to_string(n) +
                                " exceeds the number of variables Gurobi takes");
    }
    // Type 'B' limits each variable to 0 and 1, which is why no bounds are passed. The null
    // objective leaves all coefficients at 0 until one of the objective functions sets them.
    std::vector<char> types(n, 'B');
    _GRBenv* env = EnvOf(model);
    CheckGurobiError(
        env, GRBaddvars(model.get(), static_cast<int>(n), 0, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, n == 0 ? nullptr : types.data(), nullptr));
}

/// 1 + the largest variable index of `poly`, at least 1.
template <class C>
std::size_t VariableCount(Poly<Binary, C> const& poly) {
    // Indices need not be dense: a polynomial in x0 and x4 gives 5, so that x4 has a place in the
    // model, and x1 to x3 exist without being used by it.
    std::size_t n = 1;
    for (auto const& [monomial, coef] : poly) {
        for (auto index : monomial.indices()) n = std::max<std::size_t>(n, std::size_t(index) + 1);
    }
    return n;
}

// Sorts the terms by degree, since the library takes each kind by a different call. For 3 + 2 x0 -
// x0 x1, "ObjCon" becomes 3, "Obj" of variable 0 becomes 2, and the triple (0, 1, -1) goes to
// `GRBaddqpterms`. The variables must already be in the model.
template <class C>
void SetPolyObjective(Model const& model, Poly<Binary, C> const& poly) {
    _GRBenv* env = EnvOf(model);
    std::vector<int> rows, columns;
    std::vector<double> values;
    rows.reserve(poly.size());
    columns.reserve(poly.size());
    values.reserve(poly.size());
    for (auto const& [monomial, coef] : poly) {
        double const c = static_cast<double>(coef);
        switch (monomial.size()) {
            case 0:
                CheckGurobiError(env, GRBsetdblattr(model.get(), "ObjCon", c));
                break;
            case 1:
                CheckGurobiError(env, GRBsetdblattrelement(model.get(), "Obj",
                                                           static_cast<int>(monomial[0]), c));
                break;
            case 2:
                rows.push_back(static_cast<int>(monomial[0]));
                columns.push_back(static_cast<int>(monomial[1]));
                values.push_back(c);
                break;
            default:
                // Earlier terms may already have been written when this throws. In `PolyModel` the
                // half-built model is released with its only owner; a model passed to
                // `SetObjective` keeps what it was given.
                throw std::out_of_range("Poly must be quadratic");
        }
    }
    if (!rows.empty()) {
        CheckGurobiError(env, GRBaddqpterms(model.get(), static_cast<int>(rows.size()), rows.data(),
                                            columns.data(), values.data()));
    }
}

// Reads only the diagonal and the part above it; entries below the diagonal are ignored. With 1
// and 2 on the diagonal and 3 at (0, 1), the objective is x0 + 2 x1 + 3 x0 x1 plus the constant.
template <class T>
void SetMatrixObjective(Model const& model, QuboMatrix<T> const& matrix, T constant) {
    _GRBenv* env = EnvOf(model);
    std::size_t const n = matrix.size();
    // Zero entries are passed on like all others, so this is the exact number of triples: 6 for n
    // = 4.
    std::size_t const pairs = n < 2 ? 0 : n * (n - 1) / 2;
    std::vector<int> rows, columns;
    std::vector<double> values;
    rows.reserve(pairs);
    columns.reserve(pairs);
    values.reserve(pairs);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            rows.push_back(static_cast<int>(i));
            columns.push_back(static_cast<int>(j));
            values.push_back(static_cast<double>(matrix(i, j)));
        }
    }
    if (!rows.empty()) {
        CheckGurobiError(env, GRBaddqpterms(model.get(), static_cast<int>(rows.size()), rows.data(),
                                            columns.data(), values.data()));
    }
    // The diagonal is linear because x * x = x for a binary variable. Zeros are written too, so a
    // coefficient set earlier for one of these variables does not survive.
    for (std::size_t i = 0; i < n; ++i) {
        CheckGurobiError(env, GRBsetdblattrelement(model.get(), "Obj", static_cast<int>(i),
                                                   static_cast<double>(matrix(i, i))));
    }
    CheckGurobiError(env, GRBsetdblattr(model.get(), "ObjCon", static_cast<double>(constant)));
}

/// The form in which a constraint reaches Gurobi: its logical polynomial with
/// its condition, or else its penalty == 0. A missing penalty is computed on a
/// copy, so the caller's constraint is left as it was.
template <class CC>
class GurobiForm {
public:
    // Keeps only a pointer to the given constraint, which must outlive the form. The loops below
    // meet this by building a form per term and dropping it within the same pass.
    explicit GurobiForm(Constraint<Binary, CC> const& given) : given_(&given) {
        if (!given.penalty) {
            computed_.emplace(given);
            computed_->ComputePenalty();
        }
    }
    // The accessors below all read through this function, so polynomial, relation and value come
    // from the same constraint, be it the copy or the original.
    Constraint<Binary, CC> const& constraint() const { return computed_ ? *computed_ : *given_; }
    // Both parts are needed to state the relation directly. For x0 + x1 <= 1 with penalty x0 x1,
    // Gurobi gets the linear row if both are there, and x0 x1 = 0 otherwise.
    bool has_condition() const { return constraint().condition && constraint().logical_poly; }
    Poly<Binary, CC> const& poly() const {
        return has_condition() ? *constraint().logical_poly : *constraint().penalty;
    }
    // Falls back together with `poly()` and `value()`, which apply the same test: the penalty is
    // paired with EQ and 0. Changing the test for one of them alone would combine a penalty with a
    // foreign relation.
    typename Condition<CC>::Op op() const {
        return has_condition() ? constraint().condition->op : Condition<CC>::EQ;
    }
    CC value() const { return has_condition() ? constraint().condition->value : CC{0}; }

private:
    Constraint<Binary, CC> const* given_;
    std::optional<Constraint<Binary, CC>> computed_;
};

/// Sense and right-hand side of a relation. Double constraints carry the margin
/// of the condition tests. Int constraints take integer values on binary
/// variables, so a strict relation is the non-strict one moved by 1.
template <class CC>
std::pair<char, double> SenseOf(typename Condition<CC>::Op op, double v) {
    // Gurobi knows only <=, >= and =, written '<', '>' and '='. For int, < 3 becomes <= 2 and > 3
    // becomes >= 4. For double, <= 3 is widened to 3 + 1e-10, while < 3 is tightened to 3 - 1e-10.
    constexpr bool kInt = std::is_same_v<CC, int>;
    switch (op) {
        case Condition<CC>::LE:
            return {'<', kInt ? v : v + kMargin};
        case Condition<CC>::GE:
            return {'>', kInt ? v : v - kMargin};
        case Condition<CC>::LT:
            return {'<', kInt ? v - 1.0 : v - kMargin};
        case Condition<CC>::GT:
            return {'>', kInt ? v + 1.0 : v + kMargin};
        default:
            return {'=', v};
    }
}

// Moves a polynomial's constant to the right-hand side: x0 + 2 <= 5 leaves 5 - 2 = 3, hence x0 <=
// 3.
template <class CC>
CC Subtract(CC a, CC b) {
    if constexpr (std::is_same_v<CC, int>) {
        return libtarro::detail::Add(a, libtarro::detail::Neg(b));
    } else {
        return a - b;
    }
}

// Splits the form into linear and quadratic parts and sends it at once, unlike linear constraints,
// which are collected. For x0 x1 + 2 x2 + 1 <= 3 the constant moves over, leaving x0 x1 + 2 x2 <=
// 2.
template <class CC>
void AddQuadraticConstraint(Model const& model, GurobiForm<CC> const& form) {
    constexpr bool kInt = std::is_same_v<CC, int>;
    auto const& poly = form.poly();
    std::vector<int> linear_indices, rows, columns;
    std::vector<double> linear_values, values;
    linear_indices.reserve(poly.size());
    linear_values.reserve(poly.size());
    rows.reserve(poly.size());
    columns.reserve(poly.size());
    values.reserve(poly.size());
    CC rest = form.value();
    for (auto const& [monomial, coef] : poly) {
        switch (monomial.size()) {
            case 0:
                rest = Subtract(rest, coef);
                break;
            case 1:
                linear_indices.push_back(static_cast<int>(monomial[0]));
                linear_values.push_back(static_cast<double>(coef));
                break;
            case 2:
                rows.push_back(static_cast<int>(monomial[0]));
                columns.push_back(static_cast<int>(monomial[1]));
                values.push_back(static_cast<double>(coef));
                break;
            default:
                // Thrown before any part of this constraint has been sent; constraints handled
                // earlier may already be in the model.
                throw std::out_of_range("Poly must be quadratic");
        }
    }
    double const v = static_cast<double>(rest);
    _GRBenv* env = EnvOf(model);
    // Sends the same left side each time with another sense and right-hand side, which lets an
    // equality be stated as two constraints.
    auto add = [&](char sense, double rhs) {
        CheckGurobiError(env, GRBaddqconstr(model.get(), static_cast<int>(linear_indices.size()),
                                            linear_indices.data(), linear_values.data(),
                                            static_cast<int>(rows.size()), rows.data(),
                                            columns.data(), values.data(), sense, rhs, nullptr));
    };
    // An equality adds two constraints, so the model can hold more of them than there were terms.
    // For an int penalty equal to 0 the bounds are >= -1e-10 and <= 0; for double the upper one is
    // 1e-10.
    if (form.op() == Condition<CC>::EQ) {
        // An equality of a product is the narrow band around its value.
        add('>', v - kMargin);
        add('<', kInt ? v : v + kMargin);
    } else {
        auto [sense, rhs] = SenseOf<CC>(form.op(), v);
        add(sense, rhs);
    }
}

// Quadratic constraints are sent as they are met and linear ones together at the end, so the order
// in the model need not be that of the terms. Only `term.first` is read: the relation is enforced
// as such, so the term's second part has no influence.
template <class CC, class M>
void AddConstraintsTo(Model const& model, std::vector<ConstraintTerm<Binary, CC, M>> const& terms) {
    std::vector<int> begins, indices;
    std::vector<double> values, rhs;
    std::vector<char> senses;
    begins.reserve(terms.size());
    senses.reserve(terms.size());
    rhs.reserve(terms.size());
    for (auto const& term : terms) {
        GurobiForm<CC> form(term.first);
        auto const& poly = form.poly();
        // Degree three and above also takes this branch and is rejected inside
        // `AddQuadraticConstraint`.
        bool const quadratic =
            std::any_of(poly.begin(), poly.end(), [](auto const& t) { return t.first.size() > 1; });
        if (quadratic) {
            // Has to leave the pass before anything is pushed below: `begins`, `senses` and `rhs`
            // must keep one entry per linear row.
            AddQuadraticConstraint(model, form);
            continue;
        }
        // The rows are stored one after another, each known by where it starts. A row with two
        // entries followed by one with three gives `begins` {0, 2} and five indices. The start
        // must be noted before the row's own entries are appended.
        begins.push_back(static_cast<int>(indices.size()));
        CC rest = form.value();
        for (auto const& [monomial, coef] : poly) {
            // The quadratic test has already excluded longer monomials, so whatever is not
            // constant here has exactly one variable.
            if (monomial.empty()) {
                rest = Subtract(rest, coef);
            } else {
                indices.push_back(static_cast<int>(monomial[0]));
                values.push_back(static_cast<double>(coef));
            }
        }
        auto [sense, side] = SenseOf<CC>(form.op(), static_cast<double>(rest));
        senses.push_back(sense);
        rhs.push_back(side);
    }
    _GRBenv* env = EnvOf(model);
    // Without linear constraints the call is still made, with both counts 0.
    CheckGurobiError(env,
                     GRBaddconstrs(model.get(), static_cast<int>(begins.size()),
                                   static_cast<int>(indices.size()), begins.data(), indices.data(),
                                   values.data(), senses.data(), rhs.data(), nullptr));
}

/// Raises `n` to cover every constraint's Gurobi form (at least one variable
/// per constraint).
template <class CC, class M>
std::size_t CoverConstraints(std::size_t n,
                             std::vector<ConstraintTerm<Binary, CC, M>> const& terms) {
    // Must look at the same `GurobiForm` that `AddConstraintsTo` sends, or a row could name a
    // variable that was never added. With an objective in x0 to x2 and a constraint using x5, the
    // model gets 6 variables.
    for (auto const& term : terms) {
        GurobiForm<CC> form(term.first);
        n = std::max(n, VariableCount(form.poly()));
    }
    return n;
}

// The order matters: objective and constraints refer to variables by index, so the variables come
// first, in a number that covers both. Should a step throw, the local owner frees the model.
template <class T, class CC, class M>
Model MatrixModel(GurobiClient const& client, QuboMatrix<T> const& matrix,
                  std::vector<ConstraintTerm<Binary, CC, M>> const& terms, T constant) {
    Model model = NewModel();
    client.SetParameters(model);
    AddBinaryVariables(model, CoverConstraints(matrix.size(), terms));
    SetMatrixObjective(model, matrix, constant);
    AddConstraintsTo(model, terms);
    return model;
}

template <class C, class CC, class M>
Model PolyModel(GurobiClient const& client, Poly<Binary, C> const& objective,
                std::vector<ConstraintTerm<Binary, CC, M>> const& terms) {
    Model model = NewModel();
    client.SetParameters(model);
    // `VariableCount` gives at least 1, so even a constant objective yields a model with one
    // variable, whereas an empty matrix without constraints yields none.
    AddBinaryVariables(model, CoverConstraints(VariableCount(objective), terms));
    SetPolyObjective(model, objective);
    AddConstraintsTo(model, terms);
    return model;
}

int EffectiveSeed(int seed) {
    // The cast folds both limits into one test: -1 becomes 4294967295 and is replaced, just like
    // 2000000001. Such a seed is drawn anew at each call, so runs with a negative seed are not
    // repeatable.
    if (static_cast<std::uint32_t>(seed) <= kMaxSeed) return seed;
    std::random_device device("/dev/urandom");
    std::mt19937 engine(device());
    std::uniform_int_distribution<int> draw(0, static_cast<int>(kMaxSeed));
    return draw(engine);
}

/// A new name "xxxx-xxxx-xxxx-xxxx.prm" (random hex digits) in the temporary folder.
std::string TemporaryParameterPath() {
    static char const digits[] = "0123456789abcdef";
    std::random_device device;
    std::string name = "%%%%-%%%%-%%%%-%%%%.prm";
    for (char& ch : name) {
        if (ch == '%') ch = digits[device() % 16];
    }
    return (std::filesystem::temp_directory_path() / name).string();
}

}  // namespace

void GurobiClient::SetParameters(Model const& model) const {
    // Each model works on its own copy of the environment it was created from. Parameters must be
    // set on that copy: setting them on the process-wide one would miss this model and leak into
    // later ones.
    _GRBenv* env = GRBgetenv(model.get());
    // Set ahead of the parameter file, so a LogToConsole entry in that file takes precedence.
    CheckGurobiError(env, GRBsetintparam(env, "LogToConsole", 0));
    auto const& p = parameters;
    // The file first, so that the options below override its values.
    if (p.prmfile_) CheckGurobiError(env, GRBread(model.get(), p.prmfile_->c_str()));
    // An option that is not set makes no call, which leaves the file's value or the library's
    // default in place. The library expects seconds and `count()` drops the unit, so the duration
    // type has to count seconds.
    if (p.time_limit_) {
        CheckGurobiError(env, GRBsetdblparam(env, "TimeLimit", p.time_limit_->count()));
    }
    if (p.tune_time_limit_) {
        CheckGurobiError(env, GRBsetdblparam(env, "TuneTimeLimit", p.tune_time_limit_->count()));
    }
    if (p.threads_) CheckGurobiError(env, GRBsetintparam(env, "Threads", *p.threads_));
    if (p.node_file_start_) {
        CheckGurobiError(env, GRBsetdblparam(env, "NodefileStart", *p.node_file_start_));
    }
    if (p.node_file_dir_) {
        CheckGurobiError(env, GRBsetstrparam(env, "NodefileDir", p.node_file_dir_->c_str()));
    }
    if (p.logfile_) CheckGurobiError(env, GRBsetstrparam(env, "LogFile", p.logfile_->c_str()));
    if (p.mip_focus_) CheckGurobiError(env, GRBsetintparam(env, "MIPFocus", *p.mip_focus_));
    if (p.heuristics_) CheckGurobiError(env, GRBsetdblparam(env, "Heuristics", *p.heuristics_));
    // The seed passes through `EffectiveSeed`, since the library would reject one outside its
    // range.
    if (p.seed_) CheckGurobiError(env, GRBsetintparam(env, "Seed", EffectiveSeed(*p.seed_)));
}

// Unconstrained problems take the common path with an empty list of terms, so parameters and
// variables are handled identically in all overloads.
GurobiClient::Model GurobiClient::CreateModel(Poly<Binary, double> const& objective) const {
    return PolyModel(*this, objective, Terms<double, double>{});
}
GurobiClient::Model GurobiClient::CreateModel(Poly<Binary, int> const& objective) const {
    return PolyModel(*this, objective, Terms<int, int>{});
}
GurobiClient::Model GurobiClient::CreateModel(QuboMatrix<double> const& matrix,
                                              double constant) const {
    return MatrixModel(*this, matrix, Terms<double, double>{}, constant);
}
GurobiClient::Model GurobiClient::CreateModel(QuboMatrix<int> const& matrix, int constant) const {
    return MatrixModel(*this, matrix, Terms<int, int>{}, constant);
}
GurobiClient::Model GurobiClient::CreateModel(QuboMatrix<double> const& matrix,
                                              Terms<double, double> const& terms,
                                              double constant) const {
    return MatrixModel(*this, matrix, terms, constant);
}
GurobiClient::Model GurobiClient::CreateModel(QuboMatrix<int> const& matrix,
                                              Terms<int, int> const& terms, int constant) const {
    return MatrixModel(*this, matrix, terms, constant);
}
// The constraints stay int although the objective is double. Their strict relations are thus still
// moved by 1 and not by the small margin.
GurobiClient::Model GurobiClient::CreateModel(QuboMatrix<double> const& matrix,
                                              Terms<int, double> const& terms,
                                              double constant) const {
    return MatrixModel(*this, matrix, terms, constant);
}
GurobiClient::Model GurobiClient::CreateModel(Poly<Binary, double> const& objective,
                                              Terms<double, double> const& terms) const {
    return PolyModel(*this, objective, terms);
}
GurobiClient::Model GurobiClient::CreateModel(Poly<Binary, int> const& objective,
                                              Terms<int, int> const& terms) const {
    return PolyModel(*this, objective, terms);
}
GurobiClient::Model GurobiClient::CreateModel(Poly<Binary, double> const& objective,
                                              Terms<int, double> const& terms) const {
    return PolyModel(*this, objective, terms);
}

// Adds no variables: every index in the objective must already be covered by the model, whose size
// was fixed when it was created. The same holds for the matrix overloads.
void GurobiClient::SetObjective(Model const& model, Poly<Binary, double> const& objective) const {
    SetPolyObjective(model, objective);
}
void GurobiClient::SetObjective(Model const& model, Poly<Binary, int> const& objective) const {
    SetPolyObjective(model, objective);
}
void GurobiClient::SetObjective(Model const& model, QuboMatrix<double> const& matrix,
                                double constant) const {
    SetMatrixObjective(model, matrix, constant);
}
void GurobiClient::SetObjective(Model const& model, QuboMatrix<int> const& matrix,
                                int constant) const {
    SetMatrixObjective(model, matrix, constant);
}

// Appends to the constraints the model already has. As with `SetObjective`, no variables are
// added, so the terms may use only indices the model covers.
void GurobiClient::AddConstraints(Model const& model, Terms<double, double> const& terms) const {
    AddConstraintsTo(model, terms);
}
void GurobiClient::AddConstraints(Model const& model, Terms<int, int> const& terms) const {
    AddConstraintsTo(model, terms);
}
void GurobiClient::AddConstraints(Model const& model, Terms<int, double> const& terms) const {
    AddConstraintsTo(model, terms);
}

// ---------------------------------------------------------------------------
// Solving
// ---------------------------------------------------------------------------

GurobiClient::Result GurobiClient::SolveModel(Model const& model) const {
    // Written before the optimisation, so the file is there even if the run fails or is
    // interrupted.
    if (write_model_ && !write_model_->empty()) {
        _GRBenv* env = GRBgetenv(model.get());
        CheckGurobiError(env, GRBwrite(model.get(), write_model_->c_str()));
    }
    // The worker owns its reference: a worker left behind by an interrupt
    // keeps the model alive until it ends.
    static_cast<void>(utility::RunInterruptible([model]() {
        _GRBenv* env = GRBgetenv(model.get());
        CheckGurobiError(env, GRBoptimize(model.get()));
        // The worker has to return a string, but nothing is reported through it. The outcome is
        // read from the model afterwards.
        return std::string();
    }));
    // Comes after the optimisation because there is no solution to write before it. A failed write
    // throws, and the caller then gets no result even though the solve has finished.
    if (write_solution_ && !write_solution_->empty()) {
        _GRBenv* env = GRBgetenv(model.get());
        CheckGurobiError(env, GRBwrite(model.get(), write_solution_->c_str()));
    }
    return Result(model);
}

// Instantiates the fan-out's members from solve_fan_out_impl.hpp here, so other sources can link
// to them without including the implementation.
template class SolveFanOut<GurobiClient>;

// The temporary model lives until `SolveModel` has returned, which is long enough for the result
// to copy its values out of it.
GurobiClient::Result GurobiClient::Solve(QuboMatrix<double> const& matrix,
                                         Terms<double, double> const& terms,
                                         double constant) const {
    return SolveModel(CreateModel(matrix, terms, constant));
}
GurobiClient::Result GurobiClient::Solve(QuboMatrix<int> const& matrix,
                                         Terms<int, int> const& terms, int constant) const {
    return SolveModel(CreateModel(matrix, terms, constant));
}
GurobiClient::Result GurobiClient::Solve(QuboMatrix<double> const& matrix,
                                         Terms<int, double> const& terms, double constant) const {
    return SolveModel(CreateModel(matrix, terms, constant));
}
GurobiClient::Result GurobiClient::Solve(Poly<Binary, double> const& poly,
                                         Terms<double, double> const& terms) const {
    return SolveModel(CreateModel(poly, terms));
}
GurobiClient::Result GurobiClient::Solve(Poly<Binary, int> const& poly,
                                         Terms<int, int> const& terms) const {
    return SolveModel(CreateModel(poly, terms));
}
GurobiClient::Result GurobiClient::Solve(Poly<Binary, double> const& poly,
                                         Terms<int, double> const& terms) const {
    return SolveModel(CreateModel(poly, terms));
}

// ---------------------------------------------------------------------------
// Tuning
// ---------------------------------------------------------------------------

std::optional<std::string> GurobiClient::Tune(Model const& model) const {
    // Performs no tuning itself: it collects what an earlier `GRBtunemodel` run on the same model
    // left behind, and without such results returns an empty optional and writes no file.
    _GRBenv* env = GRBgetenv(model.get());
    int count = 0;
    CheckGurobiError(env, GRBgetintattr(model.get(), "TuneResultCount", &count));
    if (count < 1) return std::nullopt;
    // Result 0 is the best parameter set. Loading it changes the model's own parameters, so a
    // later solve of this model uses the tuned values.
    CheckGurobiError(env, GRBgettuneresult(model.get(), 0));
    std::string path = parameters.tune_file_ ? *parameters.tune_file_ : TemporaryParameterPath();
    // The ".prm" extension makes the library write the current parameters.
    CheckGurobiError(env, GRBwrite(model.get(), path.c_str()));
    // The file is left in place, also when its name was generated, and belongs to the caller from
    // here on.
    return path;
}

// Tunes in a worker that holds its own reference to the model, as `SolveModel` does. If the wait
// ends in an exception, `Tune` is not reached and no file is written.
std::optional<std::string> GurobiClient::TuneModel(Model const& model) const {
    static_cast<void>(utility::RunInterruptible([model]() {
        _GRBenv* env = GRBgetenv(model.get());
        CheckGurobiError(env, GRBtunemodel(model.get()));
        return std::string();
    }));
    return Tune(model);
}

namespace {

/// Binary models hand their constraints over as constraints; a matrix-form
/// objective is tuned without the model's constant. `tune(objective, terms)`
/// or `tune(matrix, terms, constant)` builds and tunes the model.
template <class C, class Tune>
std::optional<std::string> TuneBinaryModel(QuadraticModel<Binary, C, C, C>& model, Tune tune) {
    // The number of arguments selects the overload: three lead to the matrix form of
    // `CreateModel`, two to the polynomial form. `C{}` stands where the matrix's constant would
    // go.
    if (model.from_matrix()) {
        auto& matrix = model.logical_matrix().first;
        return tune(matrix, model.constraint_terms(), C{});
    }
    Poly<Binary, C> objective = model.logical_poly();
    return tune(objective, model.constraint_terms());
}

/// Ising models fold their weighted penalties into the objective.
template <class C>
std::optional<std::string> TuneIsingModel(GurobiClient const& client,
                                          QuadraticModel<Ising, C, C, C>& model) {
    if (model.from_matrix()) {
        auto [matrix, constant] = model.logical_model_matrix();
        return client.TuneProblem(matrix, constant);
    }
    // `auto` makes this a value, so adding the logical polynomial below does not alter the model.
    auto objective = model.ConstraintPenalty();
    objective += model.logical_poly();
    return client.TuneProblem(objective);
}

}  // namespace

std::optional<std::string> GurobiClient::TuneProblem(Poly<Binary, double> const& poly) const {
    return TuneModel(CreateModel(poly));
}
std::optional<std::string> GurobiClient::TuneProblem(Poly<Binary, int> const& poly) const {
    return TuneModel(CreateModel(poly));
}
// The models built here have only binary variables, so an Ising polynomial is converted first.
// Tuning yields parameters and not an assignment, so nothing has to be converted back.
std::optional<std::string> GurobiClient::TuneProblem(Poly<Ising, double> const& poly) const {
    return TuneModel(CreateModel(poly.to_Binary(true)));
}
std::optional<std::string> GurobiClient::TuneProblem(Poly<Ising, int> const& poly) const {
    return TuneModel(CreateModel(poly.to_Binary(true)));
}
// Matrices are tuned without their constant, which changes no optimum.
std::optional<std::string> GurobiClient::TuneProblem(QuboMatrix<double> const& matrix,
                                                     double) const {
    return TuneModel(CreateModel(matrix, 0.0));
}
std::optional<std::string> GurobiClient::TuneProblem(QuboMatrix<int> const& matrix, int) const {
    return TuneModel(CreateModel(matrix, 0));
}
// The conversion returns a matrix and a constant; the second is dropped for the same reason as the
// parameter.
std::optional<std::string> GurobiClient::TuneProblem(IsingMatrix<double> const& matrix,
                                                     double) const {
    return TuneModel(CreateModel(matrix.to_BinaryMatrix(true).first, 0.0));
}
std::optional<std::string> GurobiClient::TuneProblem(IsingMatrix<int> const& matrix, int) const {
    return TuneModel(CreateModel(matrix.to_BinaryMatrix(true).first, 0));
}

std::optional<std::string> GurobiClient::TuneProblem(
    QuadraticModel<Binary, double, double, double>& model) const {
    // One generic lambda serves both shapes `TuneBinaryModel` may call it with; overload
    // resolution on `CreateModel` tells them apart.
    return TuneBinaryModel(model,
                           [this](auto const&... a) { return TuneModel(CreateModel(a...)); });
}
std::optional<std::string> GurobiClient::TuneProblem(
    QuadraticModel<Binary, int, int, int>& model) const {
    return TuneBinaryModel(model,
                           [this](auto const&... a) { return TuneModel(CreateModel(a...)); });
}
std::optional<std::string> GurobiClient::TuneProblem(
    QuadraticModel<Ising, double, double, double>& model) const {
    return TuneIsingModel(*this, model);
}
std::optional<std::string> GurobiClient::TuneProblem(
    QuadraticModel<Ising, int, int, int>& model) const {
    return TuneIsingModel(*this, model);
}

}  // namespace libtarro::client
