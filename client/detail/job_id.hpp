#pragma once
// Job ids that a service hands out and a client puts into a request path.

#include <string_view>

namespace libtarro::client::detail {

/// The message of the clients' error for a job id that IsSafeJobId refuses.
inline constexpr char const* kInvalidJobIdMessage =
    "Invalid job id from the service: expected a non-empty id of letters, digits, '-', '_' "
    "and '.' without \"..\"";

/// True for a non-empty id of ASCII letters, digits, '-', '_' and '.' without
/// "..": such an id stays one path segment, so a service cannot steer a
/// request to another path (or add a query) through it.
inline bool IsSafeJobId(std::string_view id) {
    if (id.empty() || id.find("..") != std::string_view::npos) return false;
    for (char ch : id) {
        bool const plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                           (ch >= '0' && ch <= '9') || ch == '-' || ch == '_' || ch == '.';
        if (!plain) return false;
    }
    return true;
}

}  // namespace libtarro::client::detail
