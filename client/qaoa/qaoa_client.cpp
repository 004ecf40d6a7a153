// The QAOA clients: settings, runner set-up, timing, and the solve operations
// (problem conversion, run, mapping back).

#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "client/python/python_interpreter.hpp"
#include "client/qaoa/qaoa_python.hpp"
#include "client/solve_fan_out_impl.hpp"

namespace libtarro::client {

namespace py = pybind11;

namespace {

/// The runner's timing entry, 0 when missing.
double Entry(std::unordered_map<std::string, double> const& timing, char const* key) {
    // A lookup with find, as operator[] would insert the missing key and cannot be used on a const
    // map.
    auto it = timing.find(key);
    return it == timing.end() ? 0.0 : it->second;
}

// Imports only while the handle is empty. If the import throws, the handle stays empty and the
// next solve tries again.
void ImportRunners(PyRef& module) {
    if (!module) module = MakePyRef(py::module_::import("kestrin_qaoa.runners"));
}

/// Hands the run parameters both runners take to `runner`.
template <class Parameters>
void SetRunParameters(py::handle runner, Parameters const& parameters) {
    runner.attr("reps") = py::int_(parameters.reps.get());
    runner.attr("shots") = py::int_(parameters.shots.get());
}

/// The timing of a run from the runner's figures (seconds, 0 where missing);
/// `device` names the runner's running-time entries ("tune_<device>_running_time"
/// and "measure_<device>_running_time"), which sum to `running`.
template <class T>
T RunTiming(std::unordered_map<std::string, double> const& timing, std::string const& device,
            double T::*running) {
    T t;
    // With device "machine", a tune entry of 2 and a measure entry of 0.5 give 2.5. The strings
    // built for the keys live until the end of this statement, so the c_str() pointers stay valid
    // during the lookups.
    double const time = Entry(timing, ("tune_" + device + "_running_time").c_str()) +
                        Entry(timing, ("measure_" + device + "_running_time").c_str());
    t.total_time = Entry(timing, "tune_total_time") + Entry(timing, "measure_total_time");
    t.*running = time;
    t.classical_optimization_time = Entry(timing, "tune_classical_opt_time");
    // Derived from the two figures above: 1 second of classical optimisation and 2.5 of running
    // time give 3.5. The total is read from its own entries and need not agree with this sum.
    t.execution_time = t.classical_optimization_time + time;
    return t;
}

}  // namespace

// ---------------------------------------------------------------------------
// QiskitClient
// ---------------------------------------------------------------------------

void QiskitClient::PrepareRunner() const {
    // The module has to come first, since the runner class is looked up on it. Both handles are
    // mutable, which lets a const client fill them on its first solve.
    ImportRunners(runner_module);
    if (!runner) {
        std::optional<std::string> const& t = token.get();
        // The token reaches the runner only through its constructor, so a runner that exists
        // already keeps the one it was built with. An unset token is passed as None.
        py::object token_arg = t ? py::object(py::str(*t)) : py::object(py::none());
        using namespace py::literals;
        runner = MakePyRef(Handle(runner_module).attr("QiskitRunner")("token"_a = token_arg));
    }
    // From here on the settings are written before each run, also on a cached runner: copies of a
    // client share it, and another copy may have left its own values there.
    py::handle r = Handle(runner);
    r.attr("device") = py::str(device.get());
    std::optional<std::string> const& b = backend.get();
    r.attr("backend_name") = b ? py::object(py::str(*b)) : py::object(py::none());
    SetRunParameters(r, parameters);
}

Timing<QiskitClient, std::nullptr_t> QiskitClient::MakeTiming(
    std::unordered_map<std::string, double> const& timing) {
    using T = Timing<QiskitClient, std::nullptr_t>;
    // The prefix selects the "tune_machine_running_time" and "measure_machine_running_time"
    // entries, and the member pointer says which field takes their sum.
    return RunTiming<T>(timing, "machine", &T::machine_running_time);
}

// ---------------------------------------------------------------------------
// QulacsClient
// ---------------------------------------------------------------------------

void QulacsClient::PrepareRunner() const {
    ImportRunners(runner_module);
    // Built without arguments and then kept; unlike the Qiskit runner it gets no token, device or
    // backend, only the run parameters.
    if (!runner) runner = MakePyRef(Handle(runner_module).attr("QulacsRunner")());
    py::handle r = Handle(runner);
    SetRunParameters(r, parameters);
}

Timing<QulacsClient, std::nullptr_t> QulacsClient::MakeTiming(
    std::unordered_map<std::string, double> const& timing) {
    using T = Timing<QulacsClient, std::nullptr_t>;
    return RunTiming<T>(timing, "qulacs", &T::qulacs_running_time);
}

// ---------------------------------------------------------------------------
// Solve operations
// ---------------------------------------------------------------------------

template <class Client>
template <class E>
auto QaoaSolveOps<Client>::MakeResult(QaoaRunResult<E>&& run, bool to_binary) -> Result {
    // Consumes the run: the sample vectors are moved, not copied. The energies were computed on
    // the spins before this point, so turning the values into 0 and 1 does not affect them.
    Result result;
    result.solutions.reserve(run.solutions.size());
    for (auto& s : run.solutions) {
        ClientSolution<double> solution;
        solution.values = std::move(s.values);
        // x = (1 - s)/2: spin -1 is the value 1.
        if (to_binary) {
            // A spin of -1 becomes 1 and anything else becomes 0, so {-1, 1, -1} reads back as {1,
            // 0, 1}.
            for (int& v : solution.values) v = v == -1 ? 1 : 0;
        }
        solution.energy = static_cast<double>(s.energy);
        solution.frequency = s.frequency;
        result.solutions.push_back(std::move(solution));
    }
    result.timing = Client::MakeTiming(run.timing);
    return result;
}

template <class Client>
template <class C>
auto QaoaSolveOps<Client>::SolveNative(Poly<Ising, C> const& poly) const -> Result {
    Client const& c = self();
    // Must precede RunQaoa, which throws on an empty runner; this call is what fills c.runner.
    c.PrepareRunner();
    std::string const& optimizer = c.parameters.optimizer.get();
    return MakeResult(RunQaoa(c.runner, optimizer, poly, GroupList{}), false);
}

template <class Client>
template <class C>
auto QaoaSolveOps<Client>::SolveNative(IsingMatrix<C> const& matrix, C constant) const -> Result {
    Client const& c = self();
    c.PrepareRunner();
    std::string const& optimizer = c.parameters.optimizer.get();
    // The values stay spins, and the constant travels beside the matrix to be added to the
    // energies.
    return MakeResult(RunQaoa(c.runner, optimizer, matrix, constant), false);
}

namespace {

/// Sum over the terms of weight × penalty (penalties computed on the copies
/// when missing); int only when both the constraint and weight types are.
template <class V, class CC, class M>
auto PenaltySum(std::vector<ConstraintTerm<V, CC, M>>& terms) {
    using S = std::conditional_t<std::is_same_v<CC, int> && std::is_same_v<M, int>, int, double>;
    // Starts from an empty polynomial, so an empty term list contributes nothing.
    Poly<V, S> sum;
    for (auto& term : terms) {
        // Writes into the terms themselves, which is why they come by non-const reference and the
        // callers pass their own vectors.
        if (!term.first.penalty) term.first.ComputePenalty();
        if constexpr (std::is_same_v<S, int>) {
            sum += *term.first.penalty * term.second;
        } else {
            // The penalty is widened before the product, so a fractional weight keeps its effect
            // on integer coefficients: 3 times 0.5 adds 1.5.
            sum += Poly<V, double>(*term.first.penalty) * static_cast<double>(term.second);
        }
    }
    return sum;
}

/// objective + S in the type the objective and S decide: an int objective with
/// a double S is summed in double and truncated (Binary) or kept in double
/// (Ising).
template <class V, class C, class S>
auto ProblemOf(Poly<V, C> const& objective, Poly<V, S> const& sum) {
    if constexpr (std::is_same_v<C, S>) {
        Poly<V, C> p;
        p += objective;
        p += sum;
        return p;
    } else if constexpr (std::is_same_v<C, double>) {
        Poly<V, double> p;
        p += objective;
        p += Poly<V, double>(sum);
        return p;
    } else {
        Poly<V, double> p;
        p += Poly<V, double>(objective);
        p += sum;
        if constexpr (std::is_same_v<V, Binary>) {
            // The cut to int comes after the sum. An objective coefficient of -1 with a penalty of
            // 0.5 gives -0.5 and then 0; cutting the penalty first would have left -1.
            return Poly<V, int>(p);
        } else {
            return p;
        }
    }
}

}  // namespace

template <class Client>
template <class C, class CC, class M>
auto QaoaSolveOps<Client>::Solve(Poly<Binary, C> const& objective,
                                 std::vector<ConstraintTerm<Binary, CC, M>> const& terms) const
    -> Result {
    Client const& c = self();
    GroupList groups;
    std::vector<ConstraintTerm<Binary, CC, M>> remaining;
    if (c.parameters.n_hot_encoding.get()) {
        // Constraints that become groups leave the penalty sum altogether, so neither the problem
        // sent nor the reported energies contain a penalty for them.
        auto extraction = ExtractOneHotGroups(terms);
        groups = std::move(extraction.group_list);
        remaining = std::move(extraction.remaining);
    } else {
        // A copy is needed because PenaltySum fills in missing penalties, while the caller's terms
        // are const.
        remaining = terms;
    }
    auto const sum = PenaltySum(remaining);
    // The spin convention here has to agree with the mapping back in MakeResult. With x = (1 -
    // s)/2 the term x0 turns into 0.5 - 0.5*s0, which is 1 at s0 = -1; such halves are why the
    // result is double even for an int problem.
    Poly<Ising, double> const ising = ToIsing(ProblemOf(objective, sum), false);
    c.PrepareRunner();
    std::string const& optimizer = c.parameters.optimizer.get();
    return MakeResult(RunQaoa(c.runner, optimizer, ising, groups), true);
}

template <class Client>
template <class C, class CC, class M>
auto QaoaSolveOps<Client>::Solve(Poly<Ising, C> const& objective,
                                 std::vector<ConstraintTerm<Ising, CC, M>> const& terms) const
    -> Result {
    Client const& c = self();
    // The penalties are computed on these copies and leave the caller's terms untouched.
    std::vector<ConstraintTerm<Ising, CC, M>> copies = terms;
    auto const sum = PenaltySum(copies);
    // Int or double, as ProblemOf decides; this type also selects the RunQaoa overload.
    auto const problem = ProblemOf(objective, sum);
    c.PrepareRunner();
    std::string const& optimizer = c.parameters.optimizer.get();
    // The conversion flag must stay false: the loop below evaluates the objective on these values
    // and needs them as spins.
    Result result = MakeResult(RunQaoa(c.runner, optimizer, problem, GroupList{}), false);
    // The reported energy is the objective's alone, without the penalties.
    for (auto& s : result.solutions) s.energy = static_cast<double>(objective.Evaluate(s.values));
    return result;
}

// Solve with terms is a member template, which the explicit instantiation of the class does not
// cover, so each combination of types is named on its own.
#define LIBTARRO_INSTANTIATE_QAOA_TERMS(Client, V, C, CC, M) \
    template auto QaoaSolveOps<Client>::Solve<C, CC, M>(     \
        Poly<V, C> const&, std::vector<ConstraintTerm<V, CC, M>> const&) const->Result;
// The types of objective, constraint and weight are each double or int, which makes 2 * 2 * 2 = 8
// combinations.
#define LIBTARRO_INSTANTIATE_QAOA_KIND(Client, V)                      \
    LIBTARRO_INSTANTIATE_QAOA_TERMS(Client, V, double, double, double) \
    LIBTARRO_INSTANTIATE_QAOA_TERMS(Client, V, double, double, int)    \
    LIBTARRO_INSTANTIATE_QAOA_TERMS(Client, V, double, int, double)    \
    LIBTARRO_INSTANTIATE_QAOA_TERMS(Client, V, double, int, int)       \
    LIBTARRO_INSTANTIATE_QAOA_TERMS(Client, V, int, double, double)    \
    LIBTARRO_INSTANTIATE_QAOA_TERMS(Client, V, int, double, int)       \
    LIBTARRO_INSTANTIATE_QAOA_TERMS(Client, V, int, int, double)       \
    LIBTARRO_INSTANTIATE_QAOA_TERMS(Client, V, int, int, int)

// These match the extern template declarations in the header, which keep other translation units
// from instantiating the classes themselves.
template class QaoaSolveOps<QiskitClient>;
template class QaoaSolveOps<QulacsClient>;
template class SolveFanOut<QiskitClient>;
template class SolveFanOut<QulacsClient>;
// Two clients and two variable kinds with 8 combinations each give 32 instantiations. A new
// coefficient type has to be added to the macro, or its callers fail to link.
LIBTARRO_INSTANTIATE_QAOA_KIND(QiskitClient, Binary)
LIBTARRO_INSTANTIATE_QAOA_KIND(QiskitClient, Ising)
LIBTARRO_INSTANTIATE_QAOA_KIND(QulacsClient, Binary)
LIBTARRO_INSTANTIATE_QAOA_KIND(QulacsClient, Ising)

}  // namespace libtarro::client
