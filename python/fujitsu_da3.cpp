// Python classes of the Digital Annealer V3 client.

#include "client/fujitsu/da3_client.hpp"
#include "python/common.hpp"
#include "python/declarations.hpp"
#include "python/fujitsu_da34_bind.hpp"

namespace libtarro::python {

void DeclareFujitsuDA3Client(py::module_& module, std::string const& prefix,
                             std::string const& suffix) {
    using Parameters = client::DA3SolverClientParameters;
    using Client = client::FujitsuDA3Client<Parameters>;
    std::string const name = prefix + "DA3Solver" + suffix;
    DA34Docstrings docs = MakeDA3Docstrings(Client::kDefaultUrl);
    da34::DeclareParameters<Parameters>(module, "FujitsuDA3SolverClientParameters",
                                        docs.parameters);
    da34::DeclareClientClass<Client>(module, name, docs.client);
    da34::DeclareResultClasses<Client>(module, name, docs);
}

}  // namespace libtarro::python
