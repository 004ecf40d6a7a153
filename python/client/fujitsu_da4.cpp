// Python classes of the Digital Annealer V4 client.

#include "client/fujitsu/da4_client.hpp"
#include "python/client/fujitsu_da34_bind.hpp"
#include "python/common/common.hpp"
#include "python/common/declarations.hpp"

namespace libtarro::python {

// Only the parameter type, the "DA4" tag and the help texts are chosen here; the shared
// DeclareFamily template does the rest, with module, prefix and suffix passed through unchanged.
void DeclareFujitsuDA4Client(py::module_& module, std::string const& prefix,
                             std::string const& suffix) {
    using Client = client::FujitsuDA4Client<client::DA4SolverClientParameters>;
    da34::DeclareFamily<Client>(module, "DA4", prefix, suffix,
                                MakeDA4Docstrings(Client::vendor_url));
}

}  // namespace libtarro::python
