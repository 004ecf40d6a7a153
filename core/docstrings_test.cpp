#include "core/docstrings.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Docstrings, FirstRequestGetsTheTextLaterOnesNothing) {
    libtarro::Docstrings table;
    table.Add("evaluate", "evaluate(self, object)", "Energy of a solution.")
        .Add("to_Poly", "", "Converts to a polynomial.")
        .Add("evaluate", "replaced?");  // the first text stays

    EXPECT_EQ(std::string(table.Get("evaluate")), "evaluate(self, object)\nEnergy of a solution.");
    EXPECT_EQ(std::string(table.Get("evaluate")), "");
    EXPECT_EQ(std::string(table.Get("to_Poly")), "Converts to a polynomial.");
    EXPECT_EQ(std::string(table.Get("size")), "no docstring");
    EXPECT_EQ(std::string(table.Get("size")), "");
}

}  // namespace
