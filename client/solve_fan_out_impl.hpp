/*
 * Picks, at compile time, which `SolveNative` overload of a client receives a problem, and turns
 * the returned values back into the input's kind. The concepts probe the client's overloads, and
 * `Solve` runs the client's check and then branches on them. A kind the client takes goes to
 * `SolvePoly` or `SolveMatrix`, which change at most the form. Any other goes to `SolveOtherKind`,
 * which converts the problem, calls the client and rewrites the solution values in place. Energies
 * are not rewritten, so each conversion has to carry its offset and the caller's constant along.
 */
#pragma once
// Bodies of `SolveFanOut` (solve_fan_out.hpp), for the .cpp file that
// instantiates a client's `SolveFanOut<Client>`; no other file includes this.

#include <algorithm>
#include <type_traits>

#include "client/solve_fan_out.hpp"
#include "client/variable_count.hpp"
#include "core/detail/coef.hpp"
#include "matrix/poly_conversion.hpp"

namespace libtarro::client {

namespace detail {

// True when either polynomial overload is callable, with or without a bound; `CallPoly` then finds
// out which one.
template <class Client, class P>
concept TakesPoly = requires(Client const& c, P const& p) {
    c.SolveNative(p);
}
|| requires(Client const& c, P const& p) { c.SolveNative(p, VariableBound{}); };

template <class Client, class V, class C>
concept TakesMatrix = requires(Client const& c, MatrixOf<V, C> const& m, C k) {
    c.SolveNative(m, k);
};

template <class Client, class V, class C>
concept TakesForm = TakesPoly<Client, Poly<V, C>> || TakesMatrix<Client, V, C>;

// One coefficient type is enough for the kind to count as taken. A client with a form for only one
// of them thus stops at the `static_assert` in `SolvePoly` or `SolveMatrix` rather than being sent
// through the other kind.
template <class Client, class V>
concept TakesKind = TakesForm<Client, V, double> || TakesForm<Client, V, int>;

/// Values of a problem sent in Binary form for an Ising input: 0 is spin -1.
template <class Result>
void BinaryValuesToSpins(Result& result) {
    // Only zeros change, so {0, 1, 1} becomes {-1, 1, 1}.
    for (auto& s : result.solutions) {
        for (int& v : s.values) {
            if (v == 0) v = -1;
        }
    }
}

/// Values of a problem sent in spins for a Binary input.
template <bool kAscending, class Result>
void SpinsToBinaryValues(Result& result) {
    for (auto& s : result.solutions) {
        if constexpr (kAscending) {
            std::replace(s.values.begin(), s.values.end(), -1, 0);
        } else {
            // Both values swap roles, so each is mapped in a single step: {-1, 1} becomes {1, 0}.
            // Replacing -1 by 1 and then 1 by 0 would turn everything into 0.
            for (int& v : s.values) v = v == -1 ? 1 : 0;
        }
    }
}

}  // namespace detail

template <class Client>
template <class Input>
void SolveFanOut<Client>::Check(Input const& input) const {
    // Compiles to nothing for a client without a `CheckProblem` that accepts this input type.
    if constexpr (requires(Client const& c) { c.CheckProblem(input); }) self().CheckProblem(input);
}

template <class Client>
template <class P>
auto SolveFanOut<Client>::CallPoly(P const& poly, VariableBound bound) const -> Result {
    // The overload with a bound wins when a client has both; otherwise the bound is dropped.
    if constexpr (requires(Client const& c) { c.SolveNative(poly, bound); }) {
        return self().SolveNative(poly, bound);
    } else {
        return self().SolveNative(poly);
    }
}

/// A polynomial of a kind the client takes, in the form it takes.
template <class Client>
template <class V, class C>
auto SolveFanOut<Client>::SolvePoly(Poly<V, C> const& poly) const -> Result {
    static_assert(detail::TakesForm<Client, V, C>, "declare the native forms for double and int");
    if constexpr (detail::TakesPoly<Client, Poly<V, C>>) {
        return CallPoly(poly, VariableBound{VariableCount(poly)});
    } else {
        // The matrix has no place for the polynomial's constant term, so it travels as the
        // separate argument.
        auto const [matrix, constant] = convert_to_matrix(poly);
        return self().SolveNative(matrix, constant);
    }
}

/// A matrix of a kind the client takes, in the form it takes.
template <class Client>
template <class V, class C>
auto SolveFanOut<Client>::SolveMatrix(MatrixOf<V, C> const& matrix, C constant) const -> Result {
    static_assert(detail::TakesForm<Client, V, C>, "declare the native forms for double and int");
    if constexpr (detail::TakesMatrix<Client, V, C>) {
        return self().SolveNative(matrix, constant);
    } else {
        // The bound is the matrix size rather than `VariableCount(poly)`, because a variable
        // without coefficients need not appear in the polynomial.
        Poly<V, C> poly = matrix.to_Poly();
        poly += constant;
        return CallPoly(poly, VariableBound{matrix.size()});
    }
}

template <class Client>
template <class V, class C>
auto SolveFanOut<Client>::SolveOtherKind(Poly<V, C> const& poly) const -> Result {
    // Reached only when the client does not take kind V, so the assertions in the branches fail
    // exactly when it takes neither kind.
    if constexpr (std::is_same_v<V, Ising>) {
        static_assert(detail::TakesKind<Client, Binary>, "the client declares no native form");
        Poly<Binary, C> const binary = poly.to_Binary(true);
        Result result = [&] {
            if constexpr (detail::TakesPoly<Client, Poly<Binary, C>>) {
                // Calls `CallPoly` directly because `SolvePoly` would take the bound from the
                // converted polynomial instead of the input.
                return CallPoly(binary, VariableBound{VariableCount(poly)});
            } else {
                return SolvePoly(binary);
            }
        }();
        detail::BinaryValuesToSpins(result);
        return result;
    } else if constexpr (std::is_same_v<C, int>) {
        // Halving needs fractions: 3 x0 becomes 1.5 + 1.5 s0 with ascending spins. The call
        // re-enters this function with double coefficients, and not `Solve`, so the check does not
        // run twice.
        return SolveOtherKind(Poly<Binary, double>(poly));
    } else {
        static_assert(detail::TakesKind<Client, Ising>, "the client declares no native form");
        Poly<Ising, double> const ising = ToIsing(poly, Client::kAscendingSpins);
        Result result = [&] {
            if constexpr (detail::TakesPoly<Client, Poly<Ising, double>>) {
                return CallPoly(ising, VariableBound{VariableCount(poly)});
            } else {
                return SolvePoly(ising);
            }
        }();
        // The flag must be the one given to `ToIsing`. For 3 x0, ascending spins give 1.5 + 1.5 s0
        // with its minimum at s0 = -1, descending ones 1.5 - 1.5 s0 with its minimum at s0 = 1;
        // both map back to x0 = 0 with energy 0.
        detail::SpinsToBinaryValues<Client::kAscendingSpins>(result);
        return result;
    }
}

template <class Client>
template <class V, class C>
auto SolveFanOut<Client>::SolveOtherKind(MatrixOf<V, C> const& matrix, C constant) const -> Result {
    if constexpr (std::is_same_v<V, Ising>) {
        static_assert(detail::TakesKind<Client, Binary>, "the client declares no native form");
        // Not a structured binding: the lambda below captures the parts.
        auto const converted = matrix.to_BinaryMatrix(true);
        auto const& qubo = converted.first;
        C const offset = converted.second;
        Result result = [&] {
            if constexpr (detail::TakesMatrix<Client, Binary, C>) {
                // `Add` wraps int sums, where a plain `+` would be undefined on overflow:
                // 2147483647 and 1 give -2147483648.
                return self().SolveNative(qubo, libtarro::detail::Add(constant, offset));
            } else {
                // A polynomial-only client has no constant parameter, so offset and constant both
                // become part of the polynomial's constant term.
                Poly<Binary, C> poly = qubo.to_Poly();
                poly += offset;
                poly += constant;
                return CallPoly(poly, VariableBound{matrix.size()});
            }
        }();
        detail::BinaryValuesToSpins(result);
        return result;
    } else if constexpr (std::is_same_v<C, int>) {
        // Widened for the same reason as an int polynomial; matrix and constant must change type
        // together, since they share C.
        QuboMatrix<double> widened(matrix.size());
        widened.AssignFrom(matrix);
        return SolveOtherKind<Binary, double>(widened, static_cast<double>(constant));
    } else {
        static_assert(detail::TakesKind<Client, Ising>, "the client declares no native form");
        auto const converted = ToIsingMatrix(matrix, Client::kAscendingSpins);
        auto const& ising = converted.first;
        double const offset = converted.second;
        Result result = [&] {
            if constexpr (detail::TakesMatrix<Client, Ising, double>) {
                // Both terms are double here, so a plain sum is enough.
                return self().SolveNative(ising, constant + offset);
            } else {
                Poly<Ising, double> poly = ising.to_Poly();
                poly += offset;
                poly += constant;
                return CallPoly(poly, VariableBound{matrix.size()});
            }
        }();
        detail::SpinsToBinaryValues<Client::kAscendingSpins>(result);
        return result;
    }
}

// The eight inputs: the client's check on the input as given, then the input
// in a kind the client takes.

#define LIBTARRO_FAN_OUT_POLY(V, C)                                         \
    template <class Client>                                                 \
    auto SolveFanOut<Client>::Solve(Poly<V, C> const& poly) const->Result { \
        Check(poly);                                                        \
        if constexpr (detail::TakesKind<Client, V>) {                       \
            return SolvePoly(poly);                                         \
        } else {                                                            \
            return SolveOtherKind(poly);                                    \
        }                                                                   \
    }
// The default constants stand on the declarations in the class and may not be repeated here.
// `MatrixOf<V, C>` has to name the same type as the declared `QuboMatrix<C>` or `IsingMatrix<C>`
// for these definitions to match.
#define LIBTARRO_FAN_OUT_MATRIX(V, C)                                                         \
    template <class Client>                                                                   \
    auto SolveFanOut<Client>::Solve(MatrixOf<V, C> const& matrix, C constant) const->Result { \
        Check(matrix);                                                                        \
        if constexpr (detail::TakesKind<Client, V>) {                                         \
            return SolveMatrix<V, C>(matrix, constant);                                       \
        } else {                                                                              \
            return SolveOtherKind<V, C>(matrix, constant);                                    \
        }                                                                                     \
    }
// Each pair of kind and coefficient type yields one polynomial and one matrix overload. A declared
// overload whose pair is absent from the list would have no body.
LIBTARRO_FOR_EACH_VC(LIBTARRO_FAN_OUT_POLY)
LIBTARRO_FOR_EACH_VC(LIBTARRO_FAN_OUT_MATRIX)
#undef LIBTARRO_FAN_OUT_POLY
#undef LIBTARRO_FAN_OUT_MATRIX

}  // namespace libtarro::client
