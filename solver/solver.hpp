#pragma once
// The per-client solver: one job turns a quadratic model into a physical
// problem for the client, calls the client, and reads the answer back as
// logical solutions (`logical_result`) and as solutions in the user's variables
// (the returned `SolverResult`), deduplicated, filtered and sorted as the flags
// ask.
//
// A job keeps the previous results until it produces new ones: `client_result`
// is replaced once the client has answered, `logical_result` once the answer is
// converted, so a failed job leaves what the failing step had not reached yet.
//
// Bodies live in solver_impl.hpp; include it only from solver/*.cpp.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "client/abs/abs_client.hpp"
#include "client/dwave/dwave_client.hpp"
#include "client/fujitsu/da3_client.hpp"
#include "client/fujitsu/da4_client.hpp"
#include "client/fujitsu/fujitsu_client.hpp"
#include "client/gurobi/gurobi_client.hpp"
#include "client/nec/nec_client.hpp"
#include "client/qaoa/qaoa_client.hpp"
#include "client/result.hpp"
#include "client/toshiba/sbm_client.hpp"
#include "client/toshiba/sqbm_client.hpp"
#include "client/volmora/volmora_client.hpp"
#include "client/volmora/volmora_request.hpp"
#include "model/quadratic_model.hpp"

namespace libtarro {

/// Energy type of a model's solver result: the objective's coefficient type.
template <class Model>
struct SolverEnergy;
template <class V, class C, class CC, class M>
struct SolverEnergy<QuadraticModel<V, C, CC, M>> {
    using type = C;
};
template <class Model>
using SolverEnergyOf = typename SolverEnergy<Model>::type;

/// A stored result of the last job. Storing a new result never frees or
/// changes the previous one: readers that took a share with `shared()` (the
/// Python views and their iterators) keep reading what they were given.
template <class T>
class StoredResult {
public:
    StoredResult& operator=(T value) {
        result_ = std::make_shared<T>(std::move(value));
        return *this;
    }
    bool has_value() const noexcept { return result_ != nullptr; }
    explicit operator bool() const noexcept { return has_value(); }
    T& operator*() const noexcept { return *result_; }
    T* operator->() const noexcept { return result_.get(); }
    std::shared_ptr<T> const& shared() const noexcept { return result_; }

private:
    std::shared_ptr<T> result_;
};

template <class Client>
class Solver {
public:
    using ClientResultType = client::ClientResult<Client, std::nullptr_t>;

    std::int64_t embedding_time_limit = 1000;
    double chain_strength = 1.0;
    Client client;
    StoredResult<ClientResultType> client_result;
    StoredResult<client::LogicalResult<double>> logical_result;
    bool deduplicate = true;
    bool filter_solution = true;
    bool sort_solution = true;

    /// A solver around a default client.
    Solver() = default;
    /// A solver around its own copy of `c`, flags set, no results.
    explicit Solver(Client const& c, std::int64_t embedding_time_limit = 1000,
                    double chain_strength = 1.0)
        : embedding_time_limit(embedding_time_limit), chain_strength(chain_strength), client(c) {}

    /// One job: `Execute`, then deduplication, filtering and sorting of the
    /// result as the flags say. The model's lazy forms are filled in place; the
    /// result does not refer to the model.
    template <class Model>
    client::SolverResult<SolverEnergyOf<Model>> Solve(Model& model);

