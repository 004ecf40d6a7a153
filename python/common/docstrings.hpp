#pragma once
// Help texts of the Python classes: a declaration fills a table before it
// registers a class and asks it for each member's text as it registers it.
//
// A table hands each key's text out once: the first registration of a name
// gets the text, later registrations of the same name (further overloads) get
// an empty docstring. A key without a text yields "no docstring".

#include <boost/format/format_fwd.hpp>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace libtarro {

/// One named value of a help-text template.
struct TextValue {
    std::string_view key;
    std::string_view value;
};

/// `text` with every placeholder "{key}" (a key is lower-case letters, digits
/// and '_') replaced by the value of that key; values are inserted as they are,
/// so a brace inside a value is never a placeholder, and a brace that does not
/// open a placeholder stays. Throws std::logic_error when a placeholder has no
/// value or a value has no placeholder: a misspelt key fails at import instead
/// of reaching a help text.
std::string FillText(std::string_view text, std::initializer_list<TextValue> values);

struct Docstrings {
    /// Keys whose text has been handed out.
    std::unordered_set<std::string> issued_keys;
    /// Key -> text.
    std::unordered_map<std::string, std::string> doc_texts;

    /// Stores the formatted `text` under `name`; a name already present keeps
    /// its first text. Placeholders ("%1%") must be filled by the caller.
    Docstrings& Add(std::string const& name, boost::format const& text);
    /// Stores `first`, a line break when `first` is not empty, and `second`
    /// (a signature line and a body, or an empty first part and a body).
    Docstrings& Add(std::string const& name, boost::format const& first,
                    boost::format const& second);

    /// The same with plain texts.
    Docstrings& Add(std::string const& name, std::string text);
    Docstrings& Add(std::string const& name, std::string const& first, std::string const& second);

    /// The text for `name` on its first request ("no docstring" when there is
    /// none), the empty text on every later request. The returned text lives as
    /// long as the table.
    char const* Get(std::string const& name);

    /// Typed request of binders that declare one class per instantiation: the
    /// key is name + kind + coefficient ("libtarro::Binary", "double"). The
    /// text is looked up under the full key, then name + kind, then name.
    char const* Get(std::string const& name, std::string const& kind,
                    std::string const& coefficient);
};

}  // namespace libtarro
