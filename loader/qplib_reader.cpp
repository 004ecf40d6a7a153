// QPLIB reader: problems over binary variables.
//
// The file is a fixed sequence of data lines (comments starting with '!', '#'
// or '%' and blank lines are skipped); each read takes the next data line and
// takes its fields from the start, ignoring whatever follows. Indices in the
// file are 1-based.
//
// Every refusal of the file's content is a std::runtime_error. The format's
// own refusals have fixed texts: "File unexpectedly ended", "Invalid problem
// type", "Invalid problem sense", "Invalid index <k>". A numeric field's
// refusal names its line and field instead, "<what> on line <n>: <field>"
// ("Missing number on line <n>"): a numeric field must be one whole number of
// its kind, and a field that is none ("2.7" or "1e3" where an index stands,
// "1.5x", "0x10") is an "Invalid number"; "nan" and "inf" (in any case,
// signed or not) are a "Non-finite number"; a negative count or index and one
// beyond its integer type are a "Number out of range", and so is a
// coefficient or constant beyond the double range ("1e999") or a sum of
// entries that leaves it. In the infinity field and the row-bound fields a
// literal beyond the double range instead reads as the infinity of its sign:
// published files state their infinity as 1.79769313486232E+308, the largest
// double printed with 15 digits, which rounds just above it.
//
// A bound at infinity on the wrong side of a row is refused where the rows
// are classified, once the whole file is read, so that rows fail in file
// order whichever kind of failure a row meets first.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/file_path.hpp"
#include "loader/qplib.hpp"

namespace libtarro::loader::qplib {

namespace {

using BinaryPoly = Poly<Binary, double>;

struct Header {
    char objective_kind = 'L';   // 'L' or 'Q'
    char constraint_kind = 'N';  // 'N', 'L' or 'Q'
    int sense = 0;               // 0 minimise, 1 maximise
    std::uint32_t num_variables = 0;
    std::uint64_t num_constraints = 0;
};

struct Bounds {
    double infinity = 0.0;
    std::vector<double> lower;
    std::vector<double> upper;
};

struct Names {
    NameMap variables;
    std::vector<std::string> constraints;
};

// ----------------------------------------------------------------------
// Lines and fields
// ----------------------------------------------------------------------

/// The refusal of a numeric field, naming its line.
[[noreturn]] void Refuse(std::string const& what, std::uint64_t line,
                         std::string const& field = std::string()) {
    std::string message = what + " on line " + std::to_string(line);
    if (!field.empty()) message += ": " + field;
    throw std::runtime_error(message);
}

bool IsSkipped(std::string const& line) {
    std::size_t const k = line.find_first_not_of(" \t");
    if (k == std::string::npos) return true;
    char const c = line[k];
    return c == '!' || c == '#' || c == '%';
}

/// The file as data lines, counting every line read so that an error can
/// name the line.
struct Input {
    std::istream& in;
    std::uint64_t line_number = 0;
};

std::string NextDataLine(Input& in) {
    std::string line;
    while (true) {
        if (!std::getline(in.in, line)) throw std::runtime_error("File unexpectedly ended");
        ++in.line_number;
        if (!IsSkipped(line)) return line;
    }
}

/// A double field of a row bound or the infinity value: a literal beyond the
/// double range reads as the infinity of its sign instead of being refused.
struct Bound {
    double& value;
};

/// The fields of one data line, taken in order from its start; each is the
/// run of characters up to the next white space, and what follows the last
/// field a read takes is ignored.
class Fields {
public:
    /// `with_double` turns Fortran exponents (1.5D+03) into C ones first.
    Fields(Input& in, bool with_double) : text_(NextDataLine(in)), line_(in.line_number) {
        if (with_double) {
            for (char& c : text_) {
                if (c == 'd' || c == 'D') c = 'e';
            }
        }
        number_.imbue(std::locale::classic());
    }

    /// "" when the line is used up.
    Fields& operator>>(std::string& word) {
        word = NextField();
        return *this;
    }

    Fields& operator>>(double& value) {
        value = Number(false);
        return *this;
    }

    Fields& operator>>(Bound bound) {
        bound.value = Number(true);
        return *this;
    }

