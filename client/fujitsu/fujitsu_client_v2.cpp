// The four clients of the job API.

#include "client/client_interface.hpp"
#include "client/fujitsu/fujitsu_client.hpp"
#include "client/fujitsu/fujitsu_client_impl.hpp"

namespace libtarro::client {

#define LIBTARRO_INSTANTIATE_DA_CLIENT(P)                                                       \
    template class FujitsuClient<P, fujitsu::EndpointVersion::V2, true>;                        \
    template class SolveFanOut<FujitsuClient<P, fujitsu::EndpointVersion::V2, true>>;           \
    static_assert(ServiceClient<FujitsuClient<P, fujitsu::EndpointVersion::V2, true>>);         \
    template std::string FujitsuClient<P, fujitsu::EndpointVersion::V2, true>::MakeRequestJson( \
        Poly<Binary, double> const&) const;                                                     \
    template std::string FujitsuClient<P, fujitsu::EndpointVersion::V2, true>::MakeRequestJson( \
        Poly<Binary, int> const&) const;                                                        \
    template std::string FujitsuClient<P, fujitsu::EndpointVersion::V2, true>::MakeRequestJson( \
        QuboMatrix<double> const&) const;                                                       \
    template std::string FujitsuClient<P, fujitsu::EndpointVersion::V2, true>::MakeRequestJson( \
        QuboMatrix<int> const&) const;
LIBTARRO_INSTANTIATE_DA_CLIENT(fujitsu::DA2PTSolverClientParameters)
LIBTARRO_INSTANTIATE_DA_CLIENT(fujitsu::DA2SolverExpertClientParameters)
LIBTARRO_INSTANTIATE_DA_CLIENT(fujitsu::DA2MixedModeSolverClientParameters)
LIBTARRO_INSTANTIATE_DA_CLIENT(fujitsu::DA2SolverClientParameters)
#undef LIBTARRO_INSTANTIATE_DA_CLIENT

}  // namespace libtarro::client
