#include "client/fujitsu/fujitsu_parameters.hpp"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

namespace libtarro::client::fujitsu {
namespace {

/// The request keys of a record whose every Python property is set.
template <class R>
std::vector<std::string> RequestKeysOfFullRecord() {
    R record;
    R::ForEachAccessor([&record](char const*, auto member) {
        using T = typename std::remove_cvref_t<decltype(record.*member)>::value_type;
        (record.*member).set(T{});
    });
    std::vector<std::string> keys;
    for (auto const& [key, writer] : record.ToJsonObject().members) keys.push_back(key);
    return keys;
}

// The request lists every row of a record exactly once, in the service's
// order, which differs from the Python order: a row missing from the request
// order (or misspelt there) would silently never be sent.
TEST(FujitsuParametersTest, RequestSendsEveryRowInRequestOrder) {
    using Keys = std::vector<std::string>;
    Keys const tuned_v2 = {"number_iterations",    "number_runs",          "solution_mode",
                           "guidance_config",      "offset_increase_rate", "temperature_decay",
                           "temperature_interval", "temperature_mode",     "temperature_start"};
    Keys tuned_v1 = tuned_v2;
    tuned_v1.insert(tuned_v1.begin() + 4, "noise_model");
    auto with_expert = [](Keys keys) {
        keys.insert(keys.begin(), "expert_mode");
        return keys;
    };
    struct Case {
        char const* record;
        Keys got;
        Keys expected;
    };
    Case const cases[] = {
        {"DAPT",
         RequestKeysOfFullRecord<DAPTSolverClientParameters>(),
         {"number_iterations", "number_replicas", "offset_increase_rate", "solution_mode",
          "guidance_config"}},
        {"DA2PT",
         RequestKeysOfFullRecord<DA2PTSolverClientParameters>(),
         {"number_iterations", "number_replicas", "offset_increase_rate",
          "maximum_replica_temperature", "solution_mode", "guidance_config"}},
        {"DA expert", RequestKeysOfFullRecord<DASolverExpertClientParameters>(),
         with_expert(tuned_v1)},
        {"DA2 expert", RequestKeysOfFullRecord<DA2SolverExpertClientParameters>(),
         with_expert(tuned_v2)},
        {"DA mixed", RequestKeysOfFullRecord<DAMixedModeSolverClientParameters>(), tuned_v1},
        {"DA2 mixed", RequestKeysOfFullRecord<DA2MixedModeSolverClientParameters>(), tuned_v2},
        {"DA",
         RequestKeysOfFullRecord<DASolverClientParameters>(),
         {"expert_mode", "number_iterations", "number_runs", "solution_mode", "guidance_config"}},
        {"DA2",
         RequestKeysOfFullRecord<DA2SolverClientParameters>(),
         {"expert_mode", "number_iterations", "number_runs", "solution_mode", "guidance_config"}},
    };
    for (Case const& c : cases) EXPECT_EQ(c.got, c.expected) << c.record;
}

// The expert flag belongs to the solver variant: setting it changes nothing.
TEST(FujitsuParametersTest, ExpertFlagIsFixedPerRecord) {
    DASolverExpertClientParameters expert;
    expert.expert_mode.set(false);
    EXPECT_TRUE(expert.expert_mode.get());
    EXPECT_EQ(expert.ToJsonObject().Dump(false), R"({"expert_mode":true})");

    DA2SolverClientParameters plain;
    plain.expert_mode.set(true);
    EXPECT_FALSE(plain.expert_mode.get());
    EXPECT_EQ(plain.ToJsonObject().Dump(false), R"({"expert_mode":false})");
}

}  // namespace
}  // namespace libtarro::client::fujitsu
