// LP reader: the parse tree of the LP grammar turned into a binary quadratic
// model and the map from variable names to input indices.
//
// Names are numbered 0, 1, 2, ... in order of first appearance: the
// objective's terms left to right, then the constraints in file order. The
// objective's quadratic bracket is "/ 2", so its terms are halved; a maximised
// objective is negated, so the model always minimises. A variable fixed under
// Bounds is its value wherever it appears: it gets no number and is no
// variable of the model.
//
// Every number the reader finishes must be finite: a coefficient once the
// terms of its monomial in one expression are summed, a constant once its
// terms (numbers, and terms of fixed variables) are summed, a right-hand side
// once the row's constant has moved across. One that is not throws
// std::runtime_error "Number out of range on line <n>: <text>", as a
// single number beyond the double range does; <n> and <text> are those of the
// term (or the right-hand number) at which it left the range.
//
// The reader computes in double, in file order: a term's coefficient is its
// number, times 1/2 in the objective's bracket, times the values of its fixed
// variables in turn (0 when one of them is 0), and sums run left to right,
// objective first, then each row. A sum that leaves the range on the way
// stays out of it, since every term is finite, so "1e308 x + 1e308 x - 1e308
// x" is refused although its exact value, 1e308 x, is in range: the reader
// accepts a finite exact result only when it can compute it.

#include <cmath>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/detail/coef.hpp"
#include "core/file_path.hpp"
#include "loader/formulation.hpp"
#include "loader/loader.hpp"
#include "loader/lp_grammar.hpp"