    template <class T>
    requires std::is_unsigned_v<T> Fields& operator>>(T& value) {
        std::string const& field = NextField();
        if (field.empty()) Refuse("Missing number", line_);
        std::size_t const digits = field[0] == '+' || field[0] == '-' ? 1 : 0;
        if (digits == field.size() ||
            field.find_first_not_of("0123456789", digits) != std::string::npos) {
            // "2.7" and "1e3" are no whole numbers, not 2 and 1.
            Refuse("Invalid number", line_, field);
        }
        std::uint64_t wide = 0;
        auto const [end, error] =
            std::from_chars(field.data() + digits, field.data() + field.size(), wide);
        if (error != std::errc() || wide > std::numeric_limits<T>::max() ||
            (field[0] == '-' && wide != 0)) {
            Refuse("Number out of range", line_, field);
        }
        value = static_cast<T>(wide);
        return *this;
    }

    std::uint64_t line() const { return line_; }
    /// The text of the field read last, as the line holds it (after the
    /// Fortran exponent was turned into a C one).
    std::string const& field() const { return field_; }

private:
    std::string const& NextField() {
        static constexpr char kSpace[] = " \t\r\v\f";
        std::size_t const start = std::min(text_.find_first_not_of(kSpace, next_), text_.size());
        std::size_t const end = std::min(text_.find_first_of(kSpace, start), text_.size());
        next_ = end;
        field_ = text_.substr(start, end - start);
        return field_;
    }

    /// The next field as a double; `bound` reads a literal beyond the double
    /// range as the infinity of its sign.
    double Number(bool bound) {
        std::string const& field = NextField();
        if (field.empty()) Refuse("Missing number", line_);
        number_.clear();
        number_.str(field);
        double value = 0.0;
        number_ >> value;
        // The stream stores the largest double of the literal's sign when the
        // literal is beyond the range.
        bool const beyond =
            number_.fail() && std::fabs(value) == std::numeric_limits<double>::max();
        if (number_.fail() && !beyond) {
            if (NamesNonFinite(field)) Refuse("Non-finite number", line_, field);
            Refuse("Invalid number", line_, field);
        }
        // "1.5x", "0x10" and "1e999x" are no numbers, not 1.5, 0 and 1e999.
        number_.clear();
        if (number_.peek() != std::char_traits<char>::eof()) Refuse("Invalid number", line_, field);
        if (beyond) {
            if (!bound) Refuse("Number out of range", line_, field);
            value = std::copysign(std::numeric_limits<double>::infinity(), value);
        }
        return value;
    }

    static bool NamesNonFinite(std::string const& field) {
        std::size_t k = 0;
        if (k < field.size() && (field[k] == '+' || field[k] == '-')) ++k;
        std::string word;
        for (; k < field.size() && word.size() < 3; ++k) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(field[k])));
        }
        return word == "nan" || word == "inf";
    }

    std::string text_;
    std::uint64_t line_;
    std::size_t next_ = 0;
    std::string field_;
    /// Reads one double field at a time, in the classic locale.
    std::istringstream number_;
};

/// A value as read from one line: kept so that a refusal found later names
/// where the value came from.
struct Source {
    std::uint64_t line = 0;
    std::string field;
};

std::string ReadWord(Input& in) {
    std::string word;
    Fields(in, false) >> word;
    return word;
}

template <class T>
T ReadCount(Input& in) {
    T value = 0;
    Fields(in, false) >> value;
    return value;
}

double ReadDouble(Input& in) {
    double value = 0.0;
    Fields(in, true) >> value;
    return value;
}

/// Accepts 1 ... count, in the unsigned arithmetic of the index's width.
template <class T>
void CheckIndex(T k, T count) {
    if (static_cast<T>(k - 1) >= count)
        throw std::runtime_error("Invalid index " + std::to_string(k));
}

/// Adds c to the term m of p; a coefficient that the sum takes beyond the
/// double range is refused, naming the line and field of the value that took
/// it there. Once beyond the range a sum stays there (its entries are finite),
/// so later entries that would bring the exact sum back do not save it: the
/// reader cannot compute that sum.
void AddFinite(BinaryPoly& p, Binary const& m, double c, std::uint64_t line,
               std::string const& field) {
    p.AddTerm(m, c);
    if (!std::isfinite(p.Coefficient(m))) Refuse("Number out of range", line, field);
}

