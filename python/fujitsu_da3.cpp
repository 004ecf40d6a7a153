// Python classes of the Digital Annealer V3 client.

#include "client/fujitsu/da3_client.hpp"
#include "python/common.hpp"
#include "python/declarations.hpp"
#include "python/fujitsu_da34_bind.hpp"

namespace libtarro::python {

namespace {

using client::DA3SolverClientParameters;
using Client = client::FujitsuDA3Client<DA3SolverClientParameters>;

void DeclareDA3SolverClientParameters(py::module_& m, std::string const& name, Docstrings& docs) {
    using P = DA3SolverClientParameters;
    using da34::DefSetting;
    py::class_<P> c(m, name.c_str(), docs.Get("__class__"));
    DefSetting(c, "time_limit_sec", &P::time_limit_sec, docs);
    DefSetting(c, "target_energy", &P::target_energy, docs);
    DefSetting(c, "num_run", &P::num_run, docs);
    DefSetting(c, "num_group", &P::num_group, docs);
    DefSetting(c, "num_output_solution", &P::num_output_solution, docs);
    DefSetting(c, "gs_level", &P::gs_level, docs);
    DefSetting(c, "gs_cutoff", &P::gs_cutoff, docs);
    DefSetting(c, "penalty_auto_mode", &P::penalty_auto_mode, docs);
    DefSetting(c, "penalty_coef", &P::penalty_coef, docs);
    DefSetting(c, "penalty_inc_rate", &P::penalty_inc_rate, docs);
    DefSetting(c, "max_penalty_coef", &P::max_penalty_coef, docs);
    DefSetting(c, "guidance_config", &P::guidance_config, docs);
    DefSetting(c, "fixed_config", &P::fixed_config, docs);
}

}  // namespace

void DeclareFujitsuDA3Client(py::module_& module, std::string const& prefix,
                             std::string const& suffix) {
    std::string const name = prefix + "DA3Solver" + suffix;
    DA34Docstrings docs = MakeDA3Docstrings(Client::kDefaultUrl);
    DeclareDA3SolverClientParameters(module, "Fujitsu" + std::string("DA3SolverClientParameters"),
                                     docs.parameters);
    da34::DeclareClientClass<Client>(module, name, docs.client);
    da34::DeclareResultClasses<Client>(module, name, docs);
}

}  // namespace libtarro::python
