// Python classes of the Digital Annealer V3 client.

#include "client/fujitsu/da3_client.hpp"
#include "python/common.hpp"
#include "python/declarations.hpp"
#include "python/fujitsu_da34_bind.hpp"

namespace libtarro::python {

// Only selects the client type and its texts; the shared template does the registration.
void DeclareFujitsuDA3Client(py::module_& module, std::string const& prefix,
                             std::string const& suffix) {
    using Client = client::FujitsuDA3Client<client::DA3SolverClientParameters>;
    // The class name becomes prefix + "DA3Solver" + suffix. The client's default URL goes into the
    // making of the help texts.
    da34::DeclareFamily<Client>(module, "DA3", prefix, suffix,
                                MakeDA3Docstrings(Client::kDefaultUrl));
}

}  // namespace libtarro::python