    /// The client exchange of a job and the conversion of its answer. The
    /// exchange is the client's own path, an overload of
    /// `ClientExchange(Solver<Client>&, Model&)` that stores `client_result`
    /// and returns the logical solutions.
    template <class Model>
    client::SolverResult<SolverEnergyOf<Model>> Execute(Model& model);
};

// ---------------------------------------------------------------------------
// Steps on results, shared by every client.
// ---------------------------------------------------------------------------

/// One logical solution per client solution, in order; a missing energy (NaN)
/// of a solution with values is recomputed on the problem that was sent.
template <class Matrix, class T>
std::vector<client::LogicalSolution<double>> ToLogicalSolutions(
    std::vector<client::ClientSolution<double>> const& solutions, Matrix const& matrix, T constant);
template <class V, class T>
std::vector<client::LogicalSolution<double>> ToLogicalSolutions(
    std::vector<client::ClientSolution<double>> const& solutions, Poly<V, T> const& poly);

/// Merges solutions with equal values and energies within 1e-10 into the first
/// of them, adding up frequencies; the order of first occurrences is kept.
inline void Deduplicate(client::LogicalResult<double>& result);
template <class T>
void Deduplicate(client::SolverResult<T>& result);

/// Ascending energy; NaN energies go last.
template <class Solution>
void SortByEnergy(std::vector<Solution>& solutions);

/// Keeps, in order, the solutions `keep` accepts.
template <class T>
void Filter(client::SolverResult<T>& result,
            typename client::SolverResult<T>::Predicate const& keep);

/// The logical solutions decoded into the user's variables, with the objective's
/// energy (no penalties) and feasibility; installs the model's predicates.
/// Throws std::out_of_range when a non-empty logical solution is shorter than
/// the model's logical variables.
template <class Model>
client::SolverResult<SolverEnergyOf<Model>> MakeSolverResult(
    client::LogicalResult<double> const& logical, Model& model);

/// Whether every constraint of `terms` holds for `values`.
template <class Term>
bool IsFeasible(std::vector<Term> const& terms,
                std::unordered_map<unsigned long, int> const& values);

#define LIBTARRO_FOR_EACH_SOLVER_MODEL(X) \
    X(Binary, double, double, double)     \
    X(Binary, int, int, int)              \
    X(Ising, double, double, double) X(Ising, int, int, int) X(Binary, double, int, double)

#define LIBTARRO_EXTERN_SOLVE(V, C, CC, M)                               \
    extern template client::SolverResult<C>                              \
    Solver<client::VolmoraClient>::Solve<QuadraticModel<V, C, CC, M>>(   \
        QuadraticModel<V, C, CC, M>&);                                   \
    extern template client::SolverResult<C>                              \
    Solver<client::VolmoraClient>::Execute<QuadraticModel<V, C, CC, M>>( \
        QuadraticModel<V, C, CC, M>&);
LIBTARRO_FOR_EACH_SOLVER_MODEL(LIBTARRO_EXTERN_SOLVE)
#undef LIBTARRO_EXTERN_SOLVE

extern template class Solver<client::VolmoraClient>;

// Digital Annealer clients of API versions 3 and 4 (solver/solver_fujitsu_da34.cpp).
#define LIBTARRO_EXTERN_DA34_SOLVE(Client, V, C, CC, M)                                           \
    extern template client::SolverResult<C> Solver<Client>::Solve<QuadraticModel<V, C, CC, M>>(   \
        QuadraticModel<V, C, CC, M>&);                                                            \
    extern template client::SolverResult<C> Solver<Client>::Execute<QuadraticModel<V, C, CC, M>>( \
        QuadraticModel<V, C, CC, M>&);
#define LIBTARRO_EXTERN_DA3_SOLVE(V, C, CC, M)                                                    \
    LIBTARRO_EXTERN_DA34_SOLVE(client::FujitsuDA3Client<client::DA3SolverClientParameters>, V, C, \
                               CC, M)
#define LIBTARRO_EXTERN_DA4_SOLVE(V, C, CC, M)                                                    \
    LIBTARRO_EXTERN_DA34_SOLVE(client::FujitsuDA4Client<client::DA4SolverClientParameters>, V, C, \
                               CC, M)
extern template class Solver<client::FujitsuDA3Client<client::DA3SolverClientParameters>>;
extern template class Solver<client::FujitsuDA4Client<client::DA4SolverClientParameters>>;
LIBTARRO_FOR_EACH_SOLVER_MODEL(LIBTARRO_EXTERN_DA3_SOLVE)
LIBTARRO_FOR_EACH_SOLVER_MODEL(LIBTARRO_EXTERN_DA4_SOLVE)
#undef LIBTARRO_EXTERN_DA3_SOLVE
#undef LIBTARRO_EXTERN_DA4_SOLVE
#undef LIBTARRO_EXTERN_DA34_SOLVE

// The simulated-bifurcation clients (solver/solver_toshiba.cpp).
#define LIBTARRO_EXTERN_TOSHIBA_SOLVE(V, C, CC, M)                            \
    extern template client::SolverResult<C>                                   \
    Solver<client::ToshibaSbmClient>::Solve<QuadraticModel<V, C, CC, M>>(     \
        QuadraticModel<V, C, CC, M>&);                                        \
    extern template client::SolverResult<C>                                   \
    Solver<client::ToshibaSbmClient>::Execute<QuadraticModel<V, C, CC, M>>(   \
        QuadraticModel<V, C, CC, M>&);                                        \
    extern template client::SolverResult<C>                                   \
    Solver<client::ToshibaSqbm2Client>::Solve<QuadraticModel<V, C, CC, M>>(   \
        QuadraticModel<V, C, CC, M>&);                                        \
    extern template client::SolverResult<C>                                   \
    Solver<client::ToshibaSqbm2Client>::Execute<QuadraticModel<V, C, CC, M>>( \
        QuadraticModel<V, C, CC, M>&);
LIBTARRO_FOR_EACH_SOLVER_MODEL(LIBTARRO_EXTERN_TOSHIBA_SOLVE)
#undef LIBTARRO_EXTERN_TOSHIBA_SOLVE

extern template class Solver<client::ToshibaSbmClient>;
extern template class Solver<client::ToshibaSqbm2Client>;

// ---------------------------------------------------------------------------
// Digital Annealer clients of API versions 1 and 2 (solver_fujitsu*.cpp).
// ---------------------------------------------------------------------------

namespace detail {
template <class P, client::fujitsu::EndpointVersion E>
using DAClient = client::FujitsuClient<P, E, true>;
}  // namespace detail

#define LIBTARRO_FOR_EACH_DA_SOLVER_CLIENT(X)                                                    \
    X(client::fujitsu::DASolverClientParameters, client::fujitsu::EndpointVersion::V1)           \
    X(client::fujitsu::DAMixedModeSolverClientParameters, client::fujitsu::EndpointVersion::V1)  \
    X(client::fujitsu::DASolverExpertClientParameters, client::fujitsu::EndpointVersion::V1)     \
    X(client::fujitsu::DAPTSolverClientParameters, client::fujitsu::EndpointVersion::V1)         \
    X(client::fujitsu::DA2SolverClientParameters, client::fujitsu::EndpointVersion::V2)          \
    X(client::fujitsu::DA2MixedModeSolverClientParameters, client::fujitsu::EndpointVersion::V2) \
    X(client::fujitsu::DA2SolverExpertClientParameters, client::fujitsu::EndpointVersion::V2)    \
    X(client::fujitsu::DA2PTSolverClientParameters, client::fujitsu::EndpointVersion::V2)

#define LIBTARRO_EXTERN_DA_SOLVE_MODEL(P, E, V, C, CC, M)                 \
    extern template client::SolverResult<C>                               \
    Solver<detail::DAClient<P, E>>::Solve<QuadraticModel<V, C, CC, M>>(   \
        QuadraticModel<V, C, CC, M>&);                                    \
    extern template client::SolverResult<C>                               \
    Solver<detail::DAClient<P, E>>::Execute<QuadraticModel<V, C, CC, M>>( \
        QuadraticModel<V, C, CC, M>&);
#define LIBTARRO_EXTERN_DA_SOLVER(P, E)                                  \
    extern template class Solver<detail::DAClient<P, E>>;                \
    LIBTARRO_EXTERN_DA_SOLVE_MODEL(P, E, Binary, double, double, double) \
    LIBTARRO_EXTERN_DA_SOLVE_MODEL(P, E, Binary, int, int, int)          \
    LIBTARRO_EXTERN_DA_SOLVE_MODEL(P, E, Ising, double, double, double)  \
    LIBTARRO_EXTERN_DA_SOLVE_MODEL(P, E, Ising, int, int, int)           \
    LIBTARRO_EXTERN_DA_SOLVE_MODEL(P, E, Binary, double, int, double)
LIBTARRO_FOR_EACH_DA_SOLVER_CLIENT(LIBTARRO_EXTERN_DA_SOLVER)
#undef LIBTARRO_EXTERN_DA_SOLVER
#undef LIBTARRO_EXTERN_DA_SOLVE_MODEL

// The D-Wave clients' solvers (solver_dwave.cpp).
#define LIBTARRO_EXTERN_DWAVE_SOLVE_FOR(CLIENT, V, C, CC, M)                                      \
    extern template client::SolverResult<C> Solver<CLIENT>::Solve<QuadraticModel<V, C, CC, M>>(   \
        QuadraticModel<V, C, CC, M>&);                                                            \
    extern template client::SolverResult<C> Solver<CLIENT>::Execute<QuadraticModel<V, C, CC, M>>( \
        QuadraticModel<V, C, CC, M>&);
#define LIBTARRO_EXTERN_DWAVE_SOLVE(V, C, CC, M)                             \
    LIBTARRO_EXTERN_DWAVE_SOLVE_FOR(client::DWaveSamplerClient, V, C, CC, M) \
    LIBTARRO_EXTERN_DWAVE_SOLVE_FOR(client::LeapHybridSamplerClient, V, C, CC, M)
LIBTARRO_FOR_EACH_SOLVER_MODEL(LIBTARRO_EXTERN_DWAVE_SOLVE)
#undef LIBTARRO_EXTERN_DWAVE_SOLVE
#undef LIBTARRO_EXTERN_DWAVE_SOLVE_FOR
extern template class Solver<client::DWaveSamplerClient>;
extern template class Solver<client::LeapHybridSamplerClient>;

// The Gurobi solver (solver/solver_gurobi.cpp).

#define LIBTARRO_EXTERN_GUROBI_SOLVE(V, C, CC, M)                       \
    extern template client::SolverResult<C>                             \
    Solver<client::GurobiClient>::Solve<QuadraticModel<V, C, CC, M>>(   \
        QuadraticModel<V, C, CC, M>&);                                  \
    extern template client::SolverResult<C>                             \
    Solver<client::GurobiClient>::Execute<QuadraticModel<V, C, CC, M>>( \
        QuadraticModel<V, C, CC, M>&);
LIBTARRO_FOR_EACH_SOLVER_MODEL(LIBTARRO_EXTERN_GUROBI_SOLVE)
#undef LIBTARRO_EXTERN_GUROBI_SOLVE

extern template class Solver<client::GurobiClient>;

// ---------------------------------------------------------------------------
// QAOA clients (solver_qaoa.cpp).
// ---------------------------------------------------------------------------

#define LIBTARRO_EXTERN_QAOA_SOLVE(V, C, CC, M)                       \
    extern template client::SolverResult<C>                           \
    Solver<client::QiskitClient>::Solve<QuadraticModel<V, C, CC, M>>( \
        QuadraticModel<V, C, CC, M>&);                                \
    extern template client::SolverResult<C>                           \
    Solver<client::QulacsClient>::Solve<QuadraticModel<V, C, CC, M>>( \
        QuadraticModel<V, C, CC, M>&);
LIBTARRO_FOR_EACH_SOLVER_MODEL(LIBTARRO_EXTERN_QAOA_SOLVE)
#undef LIBTARRO_EXTERN_QAOA_SOLVE
extern template class Solver<client::QiskitClient>;
extern template class Solver<client::QulacsClient>;

}  // namespace libtarro

