// Python classes of the Digital Annealer V4 client.

#include "client/fujitsu/da4_client.hpp"
#include "python/common.hpp"
#include "python/declarations.hpp"
#include "python/fujitsu_da34_bind.hpp"

namespace libtarro::python {

void DeclareFujitsuDA4Client(py::module_& module, std::string const& prefix,
                             std::string const& suffix) {
    using Parameters = client::DA4SolverClientParameters;
    using Client = client::FujitsuDA4Client<Parameters>;
    // Prefix "P" and suffix "S" give "PDA4SolverS", the same pattern that DeclareFamily uses.
    std::string const name = prefix + "DA4Solver" + suffix;
    // A named local, because the three calls below take its tables by reference and the tables
    // remember which texts have been issued.
    DA34Docstrings docs = MakeDA4Docstrings(Client::vendor_url);
    // Runs the same steps as DeclareFamily, in the same order: parameters, client, results.
    da34::DeclareParameters<Parameters>(module, "FujitsuDA4SolverClientParameters",
                                        docs.parameters);
    da34::DeclareClientClass<Client>(module, name, docs.client);
    da34::DeclareResultClasses<Client>(module, name, docs);
}

}  // namespace libtarro::python
