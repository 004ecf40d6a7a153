#pragma once
// Client of a locally installed Gurobi optimiser, reached through its C library
// (loaded at run time, see gurobi_loader.hpp).
//
// Every solve builds one Gurobi model of binary variables in the process-wide
// environment (created on first need and never freed), applies the client's
// options to the model's own copy of the environment, optimises it on an
// interruptible worker and reads the best solution back. Ising inputs are
// solved as their Binary equivalent (s = 2q - 1) and mapped back to spins.
// Binary models with constraints hand them to Gurobi as constraints; weights
// play no part there.
//
// Settings are stored values with `Property` accessors that act on the object
// they are members of, so copies and assignments are the defaulted ones. The
// library path is process-wide, shared by every client.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/client_error.hpp"
#include "client/client_interface.hpp"
#include "client/gurobi/grb_functions.hpp"
#include "client/parameter_rows.hpp"
#include "client/result.hpp"
#include "client/solve_fan_out.hpp"
#include "core/constraint.hpp"
#include "core/file_path.hpp"
#include "core/poly.hpp"
#include "matrix/matrix.hpp"
#include "model/quadratic_model.hpp"

namespace libtarro::client {

class GurobiClient;

/// A Gurobi call returned a nonzero code: "<code>: <library message>".
class GurobiError : public ClientError {
public:
    GurobiError(std::string const& message, int code)
        : ClientError(ClientErrorMessage(message, code)), code(code) {}
    int code;
};

/// The library could not be found or refused to start.
class GurobiLoadError : public ClientError {
public:
    GurobiLoadError(std::string const& message, int code)
        : ClientError(ClientErrorMessage(message, code)) {}
};

/// Returns for code 0; otherwise throws GurobiError with the code and the
/// library's last message for `env`.
void CheckGurobiError(_GRBenv* env, int code);

/// The process-wide environment, created on the first successful call (library
/// search with the library path, installation check, GRBloadenv). A failed
/// creation stores nothing, so the next call tries again. Throws GurobiLoadError
/// or GurobiError.
_GRBenv* GetGurobiEnvironment();

/// "major.minor.technical" of the loaded library (loads it first).
std::string GurobiVersion();

/// The process-wide library path tried before the standard places ("" = none).
std::string& GurobiLibraryPath();

/// Frees a model through the library; a failure to free is swallowed, since a
/// deleter may not throw.
struct ModelDeleter {
    void operator()(_GRBmodel* model) const noexcept;
};

/// The extension of the path's file name, looking through one compression
/// suffix (".zip", ".gz", ".bz2", ".7z"): "m.lp.gz" gives ".lp", "m.gz" "".
std::string GetUncompressedExtension(std::string const& path);

/// Check of a parameter file path: `CheckPath`, then std::invalid_argument
/// `kMessage` unless the file's uncompressed extension is ".prm".
template <FixedText kMessage>
struct PrmFileCheck {
    void operator()(std::string const& v) const {
        CheckPath(v);
        if (GetUncompressedExtension(v) != ".prm") throw std::invalid_argument(kMessage.text);
    }
};
template <FixedText kMessage>
inline constexpr PrmFileCheck<kMessage> PrmFile{};

/// The name of a Gurobi status code ("OPTIMAL" for 2); "UNKNOWN" outside 1..15.
std::string GurobiStatusName(int code);

/// A variable value as 0 or 1 (within 1e-4); std::runtime_error otherwise.
int GurobiBinaryValue(double x);

template <>
struct Timing<GurobiClient, std::nullptr_t> : TimingBase<Timing<GurobiClient, std::nullptr_t>> {
    /// Optimisation time in seconds as the library reports it.
    double runtime = 0.0;
    /// The run time in milliseconds.
    double operator()() const { return runtime * 1000.0; }
};

template <>
struct ClientResult<GurobiClient, std::nullptr_t> : ClientResultBase<GurobiClient> {
    struct Status {
        bool optimal = false;
        bool time_limit = false;
        /// The Gurobi status code and its name.
        int value = 0;
        std::string status_code;
    };

    Timing<GurobiClient, std::nullptr_t> timing;
    Status status;

    ClientResult() = default;
    /// Reads an optimised model: its best solution (when there is one), run time
    /// and status.
    explicit ClientResult(std::shared_ptr<_GRBmodel> const& model);

