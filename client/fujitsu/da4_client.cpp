// The version 4 client: endpoint choice, one-hot group search, the zero-filled
// objective writer, and the instantiations of the job client template, the
// job protocol and the result reader.

#include "client/fujitsu/da4_client.hpp"

#include "client/fujitsu/da34_client_impl.hpp"

namespace libtarro::client {

using utility::json::Object;

template <class T>
Object da_job::PolyToJsonObjectWithDiagonalZero(Poly<Binary, T> const& poly) {
    Poly<Binary, T> filled = poly;
    std::uint32_t largest = 0;
    bool any = false;
    for (auto const& [m, coef] : poly) {
        if (m.size() == 0) continue;
        largest = any ? std::max<std::uint32_t>(largest, m.back()) : m.back();
        any = true;
    }
    // Zero coefficients are written on purpose: the service sizes the problem
    // from the linear terms.
    for (std::uint32_t i = 0; any && i < largest; ++i) filled.terms.emplace(Binary{i}, T(0));
    return PolyToJsonObject(std::move(filled));
}

template Object da_job::PolyToJsonObjectWithDiagonalZero<double>(Poly<Binary, double> const&);
template Object da_job::PolyToJsonObjectWithDiagonalZero<int>(Poly<Binary, int> const&);

std::string DA4Version::Endpoint(std::string const& url, std::string const& token) {
    if (!url.empty()) return url;
    if (token.size() == kProxyTokenLength && token.starts_with(proxy_token_prefix)) {
        return proxy_url;
    }
    return vendor_url;
}

// ---------------------------------------------------------------------------
// One-hot groups
// ---------------------------------------------------------------------------

template <class C, class M>
fujitsuDA4::OneHotGroups DA4Version::FindOneHotGroups(
    std::vector<ConstraintTerm<Binary, C, M>> const& given, bool one_way, bool two_way) {
    using da_job::OneHotRun;
    using Term = ConstraintTerm<Binary, C, M>;
    fujitsuDA4::OneHotGroups groups;
    if (!one_way && !two_way) return groups;
    if (one_way && two_way) {
        throw FujitsuDA4Error(
            "two_way_one_hot_groups: Parameters for one way one hot search and two way one hot "
            "search cannot be specified at the same time.",
            0);
    }
    std::optional<std::vector<Term>> storage;
    std::vector<Term> const& terms = da_job::WithPenalties(given, storage);

    std::vector<OneHotRun> runs;
    for (std::size_t k = 0; k < terms.size(); ++k) {
        if (auto run = da_job::EvenOneHotRun(terms[k].first, k)) runs.push_back(*run);
    }

    // The chain of step-1 runs covering 0, 1, ... without gaps.
    std::vector<OneHotRun> unit;
    for (auto const& r : runs) {
        if (r.step == 1) unit.push_back(r);
    }
    std::stable_sort(unit.begin(), unit.end(),
                     [](OneHotRun const& a, OneHotRun const& b) { return a.first < b.first; });
    std::vector<OneHotRun> chain;
    std::size_t expected = 0;
    for (auto const& r : unit) {
        if (r.first > expected) break;
        if (r.first < expected) continue;
        chain.push_back(r);
        expected = r.last + 1;
    }

    std::vector<std::size_t> covered;
    if (one_way) {
        for (auto const& r : chain) {
            groups.one_way_numbers.push_back(r.last - r.first + 1);
            covered.push_back(r.constraint);
        }
    } else {
        std::vector<std::size_t> sizes;
        for (auto const& r : chain) {
            sizes.push_back(r.last - r.first + 1);
            if (r.last != r.first) covered.push_back(r.constraint);
        }
        std::size_t e = 0;
        std::size_t p = 0;
        while (p < sizes.size()) {
            std::size_t const f = sizes[p];
            if (f < 2 || sizes.size() - p < f) break;
            if (!std::all_of(sizes.begin() + p, sizes.begin() + p + f,
                             [f](std::size_t s) { return s == f; })) {
                break;
            }
            std::vector<std::size_t> columns;
            for (std::size_t c = 0; c < f; ++c) {
                auto it = std::find_if(runs.begin(), runs.end(), [&](OneHotRun const& r) {
                    return r.first == e + c && r.last == e + c + f * (f - 1) && r.step == f;
                });
                if (it == runs.end()) break;
                columns.push_back(it->constraint);
            }
            if (columns.size() != f) break;
            groups.two_way_numbers.push_back(f * f);
            covered.insert(covered.end(), columns.begin(), columns.end());
            e += f * f;
            p += f;
        }
    }
    std::sort(covered.begin(), covered.end());
    covered.erase(std::unique(covered.begin(), covered.end()), covered.end());
    groups.grouped_constraints = std::move(covered);
    return groups;
}

LIBTARRO_INSTANTIATE_DA34_CLIENT(DA4Version, DA4SolverClientParameters)
template fujitsuDA4::OneHotGroups DA4Version::FindOneHotGroups<double, double>(
    std::vector<ConstraintTerm<Binary, double, double>> const&, bool, bool);

}  // namespace libtarro::client
