#pragma once
// Solver parameters of the Digital Annealer clients of API versions 1 and 2.
//
// One record per solver variant, generated from its row list (see
// client/parameter_rows.hpp): each value is optional (an unset parameter is
// left out of the request, so the service applies its own default) and has a
// `Property` accessor that acts on the record it is a member of, so records
// copy with the defaulted operations. No setter checks a range: the service
// judges the values. The expert flag is fixed per record and always sent.
//
// The rows are in the order of the Python properties; the request has its own
// order, `detail::ForEachRequestValue`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "client/client_error.hpp"
#include "client/http/json_writer.hpp"
#include "client/parameter_rows.hpp"
#include "client/text_table.hpp"

namespace libtarro::client::fujitsu {

/// Marks `R` as a parameter record of `FujitsuClient`.
template <class R>
struct IFujitsuParam {};

enum class SolutionMode : std::int32_t { COMPLETE = 0, QUICK = 1 };
enum class NoiseModel : std::int32_t { METROPOLIS = 0, GIBBS = 1 };
enum class TemperatureMode : std::int32_t { EXPONENTIAL = 0, INVERSE = 1, INVERSE_ROOT = 2 };

inline constexpr TextTable<SolutionMode, 2> kSolutionModeTable{
    {{{SolutionMode::COMPLETE, "COMPLETE"}, {SolutionMode::QUICK, "QUICK"}}}};
inline constexpr TextTable<NoiseModel, 2> kNoiseModelTable{
    {{{NoiseModel::METROPOLIS, "METROPOLIS"}, {NoiseModel::GIBBS, "GIBBS"}}}};
inline constexpr TextTable<TemperatureMode, 3> kTemperatureModeTable{
    {{{TemperatureMode::EXPONENTIAL, "EXPONENTIAL"},
      {TemperatureMode::INVERSE, "INVERSE"},
      {TemperatureMode::INVERSE_ROOT, "INVERSE_ROOT"}}}};

/// Texts the service receives; "" for a value outside the enumeration.
std::string_view ToText(SolutionMode value) noexcept;
std::string_view ToText(NoiseModel value) noexcept;
std::string_view ToText(TemperatureMode value) noexcept;

/// Variable index (decimal text) -> initial value.
using GuidanceConfig = std::unordered_map<std::string, bool>;

namespace detail {

/// The set values of `record` (every stored value it has, the always-sent
/// expert flag included) as f(name, value), in request order: the parallel
/// tempering order for a record with replicas, else the order of the other
/// solvers.
template <class R, class F>
void ForEachRequestValue(R const& r, F&& f) {
#define LIBTARRO_DA_SEND(name) \
    if constexpr (requires { r.name##_; }) f(#name, r.name##_);
    if constexpr (requires { r.number_replicas_; }) {
        LIBTARRO_DA_SEND(number_iterations)
        LIBTARRO_DA_SEND(number_replicas)
        LIBTARRO_DA_SEND(offset_increase_rate)
        LIBTARRO_DA_SEND(maximum_replica_temperature)
        LIBTARRO_DA_SEND(solution_mode)
        LIBTARRO_DA_SEND(guidance_config)
    } else {
        LIBTARRO_DA_SEND(expert_mode)
        LIBTARRO_DA_SEND(number_iterations)
        LIBTARRO_DA_SEND(number_runs)
        LIBTARRO_DA_SEND(solution_mode)
        LIBTARRO_DA_SEND(guidance_config)
        LIBTARRO_DA_SEND(noise_model)
        LIBTARRO_DA_SEND(offset_increase_rate)
        LIBTARRO_DA_SEND(temperature_decay)
        LIBTARRO_DA_SEND(temperature_interval)
        LIBTARRO_DA_SEND(temperature_mode)
        LIBTARRO_DA_SEND(temperature_start)
    }
#undef LIBTARRO_DA_SEND
}

/// The set values of `record`, in `ForEachRequestValue` order.
template <class R>
utility::json::Object ParametersToJson(R const& record);

/// The fixed expert flag of a record: its setter keeps `kValue`.
template <bool kValue>
struct FixedFlag {
    bool operator()(bool const&) const { return kValue; }
};

}  // namespace detail

// Row lists of the records, in Python order (see client/parameter_rows.hpp).
// Every record starts with the same three rows; the expert and mixed-mode
// records of both versions share one list, with the expert flag (EXPERT), the
// noise model (NOISE, version 1 only) and the type of offset_increase_rate as
// its arguments.
#define LIBTARRO_DA_COMMON_ROWS(ROW)                             \
    ROW(std::optional<SolutionMode>, solution_mode, {}, nullptr) \
    ROW(std::optional<int>, number_iterations, {}, nullptr)      \
    ROW(std::optional<GuidanceConfig>, guidance_config, {}, nullptr)
#define LIBTARRO_DA_TUNED_ROWS(ROW, EXPERT, NOISE, Offset)        \
    LIBTARRO_DA_COMMON_ROWS(ROW)                                  \
    EXPERT(bool, expert_mode, true, detail::FixedFlag<true>{})    \
    NOISE(std::optional<NoiseModel>, noise_model, {}, nullptr)    \
    ROW(std::optional<int>, number_runs, {}, nullptr)             \
    ROW(std::optional<Offset>, offset_increase_rate, {}, nullptr) \
    ROW(std::optional<float>, temperature_decay, {}, nullptr)     \
    ROW(std::optional<int>, temperature_interval, {}, nullptr)    \
    ROW(std::optional<float>, temperature_start, {}, nullptr)     \
    ROW(std::optional<TemperatureMode>, temperature_mode, {}, nullptr)

#define LIBTARRO_DA_PT_ROWS(ROW, HIDDEN)                  \
    LIBTARRO_DA_COMMON_ROWS(ROW)                          \
    ROW(std::optional<int>, number_replicas, {}, nullptr) \
    ROW(std::optional<int>, offset_increase_rate, {}, nullptr)
#define LIBTARRO_DA2_PT_ROWS(ROW, HIDDEN)                        \
    LIBTARRO_DA_COMMON_ROWS(ROW)                                 \
    ROW(std::optional<int>, number_replicas, {}, nullptr)        \
    ROW(std::optional<float>, offset_increase_rate, {}, nullptr) \
    ROW(std::optional<float>, maximum_replica_temperature, {}, nullptr)
#define LIBTARRO_DA_EXPERT_ROWS(ROW, HIDDEN) LIBTARRO_DA_TUNED_ROWS(ROW, ROW, ROW, int)
#define LIBTARRO_DA2_EXPERT_ROWS(ROW, HIDDEN) \
    LIBTARRO_DA_TUNED_ROWS(ROW, ROW, LIBTARRO_PARAMETER_SKIP, float)
#define LIBTARRO_DA_MIXED_ROWS(ROW, HIDDEN) \
    LIBTARRO_DA_TUNED_ROWS(ROW, LIBTARRO_PARAMETER_SKIP, ROW, int)
#define LIBTARRO_DA2_MIXED_ROWS(ROW, HIDDEN) \
    LIBTARRO_DA_TUNED_ROWS(ROW, LIBTARRO_PARAMETER_SKIP, LIBTARRO_PARAMETER_SKIP, float)
/// The plain solvers send expert_mode false and show no such property.
#define LIBTARRO_DA_PLAIN_ROWS(ROW, HIDDEN)                      \
    LIBTARRO_DA_COMMON_ROWS(ROW)                                 \
    HIDDEN(bool, expert_mode, false, detail::FixedFlag<false>{}) \
    ROW(std::optional<int>, number_runs, {}, nullptr)

/// A record named `R` of the solver variant `key`.
#define LIBTARRO_DA_RECORD(R, key, ROWS)                                                       \
    struct R : IFujitsuParam<R> {                                                              \
        static constexpr char kVariantKey[] = key;                                             \
        LIBTARRO_PARAMETER_RECORD(R, ROWS)                                                     \
        /** The parameter part of a request: the set values in request order. */               \
        utility::json::Object ToJsonObject() const { return detail::ParametersToJson(*this); } \
    };

LIBTARRO_DA_RECORD(DAPTSolverClientParameters, "fujitsuDAPT", LIBTARRO_DA_PT_ROWS)
LIBTARRO_DA_RECORD(DA2PTSolverClientParameters, "fujitsuDA2PT", LIBTARRO_DA2_PT_ROWS)
LIBTARRO_DA_RECORD(DASolverExpertClientParameters, "fujitsuDA", LIBTARRO_DA_EXPERT_ROWS)
LIBTARRO_DA_RECORD(DA2SolverExpertClientParameters, "fujitsuDA2", LIBTARRO_DA2_EXPERT_ROWS)
LIBTARRO_DA_RECORD(DAMixedModeSolverClientParameters, "fujitsuDAMixedMode", LIBTARRO_DA_MIXED_ROWS)
LIBTARRO_DA_RECORD(DA2MixedModeSolverClientParameters, "fujitsuDA2MixedMode",
                   LIBTARRO_DA2_MIXED_ROWS)
LIBTARRO_DA_RECORD(DASolverClientParameters, "fujitsuDA", LIBTARRO_DA_PLAIN_ROWS)
LIBTARRO_DA_RECORD(DA2SolverClientParameters, "fujitsuDA2", LIBTARRO_DA_PLAIN_ROWS)

#undef LIBTARRO_DA_RECORD
#undef LIBTARRO_DA_PLAIN_ROWS
#undef LIBTARRO_DA2_MIXED_ROWS
#undef LIBTARRO_DA_MIXED_ROWS
#undef LIBTARRO_DA2_EXPERT_ROWS
#undef LIBTARRO_DA_EXPERT_ROWS
#undef LIBTARRO_DA2_PT_ROWS
#undef LIBTARRO_DA_PT_ROWS
#undef LIBTARRO_DA_TUNED_ROWS
#undef LIBTARRO_DA_COMMON_ROWS

/// The eight records, in the order of their Python declaration.
#define LIBTARRO_FOR_EACH_DA_PARAMETERS(X) \
    X(DAPTSolverClientParameters)          \
    X(DA2PTSolverClientParameters)         \
    X(DASolverExpertClientParameters)      \
    X(DA2SolverExpertClientParameters)     \
    X(DAMixedModeSolverClientParameters)   \
    X(DA2MixedModeSolverClientParameters)  \
    X(DASolverClientParameters)            \
    X(DA2SolverClientParameters)

#define LIBTARRO_EXTERN_DA_PARAMETERS_JSON(R) \
    extern template utility::json::Object detail::ParametersToJson<R>(R const&);
LIBTARRO_FOR_EACH_DA_PARAMETERS(LIBTARRO_EXTERN_DA_PARAMETERS_JSON)
#undef LIBTARRO_EXTERN_DA_PARAMETERS_JSON

}  // namespace libtarro::client::fujitsu
