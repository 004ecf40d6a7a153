// Python classes of the Digital Annealer V4 client.

#include "client/fujitsu/da4_client.hpp"
#include "python/common.hpp"
#include "python/declarations.hpp"
#include "python/fujitsu_da34_bind.hpp"

namespace libtarro::python {

namespace {

using client::DA4SolverClientParameters;
using Client = client::FujitsuDA4Client<DA4SolverClientParameters>;

void DeclareDA4SolverClientParameters(py::module_& m, std::string const& name, Docstrings& docs) {
    using P = DA4SolverClientParameters;
    using da34::DefSetting;
    py::class_<P> c(m, name.c_str(), docs.Get("__class__"));
    DefSetting(c, "time_limit_sec", &P::time_limit_sec, docs);
    DefSetting(c, "target_energy", &P::target_energy, docs);
    DefSetting(c, "num_run", &P::num_run, docs);
    DefSetting(c, "num_group", &P::num_group, docs);
    DefSetting(c, "num_output_solution", &P::num_output_solution, docs);
    DefSetting(c, "gs_level", &P::gs_level, docs);
    DefSetting(c, "gs_cutoff", &P::gs_cutoff, docs);
    DefSetting(c, "one_hot_level", &P::one_hot_level, docs);
    DefSetting(c, "one_hot_cutoff", &P::one_hot_cutoff, docs);
    DefSetting(c, "internal_penalty", &P::internal_penalty, docs);
    DefSetting(c, "penalty_auto_mode", &P::penalty_auto_mode, docs);
    DefSetting(c, "penalty_coef", &P::penalty_coef, docs);
    DefSetting(c, "penalty_inc_rate", &P::penalty_inc_rate, docs);
    DefSetting(c, "max_penalty_coef", &P::max_penalty_coef, docs);
    DefSetting(c, "guidance_config", &P::guidance_config, docs);
    DefSetting(c, "fixed_config", &P::fixed_config, docs);
}

}  // namespace

void DeclareFujitsuDA4Client(py::module_& module, std::string const& prefix,
                             std::string const& suffix) {
    std::string const name = prefix + "DA4Solver" + suffix;
    DA34Docstrings docs = MakeDA4Docstrings(Client::vendor_url);
    DeclareDA4SolverClientParameters(module, "Fujitsu" + std::string("DA4SolverClientParameters"),
                                     docs.parameters);
    da34::DeclareClientClass<Client>(module, name, docs.client);
    da34::DeclareResultClasses<Client>(module, name, docs);
}

}  // namespace libtarro::python
