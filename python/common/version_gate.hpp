#pragma once

#include <string_view>

namespace libtarro::python {

/// True when `running` (the interpreter's version string) names the same
/// major.minor release as `compiled` ("3.11"): it must begin with `compiled`
/// and the next character, if any, must not be a digit ("3.110" is another
/// release, "3.11.2" and "3.11 (main, ...)" are this one).
constexpr bool InterpreterVersionMatches(std::string_view compiled, std::string_view running) {
    if (running.substr(0, compiled.size()) != compiled) return false;
    if (running.size() == compiled.size()) return true;
    char const next = running[compiled.size()];
    return next < '0' || next > '9';
}

}  // namespace libtarro::python
