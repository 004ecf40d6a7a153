/*
 * Turns one QuadraticModel instantiation into a Python class with constructors, read-only views of
 * the model, constraint checks and addition. The int and double classes share one body and part
 * ways at compile time: the double class also accepts int arguments, while the int class answers a
 * double operand with a double model. Getters return values or handles built from the Python
 * object and an index, so scripts change a model through its operators. DeclareQuadraticModelClass
 * at the end is the entry point and only forwards to DeclareClass.
 */
#pragma once
// Body of DeclareQuadraticModelClass<V, C>: the Python face of
// QuadraticModel<V, C, C, C>. Include only from python/model_<class>.cpp, each of
// which instantiates it once.
//
// Registration order decides which constructor a call reaches (overloads are
// tried in order, first without, then with implicit conversions), so the groups
// below keep their order: documented constructors, conversion constructors (the
// double classes only), properties, `check_constraints`, operators.

#include <cstddef>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/constraint.hpp"
#include "core/poly.hpp"
#include "model/quadratic_model.hpp"
#include "python/common/common.hpp"
#include "python/common/docstrings.hpp"
#include "python/model/constraint_bind.hpp"
#include "python/model/model.hpp"

namespace libtarro::python::model_binding {

using constraint_binding::EvaluateCallable;
using constraint_binding::EvaluateMap;
using constraint_binding::TermRefHandle;

/// The first-built model of a conversion overload, turned into the double model.
template <class V, class C1, class CC1, class M1, class... Args>
DoubleModel<V> Converted(Args const&... args) {
    // The template arguments follow the call's arguments: C1 is the coefficient type of the
    // polynomial or matrix, CC1 that of the constraint, and for terms and lists M1 is the term's
    // third type. The method is fixed to DEFAULT because the overloads that come here have no
    // method parameter.
    return DoubleModel<V>(QuadraticModel<V, C1, CC1, M1>(args..., QuadratizationMethod::DEFAULT));
}

// Aliases that start with O name the same kind of argument with the other coefficient type. In the
// double class OP is the int polynomial and OCon the int constraint, which is what the conversion
// constructors rely on.
template <class V, class C>
void DeclareClass(py::module_& m, std::string const& name, Docstrings& docs) {
    using Model = QuadraticModel<V, C, C, C>;
    using O = typename Poly<V, C>::OtherCoef;
    using P = Poly<V, C>;
    using OP = Poly<V, O>;
    using Con = Constraint<V, C>;
    using OCon = Constraint<V, O>;
    using T = ConstraintTerm<V, C, C>;
    using OT = ConstraintTerm<V, O, O>;
    using L = std::vector<T>;
    using OL = std::vector<OT>;
    using Mx = MatrixOf<V, C>;
    using OMx = MatrixOf<V, O>;
    using Ref = TermRefHandle<V, C>;
    using Method = QuadratizationMethod;
    constexpr bool kInt = std::is_same_v<C, int>;
    // Creating this default converts the enum value to a Python object at once, so
    // QuadratizationMethod must already be registered when this line runs.
    auto const method = py::arg("method") = Method::DEFAULT;
    // With this tag, a call that matches no overload returns NotImplemented instead of raising
    // TypeError, so Python can still try the other operand's reflected operator.
    auto const op = py::is_operator();

    py::class_<Model> cls(m, name.c_str());

    // --- group 1: documented constructors ------------------------------
    {
        // The option lasts as long as this object, so the braces limit it to the constructors;
        // later members keep their generated signatures. The first overload carries the help text
        // with its own signature line, and the rest are registered without text.
        py::options options;
        options.disable_function_signatures();
        cls.def(py::init<>(), docs.Get("__init__"));
        cls.def(py::init<Model const&>());
        // The keyword is "constraint" for a single constraint, a term and a list alike, so the
        // type of the value alone picks among the three overloads.
        cls.def(py::init<P, Con const&, Method>(), py::arg("poly"), py::arg("constraint"), method);
        cls.def(py::init<P, T const&, Method>(), py::arg("poly"), py::arg("constraint"), method);
        cls.def(py::init<P, L, Method>(), py::arg("poly"), py::arg("constraint"), method);
        // The model constructor is given an explicit constant next to a matrix, so the forms
        // without one pass a zero of the class's own coefficient type.
        cls.def(py::init([](Mx const& x, Con const& c, Method k) { return Model(x, C(0), c, k); }),
                py::arg("matrix"), py::arg("constraint"), method);
        cls.def(py::init([](Mx const& x, T const& t, Method k) { return Model(x, C(0), t, k); }),
                py::arg("matrix"), py::arg("constraint"), method);
        cls.def(py::init([](Mx const& x, L const& l, Method k) { return Model(x, C(0), l, k); }),
                py::arg("matrix"), py::arg("constraint"), method);
        cls.def(py::init<Mx const&, C, Con const&, Method>(), py::arg("matrix"),
                py::arg("constant"), py::arg("constraint"), method);
        cls.def(py::init<Mx const&, C, T const&, Method>(), py::arg("matrix"), py::arg("constant"),
                py::arg("constraint"), method);
        cls.def(py::init<Mx const&, C, L, Method>(), py::arg("matrix"), py::arg("constant"),
                py::arg("constraint"), method);
        cls.def(py::init<P, Method>(), py::arg("poly"), method);
        // For a call such as (matrix, 4) this overload fails, because pybind11 does not turn a
        // plain int into an enum_ value, and the next one takes 4 as the constant. A
        // QuadratizationMethod as second argument is accepted here.
        cls.def(py::init([](Mx const& x, Method k) { return Model(x, C(0), k); }),
                py::arg("matrix"), method);
        cls.def(py::init<Mx const&, C, Method>(), py::arg("matrix"), py::arg("constant"), method);
        cls.def(py::init<Con const&, Method>(), py::arg("constraint"), method);
        cls.def(py::init<T const&, Method>(), py::arg("constraint"), method);
        cls.def(py::init<L, Method>(), py::arg("constraint"), method);
    }
    cls.attr("__doc__") = docs.Get("__class__");

    // --- group 2: conversions of int-coefficient arguments --------------
    if constexpr (!kInt) {
        // The earlier options object ended with its block, so generated signatures have to be
        // switched off again for this group.
        py::options options;
        options.disable_function_signatures();
        using I = int;
        using D = double;
        cls.def(py::init([](IntModel<V> const& x) { return Model(x); }));
        // Example: a double polynomial with an int constraint first builds QuadraticModel<V,
        // double, int, double>, and Converted then makes the double model from it. Each lambda
        // below names the types of its own arguments in the same way.
        cls.def(py::init([](P const& p, OCon const& c) { return Converted<V, D, I, D>(p, c); }));
        cls.def(py::init([](P const& p, OT const& t) { return Converted<V, D, I, I>(p, t); }));
        cls.def(py::init([](P const& p, OL const& l) { return Converted<V, D, I, I>(p, l); }));
        cls.def(py::init([](OP const& p, Con const& c) { return Converted<V, I, D, D>(p, c); }));
        cls.def(py::init([](OP const& p, OCon const& c) { return Converted<V, I, I, I>(p, c); }));
        cls.def(py::init([](OP const& p, T const& t) { return Converted<V, I, D, D>(p, t); }));
        cls.def(py::init([](OP const& p, OT const& t) { return Converted<V, I, I, I>(p, t); }));
        cls.def(py::init([](OP const& p, L const& l) { return Converted<V, I, D, D>(p, l); }));
        cls.def(py::init([](OP const& p, OL const& l) { return Converted<V, I, I, I>(p, l); }));
        cls.def(
            py::init([](Mx const& x, OCon const& c) { return Converted<V, D, I, D>(x, 0.0, c); }));
        cls.def(
            py::init([](Mx const& x, OT const& t) { return Converted<V, D, I, I>(x, 0.0, t); }));
        cls.def(
            py::init([](Mx const& x, OL const& l) { return Converted<V, D, I, I>(x, 0.0, l); }));
        // The constant arrives as int but belongs to a double matrix, so it is cast to give the
        // first model a constant of its own coefficient type.
        cls.def(py::init([](Mx const& x, int k, OCon const& c) {
            return Converted<V, D, I, D>(x, static_cast<double>(k), c);
        }));
        cls.def(py::init([](Mx const& x, int k, OT const& t) {
            return Converted<V, D, I, I>(x, static_cast<double>(k), t);
        }));
        cls.def(py::init([](Mx const& x, int k, OL const& l) {
            return Converted<V, D, I, I>(x, static_cast<double>(k), l);
        }));
        // From here on the matrix has int coefficients, so the implied constant is the int 0
        // rather than 0.0.
        cls.def(
            py::init([](OMx const& x, Con const& c) { return Converted<V, I, D, D>(x, 0, c); }));
        cls.def(
            py::init([](OMx const& x, OCon const& c) { return Converted<V, I, I, I>(x, 0, c); }));
        cls.def(py::init([](OMx const& x, T const& t) { return Converted<V, I, D, D>(x, 0, t); }));
        cls.def(py::init([](OMx const& x, OT const& t) { return Converted<V, I, I, I>(x, 0, t); }));
        cls.def(py::init([](OMx const& x, L const& l) { return Converted<V, I, D, D>(x, 0, l); }));
        cls.def(py::init([](OMx const& x, OL const& l) { return Converted<V, I, I, I>(x, 0, l); }));
        // An explicit constant stays int here, like the matrix. pybind11 does not convert a Python
        // float to int, so a call with a float constant does not match these overloads.
        cls.def(py::init(
            [](OMx const& x, int k, Con const& c) { return Converted<V, I, D, D>(x, k, c); }));
        cls.def(py::init(
            [](OMx const& x, int k, OCon const& c) { return Converted<V, I, I, I>(x, k, c); }));
        cls.def(py::init(
            [](OMx const& x, int k, T const& t) { return Converted<V, I, D, D>(x, k, t); }));
        cls.def(py::init(
            [](OMx const& x, int k, OT const& t) { return Converted<V, I, I, I>(x, k, t); }));
        cls.def(py::init(
            [](OMx const& x, int k, L const& l) { return Converted<V, I, D, D>(x, k, l); }));
        cls.def(py::init(
            [](OMx const& x, int k, OL const& l) { return Converted<V, I, I, I>(x, k, l); }));
        cls.def(py::init([](OP const& p) { return Converted<V, I, I, I>(p); }));
        cls.def(py::init([](OMx const& x) { return Converted<V, I, I, I>(x, 0); }));
        cls.def(py::init([](OMx const& x, int k) { return Converted<V, I, I, I>(x, k); }));
        // Without a polynomial or matrix the first model's coefficient type is chosen here: double
        // for a lone constraint, int for a term or a list. The result is the double model in
        // either case.
        cls.def(py::init([](OCon const& c) { return Converted<V, D, I, D>(c); }));
        cls.def(py::init([](OT const& t) { return Converted<V, I, I, I>(t); }));
        cls.def(py::init([](OL const& l) { return Converted<V, I, I, I>(l); }));
    }

    // --- group 3: properties ----------------------------------------------
    // A copy: a write into a matrix shared with the model would change one
    // cached form of the objective but not the others.
    auto matrix_pair = [](Model& model) {
        auto [matrix, constant] = model.logical_matrix();
        return std::tuple<Mx, C>(matrix, constant);
    };
    // The lambda returns a polynomial by value, so Python owns the result and gets no reference
    // into the model.
    cls.def_property_readonly(
        "input_poly", [](Model& model) { return P(model.input_poly()); }, docs.Get("input_poly"));
    // Uses the same lambda as logical_matrix, so the two properties agree, as the help text of
    // this one says.
    cls.def_property_readonly("input_matrix", matrix_pair, docs.Get("input_matrix"));
    cls.def_property_readonly(
        "input_constraints",
        [](py::object self) {
            // The getter takes the Python object rather than Model&, because each handle is built
            // from that object and a position, not from a copy of the term. The vector is new on
            // every read, so removing an entry from the result leaves the model's constraints
            // alone. A model without constraints gives an empty result.
            std::size_t const n = self.cast<Model&>().constraint_terms().size();
            std::vector<Ref> refs;
            refs.reserve(n);
            for (std::size_t i = 0; i < n; ++i) refs.push_back(Ref{self, i});
            return refs;
        },
        docs.Get("input_constraints"));
    cls.def_property_readonly(
        "logical_poly", [](Model& model) { return P(model.logical_poly()); },
        docs.Get("logical_poly"));
    cls.def_property_readonly("logical_matrix", matrix_pair, docs.Get("logical_matrix"));
    cls.def_property_readonly(
        "logical_model_poly", [](Model& model) { return model.logical_model_poly(); },
        docs.Get("logical_model_poly"));
    cls.def_property_readonly(
        "logical_model_matrix",
        [](Model& model) {
            // The matrix is moved out of the local pair, which saves a second copy; the
            // matrix_pair lambda above copies on purpose.
            auto [matrix, constant] = model.logical_model_matrix();
            return std::tuple<Mx, C>(std::move(matrix), constant);
        },
        docs.Get("logical_model_matrix"));
    cls.def_property_readonly(
        "num_input_vars", [](Model const& model) { return model.num_input_vars(); },
        docs.Get("num_input_vars"));
    cls.def_property_readonly(
        "num_logical_vars", [](Model const& model) { return model.num_logical_vars(); },
        docs.Get("num_logical_vars"));
    cls.def_property_readonly(
        "logical_mapping",
        [](Model const& model) {
            // Builds a new dict on each read, keyed by input index, so edits to it do not reach
            // the model. Entries are inserted in the iteration order of index_map(), which callers
            // should not take as sorted.
            py::dict mapping;
            for (auto const& [input, logical] : model.index_map()) {
                mapping[py::int_(input)] = py::int_(logical);
            }
            return mapping;
        },
        docs.Get("logical_mapping"));

    // --- group 4: check_constraints -----------------------------------------
    auto check = [](py::object self, auto&& evaluate) {
        Model& model = self.cast<Model&>();
        std::vector<std::tuple<Ref, bool>> result;
        result.reserve(model.constraint_terms().size());
        for (std::size_t i = 0; i < model.constraint_terms().size(); ++i) {
            auto const& c = model.constraint_terms()[i].first;
            result.emplace_back(Ref{self, i}, c.eval_func(evaluate(c.poly)));
        }
        return result;
    };
    // A sequence supplies the variable values by position and is tried first. A dict is not a
    // sequence, so it falls through to the map overload, and a callable reaches the last one. The
    // help text is attached to this first overload only.
    cls.def(
        "check_constraints",
        [check](py::object self, std::vector<int> const& values) {
            return check(self, [&](Poly<V, C> const& p) { return p.Evaluate(values); });
        },
        docs.Get("check_constraints"));
    cls.def("check_constraints",
            [check](py::object self, std::unordered_map<Index, int> const& values) {
                return check(self, [&](Poly<V, C> const& p) { return EvaluateMap(p, values); });
            });
    cls.def("check_constraints", [check](py::object self, py::function const& f) {
        return check(self, [&](Poly<V, C> const& p) { return EvaluateCallable(p, f); });
    });

    // --- group 5: operators -----------------------------------------------
    auto iadd = [](py::object self, auto const& x) {
        self.cast<Model&>() += x;
        return self;
    };
    cls.def(
        "__iadd__", [iadd](py::object self, Con const& x) { return iadd(self, x); }, op,
        docs.Get("__iadd__"));
    cls.def(
        "__iadd__", [iadd](py::object self, T const& x) { return iadd(self, x); }, op);
    cls.def(
        "__iadd__", [iadd](py::object self, L const& x) { return iadd(self, x); }, op);
    // Leaves the left operand unchanged and returns the sum as a new model, unlike the in-place
    // form above.
    cls.def(
        "__add__", [](Model const& a, Con const& x) { return a + x; }, op, docs.Get("__add__"));
    cls.def(
        "__add__", [](Model const& a, T const& x) { return a + x; }, op);
    cls.def(
        "__add__", [](Model const& a, L const& x) { return a + x; }, op);
    // Python calls __radd__ when the model is on the right, as in constraint + model. The sum is
    // still computed as model + constraint, so both spellings give the same model.
    cls.def(
        "__radd__", [](Model const& a, Con const& x) { return a + x; }, op, docs.Get("__radd__"));
    cls.def(
        "__radd__", [](Model const& a, T const& x) { return a + x; }, op);
    cls.def(
        "__radd__", [](Model const& a, L const& x) { return a + x; }, op);
    if constexpr (kInt) {
        // A double operand gives the double model; the int model is unchanged,
        // also by +=.
        auto widened = [](Model const& a, auto const& x) {
            DoubleModel<V> result(a);
            result += x;
            return result;
        };
        using DCon = Constraint<V, double>;
        using DT = ConstraintTerm<V, double, double>;
        using DL = std::vector<DT>;
        cls.def(
            "__iadd__", [widened](Model const& a, DCon const& x) { return widened(a, x); }, op);
        cls.def(
            "__iadd__", [widened](Model const& a, DT const& x) { return widened(a, x); }, op);
        cls.def(
            "__iadd__", [widened](Model const& a, DL const& x) { return widened(a, x); }, op);
        cls.def(
            "__add__", [widened](Model const& a, DCon const& x) { return widened(a, x); }, op);
        cls.def(
            "__radd__", [widened](Model const& a, DCon const& x) { return widened(a, x); }, op);
        cls.def(
            "__add__", [widened](Model const& a, DT const& x) { return widened(a, x); }, op);
        cls.def(
            "__radd__", [widened](Model const& a, DT const& x) { return widened(a, x); }, op);
        cls.def(
            "__add__", [widened](Model const& a, DL const& x) { return widened(a, x); }, op);
        cls.def(
            "__radd__", [widened](Model const& a, DL const& x) { return widened(a, x); }, op);
    } else {
        // A double model can take int constraints without changing its type, so these overloads
        // add in place and return the same object, as the ones for double operands do.
        cls.def(
            "__iadd__", [iadd](py::object self, OCon const& x) { return iadd(self, x); }, op);
        cls.def(
            "__iadd__", [iadd](py::object self, OT const& x) { return iadd(self, x); }, op);
        cls.def(
            "__iadd__", [iadd](py::object self, OL const& x) { return iadd(self, x); }, op);
        cls.def(
            "__add__", [](Model const& a, OCon const& x) { return a + x; }, op);
        cls.def(
            "__radd__", [](Model const& a, OCon const& x) { return a + x; }, op);
        cls.def(
            "__add__", [](Model const& a, OT const& x) { return a + x; }, op);
        cls.def(
            "__radd__", [](Model const& a, OT const& x) { return a + x; }, op);
        cls.def(
            "__add__", [](Model const& a, OL const& x) { return a + x; }, op);
        cls.def(
            "__radd__", [](Model const& a, OL const& x) { return a + x; }, op);
    }

    // Both accessors ignore the class object they are given and use a C++ variable that belongs to
    // no model, so the value is not stored per instance. pybind11 routes an assignment on the
    // class itself to the setter instead of replacing the attribute, so scripts can set it without
    // creating a model.
    cls.def_property_static(
        "substituion_multiplier", [](py::object) { return substituion_multiplier; },
        [](py::object, double value) { substituion_multiplier = value; });
}

}  // namespace libtarro::python::model_binding

namespace libtarro::python {

// The signature must stay the same as the declaration in model.hpp, whose extern template lines
// leave the instantiation to the per-class source files.
template <class V, class C>
void DeclareQuadraticModelClass(py::module_& m, std::string const& name, Docstrings& docs) {
    model_binding::DeclareClass<V, C>(m, name, docs);
}

}  // namespace libtarro::python
