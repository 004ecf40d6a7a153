// The Digital Annealer families of API version 2.

#include "python/client/fujitsu_bind.hpp"

namespace libtarro::python {

void DeclareFujitsuFamilyV2(py::module_& m, std::string const& prefix, std::string const& suffix,
                            int kind) {
    using namespace client::fujitsu;
#define LIBTARRO_DA_FAMILY(R, middle, doc_name)                                               \
    DeclareFujitsuClientFamily<R, EndpointVersion::V2>(m, prefix + middle + suffix, doc_name, \
                                                       "libtarro::client::fujitsu::" #R)
    switch (kind) {
        case 0:
            LIBTARRO_DA_FAMILY(DA2PTSolverClientParameters, "DA2PTSolver", "FujitsuDA2PTSolver");
            break;
        case 1:
            LIBTARRO_DA_FAMILY(DA2SolverExpertClientParameters, "DA2SolverExpert",
                               "FujitsuDA2Solver expert mode");
            break;
        case 2:
            LIBTARRO_DA_FAMILY(DA2MixedModeSolverClientParameters, "DA2MixedModeSolver",
                               "FujitsuDA2MixedModeSolver");
            break;
        default:
            LIBTARRO_DA_FAMILY(DA2SolverClientParameters, "DA2Solver", "FujitsuDA2Solver");
            break;
    }
#undef LIBTARRO_DA_FAMILY
}

}  // namespace libtarro::python
