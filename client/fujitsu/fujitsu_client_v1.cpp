// The four clients of the synchronous endpoint.

#include "client/client_interface.hpp"
#include "client/fujitsu/fujitsu_client.hpp"
#include "client/fujitsu/fujitsu_client_impl.hpp"

namespace libtarro::client {

#define LIBTARRO_INSTANTIATE_DA_CLIENT(P)                                                       \
    template class FujitsuClient<P, fujitsu::EndpointVersion::V1, true>;                        \
    template class SolveFanOut<FujitsuClient<P, fujitsu::EndpointVersion::V1, true>>;           \
    static_assert(ServiceClient<FujitsuClient<P, fujitsu::EndpointVersion::V1, true>>);         \
    template std::string FujitsuClient<P, fujitsu::EndpointVersion::V1, true>::MakeRequestJson( \
        Poly<Binary, double> const&) const;                                                     \
    template std::string FujitsuClient<P, fujitsu::EndpointVersion::V1, true>::MakeRequestJson( \
        Poly<Binary, int> const&) const;                                                        \
    template std::string FujitsuClient<P, fujitsu::EndpointVersion::V1, true>::MakeRequestJson( \
        QuboMatrix<double> const&) const;                                                       \
    template std::string FujitsuClient<P, fujitsu::EndpointVersion::V1, true>::MakeRequestJson( \
        QuboMatrix<int> const&) const;
LIBTARRO_INSTANTIATE_DA_CLIENT(fujitsu::DAPTSolverClientParameters)
LIBTARRO_INSTANTIATE_DA_CLIENT(fujitsu::DASolverExpertClientParameters)
LIBTARRO_INSTANTIATE_DA_CLIENT(fujitsu::DAMixedModeSolverClientParameters)
LIBTARRO_INSTANTIATE_DA_CLIENT(fujitsu::DASolverClientParameters)
#undef LIBTARRO_INSTANTIATE_DA_CLIENT

}  // namespace libtarro::client
