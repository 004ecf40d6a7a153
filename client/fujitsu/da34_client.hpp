#pragma once
// The Digital Annealer job client, written once for API versions 3 and 4: its
// parameter records, generated from one row list, and the client template
// over a version traits struct (da3_client.hpp, da4_client.hpp).
//
// A version struct is the public base of its client and supplies what differs:
//   Error, RequestLimitError, InvalidJobIdError, JobMissingError;
//   kVersionPath, kVersion, kInitialUrl (the url before one is set);
//   Endpoint(url, token): where the next request goes;
//   FindOneHotGroups(terms, one_way, two_way): the one-hot groups of a request
//     (penalties built), with the constraints they cover;
//   kExclusiveOneHotKinds: both group kinds at once are refused before any
//     penalty is built; kStrictMargin: strict inequalities get a margin of
//     1e-10; kZeroFilledObjective: a Binary objective lists every variable.
//
// Settings are stored values with owner-relative `Property` accessors, so the
// records and clients use defaulted copy operations; only the pending health
// check is the copy's own.

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/client_interface.hpp"
#include "client/fujitsu/da34_common.hpp"
#include "client/http/connection_settings.hpp"
#include "client/parameter_rows.hpp"
#include "client/solve_fan_out.hpp"
#include "core/constraint.hpp"
#include "matrix/matrix.hpp"

