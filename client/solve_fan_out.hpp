#pragma once
// `Solve` on the eight problem inputs of a client, written once.
//
// A client states what its service takes as const members `SolveNative` and
// derives from `SolveFanOut<Client>` (CRTP), which gives it
//
//     Result Solve(Poly<Binary, double> const&) const;   ... Poly<Binary, int>,
//     Result Solve(Poly<Ising, double> const&) const;    ... Poly<Ising, int>,
//     Result Solve(QuboMatrix<double> const&, double constant = 0.0) const;
//     Result Solve(QuboMatrix<int> const&, int constant = 0) const;
//     Result Solve(IsingMatrix<double> const&, double constant = 0.0) const;
//     Result Solve(IsingMatrix<int> const&, int constant = 0) const;
//
// The native forms a client may declare, for a variable kind V and
// coefficients C (a client declaring its own further `Solve` overloads adds
// `using SolveFanOut<Client>::Solve;`):
//
//     Result SolveNative(Poly<V, C> const& poly) const;
//     Result SolveNative(Poly<V, C> const& poly, VariableBound bound) const;
//     Result SolveNative(MatrixOf<V, C> const& matrix, C constant) const;
//
// An input in a native form goes to it unchanged. Otherwise, in this order:
// - kind: a client of Binary forms gets an Ising input as its Binary
//   equivalent (s = 2x - 1: `to_Binary(true)`, `to_BinaryMatrix(true)` with the
//   offset added to the constant, int sums modulo 2^32) and its values 0 come
//   back as -1. A client of Ising forms gets a Binary input widened to double
//   and in spins by `Client::kAscendingSpins` (x = (1 + s)/2 when true: values
//   -1 come back as 0; x = (1 - s)/2 when false: -1 comes back as 1, every
//   other value as 0);
// - form: a polynomial goes as its matrix and constant (`convert_to_matrix`)
//   when the client takes only matrices; a matrix goes as its polynomial plus
//   the offset and then the constant when it takes only polynomials.
// `VariableBound` is 1 + the largest variable index of the input as given (a
// matrix: its size), the bound a reply's variable indices must stay below.
// An optional `CheckProblem(input)` runs once, first, on the input as given.
// A client declares its forms for both coefficient types (templates over C):
// an int polynomial converts implicitly to a double one, so a lone double form
// would silently take int inputs too.
//
// The bodies are in solve_fan_out_impl.hpp; a client's .cpp includes it and
// instantiates `template class SolveFanOut<Client>;`.

#include <cstddef>

#include "client/result.hpp"
#include "core/poly.hpp"
#include "matrix/matrix.hpp"
#include "matrix/poly_conversion.hpp"

namespace libtarro::client {

/// 1 + the largest variable index of a problem as the caller gave it.
struct VariableBound {
    std::size_t value = 0;
};

template <class Client>
class SolveFanOut {
public:
    using Result = ClientResult<Client, std::nullptr_t>;

    Result Solve(Poly<Binary, double> const& poly) const;
    Result Solve(Poly<Binary, int> const& poly) const;
    Result Solve(Poly<Ising, double> const& poly) const;
    Result Solve(Poly<Ising, int> const& poly) const;
    Result Solve(QuboMatrix<double> const& matrix, double constant = 0.0) const;
    Result Solve(QuboMatrix<int> const& matrix, int constant = 0) const;
    Result Solve(IsingMatrix<double> const& matrix, double constant = 0.0) const;
    Result Solve(IsingMatrix<int> const& matrix, int constant = 0) const;

private:
    Client const& self() const { return static_cast<Client const&>(*this); }
    template <class Input>
    void Check(Input const& input) const;
    template <class V, class C>
    Result SolvePoly(Poly<V, C> const& poly) const;
    template <class V, class C>
    Result SolveMatrix(MatrixOf<V, C> const& matrix, C constant) const;
    template <class V, class C>
    Result SolveOtherKind(Poly<V, C> const& poly) const;
    template <class V, class C>
    Result SolveOtherKind(MatrixOf<V, C> const& matrix, C constant) const;
    template <class P>
    Result CallPoly(P const& poly, VariableBound bound) const;
};

}  // namespace libtarro::client