    std::int64_t annealing_time_ms() const { return TruncateMilliseconds(timing()); }
};

class GurobiClient : public IClient<GurobiClient>, public SolveFanOut<GurobiClient> {
public:
    using Result = ClientResult<GurobiClient, std::nullptr_t>;
    using Model = std::shared_ptr<_GRBmodel>;
    using Seconds = std::chrono::duration<double>;
    template <class T>
    using Optional = Property<T, std::optional<T> const&>;
    template <class C, class M>
    using Terms = std::vector<ConstraintTerm<Binary, C, M>>;

    /// Variables the client takes.
    static constexpr int kNumBits = 2147483647;

    /// Python order.
#define LIBTARRO_GUROBI_PARAMETER_ROWS(ROW, HIDDEN)                                                \
    ROW(std::optional<Seconds>, time_limit, {}, AtLeast<0, "time_out must be >= 0">)               \
    ROW(std::optional<Seconds>, tune_time_limit, {}, AtLeast<0, "time_out must be >= 0">)          \
    ROW(std::optional<std::string>, prmfile, {}, PrmFile<"prmfile must have extension \".prm\"">)  \
    ROW(std::optional<int>, threads, {}, AtLeast<0, "threads must be >=0">)                        \
    ROW(std::optional<double>, node_file_start, {}, AtLeast<0, "node_file_start must be >=0">)     \
    ROW(std::optional<std::string>, node_file_dir, {}, &CheckPath)                                 \
    ROW(std::optional<std::string>, logfile, {}, &CheckPath)                                       \
    ROW(std::optional<int>, mip_focus, {},                                                         \
        Within<0, 3, "mip_focus must be an integer between 0 and 3">)                              \
    ROW(std::optional<double>, heuristics, {}, Within<0, 1, "heuristics must be between 0 and 1">) \
    ROW(std::optional<int>, seed, {}, nullptr)                                                     \
    ROW(std::optional<std::string>, tune_file, {}, PrmFile<"tunefile must have extension \".prm\"">)
    struct Parameters {
        LIBTARRO_PARAMETER_RECORD(Parameters, LIBTARRO_GUROBI_PARAMETER_ROWS)
    };
#undef LIBTARRO_GUROBI_PARAMETER_ROWS

    std::optional<std::string> write_model_;
    std::optional<std::string> write_solution_;

    /// Works on the process-wide path, not on the client.
    Property<std::string> gurobi_path{
        this, [](GurobiClient const&) -> std::string const& { return GurobiLibraryPath(); },
        [](GurobiClient&, std::string const& v) {
            if (v.empty()) throw std::invalid_argument("gurobi_path is empty");
            CheckPath(v);
            GurobiLibraryPath() = v;
        }};
    Optional<std::string> write_model{
        this,
        [](GurobiClient const& c) -> std::optional<std::string> const& { return c.write_model_; },
        [](GurobiClient& c, std::string const& v) { c.SetWriteModel(v); }};
    Optional<std::string> write_solution{
        this,
        [](GurobiClient const& c) -> std::optional<std::string> const& {
            return c.write_solution_;
        },
        [](GurobiClient& c, std::string const& v) { c.SetWriteSolution(v); }};

    Parameters parameters;

    // ------------------------------------------------------------------
    // Model building. Every builder creates the model "Kestrin" in the
    // process-wide environment and applies the options first; on any failure
    // the model is freed.
    // ------------------------------------------------------------------

    /// The options on the model's own environment ("LogToConsole" 0 always).
    void SetParameters(Model const& model) const;

    /// Polynomial objective: variables 0 .. (largest index), at least one.
    /// A term of degree above two throws std::out_of_range "Poly must be quadratic".
    Model CreateModel(Poly<Binary, double> const& objective) const;
    Model CreateModel(Poly<Binary, int> const& objective) const;
    /// Matrix objective: one variable per row (none for an empty matrix).
    Model CreateModel(QuboMatrix<double> const& matrix, double constant) const;
    Model CreateModel(QuboMatrix<int> const& matrix, int constant) const;
    /// Objective with constraints as Gurobi constraints; a term without a
    /// penalty has it computed (on a copy) to decide its Gurobi form.
    Model CreateModel(QuboMatrix<double> const& matrix, Terms<double, double> const& terms,
                      double constant) const;
    Model CreateModel(QuboMatrix<int> const& matrix, Terms<int, int> const& terms,
                      int constant) const;
    Model CreateModel(QuboMatrix<double> const& matrix, Terms<int, double> const& terms,
                      double constant) const;
    Model CreateModel(Poly<Binary, double> const& objective,
                      Terms<double, double> const& terms) const;
    Model CreateModel(Poly<Binary, int> const& objective, Terms<int, int> const& terms) const;
    Model CreateModel(Poly<Binary, double> const& objective, Terms<int, double> const& terms) const;

