/*
 * Checks the packed upper-triangular matrix classes, both as containers and as energy functions,
 * for QUBO and Ising kinds over double and int cells. Typed suites run one body per matrix or
 * element type, so their expected values must hold for each type or branch on it. Energies are
 * compared with an independent double sum over exhaustive small assignments, and the conversions
 * must keep those energies up to a returned constant. Random inputs come from fixed seeds, so a
 * failure repeats with the same standard library. Other tests pin exact text, exception types and
 * the state left behind after a refused call.
 */
#include "matrix/matrix.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <vector>

namespace libtarro {
namespace {

// Holds no state: each typed test builds its own matrices, and the template parameter only selects
// the class under test.
template <class M>
class MatrixTest : public ::testing::Test {};
using MatrixTypes =
    ::testing::Types<QuboMatrix<double>, QuboMatrix<int>, IsingMatrix<double>, IsingMatrix<int>>;
TYPED_TEST_SUITE(MatrixTest, MatrixTypes);

/// A matrix of size n with random small cells; for int matrices, even when asked,
/// multiples of 4 off the diagonal and of 2 on it, so the Ising form is integral.
template <class M>
M RandomMatrix(std::size_t n, std::mt19937& random, bool integral_ising = false) {
    // Small whole numbers keep int energies far from overflow at the sizes used here.
    std::uniform_int_distribution<int> pick(-9, 9);
    M m(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i; j < n; ++j) {
            // A QUBO cell q(i, j) becomes q/4 in the Ising form and a diagonal cell becomes q/2,
            // so multiples of 4 and 2 leave no fraction. Double matrices ignore the scale.
            int const scale = !integral_ising ? 1 : (i == j ? 2 : 4);
            if constexpr (std::is_same_v<typename M::value_type, double>) {
                // Halves are exact in binary and stay exact when a conversion divides them by 2 or
                // 4, so rounding does not blur the comparison.
                m.at(i, j) = pick(random) * 0.5;
            } else {
                m.at(i, j) = pick(random) * scale;
            }
        }
    }
    return m;
}

/// Energy by the textbook sums, as the oracle of Evaluate and the conversions.
template <class M>
double DirectEnergy(M const& m, std::vector<int> const& x) {
    // The sum runs in double even for int cells, so it does not share the 32-bit arithmetic of the
    // matrix it checks.
    double energy = 0;
    for (std::size_t i = 0; i < m.size(); ++i) {
        for (std::size_t j = i; j < m.size(); ++j) {
            double const cell = m(i, j);
            if (i != j) {
                energy += cell * x[i] * x[j];
            } else if (MatrixKind<M>::kIsing) {
                // The diagonal of an Ising matrix is the linear term. Multiplying by the spin
                // twice would give s * s = 1 and lose its sign.
                energy += cell * x[i];
            } else {
                energy += cell * x[i] * x[i];
            }
        }
    }
    return energy;
}

/// Every assignment of n variables over the kind's domain.
template <class M>
std::vector<std::vector<int>> AllAssignments(std::size_t n) {
    std::vector<std::vector<int>> all;
    int const low = MatrixKind<M>::kIsing ? -1 : 0;
    // Each value of bits is one assignment, so n must stay below 32 for the shift. With n = 0 the
    // loop runs once and yields a single empty assignment.
    for (std::uint32_t bits = 0; bits < (1u << n); ++bits) {
        std::vector<int> x(n);
        // Bit i decides variable i: for n = 2 and bits = 2 the result is {0, 1} for QUBO and {-1,
        // 1} for Ising.
        for (std::size_t i = 0; i < n; ++i) x[i] = (bits >> i & 1) ? 1 : low;
        all.push_back(x);
    }
    return all;
}

// Pins the storage order that code walking data() relies on. Row i starts after the shorter rows
// before it, so with n = 3 cell (1, 1) is at offset 3 and (2, 2) at offset 5.
TYPED_TEST(MatrixTest, NewMatrixIsZeroAndPackedRowByRow) {
    TypeParam m(3);
    EXPECT_EQ(m.size(), 3u);
    EXPECT_EQ(m.packed_size(), 6u);
    for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(m.data()[k], 0);
    m.at(0, 2) = 4;
    m.at(1, 1) = 5;
    m.at(2, 2) = 6;
    // (0,0) (0,1) (0,2) (1,1) (1,2) (2,2)
    EXPECT_EQ(m.data()[2], 4);
    EXPECT_EQ(m.data()[3], 5);
    EXPECT_EQ(m.data()[5], 6);
    // The call operator reads 0 below the diagonal, while Cell swaps the indices and reaches the
    // stored mirror cell, for writing as well.
    EXPECT_EQ(m(2, 0), 0);
    EXPECT_EQ(m.Cell(2, 0), 4);
    m.Cell(2, 1) = 7;
    EXPECT_EQ(m(1, 2), 7);
    EXPECT_EQ(TypeParam(0).data(), nullptr);
}

TYPED_TEST(MatrixTest, EveryIndexIsChecked) {
    TypeParam m(2);
    TypeParam const& view = m;
    EXPECT_THROW(m.at(1, 0), std::out_of_range);  // below the diagonal
    EXPECT_THROW(m.at(0, 2), std::out_of_range);
    // Reading below the diagonal gives 0 only for indices inside the matrix; row 2 of a 2 by 2
    // matrix still throws.
    EXPECT_THROW(view(2, 0), std::out_of_range);
    EXPECT_THROW(m.Cell(0, 2), std::out_of_range);
    // The largest index catches a bounds check that adds to the index and wraps around to a small
    // number.
    EXPECT_THROW(m.Cell(SIZE_MAX, 0), std::out_of_range);
    EXPECT_THROW(TypeParam(0).at(0, 0), std::out_of_range);
}

TYPED_TEST(MatrixTest, OversizedMatrixIsRefusedBeforeAllocating) {
    // With 64-bit sizes each value defeats a naive n * (n + 1) / 2. For 2^32 the product wraps to
    // 2^32, for SIZE_MAX the sum n + 1 wraps to 0, and for SIZE_MAX - 1 the result is a single
    // cell. For 2^31 the cell count still fits, but eight bytes per cell do not.
    for (std::size_t n : {std::size_t{1} << 31, std::size_t{1} << 32, SIZE_MAX, SIZE_MAX - 1}) {
        EXPECT_THROW(TypeParam{n}, std::bad_alloc) << n;
        std::vector<double> none;
        // The empty list does not match n either, so expecting bad_alloc fixes the order: the size
        // is checked before the length of the list.
        EXPECT_THROW(TypeParam::FromFlat(n, none), std::bad_alloc) << n;
        TypeParam m(1);
        EXPECT_THROW(m.Resize(n), std::bad_alloc) << n;
        // A refused Resize must leave the old matrix in place.
        EXPECT_EQ(m.size(), 1u);
    }
}

TYPED_TEST(MatrixTest, FlatAndRowLayouts) {
    using T = typename TypeParam::value_type;
    // One input list with its size and the packed cells it must produce; the name labels failures.
    struct Case {
        char const* name;
        std::size_t n;
        std::vector<double> flat;
        std::vector<T> expected_packed;
    };
    // The 9s mark cells below the diagonal of a square input. They must not reach the packed
    // result, nor be added to their mirror cells.
    std::vector<Case> const cases = {
        {"empty", 0, {}, {}},
        {"one", 1, {7}, {7}},
        {"packed", 2, {1, 2, 3}, {1, 2, 3}},
        {"square skips below", 2, {1, 2, 9, 3}, {1, 2, 3}},
        {"square 3", 3, {1, 2, 3, 9, 4, 5, 9, 9, 6}, {1, 2, 3, 4, 5, 6}},
        {"packed 3", 3, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
    };
    for (auto const& c : cases) {
        auto const m = TypeParam::FromFlat(c.n, c.flat);
        ASSERT_EQ(m.size(), c.n) << c.name;
        // For the empty matrix this builds a vector from the range null to null, which is valid
        // and empty.
        EXPECT_EQ(std::vector<T>(m.data(), m.data() + m.packed_size()), c.expected_packed)
            << c.name;
        // The same values as rows: the square as n rows of n, the packed form as
        // rows of n, n-1, ..., 1.
        std::vector<std::vector<double>> rows;
        std::size_t k = 0;
        // The length alone tells the two forms apart: for n = 3 it is 9 or 6. For n = 1 both are 1
        // and mean the same cell.
        bool const square = c.flat.size() == c.n * c.n;
        for (std::size_t i = 0; i < c.n; ++i) {
            // In packed form row i has only the cells from the diagonal on, so for n = 3 the rows
            // take 3, 2 and 1 values.
            std::size_t const length = square ? c.n : c.n - i;
            rows.emplace_back(c.flat.begin() + k, c.flat.begin() + k + length);
            k += length;
        }
        auto const from_rows = TypeParam::FromRows(rows);
        EXPECT_TRUE(from_rows.Equals(m)) << c.name;
    }
    std::vector<double> const five = {1, 2, 3, 4, 5};
    // Five values are neither the 6 of a packed nor the 9 of a square matrix of size 3. Size 0
    // accepts only an empty list.
    EXPECT_THROW(TypeParam::FromFlat(3, five), std::invalid_argument);
    EXPECT_THROW(TypeParam::FromFlat(0, five), std::invalid_argument);
    std::vector<std::vector<double>> const ragged = {{1, 2}, {3, 4, 5}};
    EXPECT_THROW(TypeParam::FromRows(ragged), std::invalid_argument);
    // The first two rows fit a square and the last fits the packed form. The layout must be the
    // same for the whole input, so this is refused.
    std::vector<std::vector<double>> const mixed = {{1, 2, 3}, {4, 5, 6}, {7}};
    EXPECT_THROW(TypeParam::FromRows(mixed), std::invalid_argument);
}

TYPED_TEST(MatrixTest, EvaluateMatchesDirectSumsOnEveryAssignment) {
    std::mt19937 random(7);
    // Size 0 is included: its one empty assignment must give energy 0.
    for (std::size_t n : {0, 1, 2, 5}) {
        auto const m = RandomMatrix<TypeParam>(n, random);
        for (auto const& x : AllAssignments<TypeParam>(n)) {
            EXPECT_DOUBLE_EQ(static_cast<double>(m.Evaluate(x)), DirectEnergy(m, x));
        }
    }
}

TYPED_TEST(MatrixTest, EvaluateIgnoresExtraValuesAndRefusesTooFew) {
    TypeParam m(3);
    m.at(0, 1) = 1;
    m.at(0, 2) = 2;
    m.at(1, 2) = 3;
    // The value 0 is no spin, but Evaluate just multiplies what it is given, so one list serves
    // both kinds: only the cell (1, 2) = 3 has two nonzero factors.
    EXPECT_EQ(m.Evaluate(std::vector<int>{0, 1, 1}), 3);
    EXPECT_EQ(m.Evaluate(std::vector<int>{0, 1, 1, 5}), 3);
    // A try block instead of EXPECT_THROW, because the message text is checked too.
    try {
        m.Evaluate(std::vector<int>{1, 1});
        FAIL() << "a short list must be refused";
    } catch (std::invalid_argument const& e) {
        EXPECT_STREQ(e.what(), "list size is too small");
    }
    EXPECT_EQ(TypeParam(0).Evaluate(std::vector<int>{}), 0);
}

// Packed offsets depend on the size, so resizing has to move cells rather than extend the array:
// (1, 1) is at offset 2 for size 2 and at offset 3 for size 3.
TYPED_TEST(MatrixTest, ResizeKeepsTheLeadingBlock) {
    auto const source = TypeParam::FromFlat(2, std::vector<double>{1, 2, 3});
    auto grown = source;
    grown.Resize(3);
    EXPECT_EQ(grown.ToString(), "[[1, 2, 0],\n [0, 3, 0],\n [0, 0, 0]]");
    auto shrunk = source;
    shrunk.Resize(1);
    EXPECT_EQ(shrunk.ToString(), "[[1]]");
    shrunk.Resize(0);
    EXPECT_EQ(shrunk.ToString(), "[]");
}

TYPED_TEST(MatrixTest, ArithmeticIsCellWiseAndNeedsEqualSizes) {
    auto a = TypeParam::FromFlat(2, std::vector<double>{1, 2, 3});
    auto const b = TypeParam::FromFlat(2, std::vector<double>{10, 20, 30});
    auto const copy = a;
    a += b;
    EXPECT_EQ(a.ToString(), "[[11, 22],\n [0, 33]]");
    a -= b;
    EXPECT_TRUE(a.Equals(copy));
    a *= 2;
    EXPECT_EQ(a.ToString(), "[[2, 4],\n [0, 6]]");
    TypeParam const bigger(3);
    EXPECT_THROW(a += bigger, std::invalid_argument);
    EXPECT_THROW(a -= bigger, std::invalid_argument);
    // The refused operations must not have changed a single cell.
    EXPECT_EQ(a.ToString(), "[[2, 4],\n [0, 6]]");
}

// Covers copy construction and copy assignment separately, each followed by a write to the other
// object.
TYPED_TEST(MatrixTest, CopiesAreDeep) {
    auto a = TypeParam::FromFlat(2, std::vector<double>{1, 2, 3});
    TypeParam b = a;
    b.at(0, 0) = 9;
    EXPECT_EQ(a(0, 0), 1);
    a = b;
    b.at(0, 0) = 8;
    EXPECT_EQ(a(0, 0), 9);
}

TYPED_TEST(MatrixTest, EqualityTolerance) {
    using T = typename TypeParam::value_type;
    TypeParam a(1), b(1);
    EXPECT_TRUE(a.Equals(b));
    EXPECT_TRUE(TypeParam(0).Equals(TypeParam(0)));
    // Different sizes compare unequal and do not throw, unlike the arithmetic operators.
    EXPECT_FALSE(a.Equals(TypeParam(2)));
    if constexpr (std::is_same_v<T, double>) {
        b.at(0, 0) = 1e-10;  // a difference of exactly 1e-10 counts
        EXPECT_FALSE(a.Equals(b));
        b.at(0, 0) = 5e-11;
        EXPECT_TRUE(a.Equals(b));
        // Both sides are NaN, so their difference is NaN too. A test written as "difference >=
        // 1e-10 means unequal" would wrongly accept it.
        a.at(0, 0) = b.at(0, 0) = std::nan("");
        EXPECT_FALSE(a.Equals(b));  // NaN never compares equal
    } else {
        b.at(0, 0) = 1;
        EXPECT_FALSE(a.Equals(b));
    }
}

// ---------------------------------------------------------------------------
// Kind conversions: energies agree on every assignment.
// ---------------------------------------------------------------------------

template <class T>
class ConversionTest : public ::testing::Test {};
using ElementTypes = ::testing::Types<double, int>;
TYPED_TEST_SUITE(ConversionTest, ElementTypes);

TYPED_TEST(ConversionTest, QuboToIsingKeepsEveryEnergy) {
    std::mt19937 random(11);
    for (bool ascending : {true, false}) {
        for (std::size_t n : {0, 1, 2, 3, 6}) {
            // The integral form is requested because ToIsingMatrix refuses int matrices whose
            // Ising form has fractions.
            auto const q = RandomMatrix<QuboMatrix<TypeParam>>(n, random, true);
            auto const [j, c] = ToIsingMatrix(q, ascending);
            for (auto const& s : AllAssignments<IsingMatrix<TypeParam>>(n)) {
                std::vector<int> x(n);
                // Ascending maps spin -1 to 0 and 1 to 1; descending maps -1 to 1 and 1 to 0. The
                // numerator is 0 or 2, so the integer division is exact.
                for (std::size_t i = 0; i < n; ++i)
                    x[i] = ascending ? (1 + s[i]) / 2 : (1 - s[i]) / 2;
                EXPECT_DOUBLE_EQ(static_cast<double>(q.Evaluate(x)),
                                 static_cast<double>(j.Evaluate(s)) + c)
                    << "n=" << n << " ascending=" << ascending;
            }
        }
    }
}

TYPED_TEST(ConversionTest, IsingToQuboKeepsEveryEnergy) {
    std::mt19937 random(13);
    for (bool ascending : {true, false}) {
        for (std::size_t n : {0, 1, 2, 3, 6}) {
            // No scaling is needed in this direction: substituting s = 2x - 1 only multiplies
            // cells by 2 and 4, so int results stay whole.
            auto const j = RandomMatrix<IsingMatrix<TypeParam>>(n, random);
            auto const [q, c] = j.to_BinaryMatrix(ascending);
            for (auto const& x : AllAssignments<QuboMatrix<TypeParam>>(n)) {
                std::vector<int> s(n);
                for (std::size_t i = 0; i < n; ++i) s[i] = ascending ? 2 * x[i] - 1 : 1 - 2 * x[i];
                EXPECT_DOUBLE_EQ(static_cast<double>(j.Evaluate(s)),
                                 static_cast<double>(q.Evaluate(x)) + c)
                    << "n=" << n << " ascending=" << ascending;
            }
        }
    }
}

TEST(Conversion, KnownResults) {
    auto const q = QuboMatrix<double>::FromFlat(3, std::vector<double>{0, 1, 2, 0, 3, 0});
    auto const [j, c] = ToIsingMatrix(q);
    // Each off-diagonal cell q adds q/4 to its own cell, to both diagonal cells and to the
    // constant. So (0, 0) is (1 + 2) / 4 = 0.75 and the constant is (1 + 2 + 3) / 4 = 1.5.
    EXPECT_EQ(j.ToString(), "[[0.75, 0.25, 0.5],\n [0, 1, 0.75],\n [0, 0, 1.25]]");
    EXPECT_EQ(c, 1.5);
    auto const ising = IsingMatrix<int>::FromFlat(3, std::vector<double>{0, 1, 2, 0, 3, 0});
    auto const [qi, ci] = ising.to_BinaryMatrix();
    // Each coupling J gives 4J off the diagonal, -2J on both diagonal cells and J in the constant:
    // (0, 0) is -2 * (1 + 2) = -6 and the constant is 6.
    EXPECT_EQ(qi.ToString(), "[[-6, 4, 8],\n [0, -8, 12],\n [0, 0, -10]]");
    EXPECT_EQ(ci, 6);
}

// An int matrix whose Ising form has fractions must not be truncated into a
// different problem (off-diagonal 1, 2, 3 used to become all zeros).
TEST(Conversion, IntQuboWithFractionalIsingFormIsRefused) {
    struct Case {
        char const* name;
        std::size_t n;
        std::vector<double> packed;
    };
    // The negative case matters because C++ remainders keep the sign: -3 % 2 is -1, not 1. In the
    // last case the coupling 4 divides evenly, yet the diagonal becomes 1/2 + 4/4 = 1.5.
    Case const cases[] = {
        {"off-diagonal not a multiple of 4", 3, {0, 1, 2, 0, 3, 0}},
        {"odd diagonal", 1, {1}},
        {"negative", 2, {-3, -5, 0}},
        {"fractional diagonal sum", 2, {1, 4, 0}},
    };
    for (auto const& c : cases) {
        auto const q = QuboMatrix<int>::FromFlat(c.n, c.packed);
        EXPECT_THROW(ToIsingMatrix(q), std::invalid_argument) << c.name;
        EXPECT_THROW(ToIsingMatrix(q, false), std::invalid_argument) << c.name;
    }
    auto const even = QuboMatrix<int>::FromFlat(1, std::vector<double>{2});
    auto const [j, c] = ToIsingMatrix(even);
    EXPECT_EQ(j(0, 0), 1);
    EXPECT_EQ(c, 1);
}

TEST(AssignFrom, ConvertsAndChecksSizes) {
    auto const d = QuboMatrix<double>::FromFlat(2, std::vector<double>{2.9, -2.9, 0.5});
    QuboMatrix<int> i(2);
    // Doubles are cut toward zero, so 2.9 becomes 2 and -2.9 becomes -2.
    i.AssignFrom(d);
    EXPECT_EQ(i.ToString(), "[[2, -2],\n [0, 0]]");
    QuboMatrix<double> back(2);
    back.AssignFrom(i);
    EXPECT_EQ(back.ToString(), "[[2, -2],\n [0, 0]]");
    QuboMatrix<int> wrong(3);
    EXPECT_THROW(wrong.AssignFrom(d), std::invalid_argument);
    EXPECT_EQ(wrong.ToString(), "[[0, 0, 0],\n [0, 0, 0],\n [0, 0, 0]]");
    auto const huge = QuboMatrix<double>::FromFlat(1, std::vector<double>{1e20});
    QuboMatrix<int> target(1);
    target.at(0, 0) = 4;
    EXPECT_THROW(target.AssignFrom(huge), std::invalid_argument);
    // The value that does not fit is refused before it is stored.
    EXPECT_EQ(target(0, 0), 4);
}

TEST(ConvertCell, IntegerAndFloatingInputs) {
    // Integer inputs wrap modulo 2^32 instead of throwing: 2^32 + 5 gives 5, and 2^31 gives
    // INT_MIN.
    EXPECT_EQ((ConvertCell<int>(std::int64_t{(1LL << 32) + 5})), 5);
    EXPECT_EQ((ConvertCell<int>(std::uint32_t{1u << 31})), INT_MIN);
    EXPECT_EQ((ConvertCell<int>(-2.9)), -2);
    EXPECT_EQ((ConvertCell<int>(1.9f)), 1);
    // The largest 64-bit value has no exact double and rounds up to 2^64.
    EXPECT_EQ((ConvertCell<double>(UINT64_MAX)), 18446744073709551616.0);
    EXPECT_THROW(ConvertCell<int>(std::nan("")), std::invalid_argument);
    EXPECT_THROW(ConvertCell<int>(2147483648.0), std::invalid_argument);
    // The range applies to the value after truncation: -2147483648.5 is cut to INT_MIN and
    // accepted, while 2^31 just above has no int.
    EXPECT_EQ(ConvertCell<int>(-2147483648.5), INT_MIN);
}

TEST(FloorDivide, TruncatesAndRefusesZero) {
    auto m = QuboMatrix<int>::FromFlat(2, std::vector<double>{-7, 7, INT_MIN});
    auto halved = m;
    halved.FloorDivide(2);
    // Despite the name the quotient is cut toward zero: -7 / 2 gives -3, where a floor would give
    // -4.
    EXPECT_EQ(halved.ToString(), "[[-3, 3],\n [0, -1073741824]]");
    EXPECT_THROW(m.FloorDivide(0), std::domain_error);
    m.FloorDivide(-1);  // INT_MIN / -1 would trap
    // Negating INT_MIN wraps back to INT_MIN. The other cells also show that the refused division
    // by zero changed nothing.
    EXPECT_EQ(m.ToString(), "[[7, -7],\n [0, -2147483648]]");
}

TEST(Text, DefaultStreamFormatting) {
    auto const m = QuboMatrix<double>::FromFlat(2, std::vector<double>{0.5, 1e-7, 1234567});
    // Default streams keep six significant digits, so the text is not an exact copy of the cells.
    EXPECT_EQ(m.ToString(), "[[0.5, 1e-07],\n [0, 1.23457e+06]]");
}

TEST(IntArithmetic, WrapsModulo32Bits) {
    auto m = QuboMatrix<int>::FromFlat(1, std::vector<double>{INT_MAX});
    // Plain signed overflow is undefined in C++, so the wrap has to be deliberate: 2 * (2^31 - 1)
    // is 2^32 - 2, which reads as -2. The operand is also the target here.
    m += m;
    EXPECT_EQ(m(0, 0), -2);
    EXPECT_EQ(m.Evaluate(std::vector<int>{65536}), 0);  // -2 * 2^32 wraps to 0
}

}  // namespace
}  // namespace libtarro
