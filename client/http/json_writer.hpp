#pragma once
// Compact JSON text for request bodies.
//
// `Object` is an ordered list of (key, writer) members whose texts are produced
// only when the object is dumped; `Serialize` writes a range as a JSON array.
// Both may split a large input into contiguous chunks written by one task each
// (at most one per hardware thread) and join the chunk texts in input order, so
// parallel and sequential writing give byte-identical text. Nested objects and
// ranges are always written sequentially inside their parent's task.
//
// Writers made by `Append` own a copy of their value. A writer added directly to
// `members` may refer to caller data, which must then stay alive and unchanged
// until the last `Dump` has returned.
//
// No text is defined for NaN or infinite numbers, which JSON cannot represent:
// writing one throws std::invalid_argument.

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <future>
#include <iterator>
#include <numeric>
#include <ranges>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace libtarro::client::utility::json {

std::string ToString(int value);
std::string ToString(long long value);
std::string ToString(unsigned int value);
std::string ToString(unsigned long value);
/// The shortest digits that read back as the same double, in the layout:
/// "0.0" for either zero, "3.0", "123.456", "0.000001", "1e-7", "1.5e-7",
/// "1e21", "1.23e22" (plain notation for 1e-6 <= |v| < 1e21).
std::string ToString(double value);
/// Fixed notation with six decimals, as std::to_string gives it.
std::string ToString(float value);

/// `text` between double quotes, with quotation mark, reverse solidus and the
/// control characters U+0000 to U+001F escaped; other bytes copied unchanged.
std::string Quote(std::string_view text);

class Object;

namespace detail {

template <class T>
concept Range = requires(T const& r) {
    std::begin(r);
    std::end(r);
};

template <class T>
concept StringLike = std::is_convertible_v<T const&, std::string_view>;

/// Number of tasks W: the hardware concurrency, at least 1.
std::size_t TaskLimit();

/// Runs `write(first, last)` for contiguous chunks of [0, n) and appends the
/// non-empty chunk texts to `out`, joined with ","; see the chunking rule at the
/// top of the file. Every task has finished before this returns or throws; of
/// several failing tasks the first in task order decides the exception.
template <class Write>
void WriteChunked(std::string& out, std::size_t n, Write const& write) {
    std::size_t const w = TaskLimit();
    std::size_t const chunk = (n + w - 1) / w;
    std::vector<std::future<std::string>> tasks;
    tasks.reserve(w);
    for (std::size_t t = 0; t < w && t * chunk < n; ++t) {
        std::size_t first = t * chunk;
        std::size_t last = std::min(n, first + chunk);
        // A failed start leaves the earlier futures, whose destructors wait.
        tasks.push_back(
            std::async(std::launch::async, [&write, first, last] { return write(first, last); }));
    }
    // get() in task order: the first failing task rethrows; the remaining
    // futures wait for their tasks when `tasks` is destroyed.
    std::vector<std::string> texts;
    texts.reserve(tasks.size());
    std::size_t total = 0;
    for (auto& task : tasks) {
        texts.push_back(task.get());
        total += texts.back().size() + 1;
    }
    // One allocation for the joined text: large bodies are not regrown.
    out.reserve(out.size() + total);
    bool any = false;
    for (auto const& text : texts) {
        if (text.empty()) continue;
        if (any) out += ',';
        out += text;
        any = true;
    }
}

}  // namespace detail

/// Value text of one value by its type (see the table in the file comment of
/// json_writer.cpp). Ranges and nested objects are written sequentially.
template <class T>
std::string ValueText(T const& value);

