/*
 * Builds a small record from a row list and checks what the generated members do together. Values
 * go in through an accessor's `set`, which runs the row's check, and are read back either through
 * `get` or straight from the stored `name_` member, so a test can tell which record was really
 * written. The tests cover reflection order, copying, and refusal at the edges of each check.
 */
#include "client/parameter_rows.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace libtarro::client {
namespace {

// `C` is a real enumerator, yet the `mode` row's `Below<2, ...>` refuses it: the check compares
// the underlying number, and 2 < 2 is false.
enum class Mode : unsigned { A = 0, B = 1, C = 2 };

// The commas inside a check such as `Within<1, 100, "...">` split it into several macro arguments,
// which `__VA_ARGS__` joins again. That works only because the check comes last; a bare comma in
// `init` would spill into the check.
#define LIBTARRO_TEST_ROWS(ROW, HIDDEN)                                         \
    ROW(std::optional<int>, count, {}, AtLeast<1, "count must be >= 1">)        \
    ROW(std::optional<std::chrono::seconds>, wait, std::chrono::seconds(10),    \
        Within<1, 100, "wait must be between 1 and 100">)                       \
    HIDDEN(std::optional<bool>, internal, {}, nullptr)                          \
    ROW(std::optional<double>, rate, {}, Above<0, "rate must be > 0">)          \
    ROW(std::optional<int>, width, {}, OneOf<"width must be 16 or 32", 16, 32>) \
    ROW(std::optional<Mode>, mode, {}, Below<2, "mode is out of range">)        \
    ROW(std::string, label, "x", nullptr)
struct Record {
    LIBTARRO_PARAMETER_RECORD(Record, LIBTARRO_TEST_ROWS)
};
#undef LIBTARRO_TEST_ROWS

TEST(ParameterRowsTest, ReflectionListsTheRowsInOrderWithoutHiddenOnes) {
    std::vector<std::string> names;
    // The second parameter is `auto` because the member pointer's type changes with the row's
    // value type.
    Record::ForEachAccessor([&](char const* name, auto) { names.emplace_back(name); });
    EXPECT_EQ(names, (std::vector<std::string>{"count", "wait", "rate", "width", "mode", "label"}));
}

TEST(ParameterRowsTest, InitialValuesAndAccessorsOfTheCopy) {
    Record a;
    EXPECT_FALSE(a.count.get());
    EXPECT_EQ(a.wait.get(), std::optional(std::chrono::seconds(10)));
    EXPECT_EQ(a.label.get(), "x");
    a.count.set(3);
    a.internal.set(true);

    // The hidden `internal` value must travel with the copy, while later sets on `b` must leave
    // `a` at 3 and "x".
    Record b = a;
    b.count.set(4);
    b.label.set("y");
    EXPECT_EQ(a.count_, 3);
    EXPECT_EQ(a.label_, "x");
    EXPECT_EQ(b.count_, 4);
    EXPECT_EQ(b.internal_, std::optional(true));
}

// Each check refuses exactly the values outside its rule, with the row's
// message, and stores nothing then; NaN fails `Above` only.
TEST(ParameterRowsTest, ChecksRefuseOutsideValuesAndKeepTheStoredOne) {
    double const nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        char const* what;
        std::function<void(Record&)> set;
        char const* message;  // nullptr: accepted
    };
    // 1e-300 passes because the comparison is made in floating point; truncated to an integer it
    // would be 0 and refused.
    Case const cases[] = {
        {"count 1", [](Record& r) { r.count.set(1); }, nullptr},
        {"count 0", [](Record& r) { r.count.set(0); }, "count must be >= 1"},
        {"wait 1 s", [](Record& r) { r.wait.set(std::chrono::seconds(1)); }, nullptr},
        {"wait 100 s", [](Record& r) { r.wait.set(std::chrono::seconds(100)); }, nullptr},
        {"wait 0 s", [](Record& r) { r.wait.set(std::chrono::seconds(0)); },
         "wait must be between 1 and 100"},
        {"wait 101 s", [](Record& r) { r.wait.set(std::chrono::seconds(101)); },
         "wait must be between 1 and 100"},
        {"rate tiny", [](Record& r) { r.rate.set(1e-300); }, nullptr},
        {"rate 0", [](Record& r) { r.rate.set(0.0); }, "rate must be > 0"},
        {"rate NaN", [nan](Record& r) { r.rate.set(nan); }, "rate must be > 0"},
        {"width 32", [](Record& r) { r.width.set(32); }, nullptr},
        {"width 24", [](Record& r) { r.width.set(24); }, "width must be 16 or 32"},
        {"mode B", [](Record& r) { r.mode.set(Mode::B); }, nullptr},
        {"mode C", [](Record& r) { r.mode.set(Mode::C); }, "mode is out of range"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh record per case keeps an accepted value from leaking into the next one, so the
        // optionals without an initial value must still be empty after a refusal.
        Record r;
        Record const before = r;
        if (!c.message) {
            EXPECT_NO_THROW(c.set(r));
            continue;
        }
        // Caught by hand because the message is compared too. `ADD_FAILURE` does not throw, so the
        // stored values are still compared afterwards.
        try {
            c.set(r);
            ADD_FAILURE() << "accepted";
        } catch (std::invalid_argument const& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(r.count_, before.count_);
        EXPECT_EQ(r.wait_, before.wait_);
        EXPECT_FALSE(r.rate_);
        EXPECT_FALSE(r.width_);
        EXPECT_FALSE(r.mode_);
    }
    // Here a value was already set: the refused -5 must leave the earlier 1 rather than clear it.
    Record r;
    r.count.set(1);
    EXPECT_THROW(r.count.set(-5), std::invalid_argument);
    EXPECT_EQ(r.count_, 1);
}

}  // namespace
}  // namespace libtarro::client
