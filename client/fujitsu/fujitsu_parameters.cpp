// Enumeration texts and the parameter part of the Digital Annealer requests.

#include "client/fujitsu/fujitsu_parameters.hpp"

#include <type_traits>

namespace libtarro::client::fujitsu {

std::string_view ToText(SolutionMode value) noexcept {
    return kSolutionModeTable.FindText(value).value_or(std::string_view());
}
std::string_view ToText(NoiseModel value) noexcept {
    return kNoiseModelTable.FindText(value).value_or(std::string_view());
}
std::string_view ToText(TemperatureMode value) noexcept {
    return kTemperatureModeTable.FindText(value).value_or(std::string_view());
}

template <class R>
utility::json::Object detail::ParametersToJson(R const& record) {
    utility::json::Object object;
    ForEachRequestValue(record, [&object](char const* name, auto const& field) {
        using Field = std::remove_cvref_t<decltype(field)>;
        if constexpr (std::is_same_v<Field, bool>) {
            object.Append(name, field);  // expert_mode: always sent
        } else if constexpr (std::is_same_v<Field, std::optional<GuidanceConfig>>) {
            if (!field) return;
            // Read when the request is written; the record outlives that.
            object.members.emplace_back(name, [&field] {
                utility::json::Object guidance;
                for (auto const& [key, value] : *field) guidance.Append(key, value);
                return guidance.Dump(true);
            });
        } else {
            if (!field) return;
            using T = typename Field::value_type;
            if constexpr (std::is_enum_v<T>) {
                object.Append(name, ToText(*field));
            } else {
                object.Append(name, *field);
            }
        }
    });
    return object;
}

#define LIBTARRO_INSTANTIATE_DA_PARAMETERS_JSON(R) \
    template utility::json::Object detail::ParametersToJson<R>(R const&);
LIBTARRO_FOR_EACH_DA_PARAMETERS(LIBTARRO_INSTANTIATE_DA_PARAMETERS_JSON)
#undef LIBTARRO_INSTANTIATE_DA_PARAMETERS_JSON

}  // namespace libtarro::client::fujitsu