namespace libtarro::client {

namespace da_job {

/// Result of a one-hot group search.
struct OneHotGroups {
    std::vector<std::size_t> one_way_numbers;
    std::vector<std::size_t> two_way_numbers;
    /// Positions of the constraint terms that the groups cover, ascending.
    std::vector<std::size_t> grouped_constraints;
};

/// A one-hot constraint whose sorted indices are first, first + step, ..., last.
struct OneHotRun {
    std::size_t first;
    std::size_t last;
    std::size_t step;
    /// Position of the constraint term.
    std::size_t constraint;
};

/// "terms" of a copy of `poly` in which every variable from 0 to the largest
/// index has a linear term (missing ones added with coefficient 0).
template <class T>
utility::json::Object PolyToJsonObjectWithDiagonalZero(Poly<Binary, T> const& poly);

/// Appends `key` with a writer that reads `map` when the object is dumped:
/// {"<key>":true|false,...} in the map's order. Nothing when `map` is unset.
inline void AppendConfig(utility::json::Object& object, char const* key,
                         std::optional<std::unordered_map<std::string, bool>> const& map) {
    if (!map) return;
    object.members.emplace_back(key, [&map] {
        utility::json::Object inner;
        for (auto const& [name, value] : *map) inner.Append(name, value);
        return inner.Dump(true);
    });
}

/// Appends `key` with the value when it is set.
template <class T>
void AppendIfSet(utility::json::Object& object, char const* key, std::optional<T> const& value) {
    if (value) object.Append(key, *value);
}

/// The url rule of a version's client: the version's initial url; an empty
/// url is refused.
template <class Version>
struct UrlRule {
    static constexpr char const* kInitial = Version::kInitialUrl;
    static std::string const& Check(std::string const& url) {
        if (url.empty()) throw std::invalid_argument("url is empty");
        return url;
    }
};

/// 2^126, the version 4 bound of target_energy.
inline constexpr double kTargetEnergyBound = 85070591730234615865843651857942052864.0;
inline constexpr long long kMaxParameter = 9223372036854775807LL;

/// The version 4 check of target_energy: a value outside [-2^126, 2^126]
/// (NaN included) is refused.
struct TargetEnergyCheck {
    void operator()(double const& v) const {
        if (!(v >= -kTargetEnergyBound && v <= kTargetEnergyBound)) {
            throw std::invalid_argument("target_energy must be between -2^126 and 2^126");
        }
    }
};

/// The check as a named constant: clang 14 does not parse a braced class
/// temporary as a template argument inside a member initializer.
inline constexpr TargetEnergyCheck kTargetEnergyCheck{};

}  // namespace da_job

/// The parameter rows of both versions (see client/parameter_rows.hpp), in the
/// order of the Python properties. CHECK(check) is the check of version 4;
/// version 3 takes any value. ROW4 rows are version 4's only; MAP rows are
/// variable -> bool maps, never checked. The request lists the set ROW values,
/// then the ROW4 values, then the maps.
#define LIBTARRO_DA34_PARAMETER_ROWS(ROW, ROW4, MAP, CHECK)                          \
    ROW(std::optional<long long>, time_limit_sec, {},                                \
        CHECK(Within<1, 3600, "time_limit_sec must be between 1 and 3600">))         \
    ROW(std::optional<double>, target_energy, {}, CHECK(da_job::kTargetEnergyCheck)) \
    ROW(std::optional<long long>, num_run, {},                                       \
        CHECK(Within<1, 1024, "num_run must be between 1 and 1024">))                \
    ROW(std::optional<long long>, num_group, {},                                     \
        CHECK(Within<1, 16, "num_group must be between 1 and 16">))                  \
    ROW(std::optional<long long>, num_output_solution, {},                           \
        CHECK(Within<1, 1024, "num_output_solution must be between 1 and 1024">))    \
    ROW(std::optional<long long>, gs_level, {},                                      \
        CHECK(Within<0, 100, "gs_level must be between 0 and 100">))                 \
    ROW(std::optional<long long>, gs_cutoff, {},                                     \
        CHECK(Within<0, 1000000, "gs_cutoff must be between 0 and 1000000">))        \
    ROW4(std::optional<long long>, one_hot_level, {},                                \
         CHECK(Within<0, 100, "one_hot_level must be between 0 and 100">))           \
    ROW4(std::optional<long long>, one_hot_cutoff, {},                               \
         CHECK(Within<0, 1000000, "one_hot_cutoff must be between 0 and 1000000">))  \
    ROW4(std::optional<long long>, internal_penalty, {},                             \
         CHECK(Within<0, 1, "internal_penalty must be 0 or 1">))                     \
    ROW(std::optional<long long>, penalty_auto_mode, {},                             \
        CHECK(Within<0, 10000, "penalty_auto_mode must be between 0 and 10000">))    \
    ROW(std::optional<long long>, penalty_coef, {},                                  \
        CHECK(Within<1, da_job::kMaxParameter, "penalty_coef must be >= 1">))        \
    ROW(std::optional<long long>, penalty_inc_rate, {},                              \
        CHECK(Within<100, 200, "penalty_inc_rate must be between 100 and 200">))     \
    ROW(std::optional<long long>, max_penalty_coef, {},                              \
        CHECK(Within<0, da_job::kMaxParameter, "max_penalty_coef must be >= 0">))    \
    MAP(std::optional<Config>, guidance_config, {}, nullptr)                         \
    MAP(std::optional<Config>, fixed_config, {}, nullptr)

#define LIBTARRO_DA34_NO_CHECK(...) nullptr
#define LIBTARRO_DA34_CHECK(...) __VA_ARGS__
#define LIBTARRO_DA3_ROWS(ROW, HIDDEN) \
    LIBTARRO_DA34_PARAMETER_ROWS(ROW, LIBTARRO_PARAMETER_SKIP, ROW, LIBTARRO_DA34_NO_CHECK)
#define LIBTARRO_DA4_ROWS(ROW, HIDDEN) \
    LIBTARRO_DA34_PARAMETER_ROWS(ROW, ROW, ROW, LIBTARRO_DA34_CHECK)
#define LIBTARRO_DA34_APPEND(S, name, ...) da_job::AppendIfSet(object, #name, name##_);
#define LIBTARRO_DA34_APPEND_MAP(S, name, ...) da_job::AppendConfig(object, #name, name##_);

/// The members of the parameter record `R` of version 3 (`ROW4` is
/// LIBTARRO_PARAMETER_SKIP) or 4 (`ROW4` is LIBTARRO_DA34_APPEND).
#define LIBTARRO_DA34_PARAMETER_RECORD(R, ROWS, ROW4)                                         \
public:                                                                                       \
    using Config = std::unordered_map<std::string, bool>;                                     \
    LIBTARRO_PARAMETER_RECORD(R, ROWS)                                                        \
                                                                                              \
    /** One member per set value, in the request order. The maps are read when  */            \
    /** the object is dumped: this record must outlive that dump, unchanged.    */            \
    utility::json::Object ToJsonObject() const {                                              \
        utility::json::Object object;                                                         \
        LIBTARRO_DA34_PARAMETER_ROWS(LIBTARRO_DA34_APPEND, LIBTARRO_PARAMETER_SKIP,           \
                                     LIBTARRO_PARAMETER_SKIP, LIBTARRO_DA34_NO_CHECK)         \
        LIBTARRO_DA34_PARAMETER_ROWS(LIBTARRO_PARAMETER_SKIP, ROW4, LIBTARRO_DA34_APPEND_MAP, \
                                     LIBTARRO_DA34_NO_CHECK)                                  \
        return object;                                                                        \
    }

/// Solver parameters of the version 3 service; unset values are left out of
/// the request so that the service applies its defaults. Nothing here checks a
/// value: the service refuses what it does not accept.
class DA3SolverClientParameters {
    LIBTARRO_DA34_PARAMETER_RECORD(DA3SolverClientParameters, LIBTARRO_DA3_ROWS,
                                   LIBTARRO_PARAMETER_SKIP)
};

/// Solver parameters of the version 4 service: three more of them, and every
/// scalar setter refuses a value outside its range (NaN included) with
/// std::invalid_argument, storing nothing.
class DA4SolverClientParameters {
    LIBTARRO_DA34_PARAMETER_RECORD(DA4SolverClientParameters, LIBTARRO_DA4_ROWS,
                                   LIBTARRO_DA34_APPEND)
};

#undef LIBTARRO_DA34_PARAMETER_RECORD
#undef LIBTARRO_DA34_APPEND_MAP
#undef LIBTARRO_DA34_APPEND
#undef LIBTARRO_DA4_ROWS
#undef LIBTARRO_DA3_ROWS
#undef LIBTARRO_DA34_CHECK
#undef LIBTARRO_DA34_NO_CHECK
#undef LIBTARRO_DA34_PARAMETER_ROWS

/// The job client of one API version (see the opening comment).
template <class Version, class P>
class DA34Client : public IClient<DA34Client<Version, P>>,
                   public SolveFanOut<DA34Client<Version, P>>,
                   public ConnectionSettings<da_job::UrlRule<Version>>,
                   public Version {
public:
    using Parameters = P;
    using Result = ClientResult<DA34Client, std::nullptr_t>;
    using Error = typename Version::Error;
    using RequestLimitError = typename Version::RequestLimitError;
    using InvalidJobIdError = typename Version::InvalidJobIdError;
    using JobMissingError = typename Version::JobMissingError;

    /// Largest number of variables of a problem.
    static constexpr int kNumBits = 100000;

    /// The API version text (the client has no version request).
    static std::string version() { return Version::kVersion; }

    bool set_penalty_binary_polynomial_ = true;
    bool set_one_way_one_hot_groups_ = false;
    bool set_two_way_one_hot_groups_ = false;
    bool set_inequalities_ = true;
    P parameters;

    Property<bool> set_penalty_binary_polynomial =
        Stored<&DA34Client::set_penalty_binary_polynomial_>(this);
    Property<bool> set_one_way_one_hot_groups =
        Stored<&DA34Client::set_one_way_one_hot_groups_>(this);
    Property<bool> set_two_way_one_hot_groups =
        Stored<&DA34Client::set_two_way_one_hot_groups_>(this);
    Property<bool> set_inequalities = Stored<&DA34Client::set_inequalities_>(this);

    /// Run the service's health check before the next request. A copy of a
    /// client checks again: the check belongs to the client that made it.
    /// Every request may change it, const ones included.
    mutable NotCopied<bool, true> health_check_pending;

    /// The endpoint of the next request.
    std::string ResolveUrl() const { return Version::Endpoint(this->url_, this->token_); }

    // Request documents.
    template <class T>
    std::string MakeRequestJson(Poly<Binary, T> const& poly) const;
    std::string MakeRequestJson(QuboMatrix<double> const& matrix, double constant) const;
    std::string MakeRequestJson(QuboMatrix<int> const& matrix, int constant) const;
    /// The request of an objective with weighted constraints: one-hot groups
    /// (Binary objective only), inequalities and the penalty polynomial as the
    /// four flags select. Penalties missing from `terms` are computed on a
    /// copy. With `internal_penalty` 1 the constraints the groups cover are
    /// left out: the service builds their penalties itself.
    template <class V, class C, class CC, class M>
    std::string MakeRequestJson(Poly<V, C> const& objective,
                                std::vector<ConstraintTerm<V, CC, M>> const& terms) const;

    // Jobs.
    /// Runs one job with the request text and reads its final reply.
    /// Reply keys at or above `num_variables` are refused.
    Result Solve(std::string const& request,
                 std::size_t num_variables = da_job::kMaxReplyVariables) const;
    /// `Solve` on the eight model inputs comes from `SolveFanOut`: Ising input
    /// is sent in its Binary form (s = 2q - 1) and comes back as spins.
    using SolveFanOut<DA34Client>::Solve;
    /// An objective with constraints; Ising input comes back as spins.
    template <class V, class C, class CC, class M>
    Result Solve(Poly<V, C> const& objective,
                 std::vector<ConstraintTerm<V, CC, M>> const& terms) const;

    /// The forms the service takes, for `SolveFanOut`.
    template <class C>
    Result SolveNative(Poly<Binary, C> const& poly, VariableBound bound) const {
        return Solve(MakeRequestJson(poly), bound.value);
    }
    template <class C>
    Result SolveNative(QuboMatrix<C> const& matrix, C constant) const {
        return Solve(MakeRequestJson(matrix, constant), matrix.size());
    }

private:
};

}  // namespace libtarro::client
