/*
 * Stores help texts by name and hands one out at most once per requested key. Add keeps the first
 * text given for a name and returns the table, so calls can be chained. Get notes every key it is
 * asked for in issued_keys, whether or not a text exists, and answers a repeated key with an empty
 * string. The pointers it returns for stored texts point into doc_texts, so they are valid only
 * while the table and that entry live.
 */
#include "python/docstrings.hpp"

#include <boost/format.hpp>

#include <utility>

namespace libtarro {

Docstrings& Docstrings::Add(std::string const& name, boost::format const& text) {
    // The text is rendered only for a new name, so a format with missing arguments throws only
    // when its text would be stored.
    if (!doc_texts.contains(name)) doc_texts.emplace(name, text.str());
    return *this;
}

Docstrings& Docstrings::Add(std::string const& name, boost::format const& first,
                            boost::format const& second) {
    // Checked before rendering, so that neither format is expanded for a name that is already
    // stored.
    if (doc_texts.contains(name)) return *this;
    return Add(name, first.str(), second.str());
}

Docstrings& Docstrings::Add(std::string const& name, std::string text) {
    doc_texts.try_emplace(name, std::move(text));
    return *this;
}

Docstrings& Docstrings::Add(std::string const& name, std::string const& first,
                            std::string const& second) {
    // The newline appears only after a non-empty first part: "" and "B" give "B", while "A" and
    // "B" give "A\nB".
    return Add(name, first.empty() ? second : first + "\n" + second);
}

char const* Docstrings::Get(std::string const& name) {
    if (!issued_keys.insert(name).second) return "";
    auto const found = doc_texts.find(name);
    return found == doc_texts.end() ? "no docstring" : found->second.c_str();
}

char const* Docstrings::Get(std::string const& name, std::string const& kind,
                            std::string const& coefficient) {
    // The parts are joined without a separator: "sum", "libtarro::Ising" and "int" give
    // "sumlibtarro::Isingint". Lookup then goes from this full key to name plus kind, then to the
    // plain name. Only the full key is marked as issued, so a fallback text can be served again
    // for another type.
    std::string const key = name + kind + coefficient;
    if (!issued_keys.insert(key).second) return "";
    if (auto found = doc_texts.find(key); found != doc_texts.end()) return found->second.c_str();
    if (auto found = doc_texts.find(name + kind); found != doc_texts.end()) {
        return found->second.c_str();
    }
    if (auto found = doc_texts.find(name); found != doc_texts.end()) return found->second.c_str();
    return "no docstring";
}

}  // namespace libtarro
