// The Digital Annealer families of API version 1.

#include "python/client/fujitsu_bind.hpp"

namespace libtarro::python {

void DeclareFujitsuFamilyV1(py::module_& m, std::string const& prefix, std::string const& suffix,
                            int kind) {
    using namespace client::fujitsu;
#define LIBTARRO_DA_FAMILY(R, middle, doc_name)                                               \
    DeclareFujitsuClientFamily<R, EndpointVersion::V1>(m, prefix + middle + suffix, doc_name, \
                                                       "libtarro::client::fujitsu::" #R)
    switch (kind) {
        case 0:
            LIBTARRO_DA_FAMILY(DAPTSolverClientParameters, "DAPTSolver", "FujitsuDAPTSolver");
            break;
        case 1:
            LIBTARRO_DA_FAMILY(DASolverExpertClientParameters, "DASolverExpert",
                               "FujitsuDASolver expert mode");
            break;
        case 2:
            LIBTARRO_DA_FAMILY(DAMixedModeSolverClientParameters, "DAMixedModeSolver",
                               "FujitsuDAMixedModeSolver");
            break;
        default:
            LIBTARRO_DA_FAMILY(DASolverClientParameters, "DASolver", "FujitsuDASolver");
            break;
    }
#undef LIBTARRO_DA_FAMILY
}

}  // namespace libtarro::python
