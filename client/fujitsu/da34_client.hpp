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

}  // namespace da_job

/// The parameter rows of both versions, in the order of the Python properties.
/// ROW(type, name, lo, hi, message): version 4 refuses a value outside [lo, hi]
/// (NaN included) with std::invalid_argument(message) and stores nothing;
/// version 3 takes any value. ROW4: the same, version 4 only. MAP(name): a
/// variable -> bool map, never checked. The request lists the set ROW values,
/// then the ROW4 values, then the maps.
#define LIBTARRO_DA34_PARAMETER_ROWS(ROW, ROW4, MAP)                                               \
    ROW(long long, time_limit_sec, 1, 3600, "time_limit_sec must be between 1 and 3600")           \
    ROW(double, target_energy, -da_job::kTargetEnergyBound, da_job::kTargetEnergyBound,            \
        "target_energy must be between -2^126 and 2^126")                                          \
    ROW(long long, num_run, 1, 1024, "num_run must be between 1 and 1024")                         \
    ROW(long long, num_group, 1, 16, "num_group must be between 1 and 16")                         \
    ROW(long long, num_output_solution, 1, 1024, "num_output_solution must be between 1 and 1024") \
    ROW(long long, gs_level, 0, 100, "gs_level must be between 0 and 100")                         \
    ROW(long long, gs_cutoff, 0, 1000000, "gs_cutoff must be between 0 and 1000000")               \
    ROW4(long long, one_hot_level, 0, 100, "one_hot_level must be between 0 and 100")              \
    ROW4(long long, one_hot_cutoff, 0, 1000000, "one_hot_cutoff must be between 0 and 1000000")    \
    ROW4(long long, internal_penalty, 0, 1, "internal_penalty must be 0 or 1")                     \
    ROW(long long, penalty_auto_mode, 0, 10000, "penalty_auto_mode must be between 0 and 10000")   \
    ROW(long long, penalty_coef, 1, da_job::kMaxParameter, "penalty_coef must be >= 1")            \
    ROW(long long, penalty_inc_rate, 100, 200, "penalty_inc_rate must be between 100 and 200")     \
    ROW(long long, max_penalty_coef, 0, da_job::kMaxParameter, "max_penalty_coef must be >= 0")    \
    MAP(guidance_config)                                                                           \
    MAP(fixed_config)

// Expansions of the rows; LIBTARRO_DA34_SKIP drops a row.
#define LIBTARRO_DA34_SKIP(...)
#define LIBTARRO_DA34_VALUE(T, name, ...) std::optional<T> name##_;
#define LIBTARRO_DA34_MAP_VALUE(name) std::optional<Config> name##_;
#define LIBTARRO_DA34_CHECK(T, name, lo, hi, message) \
    static T Check_##name(T const& v) {               \
        if constexpr (kChecked) {                     \
            if (!(v >= (lo) && v <= (hi))) {          \
                throw std::invalid_argument(message); \
            }                                         \
        }                                             \
        return v;                                     \
    }
#define LIBTARRO_DA34_ACCESSOR(T, name, ...) \
    Setting<T> name = Stored<&Self::name##_, &Self::Check_##name>(this);
#define LIBTARRO_DA34_MAP_ACCESSOR(name) Setting<Config> name = Stored<&Self::name##_>(this);
#define LIBTARRO_DA34_APPEND(T, name, ...) da_job::AppendIfSet(object, #name, name##_);
#define LIBTARRO_DA34_APPEND_MAP(name) da_job::AppendConfig(object, #name, name##_);
#define LIBTARRO_DA34_REFLECT(T, name, ...) f(#name, &Self::name);
#define LIBTARRO_DA34_REFLECT_MAP(name) f(#name, &Self::name);

