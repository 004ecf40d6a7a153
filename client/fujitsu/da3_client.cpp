// The version 3 client: its one-hot group search and the instantiations of
// the job client template, the job protocol and the result reader.

#include "client/fujitsu/da3_client.hpp"

#include "client/fujitsu/da34_client_impl.hpp"

namespace libtarro::client {

template <class C, class M>
da_job::OneHotGroups DA3Version::FindOneHotGroups(
    std::vector<ConstraintTerm<Binary, C, M>> const& terms, bool one_way, bool two_way) {
    auto [one_way_numbers, two_way_numbers] = da_job::FindOneHotGroupsV3(terms, one_way, two_way);
    return {std::move(one_way_numbers), std::move(two_way_numbers), {}};
}

LIBTARRO_INSTANTIATE_DA34_CLIENT(DA3Version, DA3SolverClientParameters)

}  // namespace libtarro::client
