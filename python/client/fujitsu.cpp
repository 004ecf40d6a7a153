// Entry of the Digital Annealer classes of API versions 1 and 2.

#include "python/client/fujitsu_bind.hpp"
#include "python/common/declarations.hpp"

namespace libtarro::python {

void DeclareFujitsuClient(py::module_& m, std::string const& prefix, std::string const& suffix) {
    // DAPT, DA2PT, DA expert, DA2 expert, DA mixed mode, DA2 mixed mode, DA, DA2.
    for (int kind = 0; kind < 4; ++kind) {
        DeclareFujitsuFamilyV1(m, prefix, suffix, kind);
        DeclareFujitsuFamilyV2(m, prefix, suffix, kind);
    }
}

}  // namespace libtarro::python
