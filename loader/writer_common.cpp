#include "loader/writer_common.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "core/detail/coef.hpp"
#include "core/file_path.hpp"

namespace libtarro::loader::detail {

RowForm RowFormOf(Constraint<Binary, double> const& stored) {
    using Op = Condition<double>::Op;
    double constexpr kStrictShift = 2 * libtarro::detail::kZeroTolerance;
    std::optional<Constraint<Binary, double>> computed;
    Constraint<Binary, double> const* c = &stored;
    if (!stored.penalty) {
        computed.emplace(stored);
        computed->ComputePenalty();
        c = &*computed;
    }
    if (c->logical_poly && c->range) {
        return {*c->logical_poly, c->range->first, c->range->second};
    }
    if (c->logical_poly && c->condition) {
        double const v = c->condition->value;
        switch (c->condition->op) {
            case Op::LE:
                return {*c->logical_poly, std::nullopt, v};
            case Op::GE:
                return {*c->logical_poly, v, std::nullopt};
            case Op::LT:
                return {*c->logical_poly, std::nullopt, v - kStrictShift};
            case Op::GT:
                return {*c->logical_poly, v + kStrictShift, std::nullopt};
            default:
                return {*c->logical_poly, v, v};
        }
    }
    return {*c->penalty, 0.0, 0.0};
}

bool ConstantMeets(RowForm const& row, double value) {
    double constexpr tol = libtarro::detail::kZeroTolerance;
    return (!row.lower || *row.lower - tol <= value) && (!row.upper || value <= *row.upper + tol);
}

std::string NumberText(double value, int min_digits) {
    if (value == 0.0) return "0";
    char buffer[64];
    for (int digits = min_digits;; ++digits) {
        auto const printed = std::to_chars(buffer, buffer + sizeof buffer, value,
                                           std::chars_format::general, digits);
        double back = 0.0;
        std::from_chars(buffer, printed.ptr, back);
        // 17 significant digits always read back.
        if (back == value || digits >= 17) return std::string(buffer, printed.ptr);
    }
}

void WriteWholeFile(std::string const& path, std::string const& text,
                    std::string const& open_error) {
    std::ofstream file(path);
    if (!file) throw std::runtime_error(open_error);
    errno = 0;
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.flush();
    if (!file) throw FileWriteError(path, errno);
    file.close();
    if (!file) throw FileWriteError(path, errno);
}

}  // namespace libtarro::loader::detail
