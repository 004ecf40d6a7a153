#pragma once
// The QAOA clients: `QiskitClient` and `QulacsClient` hand an Ising problem to a
// runner object of the Python package `kestrin_qaoa` (module
// `kestrin_qaoa.runners`) and read back the sampled spins with their counts;
// energies are computed here, on the problem that was sent.
//
// Binary inputs are converted with x = (1 - s)/2, so a sampled spin -1 is the
// value 1. For a Binary objective with constraint terms, one-hot constraints
// become the runner's variable groups when `n_hot_encoding` is set; every other
// term adds its weighted penalty to the problem.
//
// Everything runs on the calling thread, which must hold the Python interpreter
// lock for every call that touches Python (solving, and copying or destroying
// a client whose runner handles are filled). Python exceptions of the package
// propagate unchanged (as pybind11::error_already_set).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/client_error.hpp"
#include "client/client_interface.hpp"
#include "client/parameter_rows.hpp"
#include "client/result.hpp"
#include "client/solve_fan_out.hpp"
#include "core/constraint.hpp"
#include "core/poly.hpp"
#include "matrix/matrix.hpp"

struct _object;  // CPython's PyObject, kept out of this header.

namespace libtarro::client {

/// A shared reference to a Python object. The last owner drops the reference
/// with the interpreter lock taken.
using PyRef = std::shared_ptr<_object>;

class QiskitClient;
class QulacsClient;

/// Variable groups handed to a runner instead of one-hot penalties.
using GroupList = std::vector<std::vector<std::uint32_t>>;

struct QiskitTiming {
    double total_time = 0.0;
    double machine_running_time = 0.0;
    double classical_optimization_time = 0.0;
    double execution_time = 0.0;
};

struct QulacsTiming {
    double total_time = 0.0;
    double qulacs_running_time = 0.0;
    double classical_optimization_time = 0.0;
    double execution_time = 0.0;
};

template <>
struct Timing<QiskitClient, std::nullptr_t> : TimingBase<Timing<QiskitClient, std::nullptr_t>>,
                                              QiskitTiming {
    /// The execution time in milliseconds.
    double operator()() const { return execution_time * 1000.0; }
};

template <>
struct Timing<QulacsClient, std::nullptr_t> : TimingBase<Timing<QulacsClient, std::nullptr_t>>,
                                              QulacsTiming {
    double operator()() const { return execution_time * 1000.0; }
};

template <>
struct ClientResult<QiskitClient, std::nullptr_t> : ClientResultBase<QiskitClient> {
    Timing<QiskitClient, std::nullptr_t> timing;
    std::int64_t annealing_time_ms() const { return TruncateMilliseconds(timing()); }
};

template <>
struct ClientResult<QulacsClient, std::nullptr_t> : ClientResultBase<QulacsClient> {
    Timing<QulacsClient, std::nullptr_t> timing;
    std::int64_t annealing_time_ms() const { return TruncateMilliseconds(timing()); }
};

// ---------------------------------------------------------------------------
// Runner bridge
// ---------------------------------------------------------------------------

/// What one run gives back: the samples in the runner's order (energies
/// computed here) and every entry of the runner's timing dictionary.
template <class E>
struct QaoaRunResult {
    std::vector<ClientSolution<E>> solutions;
    std::unordered_map<std::string, double> timing;
};

/// Calls `run` of the runner with the problem as a dict from index tuples to
/// coefficients (no constant), `None`, and the keywords `parameters=None`,
/// `group_list`, `init_ones=None`. Throws std::runtime_error "client object must
/// be initialized." when `runner` is empty. `optimizer` is the client's
/// classical optimiser; the runner protocol has no argument for it.
QaoaRunResult<double> RunQaoa(PyRef const& runner, std::string const& optimizer,
                              Poly<Ising, double> const& poly, GroupList const& groups);
QaoaRunResult<int> RunQaoa(PyRef const& runner, std::string const& optimizer,
                           Poly<Ising, int> const& poly, GroupList const& groups);
QaoaRunResult<double> RunQaoa(PyRef const& runner, std::string const& optimizer,
                              IsingMatrix<double> const& matrix, double constant);
QaoaRunResult<int> RunQaoa(PyRef const& runner, std::string const& optimizer,
                           IsingMatrix<int> const& matrix, int constant);

/// `__version__` of the installed package `kestrin_qaoa`; the import error
/// propagates when it is missing.
std::string GetQaoaPackageVersion();

/// One-hot constraints that share no variable with an earlier accepted group
/// become groups (in term order); every other term is copied to `remaining`.
template <class CC, class M>
struct OneHotExtraction {
    GroupList group_list;
    std::vector<ConstraintTerm<Binary, CC, M>> remaining;
};
template <class CC, class M>
OneHotExtraction<CC, M> ExtractOneHotGroups(
    std::vector<ConstraintTerm<Binary, CC, M>> const& terms);

// ---------------------------------------------------------------------------
// Clients
// ---------------------------------------------------------------------------

/// The run parameters of both QAOA clients; they differ in the type and the
/// default of `shots`. Rows in Python order.
#define LIBTARRO_QAOA_PARAMETER_ROWS(ROW, HIDDEN)                   \
    ROW(Shots, shots, kDefaultShots, Above<0, "shots must be > 0">) \
    ROW(int, reps, 10, Above<0, "reps must be > 0">)                \
    ROW(bool, n_hot_encoding, true, nullptr)                        \
    ROW(std::string, optimizer, "COBYLA", nullptr)
template <class Shots, Shots kDefaultShots>
struct QaoaParameters {
    LIBTARRO_PARAMETER_RECORD(QaoaParameters, LIBTARRO_QAOA_PARAMETER_ROWS)
};
#undef LIBTARRO_QAOA_PARAMETER_ROWS

/// The solve operations both QAOA clients have; `Client` supplies
/// `PrepareRunner`, `MakeTiming`, `runner` and `parameters`. `Solve` on the
/// eight inputs comes from `SolveFanOut`: Binary inputs are sent in spins with
/// x = (1 - s)/2, so a sampled spin -1 is the value 1.
template <class Client>
class QaoaSolveOps : public SolveFanOut<Client> {
public:
    using Result = ClientResult<Client, std::nullptr_t>;
    static constexpr bool kAscendingSpins = false;