namespace libtarro::loader::lpparser {

namespace {

using Node = pegtl::parse_tree::node;
using Input = pegtl::memory_input<pegtl::tracking_mode::eager, pegtl::eol::lf_crlf>;
using BinaryPoly = Poly<Binary, double>;

/// The fixed variables by name, with their values.
using FixedValues = std::map<std::string, double>;

struct Term {
    Binary monomial;
    double coefficient;
};

/// The parse tree of the whole input. A parse error is reported on the
/// standard error stream (its text, the source line, a caret under the column)
/// and then rethrown unchanged.
std::unique_ptr<Node> ParseTree(Input& in) {
    try {
        return pegtl::parse_tree::parse<grammar, LpSelector, pegtl::nothing, LpControl>(in);
    } catch (pegtl::parse_error const& e) {
        pegtl::position const& p = e.positions().front();
        std::cerr << e.what() << std::endl;
        std::cerr << in.line_at(p) << '\n';
        std::cerr << std::setw(static_cast<int>(p.column)) << '^' << std::endl;
        throw;
    }
}

/// A number of the file that is not finite, or a sum that leaves the double
/// range at the term `text` on `line`.
[[noreturn]] void OutOfRange(std::size_t line, std::string const& text) {
    throw std::runtime_error("Number out of range on line " + std::to_string(line) + ": " + text);
}

/// The grammar's numbers are decimal; one beyond the double range (1e999)
/// is refused rather than read as the largest double.
double ReadNumber(Node const& node) {
    std::istringstream is(node.string());
    double value = 0.0;
    is >> value;
    if (is.fail() && std::fabs(value) == std::numeric_limits<double>::max()) {
        OutOfRange(node.begin().line, node.string());
    }
    return value;
}

/// A term as the file writes it, for messages: "1e308 x", "2 x * y", "x ^ 2".
std::string TermText(Node const& node) {
    std::string text;
    bool variable_seen = false;
    for (auto const& child : node.children) {
        if (child->is_type<floating_point>()) {
            text = child->string();
        } else if (child->is_type<variable>()) {
            if (variable_seen) {
                text += " * ";
            } else if (!text.empty()) {
                text += ' ';
            }
            text += child->string();
            variable_seen = true;
        }
    }
    if (node.is_type<quadterm_pow>()) text += " ^ 2";
    return text;
}

unsigned int IndexOf(Node const& variable, NameMap& names) {
    auto const size = static_cast<unsigned int>(names.size());
    return names.try_emplace(variable.string(), size).first->second;
}

Term ReadTerm(Node const& node, NameMap& names, FixedValues const& fixed, bool halve,
              bool keep_sign) {
    double coefficient = 1.0;
    std::vector<double> values;  // of the fixed variables, in order
    std::vector<Index> indices;
    bool const square = node.is_type<quadterm_pow>();
    for (auto const& child : node.children) {
        if (child->is_type<floating_point>()) {
            coefficient = ReadNumber(*child);
        } else if (child->is_type<variable>()) {
            if (auto const f = fixed.find(child->string()); f != fixed.end()) {
                // Not binary: its square is the square of its value.
                values.push_back(f->second);
                if (square) values.push_back(f->second);
                continue;
            }
            Index const index = IndexOf(*child, names);
            indices.push_back(index);
            if (square) indices.push_back(index);
        }
    }
    // Halving first keeps "[ 1e308 c * y ] / 2" with c = 2 in range, one value
    // at a time keeps "1e-300 c * d" with c = d = 1e200 in range, and a zero
    // value makes the product 0 even where the other values overflow it.
    if (halve && (square || node.is_type<quadterm_mult>())) coefficient *= 0.5;
    for (double const v : values) coefficient *= v;
    for (double const v : values) {
        if (v == 0.0) coefficient = 0.0;
    }
    if (!keep_sign) coefficient = -coefficient;
    return Term{Binary(indices.begin(), indices.end()), coefficient};
}

/// Adds the term read from `node` to `poly`; refuses a coefficient that the
/// sum (or the term's own product) takes beyond the double range.
void AddTermFinite(BinaryPoly& poly, Node const& node, Term const& t, double sign) {
    poly.AddTerm(t.monomial, sign * t.coefficient);
    if (!std::isfinite(poly.Coefficient(t.monomial))) OutOfRange(node.begin().line, TermText(node));
}

BinaryPoly ReadPoly(Node const& node, NameMap& names, FixedValues const& fixed, bool halve,
                    bool keep_sign) {
    BinaryPoly poly;
    double sign = 1.0;
    for (auto const& child : node.children) {
        if (child->is_type<add>()) {
            sign = 1.0;
        } else if (child->is_type<sub>()) {
            sign = -1.0;
        } else if (child->is_type<linterm>()) {
            AddTermFinite(poly, *child, ReadTerm(*child, names, fixed, halve, keep_sign), sign);
        } else if (child->is_type<quadpart_obj>() || child->is_type<quadpart_constraint>()) {
            double inner = 1.0;
            for (auto const& q : child->children) {
                if (q->is_type<add>()) {
                    inner = 1.0;
                } else if (q->is_type<sub>()) {
                    inner = -1.0;
                } else {
                    AddTermFinite(poly, *q, ReadTerm(*q, names, fixed, halve, keep_sign),
                                  sign * inner);
                }
            }
        } else if (child->is_type<floating_point>()) {
            double constant = ReadNumber(*child) * sign;
            if (!keep_sign) constant = -constant;
            poly += constant;
            if (!std::isfinite(poly.constant())) OutOfRange(child->begin().line, child->string());
        } else {
            throw std::runtime_error("Parse Failed");
        }
    }
    return poly;
}

/// Whether a row has no term with a nonzero coefficient and 0 meets its
/// relation (within the 1e-10 allowance; "<" and ">" read as "<=" and ">="):
/// such a row, which the writer puts in a file that has no other, is no
/// constraint.
bool ConstrainsNothing(BinaryPoly const& left, Node const& relation, double value) {
    double constexpr tol = libtarro::detail::kZeroTolerance;
    if (!left.empty()) return false;
    if (relation.is_type<eq>()) return std::fabs(value) <= tol;
    if (relation.is_type<le>() || relation.is_type<lt>()) return 0.0 <= value + tol;
    return 0.0 >= value - tol;
}

template <class Tag>
BinaryTermList ReadConstraints(Node const& section, NameMap& names, FixedValues const& fixed,
                               Tag tag) {
    BinaryTermList terms;
    terms.reserve(section.children.size());
    for (auto const& c : section.children) {
        auto const& children = c->children;
        std::size_t k = 0;
        std::string label;
        if (children.at(k)->is_type<constraint_name>()) label = children.at(k++)->string();
        BinaryPoly left = ReadPoly(*children.at(k++), names, fixed, false, true);
        // Fixed variables leave a constant, which moves to the right side.
        double const moved = left.constant();
        left += -moved;
        Node const& relation = *children.at(k++);
        double sign = 1.0;
        if (children.at(k)->is_type<sub>()) {
            sign = -1.0;
            ++k;
        } else if (children.at(k)->is_type<add>()) {
            ++k;
        }
        Node const& number = *children.at(k);
        double const value = sign * ReadNumber(number) - moved;
        if (!std::isfinite(value)) {
            OutOfRange(number.begin().line, (sign < 0 ? "-" : "") + number.string());
        }
        if (ConstrainsNothing(left, relation, value)) continue;
        if (relation.is_type<eq>()) {
            terms.emplace_back(libtarro::constraint::EqualTo(left, value, label), 1.0);
        } else if (relation.is_type<le>() || relation.is_type<lt>()) {
            terms.emplace_back(detail::LessEqualFor(left, value, label, tag), 1.0);
        } else {
            terms.emplace_back(detail::GreaterEqualFor(left, value, label, tag), 1.0);
        }
    }
    return terms;
}

std::set<std::string> ReadBinaries(Node const& section) {
    std::set<std::string> names;
    for (auto const& v : section.children) names.insert(v->string());
    return names;
}

FixedValues ReadFixed(Node const& section) {
    FixedValues fixed;
    for (auto const& b : section.children) {
        auto const& children = b->children;
        std::string const name = children.at(0)->string();
        double const sign = children.at(2)->is_type<sub>() ? -1.0 : 1.0;
        if (!fixed.emplace(name, sign * ReadNumber(*children.back())).second) {
            throw std::runtime_error("Variable " + name + " is fixed more than once");
        }
    }
    return fixed;
}

template <class Tag>
LoadResult Parse(Input& in, QuadratizationMethod method, Tag tag) {
    std::unique_ptr<Node> root = ParseTree(in);
    if (!root || root->children.empty()) throw std::runtime_error("Parse failed");
    Node const& file = *root->children.front();
    Node const& objective = *file.children.at(0);
    bool const keep_sign = objective.children.at(0)->is_type<minimize>();

    // Only the first Binaries section declares variables.
    FixedValues fixed;
    std::set<std::string> declared;
    bool binaries_read = false;
    for (std::size_t k = 2; k < file.children.size(); ++k) {
        Node const& section = *file.children[k];
        if (section.is_type<bounds_section>()) {
            fixed = ReadFixed(section);
        } else if (!binaries_read) {
            declared = ReadBinaries(section);
            binaries_read = true;
        }
    }
    for (auto const& [name, value] : fixed) {
        if (declared.count(name) != 0) {
            throw std::runtime_error("Fixed variable " + name + " cannot be binary");
        }
    }

    NameMap names;
    BinaryPoly poly = ReadPoly(*objective.children.at(1), names, fixed, true, keep_sign);
    BinaryModel model(std::move(poly), BinaryTermList{}, method);

    // Constraint variables are numbered after the objective's, and each term
    // is attached (its penalty built) in file order.
    for (auto const& term : ReadConstraints(*file.children.at(1), names, fixed, tag)) {
        model += term;
    }

    for (auto const& [name, index] : names) {
        if (declared.count(name) == 0)
            throw std::runtime_error("Cannot treat not-binary variables");
    }
    return {std::move(model), std::move(names)};
}

}  // namespace

}  // namespace libtarro::loader::lpparser

namespace libtarro::loader {

LoadResult LoadLp(std::string const& path, InequalityFormulation formulation,
                  QuadratizationMethod method) {
    CheckPath(path);
    // Mapping a directory fails with an unhelpful "No such device".
    if (IsDirectory(path)) {
        throw std::filesystem::filesystem_error("open() failed", path,
                                                std::make_error_code(std::errc::is_a_directory));
    }
    return detail::WithFormulationTag(formulation, [&](auto tag) {
        tao::pegtl::mmap_input<tao::pegtl::tracking_mode::eager, tao::pegtl::eol::lf_crlf> in(path,
                                                                                              path);
        return lpparser::Parse(in, method, tag);
    });
}

}  // namespace libtarro::loader
