#pragma once
// The connection settings of an HTTP service client, stored once: url, token,
// proxy, read_timeout and the files the request and the response are written
// to, each with its owner-relative `Property`. A client derives from
// `ConnectionSettings<UrlRule>`, where `UrlRule` states what the services do
// differently with a url:
//
//     struct UrlRule {
//         static constexpr char const* kInitial = "";   // the url before one is set
//         static std::string Check(std::string const& url);  // the setter's check
//     };
//
// Each service keeps its own refusal messages in its rule. The values are
// plain members, so a client copies with its defaulted operations and its
// copy's accessors act on the copy.

#include <optional>
#include <string>

#include "client/client_error.hpp"

namespace libtarro::client {

template <class UrlRule>
class ConnectionSettings {
public:
    std::string url_ = UrlRule::kInitial;
    std::string token_;
    std::optional<std::string> proxy_;
    double read_timeout_ = kDefaultReadTimeout;
    std::optional<std::string> write_request_data_;
    std::optional<std::string> write_response_data_;

    Property<std::string> url = Stored<&ConnectionSettings::url_, &UrlRule::Check>(this);
    Property<std::string> token = Stored<&ConnectionSettings::token_>(this);
    Property<std::string, std::optional<std::string> const&> proxy =
        Stored<&ConnectionSettings::proxy_>(this);
    Property<double, double> read_timeout =
        Stored<&ConnectionSettings::read_timeout_, &detail::CheckReadTimeout, double>(this);
    Property<std::string, std::optional<std::string> const&> write_request_data =
        Stored<&ConnectionSettings::write_request_data_>(this);
    Property<std::string, std::optional<std::string> const&> write_response_data =
        Stored<&ConnectionSettings::write_response_data_>(this);
};

}  // namespace libtarro::client