    /// `__version__` of the package `kestrin_qaoa` (`GetQaoaPackageVersion`).
    std::string version() const { return GetQaoaPackageVersion(); }

    /// The forms the runners take.
    template <class C>
    Result SolveNative(Poly<Ising, C> const& poly) const;
    template <class C>
    Result SolveNative(IsingMatrix<C> const& matrix, C constant) const;

    using SolveFanOut<Client>::Solve;
    /// Objective with weighted constraint terms. Binary: one-hot groups (when
    /// `n_hot_encoding`), other penalties added; energies include the added
    /// penalties. Ising: every penalty added, energies of the objective alone.
    template <class C, class CC, class M>
    Result Solve(Poly<Binary, C> const& objective,
                 std::vector<ConstraintTerm<Binary, CC, M>> const& terms) const;
    template <class C, class CC, class M>
    Result Solve(Poly<Ising, C> const& objective,
                 std::vector<ConstraintTerm<Ising, CC, M>> const& terms) const;

private:
    Client const& self() const { return static_cast<Client const&>(*this); }
    template <class E>
    static Result MakeResult(QaoaRunResult<E>&& run, bool to_binary);
};

class QiskitClient : public IClient<QiskitClient>, public QaoaSolveOps<QiskitClient> {
public:
    /// Largest number of variables the solver hands to this client.
    static constexpr int kNumBits = 64;

    using Parameters = QaoaParameters<int, 1024>;

    /// `kestrin_qaoa.runners` and the `QiskitRunner`, shared by copies: a cache
    /// that solving fills.
    mutable PyRef runner_module;
    mutable PyRef runner;
    std::optional<std::string> backend_;
    std::optional<std::string> token_;
    std::string device_ = "CPU";
    Parameters parameters;

    Property<std::string, std::optional<std::string> const&> backend =
        Stored<&QiskitClient::backend_>(this);
    Property<std::string> device = Stored<&QiskitClient::device_>(this);
    /// Setting the token drops the runner: the next solve builds one with it.
    Property<std::string, std::optional<std::string> const&> token{
        this, [](QiskitClient const& c) -> std::optional<std::string> const& { return c.token_; },
        [](QiskitClient& c, std::string const& v) {
            c.token_ = v;
            c.runner.reset();
        }};

    /// Imports the module and builds the runner (with the token) when missing,
    /// then sets `device`, `backend_name`, `reps` and `shots` on it.
    void PrepareRunner() const;
    static Timing<QiskitClient, std::nullptr_t> MakeTiming(
        std::unordered_map<std::string, double> const& timing);
};

class QulacsClient : public IClient<QulacsClient>, public QaoaSolveOps<QulacsClient> {
public:
    static constexpr int kNumBits = 64;

    using Parameters = QaoaParameters<std::uint64_t, 1000000>;

    /// `kestrin_qaoa.runners` and the `QulacsRunner`, shared by copies: a cache
    /// that solving fills.
    mutable PyRef runner_module;
    mutable PyRef runner;
    Parameters parameters;

    /// Imports the module and builds the runner when missing, then sets `reps`
    /// and `shots` on it.
    void PrepareRunner() const;
    static Timing<QulacsClient, std::nullptr_t> MakeTiming(
        std::unordered_map<std::string, double> const& timing);
};

extern template class SolveFanOut<QiskitClient>;
extern template class SolveFanOut<QulacsClient>;
extern template class QaoaSolveOps<QiskitClient>;
extern template class QaoaSolveOps<QulacsClient>;

static_assert(ServiceClient<QiskitClient>);
static_assert(ServiceClient<QulacsClient>);

}  // namespace libtarro::client
