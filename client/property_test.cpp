#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "client/client_error.hpp"

namespace libtarro::client {
namespace {

int CheckPositive(int const& v) {
    if (v <= 0) throw std::invalid_argument("must be > 0");
    return v;
}

struct Settings {
    int count_ = 1;
    std::optional<std::string> name_;
    std::string url_ = "a";
    NotCopied<bool> pending{true};

    Property<int> count = Stored<&Settings::count_, &CheckPositive>(this);
    Property<std::string, std::optional<std::string> const&> name = Stored<&Settings::name_>(this);
    Property<std::string> url{this, [](Settings const& s) -> std::string const& { return s.url_; },
                              [](Settings& s, std::string const& v) { s.url_ = v + "/"; }};
};

// A trivially copyable Property may be returned through a temporary and bound
// at the temporary's distance from its owner.
static_assert(!std::is_trivially_copy_constructible_v<Property<int>>);

// Copies and assignments of the owner must leave every accessor acting on the
// object it is a member of, never on the source.
TEST(PropertyTest, CopiedAndAssignedOwnersKeepTheirOwnBinding) {
    Settings a;
    a.count.set(5);
    a.name.set("x");
    a.url.set("u");

    Settings b = a;
    EXPECT_EQ(b.count.get(), 5);
    b.count.set(7);
    b.name.set("y");
    b.url.set("v");
    EXPECT_EQ(a.count.get(), 5);
    EXPECT_EQ(*a.name.get(), "x");
    EXPECT_EQ(a.url.get(), "u/");
    EXPECT_EQ(b.count_, 7);
    EXPECT_EQ(b.url_, "v/");

    Settings c;
    c = b;
    c.count.set(9);
    EXPECT_EQ(c.count_, 9);
    EXPECT_EQ(b.count_, 7);
    EXPECT_EQ(*c.name.get(), "y");

    Settings d = std::move(c);
    d.count.set(11);
    EXPECT_EQ(d.count_, 11);
    EXPECT_EQ(c.count_, 9);
}

TEST(PropertyTest, CheckedSetterRejectsBeforeStoring) {
    Settings s;
    EXPECT_THROW(s.count.set(0), std::invalid_argument);
    EXPECT_EQ(s.count.get(), 1);
}

TEST(PropertyTest, NotCopiedStartsFreshInCopiesAndKeepsItsValueOnAssignment) {
    Settings a;
    EXPECT_TRUE(*a.pending);
    Settings b = a;
    EXPECT_FALSE(*b.pending);
    *b.pending = false;
    a = b;
    EXPECT_TRUE(*a.pending);
}

}  // namespace
}  // namespace libtarro::client