/// Appends the JSON array of `range` to `out`, each element printed by
/// `printer` (element -> text); empty element texts are skipped. With
/// `parallel` and more than one element the elements are printed in chunks on
/// several threads. `out` may hold a partial text when a printer throws.
template <class R, class Printer>
void Serialize(std::string& out, R const& range, Printer const& printer, bool parallel) {
    out += '[';
    auto const first = std::begin(range);
    auto const last = std::end(range);
    auto const n = static_cast<std::size_t>(std::ranges::distance(first, last));
    auto write = [&](std::size_t begin, std::size_t end) {
        std::string text;
        auto it = std::ranges::next(first, static_cast<std::ptrdiff_t>(begin));
        for (std::size_t i = begin; i < end; ++i, ++it) {
            std::string element = printer(*it);
            if (element.empty()) continue;
            if (!text.empty()) text += ',';
            text += element;
        }
        return text;
    };
    if (parallel && n > 1) {
        detail::WriteChunked(out, n, write);
    } else if (n > 0) {
        // Sequential writing appends straight to `out`, skipping empty texts.
        bool any = false;
        for (auto it = first; it != last; ++it) {
            std::string element = printer(*it);
            if (element.empty()) continue;
            if (any) out += ',';
            out += element;
            any = true;
        }
    }
    out += ']';
}

/// `Serialize` with the default element printer (`ValueText`).
template <class R>
void Serialize(std::string& out, R const& range, bool parallel) {
    using Element = std::remove_cvref_t<decltype(*std::begin(range))>;
    Serialize(
        out, range, [](Element const& e) { return ValueText(e); }, parallel);
}

/// `Serialize` over the indices 0 .. n-1, each printed by `printer(index)`.
template <class Printer>
void SerializeIndices(std::string& out, std::size_t n, Printer const& printer, bool parallel) {
    // An index vector: clang 14 rejects libstdc++ 12's iota_view.
    std::vector<std::size_t> indices(n);
    std::iota(indices.begin(), indices.end(), std::size_t{0});
    Serialize(out, indices, printer, parallel);
}

/// A JSON object written lazily from its members, in the order they were added.
class Object {
public:
    using Writer = std::function<std::string()>;
    using Member = std::pair<std::string, Writer>;

    /// The members; callers may add (key, writer) pairs of their own at the end.
    std::vector<Member> members;

    /// Adds (key, writer of a copy of `value`) at the end; keys are not
    /// compared, so a key added twice is written twice.
    template <class K, class T>
    Object& Append(K&& key, T&& value) {
        using Value = std::remove_cvref_t<T>;
        if constexpr (std::is_array_v<std::remove_reference_t<T>> &&
                      std::is_same_v<std::remove_extent_t<std::remove_reference_t<T>>,
                                     char const>) {
            members.emplace_back(std::string(std::forward<K>(key)),
                                 [text = std::string(value)] { return Quote(text); });
        } else if constexpr (std::is_same_v<Value, char const*> || std::is_same_v<Value, char*>) {
            members.emplace_back(std::string(std::forward<K>(key)),
                                 [text = std::string(value)] { return Quote(text); });
        } else if constexpr (std::is_same_v<Value, std::string_view>) {
            members.emplace_back(std::string(std::forward<K>(key)),
                                 [text = std::string(value)] { return Quote(text); });
        } else {
            members.emplace_back(std::string(std::forward<K>(key)),
                                 [v = Value(std::forward<T>(value))] { return ValueText(v); });
        }
        return *this;
    }

    /// The object's text, "{}" without members. With `parallel` and more than
    /// one member the members are written in chunks on several threads.
    std::string Dump(bool parallel) const;

    bool empty() const noexcept { return members.empty(); }
    std::size_t size() const noexcept { return members.size(); }
};

template <class T>
std::string ValueText(T const& value) {
    if constexpr (std::is_same_v<T, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, long long> ||
                         std::is_same_v<T, unsigned int> || std::is_same_v<T, unsigned long> ||
                         std::is_same_v<T, double> || std::is_same_v<T, float>) {
        return ToString(value);
    } else if constexpr (std::is_same_v<T, long>) {
        return ToString(static_cast<long long>(value));
    } else if constexpr (std::is_same_v<T, Object>) {
        return value.Dump(false);
    } else if constexpr (detail::StringLike<T>) {
        return Quote(std::string_view(value));
    } else if constexpr (detail::Range<T>) {
        std::string out;
        Serialize(out, value, false);
        return out;
    } else {
        static_assert(!sizeof(T), "no JSON text for this type");
    }
}

}  // namespace libtarro::client::utility::json
