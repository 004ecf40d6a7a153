#pragma once
// Solver parameters of the Digital Annealer clients of API versions 1 and 2.
//
// One record per solver variant. A record holds its values (each optional: an
// unset parameter is left out of the request, so the service applies its own
// default) in `values`, and exposes every parameter through a `Property` that
// acts on the record it is a member of, so records copy with the defaulted
// operations. No setter checks a range: the service judges the values.
//
// Each record lists its parameters twice: `ForEachValue` in the order of the
// request (expert_mode first where the variant has it), `ForEachAccessor` in
// the order of the Python properties. The two orders differ.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "client/client_error.hpp"
#include "client/http/json_writer.hpp"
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

template <class T>
using OptionalProperty = Property<T, std::optional<T> const&>;

namespace detail {

/// The fixed expert flag of the record `owner`: read-only.
template <bool kValue, class R>
Property<bool, bool> ExpertFlag(R* owner) {
    return {owner, [](R const&) { return kValue; }, [](R&, bool const&) {}};
}

/// The members of `values` that are set, in `ForEachValue` order.
template <class R>
utility::json::Object ParametersToJson(R const& record);

}  // namespace detail

/// Accessors of `values.name` of the record the Property is a member of.
// clang-format off
#define LIBTARRO_DA_BIND(name)                                            \
    {this, [](auto const& r) -> auto const& { return r.values.name; },   \
     [](auto& r, auto const& v) { r.values.name = v; }}
// clang-format on

/// The request part every record has.
#define LIBTARRO_DA_RECORD_JSON                                              \
    /** The parameter part of a request: the set values in request order. */ \
    utility::json::Object ToJsonObject() const { return detail::ParametersToJson(*this); }

// ---------------------------------------------------------------------------
// Parallel tempering solvers
// ---------------------------------------------------------------------------

struct DAPTSolverClientParameters : IFujitsuParam<DAPTSolverClientParameters> {
    static constexpr char kVariantKey[] = "fujitsuDAPT";

    struct Values {
        std::optional<int> number_iterations;
        std::optional<int> number_replicas;
        std::optional<int> offset_increase_rate;
        std::optional<SolutionMode> solution_mode;
        std::optional<GuidanceConfig> guidance_config;
    } values;

    OptionalProperty<SolutionMode> solution_mode = LIBTARRO_DA_BIND(solution_mode);
    OptionalProperty<int> number_iterations = LIBTARRO_DA_BIND(number_iterations);
    OptionalProperty<GuidanceConfig> guidance_config = LIBTARRO_DA_BIND(guidance_config);
    OptionalProperty<int> number_replicas = LIBTARRO_DA_BIND(number_replicas);
    OptionalProperty<int> offset_increase_rate = LIBTARRO_DA_BIND(offset_increase_rate);

    LIBTARRO_DA_RECORD_JSON

    template <class F>
    void ForEachValue(F&& f) const {
        f("number_iterations", values.number_iterations);
        f("number_replicas", values.number_replicas);
        f("offset_increase_rate", values.offset_increase_rate);
        f("solution_mode", values.solution_mode);
        f("guidance_config", values.guidance_config);
    }
    template <class F>
    static void ForEachAccessor(F&& f) {
        using R = DAPTSolverClientParameters;
        f("solution_mode", &R::solution_mode);
        f("number_iterations", &R::number_iterations);
        f("guidance_config", &R::guidance_config);
        f("number_replicas", &R::number_replicas);
        f("offset_increase_rate", &R::offset_increase_rate);
    }
};

struct DA2PTSolverClientParameters : IFujitsuParam<DA2PTSolverClientParameters> {
    static constexpr char kVariantKey[] = "fujitsuDA2PT";

    struct Values {
        std::optional<int> number_iterations;
        std::optional<int> number_replicas;
        std::optional<float> offset_increase_rate;
        std::optional<float> maximum_replica_temperature;
        std::optional<SolutionMode> solution_mode;
        std::optional<GuidanceConfig> guidance_config;
    } values;

    OptionalProperty<SolutionMode> solution_mode = LIBTARRO_DA_BIND(solution_mode);
    OptionalProperty<int> number_iterations = LIBTARRO_DA_BIND(number_iterations);
    OptionalProperty<GuidanceConfig> guidance_config = LIBTARRO_DA_BIND(guidance_config);
    OptionalProperty<int> number_replicas = LIBTARRO_DA_BIND(number_replicas);
    OptionalProperty<float> offset_increase_rate = LIBTARRO_DA_BIND(offset_increase_rate);
    OptionalProperty<float> maximum_replica_temperature =
        LIBTARRO_DA_BIND(maximum_replica_temperature);

    LIBTARRO_DA_RECORD_JSON

