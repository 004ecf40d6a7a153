#pragma once
// Client of the Digital Annealer QUBO API version 4: the job client template
// (da34_client.hpp) over the version 4 traits: range-checked parameters
// (three more of them), a one-hot group search of its own, strict
// inequalities with a margin, a zero-filled Binary objective, and an endpoint
// chosen per request while no url is set (the maker's proxy for a proxy
// token, else the vendor's endpoint).

#include <cstddef>
#include <string>
#include <vector>

#include "client/fujitsu/da34_client.hpp"

namespace libtarro::client {

namespace fujitsuDA4 {

using client::PolyToJsonObject;
using da_job::OneHotGroups;
using da_job::OneHotRun;
using da_job::PolyToJsonObjectWithDiagonalZero;

}  // namespace fujitsuDA4

struct DA4Version {
    using Error = FujitsuDA4Error;
    using RequestLimitError = FujitsuDA4RequestLimitError;
    using InvalidJobIdError = FujitsuDA4InvalidJobIdError;
    using JobMissingError = FujitsuDA4JobMissingError;

    static constexpr char kVersionPath[] = "/v4";
    static constexpr char kVersion[] = "v4";
    static constexpr char const* kInitialUrl = "";
    static constexpr bool kExclusiveOneHotKinds = true;
    static constexpr bool kStrictMargin = true;
    static constexpr bool kZeroFilledObjective = true;
    /// Length of the tokens that the maker's proxy issues.
    static constexpr std::size_t kProxyTokenLength = 35;

    /// Endpoints chosen while no url is set: process-wide settings.
    static inline std::string vendor_url = "https://api.aispf.global.fujitsu.com/da";
    static inline std::string proxy_url = "https://proxy.volmora.com/api/da";
    /// The first three characters of the maker's proxy tokens.
    static inline std::string proxy_token_prefix = "VMK";

    /// The url when set; otherwise the proxy endpoint for a token of the
    /// proxy's form (35 characters with its prefix), else the vendor's.
    static std::string Endpoint(std::string const& url, std::string const& token);

    /// Throws FujitsuDA4Error when both flags are set.
    template <class C, class M>
    static da_job::OneHotGroups FindOneHotGroups(
        std::vector<ConstraintTerm<Binary, C, M>> const& terms, bool one_way, bool two_way);
};

template <class P>
using FujitsuDA4Client = DA34Client<DA4Version, P>;

extern template class DA34Client<DA4Version, DA4SolverClientParameters>;
extern template class SolveFanOut<DA34Client<DA4Version, DA4SolverClientParameters>>;

static_assert(ServiceClient<DA34Client<DA4Version, DA4SolverClientParameters>>);

}  // namespace libtarro::client
