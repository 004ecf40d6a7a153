// QPLIB writer: the logical model as a minimisation over binary variables, in
// the format the QPLIB reader reads. Numbers use the stream's default format
// (six significant digits).

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "loader/loader.hpp"

namespace libtarro::loader {

namespace {

struct QuadTerm {
    Index i;
    Index j;
    double c;
};
struct LinTerm {
    Index i;
    double c;
};

/// A polynomial of degree <= 2 split into sorted quadratic and linear terms
/// and its constant.
struct Split {
    std::vector<QuadTerm> quadratic;
    std::vector<LinTerm> linear;
    double constant = 0.0;
};

struct Row {
    Split split;
    Condition<double>::Op op;
    double rhs;
};

Split SplitTerms(Poly<Binary, double> const& p) {
    Split s;
    for (auto const& [m, c] : p) {
        if (m.size() == 2) {
            s.quadratic.push_back({m[0], m[1], c});
        } else if (m.size() == 1) {
            s.linear.push_back({m[0], c});
        } else if (m.empty()) {
            s.constant = c;
        }
    }
    std::sort(s.quadratic.begin(), s.quadratic.end(), [](QuadTerm const& a, QuadTerm const& b) {
        return a.i != b.i ? a.i < b.i : a.j < b.j;
    });
    std::sort(s.linear.begin(), s.linear.end(),
              [](LinTerm const& a, LinTerm const& b) { return a.i < b.i; });
    return s;
}

using Op = Condition<double>::Op;

Row MakeRow(Constraint<Binary, double> c) {
    if (!c.penalty) c.ComputePenalty();
    Poly<Binary, double> const* p = &*c.penalty;
    Op op = Op::EQ;
    double value = 0.0;
    if (c.condition && c.logical_poly) {
        p = &*c.logical_poly;
        op = c.condition->op;
        value = c.condition->value;
    }
    Row row{SplitTerms(*p), op, 0.0};
    row.rhs = value - row.split.constant;
    return row;
}

/// One more than the largest index of any written term; 1 when there is none.
std::uint32_t VariableCount(Split const& objective, std::vector<Row> const& rows) {
    std::uint32_t n = 0;
    auto see = [&n](Index i) { n = std::max(n, static_cast<std::uint32_t>(i + 1)); };
    auto see_split = [&](Split const& s) {
        for (auto const& t : s.quadratic) {
            see(t.i);
            see(t.j);
        }
        for (auto const& t : s.linear) see(t.i);
    };
    see_split(objective);
    for (auto const& r : rows) see_split(r.split);
    return n == 0 ? 1 : n;
}

void Banner(std::ostream& out, char const* title) {
    std::string const rule = "! " + std::string(std::char_traits<char>::length(title), '-');
    out << rule << '\n' << "! " << title << '\n' << rule << "\n\n";
}

void WriteProblemInformation(std::ostream& out, std::uint32_t n, std::uint64_t m, char objective,
                             char constraints) {
    Banner(out, "problem information");
    out << "# problem name\nKestrin\n\n";
    out << "# problem type\n" << objective << 'B' << constraints << "\n\n";
    out << "# problem sense\nminimize\n\n";
    out << "# number of variables\n" << n << "\n\n";
    if (constraints != 'N') out << "# number of constraints\n" << m << "\n\n";
}

void WriteObjective(std::ostream& out, Split const& s) {
    Banner(out, "objective function");
    if (!s.quadratic.empty()) {
        out << "# quadratic terms\n" << s.quadratic.size() << '\n';
        for (auto const& t : s.quadratic) {
            out << t.i + 1 << ' ' << t.j + 1 << ' ' << 2 * t.c << '\n';
        }
        out << '\n';
    }
    out << "# linear terms\n0\n" << s.linear.size() << '\n';
    for (auto const& t : s.linear) out << t.i + 1 << ' ' << t.c << '\n';
    out << '\n';
    out << "# constant\n" << s.constant << "\n\n";
}

void WriteConstraints(std::ostream& out, std::vector<Row> const& rows, char kind) {
    Banner(out, "constraints");
    if (kind == 'N') return;
    if (kind == 'Q') {
        std::size_t count = 0;
        for (auto const& r : rows) count += r.split.quadratic.size();
        out << "# quadratic terms\n" << count << '\n';
        for (std::uint64_t k = 0; k < rows.size(); ++k) {
            for (auto const& t : rows[k].split.quadratic) {
                out << k + 1 << ' ' << t.i + 1 << ' ' << t.j + 1 << ' ' << 2 * t.c << '\n';
            }
        }
        out << '\n';
    }
    std::size_t count = 0;
    for (auto const& r : rows) count += r.split.linear.size();
    out << "# linear terms\n" << count << '\n';
    for (std::uint64_t k = 0; k < rows.size(); ++k) {
        for (auto const& t : rows[k].split.linear) {
            out << k + 1 << ' ' << t.i + 1 << ' ' << t.c << '\n';
        }
    }
    out << '\n';
}

void WriteBounds(std::ostream& out, std::vector<Row> const& rows) {
    out << "# infinity value\n1.0e+20\n\n";
    if (rows.empty()) return;
    auto write = [&](char const* title, char const* default_value, auto has, auto value) {
        std::size_t count = 0;
        for (auto const& r : rows) count += has(r.op) ? 1 : 0;
        out << title << '\n' << default_value << '\n' << count << '\n';
        for (std::uint64_t k = 0; k < rows.size(); ++k) {
            if (has(rows[k].op)) out << k + 1 << ' ' << value(rows[k]) << '\n';
        }
        out << '\n';
    };
    write(
        "# lower bounds", "-2.0e+20",
        [](Op op) { return op == Op::EQ || op == Op::GE || op == Op::GT; },
        [](Row const& r) { return r.op == Op::GT ? r.rhs + 1e-10 : r.rhs; });
    write(
        "# upper bounds", "2.0e+20",
        [](Op op) { return op == Op::EQ || op == Op::LE || op == Op::LT; },
        [](Row const& r) { return r.op == Op::LT ? r.rhs - 1e-10 : r.rhs; });
}

void WriteStartingPoints(std::ostream& out, char kind) {
    Banner(out, "starting points");
    out << "# starting point for variables\n0\n0\n\n";
    if (kind != 'N') out << "# starting point for Lagrange multipliers\n0\n0\n\n";
    out << "# starting point for dual variables\n0\n0\n\n";
}

void WriteNames(std::ostream& out, BinaryTermList const& terms) {
    Banner(out, "variable and constraint names");
    out << "# variable names\n0\n\n";
    std::size_t count = 0;
    for (auto const& t : terms) count += t.first.label.empty() ? 0 : 1;
    out << "# constraint names\n" << count << '\n';
    for (std::uint64_t k = 0; k < terms.size(); ++k) {
        if (!terms[k].first.label.empty()) out << k + 1 << ' ' << terms[k].first.label << '\n';
    }
}

}  // namespace

void SaveQplib(Poly<Binary, double> const& logical_poly, BinaryTermList const& terms,
               std::string const& path) {
    Split const objective = SplitTerms(logical_poly);
    std::vector<Row> rows;
    rows.reserve(terms.size());
    for (auto const& t : terms) rows.push_back(MakeRow(t.first));

    char const objective_kind = objective.quadratic.empty() ? 'L' : 'Q';
    char constraint_kind = 'N';
    if (!terms.empty()) {
        constraint_kind = 'L';
        for (auto const& r : rows) {
            if (!r.split.quadratic.empty()) constraint_kind = 'Q';
        }
    }
    std::uint32_t const n = VariableCount(objective, rows);

    std::ofstream out(path);
    if (!out) throw std::runtime_error("could not open file " + path);
    WriteProblemInformation(out, n, terms.size(), objective_kind, constraint_kind);
    WriteObjective(out, objective);
    WriteConstraints(out, rows, constraint_kind);
    WriteBounds(out, rows);
    WriteStartingPoints(out, constraint_kind);
    WriteNames(out, terms);
}

void SaveQplibModel(BinaryModel& model, std::string const& path) {
    model.logical_poly();
    SaveQplib(model.logical_poly(), model.constraint_terms(), path);
}

}  // namespace libtarro::loader
