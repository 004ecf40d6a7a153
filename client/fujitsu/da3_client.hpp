#pragma once
// Client of the Digital Annealer QUBO API version 3: asynchronous jobs of one
// quadratic binary problem, optionally with one-hot groups, linear
// inequalities and a separate penalty polynomial. The job client template
// (da34_client.hpp) over the version 3 traits: a fixed default endpoint,
// unchecked parameters, its own one-hot group search.

#include <cstddef>
#include <string>
#include <vector>

#include "client/fujitsu/da34_client.hpp"

namespace libtarro::client {

struct DA3Version {
    using Error = FujitsuDA3Error;
    using RequestLimitError = FujitsuDA3RequestLimitError;
    using InvalidJobIdError = FujitsuDA3InvalidJobIdError;
    using JobMissingError = FujitsuDA3JobMissingError;

    /// The vendor's Digital Annealer API endpoint.
    static constexpr char kDefaultUrl[] = "https://api.aispf.global.fujitsu.com/da";
    static constexpr char kVersionPath[] = "/v3";
    static constexpr char kVersion[] = "v3";
    static constexpr char const* kInitialUrl = kDefaultUrl;
    static constexpr bool kExclusiveOneHotKinds = false;
    static constexpr bool kStrictMargin = false;
    static constexpr bool kZeroFilledObjective = false;

    /// The url, always set.
    static std::string Endpoint(std::string const& url, std::string const&) { return url; }

    /// Runs of variables 0, 1, ... owned by one one-hot constraint each
    /// (one-way) and square blocks whose rows and columns are one-hot
    /// (two-way); no constraint is reported as covered. `terms` must have
    /// their penalties built.
    template <class C, class M>
    static da_job::OneHotGroups FindOneHotGroups(
        std::vector<ConstraintTerm<Binary, C, M>> const& terms, bool one_way, bool two_way);
};

template <class P>
using FujitsuDA3Client = DA34Client<DA3Version, P>;

extern template class DA34Client<DA3Version, DA3SolverClientParameters>;
extern template class SolveFanOut<DA34Client<DA3Version, DA3SolverClientParameters>>;

static_assert(ServiceClient<DA34Client<DA3Version, DA3SolverClientParameters>>);

}  // namespace libtarro::client
