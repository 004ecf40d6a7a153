#pragma once
// Combining constraints, constraint terms and constraint lists: the shared rules
// of the constraint, term and list classes (and of the polynomial classes'
// constraint operands).
//
// Mixed coefficient types: the result is int only when both operands are int;
// otherwise every int constraint is converted (Constraint<V,double> from
// Constraint<V,int>) and every int weight widened.

#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/constraint.hpp"
#include "core/poly.hpp"
#include "matrix/poly_conversion.hpp"
#include "model/quadratic_model.hpp"

namespace libtarro::python::constraint_ops {

template <class V, class C>
using Term = ConstraintTerm<V, C, C>;
template <class V, class C>
using List = std::vector<Term<V, C>>;
template <class V, class C>
using Model = QuadraticModel<V, C, C, C>;

/// int when both are int, else double.
template <class A, class B>
using Wider = std::conditional_t<std::is_same_v<A, int> && std::is_same_v<B, int>, int, double>;

template <class R, class V, class C>
Constraint<V, R> As(Constraint<V, C> const& c) {
    if constexpr (std::is_same_v<R, C>) {
        return c;
    } else {
        static_assert(std::is_same_v<R, double>);
        return Constraint<V, double>(c);
    }
}

template <class R, class V, class C>
Term<V, R> As(Term<V, C> const& t) {
    return Term<V, R>(As<R>(t.first), static_cast<R>(t.second));
}

template <class R, class V, class C>
Poly<V, R> As(Poly<V, C> const& p) {
    return Poly<V, R>(p);
}

template <class R, class M>
auto AsMatrix(M const& m) {
    using Target = typename MatrixKind<M>::template Rebind<R>;
    if constexpr (std::is_same_v<Target, M>) {
        return m;
    } else {
        Target r(m.size());
        r.AssignFrom(m);
        return r;
    }
}

/// Appends the contribution of an operand: a constraint with weight 1, a term
/// with its weight, a list's terms in order.
template <class R, class V, class C>
void Push(List<V, R>& out, Constraint<V, C> const& c) {
    out.emplace_back(As<R>(c), R(1));
}
template <class R, class V, class C>
void Push(List<V, R>& out, Term<V, C> const& t) {
    out.push_back(As<R>(t));
}
template <class R, class V, class C>
void Push(List<V, R>& out, List<V, C> const& l) {
    for (auto const& t : l) out.push_back(As<R>(t));
}

template <class X>
std::size_t Count(X const&) {
    return 1;
}
template <class V, class C>
std::size_t Count(List<V, C> const& l) {
    return l.size();
}

template <class X>
inline constexpr bool kIsList = false;
template <class V, class C>
inline constexpr bool kIsList<List<V, C>> = true;

/// a + b as a list: a list operand's terms come first; otherwise a, then b.
template <class R, class V, class A, class B>
List<V, R> Concat(A const& a, B const& b) {
    List<V, R> out;
    out.reserve(Count(a) + Count(b));
    if constexpr (kIsList<B> && !kIsList<A>) {
        Push<R>(out, b);
        Push<R>(out, a);
    } else {
        Push<R>(out, a);
        Push<R>(out, b);
    }
    return out;
}

/// The term a model takes for a constraint (weight 1) or a term.
template <class R, class V, class C>
Term<V, R> AsTerm(Constraint<V, C> const& c) {
    return Term<V, R>(As<R>(c), R(1));
}
template <class R, class V, class C>
Term<V, R> AsTerm(Term<V, C> const& t) {
    return As<R>(t);
}
template <class R, class V, class C>
List<V, R> AsTerm(List<V, C> const& l) {
    List<V, R> out;
    out.reserve(l.size());
    Push<R>(out, l);
    return out;
}

/// Model of a polynomial objective with constraints x (method DEFAULT).
template <class R, class V, class C, class X>
Model<V, R> WithPoly(Poly<V, C> const& p, X const& x) {
    return Model<V, R>(As<R>(p), AsTerm<R>(x), QuadratizationMethod::DEFAULT);
}

/// Model of a matrix objective (constant 0) with constraints x (method DEFAULT).
template <class R, class V, class Mx, class X>
Model<V, R> WithMatrix(Mx const& m, X const& x) {
    return Model<V, R>(AsMatrix<R>(m), R(0), AsTerm<R>(x), QuadratizationMethod::DEFAULT);
}

/// The printed form of a constraint: "label: " (when labelled) and its text.
template <class V, class C>
std::string Text(Constraint<V, C> const& c) {
    std::string text = c.label.empty() ? std::string() : c.label + ": ";
    if (c.text_func) text += c.text_func(c.poly);
    return text;
}

/// "(constraint text, weight)", the weight as a stream writes it.
template <class V, class C, class M>
std::string Text(Constraint<V, C> const& c, M weight) {
    std::ostringstream os;
    os << "(" << Text(c) << ", " << weight << ")";
    return os.str();
}

template <class V, class C>
std::string Text(List<V, C> const& l) {
    std::string text = "[";
    for (std::size_t i = 0; i < l.size(); ++i) {
        if (i) text += ", ";
        text += Text(l[i].first, l[i].second);
    }
    return text + "]";
}

}  // namespace libtarro::python::constraint_ops
