/*
 * Turns a constraint's polynomial into a penalty of degree at most 2 and recognises one-hot
 * equalities. Constructors only store function objects; penalties are built later, by
 * ComputePenalty alone or BuildPenalty inside a model. Both work in locals and write the caches
 * last, so a failing builder leaves them unchanged. GetOneHotIndices reads those caches and falls
 * back on ComputePenalty, so logical indices require BuildPenalty to have run first.
 */
#pragma once
// Template bodies of the constraint record and its builders. Included only by
// constraint.cpp.

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "core/constraint.hpp"

namespace libtarro {

namespace detail {

inline constexpr char kAncillaryRefused[] = "Publishing ancillary variables is prohibited.";

template <class V, class C>
bool HasTermAboveQuadratic(Poly<V, C> const& p) {
    for (auto const& [m, c] : p.terms) {
        if (m.size() > 2) return true;
    }
    return false;
}

/// The default test of p == 0: |x| <= 1e-10, or x == 0 for int.
template <class C>
bool IsZeroValue(C x) {
    if constexpr (std::is_same_v<C, double>) {
        return std::fabs(x) <= kZeroTolerance;
    } else {
        return x == 0;
    }
}

/// A double value as the int the int test expects: truncated toward zero,
/// clamped to the int range (the plain conversion is undefined outside it).
/// NaN has no int value.
inline std::optional<int> TruncateForIntTest(double x) {
    // NaN must be caught first: it fails both range comparisons and would reach the undefined
    // cast. Otherwise 2.9 gives 2, -0.5 gives 0 and 1e12 gives the largest int.
    if (std::isnan(x)) return std::nullopt;
    if (x >= 2147483647.0) return std::numeric_limits<int>::max();
    if (x <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(x);
}

template <class V, class C>
Poly<V, C> ReducePenalty(Poly<V, C> const& p, Quadratizer& q) {
    if constexpr (std::is_same_v<V, Binary>) {
        return Quadratizer::Quadratize(p, q);
    } else {
        return Quadratizer::IsingReduce(p, q);
    }
}

template <class V, class C>
Poly<V, C> EqualityPenalty(Poly<V, C> const& p, Quadratizer& q, C c, bool at_min) {
    Poly<V, C> g = p - c;
    // The linear form is valid only when c is a lower bound of p, since p - c is then never
    // negative and is zero exactly at equality. Otherwise squaring is needed: for Binary x + y ==
    // 1 it gives 1 - x - y + 2xy, which is 0 when exactly one variable is set.
    if (at_min) return ReducePenalty(g, q);
    return ReducePenalty(g * g, q);
}

// Sums each term's extremes independently: 2x - 3y + 1 gives [-2, 3] for Binary and [-4, 6] for
// Ising. The range can be wider than what p reaches, as x - xy gives [-1, 1] for Binary but never
// drops below 0.
template <class V, class C>
bool CheckEqualityValue(Poly<V, C> const& p, C c) {
    // int ranges are summed in 64 bits, so a range wider than int cannot wrap
    // into one that wrongly admits or refuses c.
    using Sum = std::conditional_t<std::is_same_v<C, int>, std::int64_t, double>;
    Sum lo = 0;
    Sum hi = 0;
    for (auto const& [m, coef] : p.terms) {
        Sum const a = static_cast<Sum>(coef);
        if (m.empty()) {
            lo += a;
            hi += a;
        } else if constexpr (std::is_same_v<V, Binary>) {
            if (a > 0) {
                hi += a;
            } else {
                lo += a;
            }
        } else {
            Sum const magnitude = a < 0 ? -a : a;
            lo -= magnitude;
            hi += magnitude;
        }
    }
    Sum const value = static_cast<Sum>(c);
    // Written so that a NaN value fails too.
    if (!(value >= lo && value <= hi)) {
        throw std::invalid_argument("second argument must be in expected range");
    }
    // The check above already ensures value >= lo, so this is true only at equality.
    return value <= lo;
}

}  // namespace detail

// Leaves condition empty, so GetOneHotIndices returns nothing for such a constraint.
template <class V, class C>
Constraint<V, C>::Constraint(Poly<V, C>&& poly, PenaltyFunc penalty_func, std::string const& label)
    : poly(std::move(poly)),
      penalty_func(std::move(penalty_func)),
      text_func([](Poly<V, C> const& p) {
          std::ostringstream os;
          os << p << " == 0";
          return os.str();
      }),
      eval_func(&detail::IsZeroValue<C>),
      label(label) {}

// In the initializers, condition names the parameter; the member is declared later and is not yet
// initialised when the text and test are made.
template <class V, class C>
Constraint<V, C>::Constraint(Poly<V, C>&& poly, PenaltyFunc penalty_func, Condition<C> condition,
                             std::string const& label)
    : poly(std::move(poly)),
      penalty_func(std::move(penalty_func)),
      text_func(condition.template StrFuncDetector<Poly<V, C>>()),
      eval_func(condition.EvalFuncDetector()),
      label(label),
      condition(condition) {}

template <class V, class C>
template <class C2>
requires(std::is_same_v<C, double>&& std::is_same_v<C2, int>)
    Constraint<V, C>::Constraint(Constraint<V, C2> const& other)
    : poly(other.poly),
      penalty_func([f = other.penalty_func](Poly<V, double> const& p, Quadratizer& q) {
          // The wrapped builder works in int coefficients but draws auxiliaries from the caller's
          // Quadratizer.
          return Poly<V, double>(f(Poly<V, int>(p), q));
      }),
      text_func([f = other.text_func](Poly<V, double> const& p) { return f(Poly<V, int>(p)); }),
      label(other.label) {
    // Wrapping an empty function would produce a non-empty one that throws when called, so
    // emptiness is preserved.
    if (other.eval_func) {
        eval_func = [f = other.eval_func](double x) {
            std::optional<int> v = detail::TruncateForIntTest(x);
            return v.has_value() && f(*v);
        };
    }
    // The two Op enums are distinct types with equal enumerator values, hence the cast.
    if (other.condition) {
        condition =
            Condition<double>{static_cast<typename Condition<double>::Op>(other.condition->op),
                              static_cast<double>(other.condition->value)};
    }
    if (other.range) {
        range = std::pair<double, double>(other.range->first, other.range->second);
    }
}

template <class V, class C>
void Constraint<V, C>::ComputePenalty() {
    if (detail::HasTermAboveQuadratic(poly)) throw std::runtime_error(detail::kAncillaryRefused);
    Quadratizer work;
    Poly<V, C> result = penalty_func(poly, work);
    // A polynomial can pass the first check and still need an auxiliary once squared: (xy + z -
    // 1)² contains 2xyz.
    if (work.next_index != 0) throw std::runtime_error(detail::kAncillaryRefused);
    logical_poly = poly;
    penalty = std::move(result);
}

template <class V, class C>
void Constraint<V, C>::BuildPenalty(Quadratizer& q) {
    // Renumbering comes before the builder so that penalty and logical_poly use the same indices.
    Poly<V, C> renumbered = Quadratizer::MapVariables(poly, q);
    Poly<V, C> result = penalty_func(renumbered, q);
    if (detail::HasTermAboveQuadratic(renumbered)) {
        logical_poly.reset();
    } else {
        logical_poly = std::move(renumbered);
    }
    penalty = std::move(result);
}

template <class V, class C>
std::optional<std::vector<std::int32_t>> Constraint<V, C>::GetOneHotIndices() requires
    std::is_same_v<V, Binary> {
    if (!condition || condition->op != Condition<C>::EQ) return std::nullopt;
    if (!penalty) ComputePenalty();
    Poly<V, C> const& examined = logical_poly ? *logical_poly : *penalty;
    // Becomes v - b as constant terms are subtracted. For x + y - 1 == 0 it goes from 0 to 1, so
    // both indices are returned; for x + y == 2 it stays 2 and nothing is.
    C rest = condition->value;
    std::vector<std::int32_t> indices;
    for (auto const& [m, c] : examined.terms) {
        if (m.size() >= 2) return std::nullopt;
        if (m.size() == 1) {
            if constexpr (std::is_same_v<C, double>) {
                if (!(std::fabs(c - 1.0) <= detail::kZeroTolerance)) return std::nullopt;
            } else {
                if (c != 1) return std::nullopt;
            }
            indices.push_back(static_cast<std::int32_t>(m[0]));
        } else {
            rest = detail::Add(rest, detail::Neg(c));
        }
    }
    bool rest_is_one;
    if constexpr (std::is_same_v<C, double>) {
        rest_is_one = std::fabs(rest - 1.0) <= detail::kZeroTolerance;
    } else {
        rest_is_one = rest == 1;
    }
    // A constant polynomial can also leave rest at 1, as in -1 == 0, so at least one variable is
    // required.
    if (!rest_is_one || indices.empty()) return std::nullopt;
    return indices;
}

}  // namespace libtarro