    template <class F>
    void ForEachValue(F&& f) const {
        f("number_iterations", values.number_iterations);
        f("number_replicas", values.number_replicas);
        f("offset_increase_rate", values.offset_increase_rate);
        f("maximum_replica_temperature", values.maximum_replica_temperature);
        f("solution_mode", values.solution_mode);
        f("guidance_config", values.guidance_config);
    }
    template <class F>
    static void ForEachAccessor(F&& f) {
        using R = DA2PTSolverClientParameters;
        f("solution_mode", &R::solution_mode);
        f("number_iterations", &R::number_iterations);
        f("guidance_config", &R::guidance_config);
        f("number_replicas", &R::number_replicas);
        f("offset_increase_rate", &R::offset_increase_rate);
        f("maximum_replica_temperature", &R::maximum_replica_temperature);
    }
};

// ---------------------------------------------------------------------------
// Expert and mixed-mode solvers: one value layout per endpoint version
// ---------------------------------------------------------------------------

namespace detail {

/// Values of the version-1 expert and mixed-mode records, in request order.
struct TunedValuesV1 {
    std::optional<int> number_iterations;
    std::optional<int> number_runs;
    std::optional<SolutionMode> solution_mode;
    std::optional<GuidanceConfig> guidance_config;
    std::optional<NoiseModel> noise_model;
    std::optional<int> offset_increase_rate;
    std::optional<float> temperature_decay;
    std::optional<int> temperature_interval;
    std::optional<TemperatureMode> temperature_mode;
    std::optional<float> temperature_start;

    template <class F>
    void ForEach(F&& f) const {
        f("number_iterations", number_iterations);
        f("number_runs", number_runs);
        f("solution_mode", solution_mode);
        f("guidance_config", guidance_config);
        f("noise_model", noise_model);
        f("offset_increase_rate", offset_increase_rate);
        f("temperature_decay", temperature_decay);
        f("temperature_interval", temperature_interval);
        f("temperature_mode", temperature_mode);
        f("temperature_start", temperature_start);
    }
};

/// Values of the version-2 expert and mixed-mode records, in request order.
struct TunedValuesV2 {
    std::optional<int> number_iterations;
    std::optional<int> number_runs;
    std::optional<SolutionMode> solution_mode;
    std::optional<GuidanceConfig> guidance_config;
    std::optional<float> offset_increase_rate;
    std::optional<float> temperature_decay;
    std::optional<int> temperature_interval;
    std::optional<TemperatureMode> temperature_mode;
    std::optional<float> temperature_start;

    template <class F>
    void ForEach(F&& f) const {
        f("number_iterations", number_iterations);
        f("number_runs", number_runs);
        f("solution_mode", solution_mode);
        f("guidance_config", guidance_config);
        f("offset_increase_rate", offset_increase_rate);
        f("temperature_decay", temperature_decay);
        f("temperature_interval", temperature_interval);
        f("temperature_mode", temperature_mode);
        f("temperature_start", temperature_start);
    }
};

}  // namespace detail

struct DASolverExpertClientParameters : IFujitsuParam<DASolverExpertClientParameters> {
    static constexpr char kVariantKey[] = "fujitsuDA";
    static constexpr bool kExpertMode = true;

    detail::TunedValuesV1 values;

    OptionalProperty<SolutionMode> solution_mode = LIBTARRO_DA_BIND(solution_mode);
    OptionalProperty<int> number_iterations = LIBTARRO_DA_BIND(number_iterations);
    OptionalProperty<GuidanceConfig> guidance_config = LIBTARRO_DA_BIND(guidance_config);
    Property<bool, bool> expert_mode = detail::ExpertFlag<kExpertMode>(this);
    OptionalProperty<NoiseModel> noise_model = LIBTARRO_DA_BIND(noise_model);
    OptionalProperty<int> number_runs = LIBTARRO_DA_BIND(number_runs);
    OptionalProperty<int> offset_increase_rate = LIBTARRO_DA_BIND(offset_increase_rate);
    OptionalProperty<float> temperature_decay = LIBTARRO_DA_BIND(temperature_decay);
    OptionalProperty<int> temperature_interval = LIBTARRO_DA_BIND(temperature_interval);
    OptionalProperty<float> temperature_start = LIBTARRO_DA_BIND(temperature_start);
    OptionalProperty<TemperatureMode> temperature_mode = LIBTARRO_DA_BIND(temperature_mode);

    LIBTARRO_DA_RECORD_JSON