// ----------------------------------------------------------------------
// Sections
// ----------------------------------------------------------------------

Header ReadHeader(Input& in) {
    Header h;
    ReadWord(in);  // problem name
    std::string type = ReadWord(in);
    auto invalid_type = [] { throw std::runtime_error("Invalid problem type"); };
    for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (type.size() != 3) invalid_type();
    switch (type[0]) {
        case 'L':
            h.objective_kind = 'L';
            break;
        case 'D':
        case 'C':
        case 'Q':
            h.objective_kind = 'Q';
            break;
        default:
            invalid_type();
    }
    if (type[1] != 'B') invalid_type();
    switch (type[2]) {
        case 'N':
        case 'B':
            h.constraint_kind = 'N';
            break;
        case 'L':
            h.constraint_kind = 'L';
            break;
        case 'D':
        case 'C':
        case 'Q':
            h.constraint_kind = 'Q';
            break;
        default:
            invalid_type();
    }
    std::string sense = ReadWord(in);
    for (char& c : sense) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (sense == "MINIMIZE") {
        h.sense = 0;
    } else if (sense == "MAXIMIZE") {
        h.sense = 1;
    } else {
        throw std::runtime_error("Invalid problem sense");
    }
    h.num_variables = ReadCount<std::uint32_t>(in);
    if (h.constraint_kind != 'N') h.num_constraints = ReadCount<std::uint64_t>(in);
    return h;
}

BinaryPoly ReadObjective(Input& in, char kind, int sense, std::uint32_t n) {
    double const s = sense == 1 ? -1.0 : 1.0;
    BinaryPoly poly;
    if (kind == 'Q') {
        auto const count = ReadCount<std::uint64_t>(in);
        for (std::uint64_t e = 0; e < count; ++e) {
            std::uint32_t i = 0, j = 0;
            double v = 0.0;
            Fields f(in, true);
            f >> i >> j >> v;
            CheckIndex(i, n);
            CheckIndex(j, n);
            AddFinite(poly, Binary{i - 1, j - 1}, s * v * 0.5, f.line(), f.field());
        }
    }
    // Where each linear coefficient came from: sources[0] is the default, and
    // source_of[k] the index of the source of variable k's coefficient.
    std::vector<Source> sources;
    double default_value = 0.0;
    {
        Fields f(in, true);
        f >> default_value;
        sources.push_back({f.line(), f.field()});
    }
    std::vector<double> linear(n, default_value);
    std::vector<std::size_t> source_of(n, 0);
    auto const count = ReadCount<std::uint64_t>(in);
    for (std::uint64_t e = 0; e < count; ++e) {
        std::uint32_t i = 0;
        double v = 0.0;
        Fields f(in, true);
        f >> i >> v;
        CheckIndex(i, n);
        linear[i - 1] = v;
        source_of[i - 1] = sources.size();
        sources.push_back({f.line(), f.field()});
    }
    // A diagonal quadratic entry adds to the linear term, so the sum can leave
    // the double range here.
    for (std::uint32_t k = 0; k < n; ++k) {
        Source const& from = sources[source_of[k]];
        AddFinite(poly, Binary{k}, s * linear[k], from.line, from.field);
    }
    poly += s * ReadDouble(in);
    return poly;
}

