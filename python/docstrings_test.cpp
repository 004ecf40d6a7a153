/*
 * Checks the rules of the docstring table: the first text for a name wins, a key yields its text
 * once, two-part texts are joined by a newline, and typed keys fall back to less specific ones.
 * Each test fills its own local table, because Get changes the table's state and the order of
 * requests decides the results.
 */
#include "python/docstrings.hpp"

#include <gtest/gtest.h>

#include <boost/format.hpp>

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
    // A name without a text is also marked by its first request, so the notice appears once and
    // the next request gets an empty string.
    EXPECT_EQ(std::string(table.Get("size")), "no docstring");
    EXPECT_EQ(std::string(table.Get("size")), "");
}

}  // namespace

namespace {

using boost::format;
using libtarro::Docstrings;

TEST(Docstrings, FormatsJoinTwoPartsOnlyAfterANonEmptyFirstPart) {
    Docstrings table;
    // Both "url" entries have an empty first part, so no newline is put in front of the text, and
    // the second entry is dropped because the name is taken.
    table.Add("__class__", format("A client of %1%.") % "ABS")
        .Add("solve", format("solve(*args, **kwargs)"), format("Solves a model."))
        .Add("url", format(""), format("Set or get the URL."))
        .Add("url", format(""), format("ignored"))
        .Add("__init__", format(""));
    EXPECT_EQ(std::string(table.Get("__class__")), "A client of ABS.");
    EXPECT_EQ(std::string(table.Get("solve")), "solve(*args, **kwargs)\nSolves a model.");
    EXPECT_EQ(std::string(table.Get("url")), "Set or get the URL.");
    // An empty text is a text, not a missing one.
    EXPECT_EQ(std::string(table.Get("__init__")), "");
}

TEST(Docstrings, UnfilledPlaceholdersFail) {
    Docstrings table;
    // The name is new, so Add renders the format, and Boost throws because %2% has no argument.
    // With "x" already stored, the format would not be rendered and nothing would be thrown.
    EXPECT_THROW(table.Add("x", format("%1% and %2%") % "one"), boost::io::too_few_args);
}

TEST(Docstrings, TypedKeysFallBackToKindAndPlainName) {
    Docstrings table;
    // The longer names are the joined keys that the three-argument Get builds, from name plus kind
    // up to name plus kind plus coefficient.
    table.Add("sum", "any kind")
        .Add("sumlibtarro::Ising", "spins")
        .Add("sumlibtarro::Isingint", "int spins");
    struct Case {
        char const* kind;
        char const* coefficient;
        char const* first;
    };
    // One case for each lookup level. Binary with double finds neither longer key and ends at
    // "sum"; Ising with double stops at "sumlibtarro::Ising"; Ising with int matches the full key
    // at once.
    for (Case const& c : {Case{"libtarro::Binary", "double", "any kind"},
                          Case{"libtarro::Ising", "double", "spins"},
                          Case{"libtarro::Ising", "int", "int spins"}}) {
        SCOPED_TRACE(std::string(c.kind) + c.coefficient);
        EXPECT_EQ(std::string(table.Get("sum", c.kind, c.coefficient)), c.first);
        EXPECT_EQ(std::string(table.Get("sum", c.kind, c.coefficient)), "");
    }
    // Another instantiation is a new key; the plain name is still unissued.
    EXPECT_EQ(std::string(table.Get("sum", "libtarro::Binary", "int")), "any kind");
    EXPECT_EQ(std::string(table.Get("sum")), "any kind");
    EXPECT_EQ(std::string(table.Get("missing", "libtarro::Binary", "int")), "no docstring");
}

}  // namespace
