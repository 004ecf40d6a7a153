#include "core/docstrings.hpp"

#include <utility>

namespace libtarro {

Docstrings& Docstrings::Add(std::string const& name, std::string text) {
    texts_.try_emplace(name, std::move(text));
    return *this;
}

Docstrings& Docstrings::Add(std::string const& name, std::string const& first,
                            std::string const& second) {
    return Add(name, first.empty() ? second : first + "\n" + second);
}

char const* Docstrings::Get(std::string const& name) {
    if (!handed_out_.insert(name).second) return "";
    auto const found = texts_.find(name);
    return found == texts_.end() ? "no docstring" : found->second.c_str();
}

}  // namespace libtarro
