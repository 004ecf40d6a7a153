#pragma once
// A constexpr two-way table between the values of an enumeration and the texts
// a service or a user reads and writes: one table serves the request writer,
// the reply reader and the binding.

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace libtarro::client {

/// Pairs of (value, text), each value and each text at most once. The throwing
/// look-ups raise std::out_of_range "bimap<>: invalid key" for a value or text
/// outside the table; the Find forms return nothing instead.
///
///     inline constexpr TextTable<Stats, 2> kStatsTable{{{{Stats::None, "none"},
///                                                       {Stats::Full, "full"}}}};
template <class Enum, std::size_t N>
class TextTable {
public:
    using Entry = std::pair<Enum, std::string_view>;
    constexpr explicit TextTable(std::array<Entry, N> entries) : entries_(entries) {}

    constexpr std::optional<std::string_view> FindText(Enum value) const noexcept {
        for (auto const& [v, text] : entries_) {
            if (v == value) return text;
        }
        return std::nullopt;
    }
    constexpr std::optional<Enum> FindValue(std::string_view text) const noexcept {
        for (auto const& [v, t] : entries_) {
            if (t == text) return v;
        }
        return std::nullopt;
    }

    std::string_view ToText(Enum value) const {
        if (auto text = FindText(value)) return *text;
        throw std::out_of_range("bimap<>: invalid key");
    }
    Enum FromText(std::string_view text) const {
        if (auto value = FindValue(text)) return *value;
        throw std::out_of_range("bimap<>: invalid key");
    }

    constexpr std::array<Entry, N> const& entries() const noexcept { return entries_; }

private:
    std::array<Entry, N> entries_;
};

}  // namespace libtarro::client