std::vector<BinaryPoly> ReadConstraintRows(Input& in, char kind, std::uint32_t n, std::uint64_t m) {
    if (kind == 'N') return {};
    std::vector<BinaryPoly> rows(m);
    if (kind == 'Q') {
        auto const count = ReadCount<std::uint64_t>(in);
        for (std::uint64_t e = 0; e < count; ++e) {
            std::uint64_t r = 0;
            std::uint32_t i = 0, j = 0;
            double v = 0.0;
            Fields f(in, true);
            f >> r >> i >> j >> v;
            CheckIndex(r, m);
            CheckIndex(i, n);
            CheckIndex(j, n);
            AddFinite(rows[r - 1], Binary{i - 1, j - 1}, 0.5 * v, f.line(), f.field());
        }
    }
    auto const count = ReadCount<std::uint64_t>(in);
    for (std::uint64_t e = 0; e < count; ++e) {
        std::uint64_t r = 0;
        std::uint32_t i = 0;
        double v = 0.0;
        Fields f(in, true);
        f >> r >> i >> v;
        CheckIndex(r, m);
        CheckIndex(i, n);
        AddFinite(rows[r - 1], Binary{i - 1}, v, f.line(), f.field());
    }
    return rows;
}

/// A default bound for every row, then explicit (row, bound) entries.
std::vector<double> ReadRowBounds(Input& in, std::uint64_t m) {
    double value = 0.0;
    Fields(in, true) >> Bound{value};
    std::vector<double> values(m, value);
    auto const count = ReadCount<std::uint64_t>(in);
    for (std::uint64_t e = 0; e < count; ++e) {
        std::uint64_t r = 0;
        double v = 0.0;
        Fields(in, true) >> r >> Bound{v};
        CheckIndex(r, m);
        values[r - 1] = v;
    }
    return values;
}

Bounds ReadBounds(Input& in, char kind, std::uint64_t m) {
    Bounds b;
    Fields(in, true) >> Bound{b.infinity};
    if (kind == 'N') return b;
    b.lower = ReadRowBounds(in, m);
    b.upper = ReadRowBounds(in, m);
    return b;
}

/// A default value, a count and that many entry lines, all dropped.
void SkipBlock(Input& in) {
    ReadDouble(in);
    auto const count = ReadCount<std::uint64_t>(in);
    for (std::uint64_t e = 0; e < count; ++e) NextDataLine(in);
}

void SkipStartingPoints(Input& in, char kind) {
    SkipBlock(in);                   // variables
    if (kind != 'N') SkipBlock(in);  // Lagrange multipliers
    SkipBlock(in);                   // dual variables
}

Names ReadNames(Input& in, std::uint32_t n, std::uint64_t m) {
    Names names;
    names.variables.reserve(n);
    for (std::uint32_t k = 0; k < n; ++k) names.variables.emplace(std::to_string(k), k);
    auto count = ReadCount<std::uint64_t>(in);
    for (std::uint64_t e = 0; e < count; ++e) {
        std::uint32_t k = 0;
        std::string name;
        Fields(in, false) >> k >> name;
        CheckIndex(k, n);
        names.variables.erase(std::to_string(k - 1));
        names.variables.try_emplace(name, k - 1);
    }
    names.constraints.assign(m, std::string());
    count = ReadCount<std::uint64_t>(in);
    for (std::uint64_t e = 0; e < count; ++e) {
        std::uint64_t r = 0;
        std::string name;
        Fields(in, false) >> r >> name;
        CheckIndex(r, m);
        names.constraints[r - 1] = name;
    }
    return names;
}

/// The always-satisfied constraint of a row without bounds: penalty zero.
Constraint<Binary, double> FreeConstraint(BinaryPoly const& poly, std::string const& label) {
    Constraint<Binary, double> c(
        BinaryPoly(poly), [](BinaryPoly const&, Quadratizer&) { return BinaryPoly(); }, label);
    c.text_func = [](BinaryPoly const& p) {
        std::ostringstream os;
        os << "-infinity <= " << p << " <= infinity";
        return os.str();
    };
    c.eval_func = [](double) { return true; };
    return c;
}

template <class Enc>
LoadResult Load(std::string const& path, QuadratizationMethod method, Enc tag) {
    CheckPath(path);
    if (IsDirectory(path))
        throw std::runtime_error("Could not open file " + path + ": is a directory");
    std::ifstream file(path);
    if (!file) throw std::runtime_error("Could not open file " + path);
    Input in{file};
    Header const h = ReadHeader(in);
    BinaryPoly objective = ReadObjective(in, h.objective_kind, h.sense, h.num_variables);
    std::vector<BinaryPoly> const rows =
        ReadConstraintRows(in, h.constraint_kind, h.num_variables, h.num_constraints);
    Bounds const bounds = ReadBounds(in, h.constraint_kind, h.num_constraints);
    SkipStartingPoints(in, h.constraint_kind);
    Names names = ReadNames(in, h.num_variables, h.num_constraints);
    BinaryTermList terms = MakeConstraints(rows, bounds.infinity, bounds.lower, bounds.upper,
                                           names.constraints, h.num_constraints, tag);
    BinaryModel model(std::move(objective), std::move(terms), method);
    return {std::move(model), std::move(names.variables)};
}

}  // namespace

