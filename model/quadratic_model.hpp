#pragma once
// The quadratic model: an objective (a polynomial, or a QUBO/Ising matrix with a
// constant) with weighted constraints, and the logical model built from them.
//
// Logical indices. Every model owns one `Quadratizer`; its `index_map` renumbers
// input variables, and its `next_index` (the number of logical variables) issues
// every new index: input variables first met, auxiliaries of degree reduction
// and slack variables of integer encodings alike. Indices are never reassigned.
//   - Polynomial form: [0, k) the input variables of objective and constraints in
//     ascending input order, then the objective's auxiliaries, then per term in
//     list order its slack and auxiliary variables.
//   - Matrix form: [0, n) the matrix rows (logical index = input index), then per
//     term its unseen input variables, then its slack and auxiliary variables.
//   - Appended terms continue from the current `next_index`.
//
// What consumers read: `from_matrix()` selects the objective's form (matrix:
// `logical_matrix()` or `logical_model_matrix()`; polynomial: `logical_poly()`,
// alone or plus `ConstraintPenalty()`); every stored term carries its penalty in
// logical indices and, when at most quadratic, its mapped polynomial
// (`Constraint::logical_poly`); `index_map()` turns logical solutions back into
// input variables.
//
// Caches. `logical_poly()`, `input_poly()` and `logical_matrix()` fill caches on
// first use, so the model is used by one thread at a time. The matrix cache
// grows (never shrinks) to `next_index` rows at each `logical_matrix()` query.
//
// Instances (explicitly instantiated in model/*.cpp): <V, double, double, double>
// and <V, int, int, int> (the Python classes), <V, double, int, double> (the
// solver's model of an int constraint), and <V, double, int, int>,
// <V, int, double, double> (first stages of conversions only), V = Binary, Ising.
//
// Bodies live in quadratic_model_impl.hpp; include it only from model/*.cpp.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/constraint.hpp"
#include "core/poly.hpp"
#include "core/quadratizer.hpp"
#include "matrix/matrix.hpp"
#include "matrix/poly_conversion.hpp"

namespace libtarro {

namespace detail {
/// A parameter type that no argument converts to: stands in for the int-typed
/// operands of the append overloads in models that do not take them.
template <int N>
struct Unused {
    Unused() = delete;
};

struct PolyShape;

/// Coefficient type of a model's weighted penalty sum: double when any of the
/// three types is double. At namespace scope because clang 14 does not find
/// member names in the requires-clause of an out-of-class member definition.
template <class C, class CC, class M>
using PenaltyCoefOf =
    std::conditional_t<std::is_same_v<C, int> && std::is_same_v<CC, int> && std::is_same_v<M, int>,
                       int, double>;
}  // namespace detail

template <class V, class C, class CC = C, class M = CC>
class QuadraticModel {
    static_assert(std::is_same_v<V, Binary> || std::is_same_v<V, Ising>);

public:
    using PolyType = Poly<V, C>;
    using Matrix = MatrixOf<V, C>;
    using ConstraintType = Constraint<V, CC>;
    using Term = ConstraintTerm<V, CC, M>;
    using TermList = std::vector<Term>;
    using TermRef = ConstraintTermRef<V, CC, M>;

    /// A double model (all three types double) also takes int constraints,
    /// terms and lists when appending: constraints converted, weights widened.
    static constexpr bool kTakesInt =
        std::is_same_v<C, double> && std::is_same_v<CC, double> && std::is_same_v<M, double>;
    using IntConstraint = std::conditional_t<kTakesInt, Constraint<V, int>, detail::Unused<0>>;
    using IntTerm = std::conditional_t<kTakesInt, ConstraintTerm<V, int, int>, detail::Unused<1>>;
    using IntTermList =
        std::conditional_t<kTakesInt, std::vector<ConstraintTerm<V, int, int>>, detail::Unused<2>>;

    /// Coefficient type of the weighted penalty sum: double when any of the
    /// three types is double.
    using PenaltyCoef = detail::PenaltyCoefOf<C, CC, M>;

    // ------------------------------------------------------------------
    // Construction. Every constructor leaves a complete model: mapping,
    // logical polynomial (polynomial form) and every term's penalty. A
    // failing penalty builder or reduction propagates; no model results.
    // ------------------------------------------------------------------

    /// Empty objective, no terms, method DEFAULT.
    QuadraticModel();

