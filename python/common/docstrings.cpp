#include "python/common/docstrings.hpp"

#include <algorithm>
#include <boost/format.hpp>
#include <stdexcept>
#include <utility>
#include <vector>

namespace libtarro {

namespace {

bool IsKeyCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

}  // namespace

std::string FillText(std::string_view text, std::initializer_list<TextValue> values) {
    std::vector<bool> used(values.size(), false);
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t const open = text.find('{', at);
        if (open == std::string_view::npos) break;
        std::size_t close = open + 1;
        while (close < text.size() && IsKeyCharacter(text[close])) ++close;
        out.append(text.substr(at, open + 1 - at));
        at = open + 1;
        if (close == open + 1 || close == text.size() || text[close] != '}') continue;
        std::string_view const key = text.substr(open + 1, close - open - 1);
        auto const found = std::find_if(values.begin(), values.end(),
                                        [key](TextValue const& v) { return v.key == key; });
        if (found == values.end()) {
            throw std::logic_error("help text placeholder {" + std::string(key) + "} has no value");
        }
        used[found - values.begin()] = true;
        out.pop_back();  // the '{'
        out.append(found->value);
        at = close + 1;
    }
    out.append(text.substr(at));
    for (std::size_t i = 0; i < used.size(); ++i) {
        if (!used[i]) {
            throw std::logic_error("help text has no placeholder {" +
                                   std::string(values.begin()[i].key) + "}");
        }
    }
    return out;
}

Docstrings& Docstrings::Add(std::string const& name, boost::format const& text) {
    if (!doc_texts.contains(name)) doc_texts.emplace(name, text.str());
    return *this;
}

Docstrings& Docstrings::Add(std::string const& name, boost::format const& first,
                            boost::format const& second) {
    if (doc_texts.contains(name)) return *this;
    return Add(name, first.str(), second.str());
}

Docstrings& Docstrings::Add(std::string const& name, std::string text) {
    doc_texts.try_emplace(name, std::move(text));
    return *this;
}

Docstrings& Docstrings::Add(std::string const& name, std::string const& first,
                            std::string const& second) {
    return Add(name, first.empty() ? second : first + "\n" + second);
}

char const* Docstrings::Get(std::string const& name) {
    if (!issued_keys.insert(name).second) return "";
    auto const found = doc_texts.find(name);
    return found == doc_texts.end() ? "no docstring" : found->second.c_str();
}

char const* Docstrings::Get(std::string const& name, std::string const& kind,
                            std::string const& coefficient) {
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
