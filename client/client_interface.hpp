#pragma once
// The interface every service client has, checked at compile time beside each
// client:
//
//     static_assert(ServiceClient<ABSClient>);
//
// - `Client::kNumBits`: the largest number of variables the client takes;
// - `version()`: the version text of the service, the package or the solver
//   (some clients ask the service for it);
// - const `Solve` on the eight problem inputs (Binary and Ising polynomials,
//   QUBO and Ising matrices with a constant, double and int coefficients),
//   each returning `Client::Result`, which is `ClientResult<Client>` with
//   `solutions`, `timing` and `annealing_time_ms()`.
// `SolveFanOut` (solve_fan_out.hpp) gives a client the eight `Solve`.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>

#include "client/result.hpp"
#include "core/poly.hpp"
#include "matrix/matrix.hpp"

namespace libtarro::client {

template <class Client>
concept ServiceClient = requires(
    Client const& client, typename Client::Result const& result,
    Poly<Binary, double> const& binary_double, Poly<Binary, int> const& binary_int,
    Poly<Ising, double> const& ising_double, Poly<Ising, int> const& ising_int,
    QuboMatrix<double> const& qubo_double, QuboMatrix<int> const& qubo_int,
    IsingMatrix<double> const& ising_matrix_double, IsingMatrix<int> const& ising_matrix_int) {
    { Client::kNumBits } -> std::convertible_to<std::uint64_t>;
    { client.version() } -> std::convertible_to<std::string>;
    requires std::same_as<typename Client::Result, ClientResult<Client, std::nullptr_t>>;
    { client.Solve(binary_double) } -> std::same_as<typename Client::Result>;
    { client.Solve(binary_int) } -> std::same_as<typename Client::Result>;
    { client.Solve(ising_double) } -> std::same_as<typename Client::Result>;
    { client.Solve(ising_int) } -> std::same_as<typename Client::Result>;
    { client.Solve(qubo_double, 0.0) } -> std::same_as<typename Client::Result>;
    { client.Solve(qubo_int, 0) } -> std::same_as<typename Client::Result>;
    { client.Solve(ising_matrix_double, 0.0) } -> std::same_as<typename Client::Result>;
    { client.Solve(ising_matrix_int, 0) } -> std::same_as<typename Client::Result>;
    result.solutions;
    result.timing;
    { result.annealing_time_ms() } -> std::convertible_to<std::int64_t>;
};

}  // namespace libtarro::client
