#pragma once
// Parameter records written as one row list.
//
// A record names each parameter once, in a row of its list macro (a macro of
// one row a line, each line but the last continued):
//
//     #define LIBTARRO_NEC_PARAMETER_ROWS(ROW, HIDDEN)
//         ROW(std::optional<int>, num_reads, {}, AtLeast<1, "num_reads must be >= 1">)
//         ROW(std::optional<bool>, dense, {}, nullptr)
//     struct Parameters {
//         LIBTARRO_PARAMETER_RECORD(Parameters, LIBTARRO_NEC_PARAMETER_ROWS)
//     };
//
// ROW(S, name, init, check...) makes the stored value `S name_ = init` (S is
// an optional for a parameter that may be unset) and its accessor `name`, a
// `Property` whose setter runs `check` on the value (nullptr: none) and stores
// the value, or what `check` returns when it returns one; a value the check
// refuses (it throws) is not stored. `ForEachAccessor(f)` calls f("name", &R::name) for
// every ROW in list order, which is the order of the Python properties. HIDDEN
// rows are the same but left out of `ForEachAccessor`: settings the record
// keeps without a Python property. The accessors act on the record they are
// members of, so records use the defaulted copy operations. Request writers
// read the stored values by name.

#include <cstddef>
#include <stdexcept>
#include <type_traits>

#include "client/client_error.hpp"

namespace libtarro::client {

/// The accessor of a stored value of type `S` (an optional or a plain value).
template <class S>
using ParameterAccessor = Property<typename detail::OptionalValue<S>::type, S const&>;

/// A message text as a template argument.
template <std::size_t N>
struct FixedText {
    constexpr FixedText(char const (&source)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = source[i];
    }
    char text[N];
};

namespace detail {

/// The number a check compares: a duration's count, an enumeration's
/// underlying value, else the value.
template <class T>
constexpr auto CheckedNumber(T const& v) {
    if constexpr (requires { v.count(); }) {
        return v.count();
    } else if constexpr (std::is_enum_v<T>) {
        return static_cast<std::underlying_type_t<T>>(v);
    } else {
        return v;
    }
}

template <long long kLo, FixedText kMessage>
struct AtLeastCheck {
    template <class T>
    void operator()(T const& v) const {
        if (CheckedNumber(v) < kLo) throw std::invalid_argument(kMessage.text);
    }
};
template <long long kLo, FixedText kMessage>
struct AboveCheck {
    template <class T>
    void operator()(T const& v) const {
        if (!(CheckedNumber(v) > kLo)) throw std::invalid_argument(kMessage.text);
    }
};
template <long long kHi, FixedText kMessage>
struct BelowCheck {
    template <class T>
    void operator()(T const& v) const {
        if (!(CheckedNumber(v) < kHi)) throw std::invalid_argument(kMessage.text);
    }
};
template <long long kLo, long long kHi, FixedText kMessage>
struct WithinCheck {
    template <class T>
    void operator()(T const& v) const {
        auto const n = CheckedNumber(v);
        if (n < kLo || n > kHi) throw std::invalid_argument(kMessage.text);
    }
};
template <FixedText kMessage, long long... kValues>
struct OneOfCheck {
    template <class T>
    void operator()(T const& v) const {
        if (((CheckedNumber(v) != kValues) && ...)) throw std::invalid_argument(kMessage.text);
    }
};

}  // namespace detail

/// Checks of the rows; each throws std::invalid_argument(message). A NaN
/// passes `AtLeast` and `Within` (no comparison with it holds) and fails
/// `Above`.
/// Refuses a value below `kLo`.
template <long long kLo, FixedText kMessage>
inline constexpr detail::AtLeastCheck<kLo, kMessage> AtLeast{};
/// Refuses a value that is not above `kLo`.
template <long long kLo, FixedText kMessage>
inline constexpr detail::AboveCheck<kLo, kMessage> Above{};
/// Refuses a value that is not below `kHi`.
template <long long kHi, FixedText kMessage>
inline constexpr detail::BelowCheck<kHi, kMessage> Below{};
/// Refuses a value outside [kLo, kHi].
template <long long kLo, long long kHi, FixedText kMessage>
inline constexpr detail::WithinCheck<kLo, kHi, kMessage> Within{};
/// Refuses a value that is none of `kValues`.
template <FixedText kMessage, long long... kValues>
inline constexpr detail::OneOfCheck<kMessage, kValues...> OneOf{};

}  // namespace libtarro::client

// Expansions of the rows.
#define LIBTARRO_PARAMETER_SKIP(...)
#define LIBTARRO_PARAMETER_VALUE(S, name, init, ...) S name##_ = init;
#define LIBTARRO_PARAMETER_ACCESSOR(S, name, init, ...) \
    ::libtarro::client::ParameterAccessor<S> name =     \
        ::libtarro::client::Stored<&Self::name##_, __VA_ARGS__>(this);
#define LIBTARRO_PARAMETER_REFLECT(S, name, ...) f(#name, &Self::name);

/// The members of record `R` from its list `ROWS(ROW, HIDDEN)`: the values, the
/// accessors, and `ForEachAccessor`.
#define LIBTARRO_PARAMETER_RECORD(R, ROWS)                                         \
    using Self = R;                                                                \
    ROWS(LIBTARRO_PARAMETER_VALUE, LIBTARRO_PARAMETER_VALUE)                       \
    ROWS(LIBTARRO_PARAMETER_ACCESSOR, LIBTARRO_PARAMETER_ACCESSOR)                 \
    /** f(name, pointer to the accessor) in the order of the Python properties. */ \
    template <class F>                                                             \
    static void ForEachAccessor(F&& f) {                                           \
        ROWS(LIBTARRO_PARAMETER_REFLECT, LIBTARRO_PARAMETER_SKIP)                  \
    }
