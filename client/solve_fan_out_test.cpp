// The Solve fan-out against services that solve their native form by brute
// force: every input, whatever form and kind the service takes, must come back
// as a minimum of the input as given, with that input's energy (a wrong sign
// convention, a dropped offset or constant, or an unmapped value shows up as
// a wrong energy or a non-minimal assignment), and the client's check must see
// the input before any conversion.

#include "client/solve_fan_out.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "client/solve_fan_out_impl.hpp"
#include "client/variable_count.hpp"
#include "matrix/poly_conversion.hpp"

namespace libtarro::client {

template <class Service>
struct FakeClient;

template <class Service>
struct ClientResult<FakeClient<Service>, std::nullptr_t> : ClientResultBase<FakeClient<Service>> {};

namespace {

template <class V>
constexpr int kLow = std::is_same_v<V, Binary> ? 0 : -1;

/// Every assignment of `n` variables of kind V, in counting order.
template <class V>
std::vector<std::vector<int>> Assignments(std::size_t n) {
    std::vector<std::vector<int>> all;
    for (std::size_t bits = 0; bits < (std::size_t{1} << n); ++bits) {
        std::vector<int> values(n);
        for (std::size_t i = 0; i < n; ++i) values[i] = (bits >> i) & 1 ? 1 : kLow<V>;
        all.push_back(values);
    }
    return all;
}

template <class V, class C>
double Energy(Poly<V, C> const& poly, std::vector<int> const& values) {
    return static_cast<double>(poly.Evaluate(values));
}

template <class Client, class V>
typename SolveFanOut<Client>::Result BestOf(std::size_t n,
                                            std::function<double(std::vector<int> const&)> energy) {
    typename SolveFanOut<Client>::Result result;
    ClientSolution<double> best;
    best.energy = std::numeric_limits<double>::infinity();
    for (auto const& values : Assignments<V>(n)) {
        double const e = energy(values);
        if (e < best.energy) {
            best.values = values;
            best.energy = e;
        }
    }
    best.frequency = 1;
    result.solutions.push_back(best);
    return result;
}

}  // namespace

/// What a fake service takes.
struct BinaryPolyService {};    // a Binary polynomial with the variable bound
struct BinaryMatrixService {};  // a QUBO matrix with a constant, checked first
template <bool kAscending>
struct IsingService {};  // Ising polynomials and matrices (checked first when descending)

template <class Service>
struct FakeClient : SolveFanOut<FakeClient<Service>> {
    using Result = ClientResult<FakeClient, std::nullptr_t>;
    static constexpr bool kAscendingSpins = [] {
        if constexpr (std::is_same_v<Service, IsingService<false>>) return false;
        return true;
    }();

    mutable std::vector<std::string> log;

    template <class C>
    Result SolveNative(Poly<Binary, C> const& poly, VariableBound bound)
        const requires std::is_same_v<Service, BinaryPolyService> {
        log.push_back("poly bound " + std::to_string(bound.value));
        return BestOf<FakeClient, Binary>(bound.value,
                                          [&](auto const& v) { return Energy(poly, v); });
    }

    template <class C>
    Result SolveNative(QuboMatrix<C> const& matrix,
                       C constant) const requires std::is_same_v<Service, BinaryMatrixService> {
        log.push_back("matrix");
        return BestOf<FakeClient, Binary>(matrix.size(), [&](auto const& v) {
            return Energy(matrix.to_Poly(), v) + static_cast<double>(constant);
        });
    }
    template <class Input>
    void CheckProblem(Input const&) const requires(std::is_same_v<Service, BinaryMatrixService> ||
                                                   std::is_same_v<Service, IsingService<false>>) {
        if constexpr (std::is_same_v<Input, Poly<Ising, double>> ||
                      std::is_same_v<Input, Poly<Ising, int>>) {
            log.push_back("check Ising poly");
        } else if constexpr (std::is_same_v<Input, IsingMatrix<double>> ||
                             std::is_same_v<Input, IsingMatrix<int>>) {
            log.push_back("check Ising matrix");
        } else {
            log.push_back("check Binary");
        }
    }