    /// Polynomial form; a constraint given alone gets weight 1.
    QuadraticModel(PolyType poly, ConstraintType const& constraint,
                   QuadratizationMethod method = QuadratizationMethod::DEFAULT);
    QuadraticModel(PolyType poly, Term const& term,
                   QuadratizationMethod method = QuadratizationMethod::DEFAULT);
    QuadraticModel(PolyType poly, TermList terms,
                   QuadratizationMethod method = QuadratizationMethod::DEFAULT);
    explicit QuadraticModel(PolyType poly,
                            QuadratizationMethod method = QuadratizationMethod::DEFAULT);

    /// Matrix form: the matrix and constant stored unchanged, the identity
    /// mapping over the matrix rows.
    QuadraticModel(Matrix const& matrix, C constant, ConstraintType const& constraint,
                   QuadratizationMethod method = QuadratizationMethod::DEFAULT);
    QuadraticModel(Matrix const& matrix, C constant, Term const& term,
                   QuadratizationMethod method = QuadratizationMethod::DEFAULT);
    QuadraticModel(Matrix const& matrix, C constant, TermList terms,
                   QuadratizationMethod method = QuadratizationMethod::DEFAULT);
    QuadraticModel(Matrix const& matrix, C constant,
                   QuadratizationMethod method = QuadratizationMethod::DEFAULT);

    /// Constraints only: polynomial form with an empty objective.
    explicit QuadraticModel(ConstraintType const& constraint,
                            QuadratizationMethod method = QuadratizationMethod::DEFAULT);
    explicit QuadraticModel(Term const& term,
                            QuadratizationMethod method = QuadratizationMethod::DEFAULT);
    explicit QuadraticModel(TermList terms,
                            QuadratizationMethod method = QuadratizationMethod::DEFAULT);

    /// Converting constructors into the double model. Nothing is rebuilt: the
    /// result has the source's mapping, logical indices and penalties, widened.
    /// The rvalue form takes the source's parts over.
    /// Instantiated for the double models only (model/quadratic_model.cpp).
    template <class C2, class CC2, class M2>
    explicit QuadraticModel(QuadraticModel<V, C2, CC2, M2>&& other);
    /// Copying form from the int model; the source is unchanged.
    using IntModelType =
        std::conditional_t<kTakesInt, QuadraticModel<V, int, int, int>, detail::Unused<3>>;
    explicit QuadraticModel(IntModelType const& other);

    QuadraticModel(QuadraticModel const&) = default;
    QuadraticModel(QuadraticModel&&) noexcept = default;
    QuadraticModel& operator=(QuadraticModel const&) = default;
    QuadraticModel& operator=(QuadraticModel&&) noexcept = default;
    ~QuadraticModel() = default;

    // ------------------------------------------------------------------
    // Build steps (run by the constructors)
    // ------------------------------------------------------------------

    /// Numbers the input variables of objective and terms not yet mapped, in
    /// ascending input order, from `next_index`.
    void BuildVariableMapping();
    /// `logical_poly` = the objective mapped to logical indices and reduced to
    /// degree two (Binary: by the method; Ising: `IsingReduce`). Needs the
    /// input polynomial.
    void BuildLogicalPoly();

    // ------------------------------------------------------------------
    // Queries
    // ------------------------------------------------------------------

    /// The logical objective; for a matrix-form model built on first use as
    /// the matrix polynomial plus the constant.
    PolyType const& logical_poly();
    /// The objective in input variables; for a matrix-form model built on first
    /// use (a copy of the logical polynomial, or the matrix polynomial plus the
    /// constant).
    PolyType const& input_poly();
    /// The logical objective as a matrix of `num_logical_vars()` rows and its
    /// constant. The reference is to the stored matrix, which later queries may
    /// resize in place (never shrink).
    std::pair<Matrix&, C> logical_matrix();

    /// Sum over the terms of weight × penalty; weights act only here.
    Poly<V, PenaltyCoef> ConstraintPenalty() const;
    /// Logical objective plus `ConstraintPenalty()`; computed afresh.
    Poly<V, PenaltyCoef> logical_model_poly() requires
        std::is_same_v<C, detail::PenaltyCoefOf<C, CC, M>>;
    /// The matrix form of `logical_model_poly()`; computed afresh.
    std::pair<Matrix, C> logical_model_matrix() requires
        std::is_same_v<C, detail::PenaltyCoefOf<C, CC, M>>;

