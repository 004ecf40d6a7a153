#pragma once
// Comparisons of a polynomial's value with a number: the condition of a
// constraint such as `p <= 3`, which gives the constraint its text and its
// feasibility test.
//
// Double tests allow a tolerance of 1e-10 in the lenient direction and demand
// it as a margin in the strict one: x == v when |x - v| <= 1e-10, x <= v when
// x <= v + 1e-10, x < v when x < v - 1e-10, and so on. int tests are exact.
// Every test is false when x or v is NaN. An op outside EQ ... GT prints and
// tests like EQ.

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>

namespace libtarro {

template <class C>
struct Condition {
    enum Op : std::int32_t { EQ = 0, LE = 1, GE = 2, LT = 3, GT = 4 };

    Op op;
    C value;

    /// The text put between the polynomial and the value, e.g. " <= ".
    static char const* OpText(Op op) noexcept;
    /// The test of x against v for `op`.
    static bool Test(Op op, C x, C v) noexcept;

    /// Printer of a constraint: p's text, the op's text, then the value with
    /// the stream's default formatting (1, 0.5, 1e-05, 1.23457e+06).
    template <class P>
    std::function<std::string(P const&)> StrFuncDetector() const {
        return [op = op, value = value](P const& p) {
            std::ostringstream os;
            os << p << OpText(op) << value;
            return os.str();
        };
    }

    /// Test of a constraint: x compared with a copy of the value.
    std::function<bool(C)> EvalFuncDetector() const;
};

extern template struct Condition<double>;
extern template struct Condition<int>;

}  // namespace libtarro
