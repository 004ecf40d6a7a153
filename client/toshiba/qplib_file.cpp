#include "client/toshiba/qplib_file.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "matrix/poly_conversion.hpp"

namespace libtarro::client::toshiba2 {

namespace {

/// The constraint itself when it has a penalty, else a copy that has one.
template <class CC>
class WithPenalty {
public:
    explicit WithPenalty(Constraint<Binary, CC> const& given) : given_(given) {
        if (!given.penalty) {
            computed_.emplace(given);
            computed_->ComputePenalty();
        }
    }
    Constraint<Binary, CC> const& get() const { return computed_ ? *computed_ : given_; }

private:
    Constraint<Binary, CC> const& given_;
    std::optional<Constraint<Binary, CC>> computed_;
};

/// 1 + the largest variable index of `poly`, 0 without variables.
template <class T>
std::size_t VariableCount(Poly<Binary, T> const& poly) {
    std::size_t n = 0;
    for (auto const& [monomial, coef] : poly) {
        if (!monomial.empty()) n = std::max<std::size_t>(n, std::size_t{monomial.back()} + 1);
    }
    return n;
}

template <class CC, class M>
std::size_t RowVariableCount(std::vector<ConstraintTerm<Binary, CC, M>> const& terms) {
    std::size_t n = 0;
    for (auto const& term : terms) {
        WithPenalty<CC> c(term.first);
        n = std::max(n, VariableCount(ExaminedPoly(c.get())));
    }
    return n;
}

template <class Objective>
void WriteGroups(Hdf5File& file, Objective const& objective, std::vector<float> const& linear,
                 LinearConstraints const& constraints) {
    if constexpr (std::is_same_v<Objective, DenseMatrix>) {
        WriteDenseMatrix(file, objective, "/qubo");
    } else {
        WriteCsrMatrix(file, objective, "/qubo");
    }
    WriteDenseVector(file, linear, "/linear");
    WriteCsrMatrix(file, constraints.coeff, "/constraints/coeff");
    WriteDenseVector(file, constraints.lower, "/constraints/lower");
    WriteDenseVector(file, constraints.upper, "/constraints/upper");
    file.Flush();
}

std::string ReadBack(Hdf5File& file) {
    std::string body;
    ReadAndRemoveFile(body, file.path());
    file.Keep();
    return body;
}

}  // namespace

template <class CC>
Poly<Binary, CC> const& ExaminedPoly(Constraint<Binary, CC> const& constraint) {
    if (constraint.condition && constraint.logical_poly) return *constraint.logical_poly;
    return *constraint.penalty;
}

template <class CC, class M>
LinearConstraints BuildLinearConstraints(std::vector<ConstraintTerm<Binary, CC, M>> const& terms,
                                         std::size_t columns) {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    std::size_t const m = terms.size();
    LinearConstraints out;
    out.lower.assign(m, 0.0f);
    out.upper.assign(m, 0.0f);
    CsrBuilder coeff(m, columns);
    for (std::size_t i = 0; i < m; ++i) {
        WithPenalty<CC> prepared(terms[i].first);
        Constraint<Binary, CC> const& c = prepared.get();
        float lower = 0.0f;
        float upper = 0.0f;
        if (c.condition && c.logical_poly) {
            float const f = static_cast<float>(c.condition->value);
            switch (c.condition->op) {
                case Condition<CC>::EQ:
                    lower = upper = f;
                    break;
                case Condition<CC>::LE:
                    lower = -kInfinity;
                    upper = f;
                    break;
                case Condition<CC>::GE:
                    lower = f;
                    upper = kInfinity;
                    break;
                case Condition<CC>::LT:
                    lower = -kInfinity;
                    upper = f - 1e-10f;
                    break;
                case Condition<CC>::GT:
                    lower = f + 1e-10f;
                    upper = kInfinity;
                    break;
            }
        }
        for (auto const& [monomial, a] : ExaminedPoly(c)) {
            switch (monomial.size()) {
                case 0: {
                    auto shift = [a = a](float bound) {
                        if constexpr (std::is_same_v<CC, int>) {
                            return bound - static_cast<float>(a);
                        } else {
                            return static_cast<float>(static_cast<double>(bound) - a);
                        }
                    };
                    if (lower != -kInfinity) lower = shift(lower);
                    if (upper != kInfinity) upper = shift(upper);
                    break;
                }
                case 1:
                    coeff.Set(i, monomial[0], static_cast<float>(a));
                    break;
                default:
                    throw std::invalid_argument(
                        "Constraint conditions with degree 2 or more cannot be accepted");
            }
        }
        out.lower[i] = lower;
        out.upper[i] = upper;
    }
    out.coeff = std::move(coeff).Build();
    return out;
}

void WriteQplibGroups(Hdf5File& file, DenseMatrix const& objective,
                      std::vector<float> const& linear, LinearConstraints const& constraints) {
    WriteGroups(file, objective, linear, constraints);
}
void WriteQplibGroups(Hdf5File& file, CsrMatrix const& objective, std::vector<float> const& linear,
                      LinearConstraints const& constraints) {
    WriteGroups(file, objective, linear, constraints);
}

template <class T, class CC, class M>
std::string WriteQplibFile(QuboMatrix<T> const& objective,
                           std::vector<ConstraintTerm<Binary, CC, M>> const& terms) {
    Hdf5File file = Hdf5File::CreateTemporary();
    std::size_t const n = std::max(objective.size(), RowVariableCount(terms));
    DenseMatrix dense = ToDenseMatrix(objective, n, 2.0f);
    std::vector<float> linear(n, 0.0f);
    WriteQplibGroups(file, dense, linear, BuildLinearConstraints(terms, n));
    return ReadBack(file);
}

template <class T, class CC, class M>
std::string WriteQplibFile(Poly<Binary, T> const& objective,
                           std::vector<ConstraintTerm<Binary, CC, M>> const& terms) {
    Hdf5File file = Hdf5File::CreateTemporary();
    std::size_t const n =
        std::max<std::size_t>({VariableCount(objective), RowVariableCount(terms), std::size_t{1}});
    std::vector<float> linear(n, 0.0f);
    if (IsDense(objective.size(), n)) {
        auto [matrix, constant] = convert_to_matrix(objective);
        WriteQplibGroups(file, ToDenseMatrix(matrix, n, 2.0f), linear,
                         BuildLinearConstraints(terms, n));
    } else if (objective.empty()) {
        // The service needs a variable in the objective: a dummy one, in no row.
        CsrBuilder builder(n + 1, n + 1);
        builder.Set(n, n, 0.001f * 2.0f);
        linear.push_back(0.0f);
        WriteQplibGroups(file, std::move(builder).Build(), linear,
                         BuildLinearConstraints(terms, n + 1));
    } else {
        CsrBuilder builder(n, n);
        for (auto const& [monomial, coef] : objective) {
            switch (monomial.size()) {
                case 0:
                    break;
                case 1:
                    builder.Set(monomial[0], monomial[0], static_cast<float>(coef) * 2.0f);
                    break;
                case 2:
                    builder.Set(monomial[0], monomial[1], static_cast<float>(coef) * 2.0f);
                    break;
                default:
                    throw std::invalid_argument("argument poly must be quadratic");
            }
        }
        WriteQplibGroups(file, std::move(builder).Build(), linear,
                         BuildLinearConstraints(terms, n));
    }
    return ReadBack(file);
}

#define LIBTARRO_QPLIB(T, CC, M)                                                            \
    template LinearConstraints BuildLinearConstraints(                                      \
        std::vector<ConstraintTerm<Binary, CC, M>> const&, std::size_t);                    \
    template std::string WriteQplibFile(QuboMatrix<T> const&,                               \
                                        std::vector<ConstraintTerm<Binary, CC, M>> const&); \
    template std::string WriteQplibFile(Poly<Binary, T> const&,                             \
                                        std::vector<ConstraintTerm<Binary, CC, M>> const&);
LIBTARRO_QPLIB(double, double, double)
LIBTARRO_QPLIB(int, int, int)
LIBTARRO_QPLIB(double, int, double)
#undef LIBTARRO_QPLIB

template Poly<Binary, double> const& ExaminedPoly(Constraint<Binary, double> const&);
template Poly<Binary, int> const& ExaminedPoly(Constraint<Binary, int> const&);

}  // namespace libtarro::client::toshiba2