    template <class C>
    Result SolveNative(Poly<Ising, C> const& poly) const
        requires(!std::is_same_v<Service, BinaryPolyService> &&
                 !std::is_same_v<Service, BinaryMatrixService>) {
        log.push_back("ising poly");
        return BestOf<FakeClient, Ising>(VariableCount(poly),
                                         [&](auto const& v) { return Energy(poly, v); });
    }
    template <class C>
    Result SolveNative(IsingMatrix<C> const& matrix, C constant) const
        requires(!std::is_same_v<Service, BinaryPolyService> &&
                 !std::is_same_v<Service, BinaryMatrixService>) {
        log.push_back("ising matrix");
        return BestOf<FakeClient, Ising>(matrix.size(), [&](auto const& v) {
            return Energy(matrix.to_Poly(), v) + static_cast<double>(constant);
        });
    }
};

namespace {

// A problem on variables 0..3 with a unique minimum in both kinds and
// coefficients that make every conversion visible (linear terms, an offset, a
// constant).
Poly<Binary, double> const kBinary(std::pair{Binary{}, 0.75}, std::pair{Binary{0}, 1.5},
                                   std::pair{Binary{1}, -2.25}, std::pair{Binary{3}, 0.5},
                                   std::pair{Binary{0, 1}, -3.0}, std::pair{Binary{1, 3}, 2.0},
                                   std::pair{Binary{2, 3}, -1.25});
Poly<Ising, double> const kIsing(std::pair{Ising{}, -0.5}, std::pair{Ising{0}, 0.75},
                                 std::pair{Ising{2}, -1.5}, std::pair{Ising{0, 1}, 1.25},
                                 std::pair{Ising{1, 3}, -2.0}, std::pair{Ising{2, 3}, 0.5});
Poly<Binary, int> const kBinaryInt(std::pair{Binary{}, 3}, std::pair{Binary{0}, 2},
                                   std::pair{Binary{1}, -5}, std::pair{Binary{0, 1}, 4},
                                   std::pair{Binary{2, 3}, -3}, std::pair{Binary{3}, 1});
Poly<Ising, int> const kIsingInt(std::pair{Ising{}, 2}, std::pair{Ising{0}, 1},
                                 std::pair{Ising{3}, -2}, std::pair{Ising{0, 1}, 3},
                                 std::pair{Ising{1, 2}, -1}, std::pair{Ising{2, 3}, 2});

/// One input: how to solve it and the energy of values for the input as given.
template <class Client>
struct Input {
    std::string name;
    bool ising;
    std::function<typename Client::Result(Client const&)> solve;
    std::function<double(std::vector<int> const&)> energy;
};

template <class Client, class V, class C>
Input<Client> PolyInput(std::string name, Poly<V, C> const& poly) {
    return {name, std::is_same_v<V, Ising>, [poly](Client const& c) { return c.Solve(poly); },
            [poly](auto const& v) { return Energy(poly, v); }};
}

template <class Client, class V, class C>
Input<Client> MatrixInput(std::string name, Poly<V, C> const& poly, C constant) {
    auto const matrix = convert_to_matrix(poly, 4).first;
    return {name, std::is_same_v<V, Ising>,
            [matrix, constant](Client const& c) { return c.Solve(matrix, constant); },
            [matrix, constant](auto const& v) {
                return Energy(matrix.to_Poly(), v) + static_cast<double>(constant);
            }};
}

template <class Client>
std::vector<Input<Client>> Inputs() {
    return {PolyInput<Client>("Poly<Binary, double>", kBinary),
            PolyInput<Client>("Poly<Binary, int>", kBinaryInt),
            PolyInput<Client>("Poly<Ising, double>", kIsing),
            PolyInput<Client>("Poly<Ising, int>", kIsingInt),
            MatrixInput<Client>("QuboMatrix<double>", kBinary, 1.25),
            MatrixInput<Client>("QuboMatrix<int>", kBinaryInt, -4),
            MatrixInput<Client>("IsingMatrix<double>", kIsing, -0.75),
            MatrixInput<Client>("IsingMatrix<int>", kIsingInt, 5)};
}

template <class Client>
class SolveFanOutTest : public ::testing::Test {};

using Clients = ::testing::Types<FakeClient<BinaryPolyService>, FakeClient<BinaryMatrixService>,
                                 FakeClient<IsingService<true>>, FakeClient<IsingService<false>>>;
TYPED_TEST_SUITE(SolveFanOutTest, Clients);

TYPED_TEST(SolveFanOutTest, EveryInputComesBackAsAMinimumWithItsOwnEnergy) {
    using Client = TypeParam;
    for (Input<Client> const& input : Inputs<Client>()) {
        SCOPED_TRACE(input.name);
        Client client;
        auto const result = input.solve(client);
        ASSERT_EQ(result.solutions.size(), 1u);
        auto const& values = result.solutions[0].values;
        int const low = input.ising ? -1 : 0;
        for (int v : values) EXPECT_TRUE(v == low || v == 1) << v;

        double minimum = std::numeric_limits<double>::infinity();
        for (auto const& candidate :
             input.ising ? Assignments<Ising>(values.size()) : Assignments<Binary>(values.size())) {
            minimum = std::min(minimum, input.energy(candidate));
        }
        EXPECT_NEAR(input.energy(values), minimum, 1e-9);
        EXPECT_NEAR(result.solutions[0].energy, input.energy(values), 1e-9);
    }
}

// The bound a reply's indices must stay below is the input's own: the highest
// variable index + 1 of a polynomial (also after a kind conversion), the size
// of a matrix.
TEST(SolveFanOutTest, VariableBoundIsTheInputsAsGiven) {
    FakeClient<BinaryPolyService> client;
    Poly<Ising, double> const sparse(std::pair{Ising{5}, 1.0}, std::pair{Ising{1, 5}, -1.0});
    client.Solve(sparse);
    client.Solve(IsingMatrix<int>(3), 2);
    client.Solve(QuboMatrix<double>(2), 0.5);
    EXPECT_EQ(client.log,
              (std::vector<std::string>{"poly bound 6", "poly bound 3", "poly bound 2"}));
}

// The check runs once, first, on the input as given; a widened or converted
// problem is not checked again.
TEST(SolveFanOutTest, CheckSeesTheInputBeforeAnyConversion) {
    FakeClient<BinaryMatrixService> binary;
    binary.Solve(kIsingInt);
    binary.Solve(convert_to_matrix(kIsing, 4).first, 1.0);
    binary.Solve(kBinary);
    EXPECT_EQ(binary.log,
              (std::vector<std::string>{"check Ising poly", "matrix", "check Ising matrix",
                                        "matrix", "check Binary", "matrix"}));

    // int Binary inputs to a service of spins are widened to double first.
    FakeClient<IsingService<false>> ising;
    ising.Solve(kBinaryInt);
    ising.Solve(convert_to_matrix(kBinaryInt, 4).first, 2);
    EXPECT_EQ(ising.log, (std::vector<std::string>{"check Binary", "ising poly", "check Binary",
                                                   "ising matrix"}));
}

}  // namespace
}  // namespace libtarro::client