    void SetObjective(Model const& model, Poly<Binary, double> const& objective) const;
    void SetObjective(Model const& model, Poly<Binary, int> const& objective) const;
    /// Every pair i < j (zeros included) in one call, every diagonal entry, and
    /// "ObjCon", also when 0.
    void SetObjective(Model const& model, QuboMatrix<double> const& matrix, double constant) const;
    void SetObjective(Model const& model, QuboMatrix<int> const& matrix, int constant) const;

    /// Linear constraints in one call (also with none); quadratic ones one by one.
    void AddConstraints(Model const& model, Terms<double, double> const& terms) const;
    void AddConstraints(Model const& model, Terms<int, int> const& terms) const;
    void AddConstraints(Model const& model, Terms<int, double> const& terms) const;

    // ------------------------------------------------------------------
    // Solving: build, write the model file, optimise, write the solution
    // file, read back.
    // ------------------------------------------------------------------

    /// The version of the loaded optimiser library (`GurobiVersion`).
    std::string version() const { return GurobiVersion(); }

    /// The forms the client builds models of (`Solve`, from `SolveFanOut`, sends
    /// Ising inputs as their Binary equivalent).
    template <class C>
    Result SolveNative(Poly<Binary, C> const& poly) const {
        return SolveModel(CreateModel(poly));
    }
    template <class C>
    Result SolveNative(QuboMatrix<C> const& matrix, C constant) const {
        return SolveModel(CreateModel(matrix, constant));
    }
    using SolveFanOut::Solve;
    /// Binary models: the logical objective with the constraint terms beside it.
    Result Solve(QuboMatrix<double> const& matrix, Terms<double, double> const& terms,
                 double constant) const;
    Result Solve(QuboMatrix<int> const& matrix, Terms<int, int> const& terms, int constant) const;
    Result Solve(QuboMatrix<double> const& matrix, Terms<int, double> const& terms,
                 double constant) const;
    Result Solve(Poly<Binary, double> const& poly, Terms<double, double> const& terms) const;
    Result Solve(Poly<Binary, int> const& poly, Terms<int, int> const& terms) const;
    Result Solve(Poly<Binary, double> const& poly, Terms<int, double> const& terms) const;

    // ------------------------------------------------------------------
    // Tuning: the model a solve would build (matrices with constant 0), tuned
    // on an interruptible worker; the best parameter set is written to
    // `tune_file` or to a new temporary ".prm" file, whose path is returned.
    // Empty when tuning found no parameter set.
    // ------------------------------------------------------------------

    std::optional<std::string> TuneProblem(Poly<Binary, double> const& poly) const;
    std::optional<std::string> TuneProblem(Poly<Binary, int> const& poly) const;
    std::optional<std::string> TuneProblem(Poly<Ising, double> const& poly) const;
    std::optional<std::string> TuneProblem(Poly<Ising, int> const& poly) const;
    std::optional<std::string> TuneProblem(QuboMatrix<double> const& matrix, double constant) const;
    std::optional<std::string> TuneProblem(QuboMatrix<int> const& matrix, int constant) const;
    std::optional<std::string> TuneProblem(IsingMatrix<double> const& matrix,
                                           double constant) const;
    std::optional<std::string> TuneProblem(IsingMatrix<int> const& matrix, int constant) const;
    /// Models fill their lazy forms in place.
    std::optional<std::string> TuneProblem(
        QuadraticModel<Binary, double, double, double>& model) const;
    std::optional<std::string> TuneProblem(QuadraticModel<Binary, int, int, int>& model) const;
    std::optional<std::string> TuneProblem(
        QuadraticModel<Ising, double, double, double>& model) const;
    std::optional<std::string> TuneProblem(QuadraticModel<Ising, int, int, int>& model) const;

    /// The read-back after tuning: writes the best parameter set, or nothing.
    std::optional<std::string> Tune(Model const& model) const;

private:
    void SetWriteModel(std::string const& path);
    void SetWriteSolution(std::string const& path);
    Result SolveModel(Model const& model) const;
    std::optional<std::string> TuneModel(Model const& model) const;
};

extern template class SolveFanOut<GurobiClient>;

static_assert(ServiceClient<GurobiClient>);

}  // namespace libtarro::client
