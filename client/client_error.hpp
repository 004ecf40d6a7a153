#pragma once
// Base of every service client's exception, the accessor type of client
// settings, and the `read_timeout` setting that every HTTP client shares.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace libtarro::client {

/// The message of a service error: the given text, or the code in decimal when
/// the text is empty, so that an error never has an empty message.
inline std::string ClientErrorMessage(std::string const& message, int code) {
    return message.empty() ? std::to_string(code) : message;
}

/// Base of the service errors (in Python every client error is a
/// RuntimeError). `code` is the HTTP status of the failed reply, or -1 when
/// there was no reply. Each service derives its own class and passes both:
///
///     class ABSError : public ClientError {
///     public:
///         using ClientError::ClientError;
///     };
///     throw ABSError(HttpClient::StatusMessage(status) + " response: " + body, status);
class ClientError : public std::runtime_error {
public:
    /// what() is `message`, or the decimal `code` when `message` is empty.
    ClientError(std::string const& message, int code)
        : std::runtime_error(ClientErrorMessage(message, code)), code(code) {}
    /// A failure without a status (code -1).
    explicit ClientError(std::string const& message) : std::runtime_error(message) {}

    int code = -1;
};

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

/// Default of every HTTP client's `read_timeout` setting: the longest wait for
/// data from the service, in seconds.
inline constexpr double kDefaultReadTimeout = 86400.0;

namespace detail {

/// Returns `seconds` when it is usable as a read time-out (greater than 0, at
/// most 1e9); else throws std::invalid_argument.
inline double CheckReadTimeout(double seconds) {
    if (!(seconds > 0.0 && seconds <= 1e9)) {
        throw std::invalid_argument("read_timeout must be greater than 0 and at most 1e9 seconds");
    }
    return seconds;
}

/// Accessors of a client's `read_timeout` setting (seconds), bound to `stored`.
inline Property<double, double> ReadTimeoutProperty(double& stored) {
    return {[&stored] { return stored; },
            [&stored](double const& v) { stored = CheckReadTimeout(v); }};
}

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
