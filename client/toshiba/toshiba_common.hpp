#pragma once
// Pieces shared by the two simulated-bifurcation clients (SBM and SQBM+): the
// query text of a number, the Matrix Market request body, the two-way text
// tables of their enumerations, and the one solve exchange both services speak
// (health check, request dump, POST with the parameters as URL query on an
// interruptible worker, response dump, JSON parse).
//
// The services solve a constant-free QUBO: the writers return or leave the
// constant to the caller, which adds it to every energy of the result.

#include <rapidjson/document.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "client/client_error.hpp"
#include "core/poly.hpp"
#include "matrix/matrix.hpp"

namespace libtarro::client {

/// Query of a solve request: keys in byte order, so that "C" comes first.
using QueryParams = std::multimap<std::string, std::string>;

/// The SQBM+ service's "no result" answer to a solve. Raised and caught inside
/// the solve exchange only; no caller ever sees it.
class ToshibaSqbm2ClientNoResultError : public ClientError {
public:
    using ClientError::ClientError;
};

namespace toshiba {

/// The text of one query value: std::to_string, then, when it holds a point,
/// trailing zeros and a trailing point removed (0.5, 2, -1.25, 0 for 1e-7).
std::string ToQueryValue(int value);
std::string ToQueryValue(float value);
std::string ToQueryValue(std::chrono::duration<double> value);

/// The Matrix Market text ("coordinate real symmetric", entries in the lower
/// triangle, 1-based, values as std::to_string) of a quadratic Binary
/// polynomial, in term order, and its constant term. The size is the largest
/// index used plus one. A term of three or more variables throws
/// std::invalid_argument "argument poly must be quadratic equation".
std::pair<std::string, double> ToMatrixMarket(Poly<Binary, double> const& poly);
std::pair<std::string, double> ToMatrixMarket(Poly<Binary, int> const& poly);
/// The Matrix Market text of the non-zero cells of a QUBO matrix, row by row
/// of the lower triangle; the size is the matrix's. A matrix without a non-zero
/// cell throws std::invalid_argument "matrix MUST contain non-zero elements.".
std::string ToMatrixMarket(QuboMatrix<double> const& matrix);
std::string ToMatrixMarket(QuboMatrix<int> const& matrix);

/// Strategy of the SBM calculation.
enum class Prefer : std::int32_t { Auto = 0, Speed = 1 };
/// Statistical output of the SBM service.
enum class Stats : std::int32_t { None = 0, Summary = 1, Full = 2 };
/// Why an SBM calculation ended.
enum class FinishReason : std::int32_t { Finished = 0, Timeout = 1, Reached = 2 };

/// A process-wide two-way table between the values of an enumeration and
/// lower-case texts. A value or text outside it throws std::out_of_range
/// "bimap<>: invalid key".
template <class Enum, std::size_t N>
class TextTable {
public:
    using Entry = std::pair<Enum, std::string_view>;
    constexpr explicit TextTable(std::array<Entry, N> entries) : entries_(entries) {}

    std::string_view ToText(Enum value) const {
        for (auto const& [v, text] : entries_) {
            if (v == value) return text;
        }
        throw std::out_of_range("bimap<>: invalid key");
    }
    Enum FromText(std::string_view text) const {
        for (auto const& [v, t] : entries_) {
            if (t == text) return v;
        }
        throw std::out_of_range("bimap<>: invalid key");
    }

private:
    std::array<Entry, N> entries_;
};

inline constexpr TextTable<Prefer, 2> kPreferTable{
    {{{Prefer::Auto, "auto"}, {Prefer::Speed, "speed"}}}};
inline constexpr TextTable<Stats, 3> kStatsTable{
    {{{Stats::None, "none"}, {Stats::Summary, "summary"}, {Stats::Full, "full"}}}};
inline constexpr TextTable<FinishReason, 3> kFinishReasonTable{
    {{{FinishReason::Finished, "finished"},
      {FinishReason::Timeout, "timeout"},
      {FinishReason::Reached, "reached"}}}};

/// Statistics of the energies of an SBM job.
struct StatisticalInformation {
    double avg = 0.0;
    double stddev = 0.0;
    int histogram_width = 1;
    /// (energy value, number of occurrences) per bin, in reply order.
    std::vector<std::pair<int, int>> histogram;
    double hits = 0.0;
};

/// Problem texts of the service's application solvers, sent unchanged.
struct TSPData {
    std::string text;
};
struct QAPData {
    std::string text;
};
struct ShiftData {
    std::string text;
};

/// Host of the maker's proxy for both services; requests go to its path
/// "/api/sqbmplus" when no url is set and the token has the proxy's form.
inline constexpr char kProxyEndpoint[] = "https://sqbm.volmora.com/api/sqbmplus";

}  // namespace toshiba

namespace toshiba::detail {

/// `url` unless it is empty and `token` has `length` characters and begins
/// with `prefix`: then the maker's proxy endpoint.
std::string ResolveUrl(std::string const& url, std::string const& token, std::size_t length,
                       std::string_view prefix);

/// "key=value&..." in the map's order; values percent-encoded except ASCII
/// letters, digits and - _ . ! ~ * ( ).
std::string QueryString(QueryParams const& query);

/// Throws the client's own error type with a message and a code.
using ErrorThrower = void (*)(std::string const& message, int code);

/// What differs between the exchanges of the clients and problem kinds.
struct ExchangeOptions {
    ErrorThrower throw_error;
    /// Content type of the solve POST.
    char const* content_type = "application/octet-stream";
    /// Whether the health check and the solve POST carry the token.
    bool send_token = true;
    /// GET "/healthcheck" first (true), or POST an empty body to "/solver/ising".
    bool health_check = true;
    /// The SQBM+ rule: a 400 "no result" to the POST yields a null document.
    bool no_result = false;
};

/// Connection and dump settings of one exchange (copied out of the client).
struct ExchangeSettings {
    std::string url;
    std::string proxy;
    std::string token;
    std::optional<std::string> write_request_data;
    std::optional<std::string> write_response_data;
    double read_timeout = kDefaultReadTimeout;
};

/// One solve exchange: preflight request, request dump, POST of `body` to
/// "/solver/" + solver + "?" + query on an interruptible worker, response
/// dump, parse. Errors as the client's thrower makes them (transport: code -1
/// and the transport text; status: the status, its phrase, "\n" and the body;
/// parse: "Response json parse failed: " and RapidJSON's text, code -1).
rapidjson::Document Exchange(ExchangeSettings const& settings, std::string body,
                             std::string const& solver, QueryParams const& query,
                             ExchangeOptions const& options);

/// GET "/version" without a token: the reply's "version" text, "" when it has
/// none, "unknown" on any failure but an unparsable URL (which propagates).
std::string Version(std::string const& url, std::string const& proxy, double read_timeout);

}  // namespace toshiba::detail

}  // namespace libtarro::client
