// Condition texts and tests, instantiated for double and int values.

#include "core/condition.hpp"

#include <cmath>
#include <type_traits>

namespace libtarro {

namespace {

// The tolerance is absolute, not relative. Near 1e7 adjacent doubles are about 1.9e-9 apart, so v
// + 1e-10 rounds back to v and the comparisons become exact.
constexpr double kTolerance = 1e-10;

}  // namespace

// The spaces belong to the text because StrFuncDetector adds no separators of its own.
template <class C>
char const* Condition<C>::OpText(Op op) noexcept {
    switch (op) {
        case LE:
            return " <= ";
        case GE:
            return " >= ";
        case LT:
            return " < ";
        case GT:
            return " > ";
        default:
            return " == ";
    }
}

// LE and GT share the threshold v + 1e-10, and GE and LT share v - 1e-10, so for non-NaN arguments
// exactly one of each pair holds. With v = 3 and x = 3.00000000005, LE and EQ pass while GT fails.
template <class C>
bool Condition<C>::Test(Op op, C x, C v) noexcept {
    if constexpr (std::is_same_v<C, double>) {
        // Comparisons with NaN are false, so NaN fails every test.
        switch (op) {
            case LE:
                return x <= v + kTolerance;
            case GE:
                return x >= v + (-kTolerance);
            case LT:
                return x < v + (-kTolerance);
            case GT:
                return x > v + kTolerance;
            default:
                return std::fabs(x - v) <= kTolerance;
        }
    } else {
        switch (op) {
            case LE:
                return x <= v;
            case GE:
                return x >= v;
            case LT:
                return x < v;
            case GT:
                return x > v;
            default:
                return x == v;
        }
    }
}

template <class C>
std::function<bool(C)> Condition<C>::EvalFuncDetector() const {
    // Copies the fields instead of capturing this, since the function outlives the by-value
    // parameter it is made from in the Constraint constructor.
    return [op = op, value = value](C x) { return Test(op, x, value); };
}

template struct Condition<double>;
template struct Condition<int>;

}  // namespace libtarro