    template <class F>
    void ForEachValue(F&& f) const {
        f("expert_mode", kExpertMode);
        values.ForEach(f);
    }
    template <class F>
    static void ForEachAccessor(F&& f) {
        using R = DASolverExpertClientParameters;
        f("solution_mode", &R::solution_mode);
        f("number_iterations", &R::number_iterations);
        f("guidance_config", &R::guidance_config);
        f("expert_mode", &R::expert_mode);
        f("noise_model", &R::noise_model);
        f("number_runs", &R::number_runs);
        f("offset_increase_rate", &R::offset_increase_rate);
        f("temperature_decay", &R::temperature_decay);
        f("temperature_interval", &R::temperature_interval);
        f("temperature_start", &R::temperature_start);
        f("temperature_mode", &R::temperature_mode);
    }
};

struct DA2SolverExpertClientParameters : IFujitsuParam<DA2SolverExpertClientParameters> {
    static constexpr char kVariantKey[] = "fujitsuDA2";
    static constexpr bool kExpertMode = true;

    detail::TunedValuesV2 values;

    OptionalProperty<SolutionMode> solution_mode = LIBTARRO_DA_BIND(solution_mode);
    OptionalProperty<int> number_iterations = LIBTARRO_DA_BIND(number_iterations);
    OptionalProperty<GuidanceConfig> guidance_config = LIBTARRO_DA_BIND(guidance_config);
    Property<bool, bool> expert_mode = detail::ExpertFlag<kExpertMode>(this);
    OptionalProperty<int> number_runs = LIBTARRO_DA_BIND(number_runs);
    OptionalProperty<float> offset_increase_rate = LIBTARRO_DA_BIND(offset_increase_rate);
    OptionalProperty<float> temperature_decay = LIBTARRO_DA_BIND(temperature_decay);
    OptionalProperty<int> temperature_interval = LIBTARRO_DA_BIND(temperature_interval);
    OptionalProperty<float> temperature_start = LIBTARRO_DA_BIND(temperature_start);
    OptionalProperty<TemperatureMode> temperature_mode = LIBTARRO_DA_BIND(temperature_mode);

    LIBTARRO_DA_RECORD_JSON

    template <class F>
    void ForEachValue(F&& f) const {
        f("expert_mode", kExpertMode);
        values.ForEach(f);
    }
    template <class F>
    static void ForEachAccessor(F&& f) {
        using R = DA2SolverExpertClientParameters;
        f("solution_mode", &R::solution_mode);
        f("number_iterations", &R::number_iterations);
        f("guidance_config", &R::guidance_config);
        f("expert_mode", &R::expert_mode);
        f("number_runs", &R::number_runs);
        f("offset_increase_rate", &R::offset_increase_rate);
        f("temperature_decay", &R::temperature_decay);
        f("temperature_interval", &R::temperature_interval);
        f("temperature_start", &R::temperature_start);
        f("temperature_mode", &R::temperature_mode);
    }
};

struct DAMixedModeSolverClientParameters : IFujitsuParam<DAMixedModeSolverClientParameters> {
    static constexpr char kVariantKey[] = "fujitsuDAMixedMode";

    detail::TunedValuesV1 values;

    OptionalProperty<SolutionMode> solution_mode = LIBTARRO_DA_BIND(solution_mode);
    OptionalProperty<int> number_iterations = LIBTARRO_DA_BIND(number_iterations);
    OptionalProperty<GuidanceConfig> guidance_config = LIBTARRO_DA_BIND(guidance_config);
    OptionalProperty<NoiseModel> noise_model = LIBTARRO_DA_BIND(noise_model);
    OptionalProperty<int> number_runs = LIBTARRO_DA_BIND(number_runs);
    OptionalProperty<int> offset_increase_rate = LIBTARRO_DA_BIND(offset_increase_rate);
    OptionalProperty<float> temperature_decay = LIBTARRO_DA_BIND(temperature_decay);
    OptionalProperty<int> temperature_interval = LIBTARRO_DA_BIND(temperature_interval);
    OptionalProperty<float> temperature_start = LIBTARRO_DA_BIND(temperature_start);
    OptionalProperty<TemperatureMode> temperature_mode = LIBTARRO_DA_BIND(temperature_mode);

    LIBTARRO_DA_RECORD_JSON

    template <class F>
    void ForEachValue(F&& f) const {
        values.ForEach(f);
    }
    template <class F>
    static void ForEachAccessor(F&& f) {
        using R = DAMixedModeSolverClientParameters;
        f("solution_mode", &R::solution_mode);
        f("number_iterations", &R::number_iterations);
        f("guidance_config", &R::guidance_config);
        f("noise_model", &R::noise_model);
        f("number_runs", &R::number_runs);
        f("offset_increase_rate", &R::offset_increase_rate);
        f("temperature_decay", &R::temperature_decay);
        f("temperature_interval", &R::temperature_interval);
        f("temperature_start", &R::temperature_start);
        f("temperature_mode", &R::temperature_mode);
    }
};

