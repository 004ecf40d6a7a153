#include "python/common/version_gate.hpp"

#include <gtest/gtest.h>

namespace {

struct GateCase {
    char const* running;
    bool matches;
};

TEST(VersionGate, ComparesMajorMinorThenANonDigit) {
    GateCase const cases[] = {
        {"3.11", true},
        {"3.11.2", true},
        {"3.11.2 (main, Mar 13 2023, 12:18:29) [GCC 12.2.0]", true},
        {"3.11 (main...)", true},
        {"3.110", false},
        {"3.1", false},
        {"3.12.0", false},
        {"3.10.4", false},
        {"", false},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(libtarro::python::InterpreterVersionMatches("3.11", c.running), c.matches)
            << "running version: \"" << c.running << '"';
    }
}

}  // namespace
