#pragma once
// Help texts of the Python classes: a declaration fills a table before it
// registers a class and asks it for each member's text as it registers it.

#include <string>
#include <unordered_map>
#include <unordered_set>

namespace libtarro {

class Docstrings {
public:
    /// Stores `text` under `name`; a name already present keeps its first text.
    Docstrings& Add(std::string const& name, std::string text);
    /// Stores `first`, a line break when `first` is not empty, and `second`.
    Docstrings& Add(std::string const& name, std::string const& first, std::string const& second);

    /// The text for `name` on its first request ("no docstring" when there is
    /// none), the empty text on every later request, so that only the first
    /// overload of a member carries a docstring. The returned text lives as long
    /// as the table.
    char const* Get(std::string const& name);

private:
    std::unordered_set<std::string> handed_out_;
    std::unordered_map<std::string, std::string> texts_;
};

}  // namespace libtarro