template <class Enc>
BinaryTermList MakeConstraints(std::vector<BinaryPoly> const& rows, double infinity,
                               std::vector<double> const& lower, std::vector<double> const& upper,
                               std::vector<std::string> const& names, std::uint64_t count,
                               Enc tag) {
    BinaryTermList terms;
    terms.reserve(count);
    for (std::uint64_t r = 0; r < count; ++r) {
        double const lo = lower[r];
        double const hi = upper[r];
        BinaryPoly const& p = rows[r];
        std::string const& label = names[r];
        if (lo >= infinity || hi <= -infinity) {
            throw std::runtime_error("Cannot set constraint bound to infinity on constraint " +
                                     std::to_string(r + 1));
        }
        if (lo <= -infinity && hi >= infinity) {
            terms.emplace_back(FreeConstraint(p, label), 1.0);
        } else if (lo <= -infinity) {
            terms.emplace_back(detail::LessEqualFor(p, hi, label, tag), 1.0);
        } else if (hi >= infinity) {
            terms.emplace_back(detail::GreaterEqualFor(p, lo, label, tag), 1.0);
        } else if (std::fabs(lo - hi) < 1e-10) {
            terms.emplace_back(constraint::EqualTo(p, lo, label), 1.0);
        } else {
            terms.emplace_back(
                constraint::Clamp(p, lo, hi, label, range_poly::AutoSelectedEncoding<true>{}), 1.0);
        }
    }
    return terms;
}

#define LIBTARRO_INSTANTIATE_MAKE_CONSTRAINTS(Tag)                          \
    template BinaryTermList MakeConstraints<Tag>(                           \
        std::vector<BinaryPoly> const&, double, std::vector<double> const&, \
        std::vector<double> const&, std::vector<std::string> const&, std::uint64_t, Tag);
LIBTARRO_INSTANTIATE_MAKE_CONSTRAINTS(range_poly::UnaryEncoding)
LIBTARRO_INSTANTIATE_MAKE_CONSTRAINTS(
    range_poly::BinaryEncoding<range_poly::Monomial<range_poly::Recur>>)
LIBTARRO_INSTANTIATE_MAKE_CONSTRAINTS(
    range_poly::InvBinaryEncoding<range_poly::Monomial<range_poly::Recur>>)
LIBTARRO_INSTANTIATE_MAKE_CONSTRAINTS(range_poly::Linear<range_poly::Binomial<range_poly::Recur>>)
LIBTARRO_INSTANTIATE_MAKE_CONSTRAINTS(
    range_poly::InvLinear<range_poly::Binomial<range_poly::Recur>>)
LIBTARRO_INSTANTIATE_MAKE_CONSTRAINTS(constraint::PenaltyRelaxationTag)
LIBTARRO_INSTANTIATE_MAKE_CONSTRAINTS(constraint::LinearPenaltyRelaxationTag)
LIBTARRO_INSTANTIATE_MAKE_CONSTRAINTS(constraint::QuadraticPenaltyRelaxationTag)
LIBTARRO_INSTANTIATE_MAKE_CONSTRAINTS(range_poly::AutoSelectedEncoding<false>)
#undef LIBTARRO_INSTANTIATE_MAKE_CONSTRAINTS

}  // namespace libtarro::loader::qplib

namespace libtarro::loader {

LoadResult LoadQplib(std::string const& path, InequalityFormulation formulation,
                     QuadratizationMethod method) {
    return detail::WithFormulationTag(formulation,
                                      [&](auto tag) { return qplib::Load(path, method, tag); });
}

}  // namespace libtarro::loader