/// The members of a parameter record: `kChecked` says whether the setters
/// check the ranges, `ROW4` is LIBTARRO_DA34_SKIP for a record without the
/// version 4 rows, else ROW.
#define LIBTARRO_DA34_PARAMETER_RECORD(R, kCheckedValue, ROW4)                                     \
public:                                                                                            \
    using Self = R;                                                                                \
    using Config = std::unordered_map<std::string, bool>;                                          \
    template <class T>                                                                             \
    using Setting = Property<T, std::optional<T> const&>;                                          \
    static constexpr bool kChecked = kCheckedValue;                                                \
                                                                                                   \
    LIBTARRO_DA34_PARAMETER_ROWS(LIBTARRO_DA34_VALUE, ROW4##_VALUE, LIBTARRO_DA34_MAP_VALUE)       \
    LIBTARRO_DA34_PARAMETER_ROWS(LIBTARRO_DA34_ACCESSOR, ROW4##_ACCESSOR,                          \
                                 LIBTARRO_DA34_MAP_ACCESSOR)                                       \
                                                                                                   \
    /** One member per set value, in the request order. The maps are read when  */                 \
    /** the object is dumped: this record must outlive that dump, unchanged.    */                 \
    utility::json::Object ToJsonObject() const {                                                   \
        utility::json::Object object;                                                              \
        LIBTARRO_DA34_PARAMETER_ROWS(LIBTARRO_DA34_APPEND, LIBTARRO_DA34_SKIP, LIBTARRO_DA34_SKIP) \
        LIBTARRO_DA34_PARAMETER_ROWS(LIBTARRO_DA34_SKIP, ROW4##_APPEND, LIBTARRO_DA34_SKIP)        \
        LIBTARRO_DA34_PARAMETER_ROWS(LIBTARRO_DA34_SKIP, LIBTARRO_DA34_SKIP,                       \
                                     LIBTARRO_DA34_APPEND_MAP)                                     \
        return object;                                                                             \
    }                                                                                              \
    /** f(name, pointer to the accessor) in the order of the Python properties. */                 \
    template <class F>                                                                             \
    static void ForEachAccessor(F&& f) {                                                           \
        LIBTARRO_DA34_PARAMETER_ROWS(LIBTARRO_DA34_REFLECT, ROW4##_REFLECT,                        \
                                     LIBTARRO_DA34_REFLECT_MAP)                                    \
    }                                                                                              \
                                                                                                   \
private:                                                                                           \
    LIBTARRO_DA34_PARAMETER_ROWS(LIBTARRO_DA34_CHECK, ROW4##_CHECK, LIBTARRO_DA34_SKIP)            \
                                                                                                   \
public:

#define LIBTARRO_DA34_SKIP_VALUE(...)
#define LIBTARRO_DA34_SKIP_ACCESSOR(...)
#define LIBTARRO_DA34_SKIP_APPEND(...)
#define LIBTARRO_DA34_SKIP_REFLECT(...)
#define LIBTARRO_DA34_SKIP_CHECK(...)
#define LIBTARRO_DA34_ROW_VALUE LIBTARRO_DA34_VALUE
#define LIBTARRO_DA34_ROW_ACCESSOR LIBTARRO_DA34_ACCESSOR
#define LIBTARRO_DA34_ROW_APPEND LIBTARRO_DA34_APPEND
#define LIBTARRO_DA34_ROW_REFLECT LIBTARRO_DA34_REFLECT
#define LIBTARRO_DA34_ROW_CHECK LIBTARRO_DA34_CHECK

/// Solver parameters of the version 3 service; unset values are left out of
/// the request so that the service applies its defaults. Nothing here checks a
/// value: the service refuses what it does not accept.
class DA3SolverClientParameters {
    LIBTARRO_DA34_PARAMETER_RECORD(DA3SolverClientParameters, false, LIBTARRO_DA34_SKIP)
};

/// Solver parameters of the version 4 service: three more of them, and every
/// scalar setter refuses a value outside its range.
class DA4SolverClientParameters {
    LIBTARRO_DA34_PARAMETER_RECORD(DA4SolverClientParameters, true, LIBTARRO_DA34_ROW)
};

#undef LIBTARRO_DA34_ROW_CHECK
#undef LIBTARRO_DA34_ROW_REFLECT
#undef LIBTARRO_DA34_ROW_APPEND
#undef LIBTARRO_DA34_ROW_ACCESSOR
#undef LIBTARRO_DA34_ROW_VALUE
#undef LIBTARRO_DA34_SKIP_CHECK
#undef LIBTARRO_DA34_SKIP_REFLECT
#undef LIBTARRO_DA34_SKIP_APPEND
#undef LIBTARRO_DA34_SKIP_ACCESSOR
#undef LIBTARRO_DA34_SKIP_VALUE
#undef LIBTARRO_DA34_PARAMETER_RECORD
#undef LIBTARRO_DA34_REFLECT_MAP
#undef LIBTARRO_DA34_REFLECT
#undef LIBTARRO_DA34_APPEND_MAP
#undef LIBTARRO_DA34_APPEND
#undef LIBTARRO_DA34_MAP_ACCESSOR
#undef LIBTARRO_DA34_ACCESSOR
#undef LIBTARRO_DA34_CHECK
#undef LIBTARRO_DA34_MAP_VALUE
#undef LIBTARRO_DA34_VALUE
#undef LIBTARRO_DA34_SKIP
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
