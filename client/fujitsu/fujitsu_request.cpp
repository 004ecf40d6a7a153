// Problem parts of the Digital Annealer request body, and the pauses of the
// clients.

#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

#include "client/fujitsu/fujitsu_client.hpp"
#include "client/interruptible.hpp"

namespace libtarro::client::fujitsu {

using utility::json::Object;
using utility::json::ToString;

namespace {

/// {"coefficient":c} or {"coefficient":c,"polynomials":[i(,j)]}.
template <class Term>
std::string TermText(Term const& term) {
    Binary const& m = term.first;
    std::string text = "{\"coefficient\":" + ToString(term.second);
    switch (m.size()) {
        case 0:
            break;
        case 1:
            text += ",\"polynomials\":[" + ToString(m[0]) + "]";
            break;
        case 2:
            text += ",\"polynomials\":[" + ToString(m[0]) + "," + ToString(m[1]) + "]";
            break;
        default:
            throw std::out_of_range("Poly must be quadratic");
    }
    text += '}';
    return text;
}

}  // namespace

template <class T>
Object FujitsuBinaryPolynomial::ToJsonObject(Poly<Binary, T> const& poly) {
    Object object;
    object.members.emplace_back("terms", [&poly] {
        std::string out;
        utility::json::Serialize(
            out, poly, [](auto const& term) { return TermText(term); }, true);
        return out;
    });
    return object;
}

template <class T>
Object FujitsuQuboMatrix::ToJsonObject(QuboMatrix<T> const& matrix) {
    Object object;
    object.members.emplace_back("qubo", [&matrix] {
        std::size_t const n = matrix.size();
        // Dense rows: the service takes N numbers per row, zero left of the
        // diagonal.
        auto row_text = [&matrix, n](std::size_t r) {
            static std::string const zero = ToString(T{});
            T const* row = matrix.data() + matrix.RowOffset(r);
            std::string text = "{\"qubo_row\":[";
            for (std::size_t c = 0; c < n; ++c) {
                if (c > 0) text += ',';
                text += c < r ? zero : ToString(row[c - r]);
            }
            text += "]}";
            return text;
        };
        std::string out;
        utility::json::SerializeIndices(out, n, row_text, true);
        return out;
    });
    return object;
}

template Object FujitsuBinaryPolynomial::ToJsonObject(Poly<Binary, double> const&);
template Object FujitsuBinaryPolynomial::ToJsonObject(Poly<Binary, int> const&);
template Object FujitsuQuboMatrix::ToJsonObject(QuboMatrix<double> const&);
template Object FujitsuQuboMatrix::ToJsonObject(QuboMatrix<int> const&);

namespace detail {

std::function<void(std::chrono::milliseconds)> sleep_for = [](std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d);
};

void InterruptiblePause(std::int64_t ms) {
    utility::Pause(sleep_for, std::chrono::milliseconds(ms));
}

}  // namespace detail

}  // namespace libtarro::client::fujitsu
