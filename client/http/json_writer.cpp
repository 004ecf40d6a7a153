// Number and string texts of the JSON writer, and Object::Dump.
//
// Value texts by type: bool "true"/"false"; integers in decimal; double by
// ToString(double); float by std::to_string; strings quoted; Object by its
// sequential Dump; ranges by their sequential Serialize.

#include "client/http/json_writer.hpp"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string_view>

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
    if (value == 0.0) return "0.0";  // also -0.0
    // The shortest digits that read back as `value` (std::to_chars), laid out
    // by the rules in the header; Grisu2 sometimes gives a longer digit string
    // (1.2300000000000002e22 for 1.23e22).
    char buffer[40];
    auto const result =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::scientific);
    std::string_view const text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    std::size_t const e = text.find('e');
    std::string out;
    std::string digits;
    for (char c : text.substr(0, e)) {
        if (c == '-') {
            out += '-';
        } else if (c != '.') {
            digits += c;
        }
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    int exponent = 0;
    std::string_view const exponent_text = text.substr(e + 1);
    std::from_chars(exponent_text.data() + (exponent_text[0] == '+' ? 1 : 0),
                    exponent_text.data() + exponent_text.size(), exponent);
    // value = d1.d2...dn x 10^exponent; kk is the position of the point
    // counted from the first digit.
    int const n = static_cast<int>(digits.size());
    int const kk = exponent + 1;
    if (kk >= n && kk <= 21) {
        out += digits;
        out.append(static_cast<std::size_t>(kk - n), '0');
        out += ".0";
    } else if (kk > 0 && kk <= 21) {
        out += digits.substr(0, static_cast<std::size_t>(kk));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(kk));
    } else if (kk > -6 && kk <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out += digits;
    } else {
        out += digits[0];
        if (n > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += IntegerText(kk - 1);
    }
    return out;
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
