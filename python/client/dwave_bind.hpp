#pragma once
// The declaration that the two D-Wave client classes share, and their version
// text.

#include <memory>
#include <optional>
#include <string>

#include "client/dwave/dwave_client.hpp"
#include "client/dwave/ocean_bridge.hpp"
#include "python/client/client_result.hpp"
#include "python/client/declare_client.hpp"
#include "python/client/dwave_doc.hpp"
#include "python/common/common.hpp"

namespace libtarro::python {

/// The version of a D-Wave client: its solver when one is set, else the
/// solver the service names.
template <class Client>
struct DWaveVersion {
    static std::string Get(Client const& client) {
        auto const& solver = client.connection.solver;
        if (solver && !solver->empty()) return *solver;
        return client::dwave::GetSolverId(client);
    }
};
template <>
struct VersionAdapter<client::DWaveSamplerClient> : DWaveVersion<client::DWaveSamplerClient> {};
template <>
struct VersionAdapter<client::LeapHybridSamplerClient>
    : DWaveVersion<client::LeapHybridSamplerClient> {};

/// The classes of a D-Wave client named `name`: the client with `__init__`,
/// the connection settings, `solver`, `solver_names` and `parameters`; its
/// result, ClientSolution (first client only) and timing with `__call__`. The
/// caller adds the timing fields.
template <class Client>
ClientClasses<Client> DeclareDWaveClient(py::module_& m, std::string const& name,
                                         DWaveClientDocstrings& docs) {
    return DeclareClient<Client>(
        m, name, {docs.client, docs.result, docs.timing}, {.settings = {"url", "token", "proxy"}},
        [&](py::class_<Client>& c) {
            c.def(py::init([](std::string const& token, std::string const& solver,
                              std::string const& url, std::string const& proxy) {
                      Client client("");
                      if (!token.empty()) client.token.set(token);
                      if (!solver.empty()) client.solver.set(solver);
                      if (!url.empty()) client.url.set(url);
                      if (!proxy.empty()) client.proxy.set(proxy);
                      return std::make_unique<Client>(std::move(client));
                  }),
                  py::arg("token") = "", py::arg("solver") = "", py::arg("url") = "",
                  py::arg("proxy") = "");
            DefAccessorProperty(c, "solver", &Client::solver, docs.client);
            c.def_property_readonly(
                "solver_names", [](Client& client) { return client.solver_names.get(); },
                docs.client.Get("solver_names"));
            DefParameters(c, docs.client);
        });
}

}  // namespace libtarro::python
