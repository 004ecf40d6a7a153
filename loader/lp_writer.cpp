// LP writer: the logical form of a model as an LP file that the LP grammar
// reads back (see lp_grammar.hpp for the cases it cannot).

#include "loader/lp_writer.hpp"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "loader/loader.hpp"

namespace libtarro::loader {

// ----------------------------------------------------------------------
// LpWriter
// ----------------------------------------------------------------------

LpWriter::LpWriter(std::ostream& out) : out_(out) {}

std::ostringstream& LpWriter::Format() {
    fmt_.str(std::string());
    fmt_.clear();
    return fmt_;
}

LpWriter& LpWriter::operator<<(double value) {
    Format() << value;
    return Token(fmt_.str());
}

LpWriter& LpWriter::operator<<(Binary const& monomial) {
    Format() << monomial;
    return Token(fmt_.str());
}

LpWriter& LpWriter::Term(Binary const& monomial, double coefficient) {
    PrintTerm(Format(), monomial, coefficient);
    return Token(fmt_.str());
}

LpWriter& LpWriter::Precision(int digits) {
    fmt_.precision(digits);
    return *this;
}

LpWriter& LpWriter::Token(std::string const& token) {
    auto const width = static_cast<std::int64_t>(token.size());
    if (length_ + width > max_width_) {
        out_ << line_ << '\n';
        line_ = token;
        if (width > max_width_) {
            out_ << line_ << '\n';
            line_.clear();
        }
    } else {
        line_ += token;
    }
    length_ = static_cast<std::int64_t>(line_.size());
    return *this;
}

LpWriter& LpWriter::Space() {
    if (length_ < max_width_) {
        line_ += ' ';
        ++length_;
    } else {
        out_ << line_ << '\n';
        line_.clear();
        length_ = 0;
    }
    return *this;
}

LpWriter& LpWriter::EndLine() {
    out_ << line_ << '\n';
    out_.flush();
    line_.clear();
    length_ = 0;
    return *this;
}

// ----------------------------------------------------------------------
// Expressions
// ----------------------------------------------------------------------

bool LpTermOrder::operator()(Poly<Binary, double>::value_type const* a,
                             Poly<Binary, double>::value_type const* b) const {
    if (a == b) return false;
    Binary const& x = a->first;
    Binary const& y = b->first;
    if (x.size() != y.size()) {
        if (x.empty()) return false;
        if (y.empty()) return true;
        return x.size() < y.size();
    }
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i] != y[i]) return x[i] < y[i];
    }
    throw std::logic_error("Duplicated key found in Expression");
}

void WriteLpQuadTerm(LpWriter& w, Index i, Index j, double d) {
    if (d < 0) {
        w << "-";
        w.Space();
    }
    w << std::abs(d);
    w.Space() << Binary{i};
    w.Space() << "*";
    w.Space() << Binary{j};
}

void WriteLpExpression(LpWriter& w, Poly<Binary, double> const& p, bool objective) {
    using TermPtr = Poly<Binary, double>::value_type const*;
    if (p.empty()) {
        w << "0";
        return;
    }
    if (p.size() == 1 && p.begin()->first.empty()) {
        w << p.begin()->second;
        return;
    }
    std::vector<TermPtr> sorted;
    sorted.reserve(p.size());
    for (auto const& term : p) sorted.push_back(&term);
    std::sort(sorted.begin(), sorted.end(), LpTermOrder{});

    std::size_t k = 0;
    bool const starts_linear = sorted.front()->first.size() == 1;
    for (; k < sorted.size() && sorted[k]->first.size() == 1; ++k) {
        TermPtr t = sorted[k];
        if (k > 0) {
            if (t->second > 0) w.Space() << "+";
            w.Space();
        }
        w.Term(t->first, t->second);
    }
    if (k < sorted.size() && sorted[k]->first.size() == 2) {
        if (starts_linear) w.Space() << "+";
        w.Space() << "[";
        w.Space();
        double const scale = objective ? 2.0 : 1.0;
        for (bool first = true; k < sorted.size() && sorted[k]->first.size() == 2; ++k) {
            TermPtr t = sorted[k];
            double const d = scale * t->second;
            if (!first) {
                if (d > 0) w.Space() << "+";
                w.Space();
            }
            first = false;
            WriteLpQuadTerm(w, t->first[0], t->first[1], d);
        }
        if (objective) {
            w.Space() << "]";
            w.Space() << "/";
            w.Space() << "2";
        } else {
            w.Space() << "]";
        }
    }
    if (objective && k < sorted.size() && sorted[k]->first.empty()) {
        double const c = sorted[k]->second;
        if (c > 0) {
            w.Space() << "+";
            w.Space();
        } else {
            w.Space();
        }
        w.Term(sorted[k]->first, c);
    }
}

// ----------------------------------------------------------------------
// SaveLp
// ----------------------------------------------------------------------

namespace {

void WriteRow(LpWriter& w, Constraint<Binary, double> const& stored) {
    using Op = Condition<double>::Op;
    if (!stored.label.empty()) {
        w << stored.label << ":";
        w.Space();
    }
    Constraint<Binary, double> computed_copy = stored;
    Constraint<Binary, double> const* c = &stored;
    if (!stored.penalty) {
        computed_copy.ComputePenalty();
        c = &computed_copy;
    }
    Poly<Binary, double> const* p = &*c->penalty;
    Op op = Op::EQ;
    double value = 0.0;
    if (c->condition && c->logical_poly) {
        p = &*c->logical_poly;
        op = c->condition->op;
        value = c->condition->value;
    }
    WriteLpExpression(w, *p, false);
    double const rhs = value - p->constant();
    w.Space();
    switch (op) {
        case Op::LE:
            w << "<=";
            w.Space() << rhs;
            break;
        case Op::GE:
            w << ">=";
            w.Space() << rhs;
            break;
        case Op::LT:
            w << "<=";
            w.Space() << rhs - 1e-10;
            break;
        case Op::GT:
            w << ">=";
            w.Space() << rhs + 1e-10;
            break;
        default:
            w << "=";
            w.Space() << rhs;
            break;
    }
    w.EndLine();
}

}  // namespace

void SaveLp(BinaryModel model, std::string const& path) {
    std::ofstream file(path);
    if (!file) throw std::runtime_error("File " + path + " not found");
    LpWriter w(file);
    w.Precision(10);
    w << "Minimize";
    w.EndLine();
    WriteLpExpression(w, model.logical_poly(), true);
    w.EndLine();
    w << "Subject To";
    w.EndLine();
    for (auto const& term : model.input_constraints()) WriteRow(w, term.first);
    w << "Binaries";
    w.EndLine();
    std::size_t const n = model.num_logical_vars();
    if (n >= 1) {
        w << Binary{0};
        for (std::size_t i = 1; i < n; ++i) w.Space() << Binary{static_cast<Index>(i)};
        w.EndLine();
    }
    w << "End";
    w.EndLine();
}

}  // namespace libtarro::loader
