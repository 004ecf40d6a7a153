// Python classes of the Digital Annealer V3 client.

#include "client/fujitsu/da3_client.hpp"
#include "python/client/fujitsu_da34_bind.hpp"
#include "python/common/common.hpp"
#include "python/common/declarations.hpp"

namespace libtarro::python {

void DeclareFujitsuDA3Client(py::module_& module, std::string const& prefix,
                             std::string const& suffix) {
    using Client = client::FujitsuDA3Client<client::DA3SolverClientParameters>;
    da34::DeclareFamily<Client>(module, "DA3", prefix, suffix,
                                MakeDA3Docstrings(Client::kDefaultUrl));
}

}  // namespace libtarro::python