struct DA2MixedModeSolverClientParameters : IFujitsuParam<DA2MixedModeSolverClientParameters> {
    static constexpr char kVariantKey[] = "fujitsuDA2MixedMode";

    detail::TunedValuesV2 values;

    OptionalProperty<SolutionMode> solution_mode = LIBTARRO_DA_BIND(solution_mode);
    OptionalProperty<int> number_iterations = LIBTARRO_DA_BIND(number_iterations);
    OptionalProperty<GuidanceConfig> guidance_config = LIBTARRO_DA_BIND(guidance_config);
    OptionalProperty<int> number_runs = LIBTARRO_DA_BIND(number_runs);
    OptionalProperty<float> offset_increase_rate = LIBTARRO_DA_BIND(offset_increase_rate);
    OptionalProperty<float> temperature_decay = LIBTARRO_DA_BIND(temperature_decay);
    OptionalProperty<int> temperature_interval = LIBTARRO_DA_BIND(temperature_interval);
    OptionalProperty<float> temperature_start = LIBTARRO_DA_BIND(temperature_start);
    OptionalProperty<TemperatureMode> temperature_mode = LIBTARRO_DA_BIND(temperature_mode);

    LIBTARRO_DA_RECORD_JSON

    template <class F>
    void ForEachValue(F&& f) const {
        values.ForEach(f);
    }
    template <class F>
    static void ForEachAccessor(F&& f) {
        using R = DA2MixedModeSolverClientParameters;
        f("solution_mode", &R::solution_mode);
        f("number_iterations", &R::number_iterations);
        f("guidance_config", &R::guidance_config);
        f("number_runs", &R::number_runs);
        f("offset_increase_rate", &R::offset_increase_rate);
        f("temperature_decay", &R::temperature_decay);
        f("temperature_interval", &R::temperature_interval);
        f("temperature_start", &R::temperature_start);
        f("temperature_mode", &R::temperature_mode);
    }
};

// ---------------------------------------------------------------------------
// Plain solvers (expert mode off)
// ---------------------------------------------------------------------------

namespace detail {

struct PlainValues {
    std::optional<int> number_iterations;
    std::optional<int> number_runs;
    std::optional<SolutionMode> solution_mode;
    std::optional<GuidanceConfig> guidance_config;

    template <class F>
    void ForEach(F&& f) const {
        f("number_iterations", number_iterations);
        f("number_runs", number_runs);
        f("solution_mode", solution_mode);
        f("guidance_config", guidance_config);
    }
};

}  // namespace detail

#define LIBTARRO_DA_PLAIN_RECORD(R, key)                                                      \
    struct R : IFujitsuParam<R> {                                                             \
        static constexpr char kVariantKey[] = key;                                            \
        /** Sent with every request; not a Python property of these classes. */               \
        static constexpr bool kExpertMode = false;                                            \
                                                                                              \
        detail::PlainValues values;                                                           \
                                                                                              \
        OptionalProperty<SolutionMode> solution_mode = LIBTARRO_DA_BIND(solution_mode);       \
        OptionalProperty<int> number_iterations = LIBTARRO_DA_BIND(number_iterations);        \
        OptionalProperty<GuidanceConfig> guidance_config = LIBTARRO_DA_BIND(guidance_config); \
        Property<bool, bool> expert_mode = detail::ExpertFlag<kExpertMode>(this);             \
        OptionalProperty<int> number_runs = LIBTARRO_DA_BIND(number_runs);                    \
                                                                                              \
        LIBTARRO_DA_RECORD_JSON                                                               \
                                                                                              \
        template <class F>                                                                    \
        void ForEachValue(F&& f) const {                                                      \
            f("expert_mode", kExpertMode);                                                    \
            values.ForEach(f);                                                                \
        }                                                                                     \
        /** expert_mode is left out: these classes show no such property. */                  \
        template <class F>                                                                    \
        static void ForEachAccessor(F&& f) {                                                  \
            f("solution_mode", &R::solution_mode);                                            \
            f("number_iterations", &R::number_iterations);                                    \
            f("guidance_config", &R::guidance_config);                                        \
            f("number_runs", &R::number_runs);                                                \
        }                                                                                     \
    };

LIBTARRO_DA_PLAIN_RECORD(DASolverClientParameters, "fujitsuDA")
LIBTARRO_DA_PLAIN_RECORD(DA2SolverClientParameters, "fujitsuDA2")

#undef LIBTARRO_DA_PLAIN_RECORD
#undef LIBTARRO_DA_RECORD_JSON
#undef LIBTARRO_DA_BIND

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
