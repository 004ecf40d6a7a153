#pragma once
// Base of every service client's exception, and the accessor type of client
// settings.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace libtarro::client {

/// Base of the service errors. Users catch it by name; it carries nothing of
/// its own (in Python every client error is a RuntimeError).
class ClientError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The message of a service error: the given text, or the code in decimal when
/// the text is empty, so that an error never has an empty message.
inline std::string ClientErrorMessage(std::string const& message, int code) {
    return message.empty() ? std::to_string(code) : message;
}

/// Accessor of one setting: a getter and a setter bound to their owner.
///
/// Both callables capture the owning object, so an owner's copy constructor
/// must default-construct the copy (binding fresh accessors) and copy only the
/// stored values; a copied Property would act on the source.
template <class T, class Get = T const&>
struct Property {
    std::function<Get()> get;
    std::function<void(T const&)> set;
};

namespace detail {

/// Getter of an optional stored value, bound to that value.
template <class T>
auto OptionalGetter(std::optional<T>& stored) {
    return [&stored]() -> std::optional<T> const& { return stored; };
}
/// Setter that engages an optional stored value.
template <class T>
auto OptionalSetter(std::optional<T>& stored) {
    return [&stored](T const& v) { stored = v; };
}

}  // namespace detail

/// Base of every service client; `Client` is the client class itself.
template <class Client>
class IClient {};

}  // namespace libtarro::client
