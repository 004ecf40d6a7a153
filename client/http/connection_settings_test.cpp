#include "client/http/connection_settings.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace libtarro::client {
namespace {

struct SlashRules {
    static constexpr char kInitial[] = "http://127.0.0.1:1/";
    static std::string Check(std::string const& v) {
        if (v.empty()) throw std::invalid_argument("url is empty");
        return v.back() == '/' ? v : v + "/";
    }
};

struct TokenRules {
    static constexpr char const* kInitial = "";
    static void Check(std::string const&) {}
    static void CheckToken(std::string const& v) {
        if (v.empty()) throw std::invalid_argument("token is not provided.");
    }
};

/// The rules of the services with an unset url (None), with an ignored empty
/// url, and without a token.
struct OptionalUrlRules : NonEmptyUrl {
    static constexpr bool kOptionalUrl = true;
};
struct IgnoredEmptyUrlRules {
    static constexpr bool kEmptyUrlIgnored = true;
};
struct NoTokenRules : NonEmptyUrl {
    static constexpr char kInitial[] = "http://127.0.0.1:1";
    static constexpr bool kToken = false;
};

template <class S>
concept HasToken = requires(S& s) {
    s.token;
};

/// A client with a member of its own before the settings base, so that the
/// settings do not sit at the start of their owner.
struct Client : std::string, ConnectionSettings<SlashRules> {
    int other = 0;
};

TEST(ConnectionSettingsTest, RulesDecideTheInitialUrlAndTheChecks) {
    Client client;
    EXPECT_EQ(client.url.get(), "http://127.0.0.1:1/");
    client.url.set("http://127.0.0.2:2");
    EXPECT_EQ(client.url_, "http://127.0.0.2:2/");
    EXPECT_THROW(client.url.set(""), std::invalid_argument);
    EXPECT_EQ(client.url_, "http://127.0.0.2:2/");
    client.token.set("");  // no token check in these rules

    ConnectionSettings<TokenRules> checked;
    EXPECT_EQ(checked.url.get(), "");
    checked.url.set("");
    checked.token.set("t");
    EXPECT_THROW(checked.token.set(""), std::invalid_argument);
    EXPECT_EQ(checked.token_, "t");
    EXPECT_THROW(checked.read_timeout.set(-1.0), std::invalid_argument);
}

TEST(ConnectionSettingsTest, CopiesActOnTheirOwnValues) {
    Client source;
    source.proxy.set("http://127.0.0.2:3");
    source.write_request_data.set("request.json");
    Client copy = source;
    copy.proxy.set("http://127.0.0.2:4");
    copy.read_timeout.set(5.0);
    EXPECT_EQ(source.proxy.get(), "http://127.0.0.2:3");
    EXPECT_EQ(copy.proxy.get(), "http://127.0.0.2:4");
    EXPECT_EQ(source.read_timeout.get(), kDefaultReadTimeout);
    EXPECT_EQ(copy.write_request_data.get(), "request.json");
    source = copy;
    EXPECT_EQ(source.read_timeout.get(), 5.0);
    source.url.set("http://127.0.0.2:5");
    EXPECT_EQ(copy.url.get(), "http://127.0.0.1:1/");
}

TEST(ConnectionSettingsTest, UrlRulesOfTheServices) {
    ConnectionSettings<OptionalUrlRules> optional;
    EXPECT_FALSE(optional.url.get().has_value());
    EXPECT_THROW(optional.url.set(""), std::invalid_argument);
    EXPECT_FALSE(optional.url_.has_value());
    optional.url.set("http://127.0.0.2:2");
    EXPECT_EQ(optional.url.get(), "http://127.0.0.2:2");

    ConnectionSettings<IgnoredEmptyUrlRules> ignoring;
    EXPECT_EQ(ignoring.url.get(), "");
    ignoring.url.set("http://127.0.0.2:3");
    ignoring.url.set("");
    EXPECT_EQ(ignoring.url.get(), "http://127.0.0.2:3");
    ConnectionSettings<IgnoredEmptyUrlRules> copy = ignoring;
    copy.url.set("http://127.0.0.2:4");
    EXPECT_EQ(ignoring.url.get(), "http://127.0.0.2:3");

    ConnectionSettings<NoTokenRules> no_token;
    static_assert(!HasToken<ConnectionSettings<NoTokenRules>>);
    static_assert(HasToken<ConnectionSettings<OptionalUrlRules>>);
    EXPECT_EQ(no_token.url.get(), "http://127.0.0.1:1");
    EXPECT_THROW(no_token.url.set(""), std::invalid_argument);
}

}  // namespace
}  // namespace libtarro::client
