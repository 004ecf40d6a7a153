#include "python/common/docstrings.hpp"

#include <gtest/gtest.h>

#include <boost/format.hpp>
#include <stdexcept>
#include <string>

#include "python/client/client_docs.hpp"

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

namespace {

using boost::format;
using libtarro::Docstrings;

TEST(Docstrings, FormatsJoinTwoPartsOnlyAfterANonEmptyFirstPart) {
    Docstrings table;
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
    EXPECT_THROW(table.Add("x", format("%1% and %2%") % "one"), boost::io::too_few_args);
}

TEST(Docstrings, TypedKeysFallBackToKindAndPlainName) {
    Docstrings table;
    table.Add("sum", "any kind")
        .Add("sumlibtarro::Ising", "spins")
        .Add("sumlibtarro::Isingint", "int spins");
    struct Case {
        char const* kind;
        char const* coefficient;
        char const* first;
    };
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

namespace {

using libtarro::FillText;

TEST(FillText, ReplacesEveryPlaceholderAndLeavesOtherBracesAlone) {
    struct Case {
        char const* text;
        char const* expected;
    };
    // Values: client = "ABSClient", example = a text that itself holds braces
    // and a placeholder-like word, which must be inserted untouched.
    Case const cases[] = {
        {"{client}", "ABSClient"},
        {"A {client} and a {client}Result.", "A ABSClient and a ABSClientResult."},
        {"{client}{example}", "ABSClient>>> f\"{s.energy} {client}\""},
        // Braces that do not enclose a key stay, as in the examples' f-strings.
        {"{client} {s.energy} {} { x } {Upper} {example",
         "ABSClient {s.energy} {} { x } {Upper} {example"},
        {"{{client}}", "{ABSClient}"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        bool const uses_example = std::string(c.text).find("{example}") != std::string::npos;
        std::string const filled =
            uses_example ? FillText(c.text, {{"client", "ABSClient"},
                                             {"example", ">>> f\"{s.energy} {client}\""}})
                         : FillText(c.text, {{"client", "ABSClient"}});
        EXPECT_EQ(filled, c.expected);
    }
}

TEST(FillText, AMisspeltKeyFailsEitherWay) {
    // A placeholder without a value, and a value its text never asks for.
    EXPECT_THROW(FillText("Set to {default_ulr}.", {{"default_url", "x"}}), std::logic_error);
    EXPECT_THROW(FillText("{client}", {{"client", "A"}, {"article", "The"}}), std::logic_error);
    EXPECT_THROW(FillText("{client}", {}), std::logic_error);
    EXPECT_EQ(FillText("no placeholder", {}), "no placeholder");
}

}  // namespace

namespace {

namespace shared = libtarro::python::client_docs;

// Each shared text takes exactly the keys its comment names: FillText throws
// on a placeholder without a value and on a value without a placeholder, so a
// misspelt or forgotten placeholder fails here rather than at import.
TEST(ClientDocs, EachSharedTextTakesItsKeys) {
    struct Case {
        char const* name;
        std::string (*fill)();
        char const* contains;
    };
    Case const cases[] = {
        {"kApiUrl",
         [] {
             return FillText(shared::kApiUrl, {{"service", "ABS"}, {"default_url", "U"}});
         },
         "API URL for ABS client.\nSet to U by default."},
        {"kParametersOf",
         [] {
             return FillText(shared::kParametersOf, {{"client", "C"}});
         },
         ":class:`~kestrin.client.CParameters`"},
        {"kResultClass",
         [] {
             return FillText(shared::kResultClass, {{"client", "C"}});
         },
         ":obj:`~kestrin.client.C`."},
        {"kResultTiming",
         [] {
             return FillText(shared::kResultTiming, {{"client", "C"}});
         },
         ":obj:`~kestrin.client.CResultTiming`"},
        {"kSolutions",
         [] {
             return FillText(shared::kSolutions, {{"article", "The"}});
         },
         "The list of solutions."},
        {"kAnnealingTimeMs",
         [] {
             return FillText(shared::kAnnealingTimeMs, {{"instead", "\nUse x."}});
         },
         "milliseconds.\nUse x.\n\n:type:"},
        {"ModelArgs", [] { return shared::ModelArgs("polynomial"); }, "    polynomial (:obj:"},
        {"SolveText", [] { return shared::SolveText("C", "        >>> {s.x}\n"); },
         "Args:\n    poly (:obj:"},
        {"SolveText", [] { return shared::SolveText("C", "        >>> {s.x}\n"); },
         "matrix.\n\nReturns:\n    :obj:`~kestrin.client.CResult`"},
        {"SolveText", [] { return shared::SolveText("C", "        >>> {s.x}\n"); },
         ".. code-block:: python\n\n        >>> {s.x}\n"},
        {"SolveText", [] { return shared::SolveText("C", "        >>> x\n"); },
         "execution.\n\n.. admonition:: Example\n\n    .. code-block:: python\n\n        >>> x\n"},
        {"SolveText",
         [] { return shared::SolveText("C", "        >>> x\n", shared::kExampleSection); },
         "execution.\n\nExample:\n\n    .. code-block:: python\n\n        >>> x\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        ASSERT_NO_THROW(text = c.fill());
        EXPECT_NE(text.find(c.contains), std::string::npos) << text;
    }
}

}  // namespace
