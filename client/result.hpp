#pragma once
// Raw results of the service clients and the solver's result records.
//
// Every client returns a `ClientResult<Client>`: the solutions in the service's
// order and a `Timing<Client>` record; both templates are specialised per
// client beside the client. All types are plain values without virtual
// functions.

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace libtarro::client {

template <class Values, class Energy>
struct SolutionBase {
    Values values{};
    Energy energy{};
    /// Number of identical solutions found, as the service reported it (a
    /// service may report a negative count; it is kept, not wrapped).
    std::int64_t frequency = 0;
};

/// One solution of a client: values indexed by the variables of the problem sent.
template <class Energy>
struct ClientSolution : SolutionBase<std::vector<int>, Energy> {};

template <class Solution>
struct ResultBase {
    std::vector<Solution> solutions;
};

template <class Client>
struct ClientResultBase : ResultBase<ClientSolution<double>> {};

/// Empty base of every timing record, instantiated with the record itself.
template <class Derived>
struct TimingBase {};

/// Timing record of a client; each client specialises it. The call operator
/// gives the annealing time in milliseconds as a double.
template <class Client, class = std::nullptr_t>
struct Timing;

/// Raw result of a client; each client specialises it. `annealing_time_ms()`
/// gives the annealing time in whole milliseconds, truncated toward zero.
template <class Client, class = std::nullptr_t>
struct ClientResult;

/// Whole milliseconds of a millisecond reading, truncated toward zero. Throws
/// std::overflow_error for NaN, infinities and values outside int64.
std::int64_t TruncateMilliseconds(double ms);

// ---------------------------------------------------------------------------
// Results of a solve in logical and in user variables.
// ---------------------------------------------------------------------------

/// Position i holds logical variable i (empty when the client gave no values).
template <class T>
struct LogicalSolution : SolutionBase<std::vector<int>, T> {};

/// User's variable index -> value, and whether every constraint holds.
template <class T>
struct SolverSolution : SolutionBase<std::unordered_map<unsigned long, int>, T> {
    bool is_feasible = true;
};

template <class T>
struct LogicalResultBase : ResultBase<LogicalSolution<T>> {};
template <class T>
struct LogicalResult : LogicalResultBase<T> {};

template <class T>
struct SolverResultBase : ResultBase<SolverSolution<T>> {};

template <class T>
struct SolverResult : SolverResultBase<T> {
    using Predicate = std::function<bool(SolverSolution<T> const&)>;
    /// The stored flag; the solver keeps exactly the solutions it accepts when
    /// filtering.
    Predicate feasibility_predicate = [](SolverSolution<T> const& s) { return s.is_feasible; };
    /// Some constraint holds (true for empty values). Without a model: values empty.
    Predicate any_satisfied_predicate = [](SolverSolution<T> const& s) { return s.values.empty(); };
    /// No constraint holds (true for empty values). Without a model: always true.
    Predicate none_satisfied_predicate = [](SolverSolution<T> const&) { return true; };
};

}  // namespace libtarro::client