#include "solver/solver_hitachi.hpp"

namespace libtarro {

/// Refuses a problem of more than `limit` logical variables: std::out_of_range
/// "The problem size is <n> and exceeds the maximum number of bits of <limit>".
void CheckProblemSize(std::size_t num_variables, std::size_t limit);

/// The reply names only the variables of the problem sent: a logical variable
/// beyond its largest index (all its terms cancelled) is missing and counts as
/// 0. Pads every non-empty solution to `n` values.
std::vector<client::LogicalSolution<double>> PadToModel(
    std::vector<client::LogicalSolution<double>> solutions, std::size_t n);

/// Declares the instances of a client's solver that its own .cpp file defines.
#define LIBTARRO_EXTERN_CLIENT_SOLVE(Client, V, C, CC, M)                                       \
    extern template client::SolverResult<C> Solver<Client>::Solve<QuadraticModel<V, C, CC, M>>( \
        QuadraticModel<V, C, CC, M>&);
#define LIBTARRO_EXTERN_ABS_SOLVE(V, C, CC, M) \
    LIBTARRO_EXTERN_CLIENT_SOLVE(client::ABSClient, V, C, CC, M)
LIBTARRO_FOR_EACH_SOLVER_MODEL(LIBTARRO_EXTERN_ABS_SOLVE)
#undef LIBTARRO_EXTERN_ABS_SOLVE
#define LIBTARRO_EXTERN_NEC_SOLVE(V, C, CC, M) \
    LIBTARRO_EXTERN_CLIENT_SOLVE(client::NECClient, V, C, CC, M)
LIBTARRO_FOR_EACH_SOLVER_MODEL(LIBTARRO_EXTERN_NEC_SOLVE)
#undef LIBTARRO_EXTERN_NEC_SOLVE

/// The solvers of the clients that exist, in client-index order (a client is
/// inserted at its place in that order). A class of its own
/// (not an alias) so that the bindings can register it without the generic
/// variant conversion taking it over.
struct SolverVariant
    : std::variant<Solver<client::VolmoraClient>, Solver<client::ToshibaSbmClient>,
                   Solver<client::ToshibaSqbm2Client>,
                   Solver<detail::DAClient<client::fujitsu::DASolverClientParameters,
                                           client::fujitsu::EndpointVersion::V1>>,
                   Solver<detail::DAClient<client::fujitsu::DAMixedModeSolverClientParameters,
                                           client::fujitsu::EndpointVersion::V1>>,
                   Solver<detail::DAClient<client::fujitsu::DASolverExpertClientParameters,
                                           client::fujitsu::EndpointVersion::V1>>,
                   Solver<detail::DAClient<client::fujitsu::DAPTSolverClientParameters,
                                           client::fujitsu::EndpointVersion::V1>>,
                   Solver<detail::DAClient<client::fujitsu::DA2SolverClientParameters,
                                           client::fujitsu::EndpointVersion::V2>>,
                   Solver<detail::DAClient<client::fujitsu::DA2MixedModeSolverClientParameters,
                                           client::fujitsu::EndpointVersion::V2>>,
                   Solver<detail::DAClient<client::fujitsu::DA2SolverExpertClientParameters,
                                           client::fujitsu::EndpointVersion::V2>>,
                   Solver<detail::DAClient<client::fujitsu::DA2PTSolverClientParameters,
                                           client::fujitsu::EndpointVersion::V2>>,
                   Solver<client::FujitsuDA3Client<client::DA3SolverClientParameters>>,
                   Solver<client::FujitsuDA4Client<client::DA4SolverClientParameters>>,
                   Solver<client::DWaveSamplerClient>, Solver<client::LeapHybridSamplerClient>,
                   Solver<client::ABSClient>, Solver<client::GurobiClient>,
                   Solver<client::HitachiClient>, Solver<client::QiskitClient>,
                   Solver<client::QulacsClient>, Solver<client::NECClient>> {
    using variant::variant;
    using variant::operator=;
};

}  // namespace libtarro
