// Number and string texts of the JSON writer, and Object::Dump.
//
// Value texts by type: bool "true"/"false"; integers in decimal; double by
// ToString(double); float by std::to_string; strings quoted; Object by its
// sequential Dump; ranges by their sequential Serialize.

#include "client/json_writer.hpp"

#include <rapidjson/internal/dtoa.h>

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace libtarro::client::utility::json {

namespace {

template <class I>
std::string IntegerText(I value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::string ToString(int value) { return IntegerText(value); }
std::string ToString(long long value) { return IntegerText(value); }
std::string ToString(unsigned int value) { return IntegerText(value); }
std::string ToString(unsigned long value) { return IntegerText(value); }

std::string ToString(double value) {
    if (!std::isfinite(value)) {
        throw std::invalid_argument("JSON cannot represent a NaN or infinite number");
    }
    if (value == 0.0) return "0.0";  // also -0.0, which dtoa would sign
    char buffer[32];
    // 324 decimal places: never falls back to "0.0" for tiny values, so the
    // layout is RapidJSON's without a limit on decimal places.
    char* end = rapidjson::internal::dtoa(value, buffer, 324);
    return std::string(buffer, end);
}

std::string ToString(float value) {
    if (!std::isfinite(value)) {
        throw std::invalid_argument("JSON cannot represent a NaN or infinite number");
    }
    return std::to_string(value);
}

std::string Quote(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xf];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
    return out;
}

namespace detail {

std::size_t TaskLimit() {
    unsigned w = std::thread::hardware_concurrency();
    return w == 0 ? 1 : w;
}

}  // namespace detail

std::string Object::Dump(bool parallel) const {
    auto member_text = [this](std::size_t i) {
        Member const& m = members[i];
        std::string text = Quote(m.first);
        text += ':';
        text += m.second();
        return text;
    };
    std::string out = "{";
    std::size_t const n = members.size();
    if (parallel && n > 1) {
        // Member texts are never empty (they hold at least the key), so the
        // chunk join gives the same separators as sequential writing.
        detail::WriteChunked(out, n, [&](std::size_t first, std::size_t last) {
            std::string text;
            for (std::size_t i = first; i < last; ++i) {
                if (i != first) text += ',';
                text += member_text(i);
            }
            return text;
        });
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            if (i != 0) out += ',';
            out += member_text(i);
        }
    }
    out += '}';
    return out;
}

}  // namespace libtarro::client::utility::json
