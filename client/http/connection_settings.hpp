#pragma once
// The connection settings of an HTTP service client, stored once: url, token,
// proxy, read_timeout and the files the request and the response are written
// to, each with its owner-relative `Property`. A client derives from
// `ConnectionSettings<Rules>`, where `Rules` states what the services do
// differently:
//
//     struct Rules {
//         static constexpr char const* kInitial = "";   // the url before one is set
//         static std::string Check(std::string const& url);  // the url setter's check
//         static void CheckToken(std::string const&);   // optional: the token setter's
//     };
//
// Each service keeps its own refusal messages in its rule. The values are
// plain members, so a client copies with its defaulted operations and its
// copy's accessors act on the copy.

#include <optional>
#include <string>

#include "client/client_error.hpp"

namespace libtarro::client {

namespace detail {

/// `Rules::CheckToken`, or no check.
template <class Rules>
constexpr auto TokenCheck() {
    if constexpr (requires { &Rules::CheckToken; }) {
        return &Rules::CheckToken;
    } else {
        return nullptr;
    }
}

}  // namespace detail

template <class Rules>
class ConnectionSettings {
public:
    std::string url_ = Rules::kInitial;
    std::string token_;
    std::optional<std::string> proxy_;
    double read_timeout_ = kDefaultReadTimeout;
    std::optional<std::string> write_request_data_;
    std::optional<std::string> write_response_data_;

    Property<std::string> url = Stored<&ConnectionSettings::url_, &Rules::Check>(this);
    Property<std::string> token =
        Stored<&ConnectionSettings::token_, detail::TokenCheck<Rules>()>(this);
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
