// Entry of the Digital Annealer classes of API versions 1 and 2, and the name
// tables of their enumerations.

#include "python/declarations.hpp"
#include "python/fujitsu_bind.hpp"

namespace libtarro::python {

namespace {

template <class E>
boost::bimap<E, std::string> MakeNames(std::initializer_list<std::pair<E, char const*>> pairs) {
    boost::bimap<E, std::string> names;
    using Pair = typename boost::bimap<E, std::string>::value_type;
    for (auto const& [value, text] : pairs) names.insert(Pair(value, text));
    return names;
}

}  // namespace

using namespace client::fujitsu;

boost::bimap<SolutionMode, std::string> const& SolutionModeNames() {
    static auto const names = MakeNames<SolutionMode>(
        {{SolutionMode::COMPLETE, "COMPLETE"}, {SolutionMode::QUICK, "QUICK"}});
    return names;
}
boost::bimap<NoiseModel, std::string> const& NoiseModelNames() {
    static auto const names = MakeNames<NoiseModel>(
        {{NoiseModel::METROPOLIS, "METROPOLIS"}, {NoiseModel::GIBBS, "GIBBS"}});
    return names;
}
boost::bimap<TemperatureMode, std::string> const& TemperatureModeNames() {
    static auto const names =
        MakeNames<TemperatureMode>({{TemperatureMode::EXPONENTIAL, "EXPONENTIAL"},
                                    {TemperatureMode::INVERSE, "INVERSE"},
                                    {TemperatureMode::INVERSE_ROOT, "INVERSE_ROOT"}});
    return names;
}
boost::bimap<Status, std::string> const& StatusNames() {
    static auto const names =
        MakeNames<Status>({{Status::Done, "Done"}, {Status::Deleted, "Deleted"}});
    return names;
}

void DeclareFujitsuClient(py::module_& m, std::string const& prefix, std::string const& suffix) {
    // Filled at load time, before any class can be used.
    static_cast<void>(SolutionModeNames());
    static_cast<void>(NoiseModelNames());
    static_cast<void>(TemperatureModeNames());
    static_cast<void>(StatusNames());
    // DAPT, DA2PT, DA expert, DA2 expert, DA mixed mode, DA2 mixed mode, DA, DA2.
    for (int kind = 0; kind < 4; ++kind) {
        DeclareFujitsuFamilyV1(m, prefix, suffix, kind);
        DeclareFujitsuFamilyV2(m, prefix, suffix, kind);
    }
}

}  // namespace libtarro::python