    /// One reference per stored term, in order. Valid while the model lives and
    /// no term is appended (appending may move the terms).
    std::vector<TermRef> input_constraints();
    /// Reference to term `i` (unchecked beyond `at`).
    TermRef term_ref(std::size_t i) { return TermRef(terms_.at(i).first, terms_.at(i).second); }

    TermList const& constraint_terms() const noexcept { return terms_; }
    Quadratizer const& quadratizer() const noexcept { return quadratizer_; }
    QuadratizationMethod method() const noexcept { return quadratizer_.method; }
    /// Input index -> logical index, for every input variable seen.
    IndexMap const& index_map() const noexcept { return quadratizer_.index_map; }
    std::size_t num_input_vars() const noexcept { return quadratizer_.index_map.size(); }
    std::size_t num_logical_vars() const noexcept { return quadratizer_.next_index; }
    bool from_matrix() const noexcept { return from_matrix_; }
    /// The constant that goes with the matrix (0 until `logical_matrix()` for a
    /// polynomial-form model).
    C constant() const noexcept { return constant_; }
    bool has_input_poly() const noexcept { return input_poly_.has_value(); }
    bool has_logical_poly() const noexcept { return logical_poly_.has_value(); }
    bool has_matrix() const noexcept { return matrix_.has_value(); }

    // ------------------------------------------------------------------
    // Appending. The new terms follow the existing ones; each one's penalty is
    // built with the model's quadratizer, in order. If a penalty build fails
    // the appended terms are removed again (the quadratizer keeps any indices
    // it issued, which then belong to no term) and the error propagates.
    // ------------------------------------------------------------------

    QuadraticModel& operator+=(ConstraintType const& constraint);
    QuadraticModel& operator+=(Term const& term);
    QuadraticModel& operator+=(TermList const& terms);
    QuadraticModel& operator+=(IntConstraint const& constraint);
    QuadraticModel& operator+=(IntTerm const& term);
    QuadraticModel& operator+=(IntTermList const& terms);

private:
    template <class, class, class, class>
    friend class QuadraticModel;

    /// Fields set, then mapping, logical polynomial and penalties.
    void BuildPolynomialForm();
    /// BuildVariableMapping with the objective's variables given (ascending).
    void BuildVariableMapping(std::vector<Index> const& objective);
    /// BuildLogicalPoly with the input polynomial's shape given.
    void BuildLogicalPoly(detail::PolyShape const& shape);
    /// Identity mapping over the matrix rows, then penalties.
    void BuildMatrixForm();
    /// Builds the penalties of terms [first, size); on failure removes them.
    void BuildPenaltiesFrom(std::size_t first);

    std::optional<PolyType> input_poly_;
    std::optional<PolyType> logical_poly_;
    std::optional<Matrix> matrix_;
    C constant_{};
    TermList terms_;
    Quadratizer quadratizer_;
    bool from_matrix_ = false;
};

/// A copy of the model with `x` appended; the model is unchanged.
template <class V, class C, class CC, class M, class X>
QuadraticModel<V, C, CC, M> operator+(QuadraticModel<V, C, CC, M> const& model, X const& x) requires
    requires(QuadraticModel<V, C, CC, M>& m) {
    m += x;
}
{
    QuadraticModel<V, C, CC, M> result(model);
    result += x;
    return result;
}

/// The Python classes' models.
template <class V>
using DoubleModel = QuadraticModel<V, double, double, double>;
template <class V>
using IntModel = QuadraticModel<V, int, int, int>;

// clang-format off
#define LIBTARRO_FOR_EACH_MODEL(X)     \
    X(Binary, double, double, double) \
    X(Binary, int, int, int)          \
    X(Binary, double, int, double)    \
    X(Binary, double, int, int)       \
    X(Binary, int, double, double)    \
    X(Ising, double, double, double)  \
    X(Ising, int, int, int)           \
    X(Ising, double, int, double)     \
    X(Ising, double, int, int)        \
    X(Ising, int, double, double)
// clang-format on
#define LIBTARRO_EXTERN_MODEL(V, C, CC, M) extern template class QuadraticModel<V, C, CC, M>;
LIBTARRO_FOR_EACH_MODEL(LIBTARRO_EXTERN_MODEL)
#undef LIBTARRO_EXTERN_MODEL

}  // namespace libtarro
