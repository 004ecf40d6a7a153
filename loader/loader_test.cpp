// Model files: LP writer layout and wrapping, LP reader (grammar, numbering,
// formulations, errors), QPLIB reader and writer, constraints from bounds,
// and round trips through files in a temporary directory.

#include "loader/loader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "constraint/inequality.hpp"
#include "core/file_path.hpp"
#include "core/poly_test_util.hpp"
#include "loader/formulation.hpp"
#include "loader/lp_writer.hpp"
#include "loader/qplib.hpp"
#include "loader/writer_common.hpp"

namespace libtarro::loader {
namespace {

using BPoly = Poly<Binary, double>;
using testing::Terms;
using Map = std::map<std::vector<Index>, double>;

// Builds a polynomial from pairs of index list and coefficient. An empty list stands for the
// constant, so {{}, 5} adds 5, and {{0, 1}, 4} adds 4 x0 x1. Everything goes through AddTerm, the
// same call for constants, linear and quadratic terms.
BPoly Sum(std::initializer_list<std::pair<std::vector<Index>, double>> terms) {
    BPoly p;
    for (auto const& [idx, c] : terms) p.AddTerm(Binary(idx.begin(), idx.end()), c);
    return p;
}

/// A fresh directory per test, removed afterwards.
class FileTest : public ::testing::Test {
public:
    void SetUp() override {
        auto const* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The directory name joins the running test's name and the address of the fixture object.
        // Tests of different names therefore get different directories even when the allocator
        // hands out the same address again. TearDown deletes the tree, so nothing a test needs may
        // outlive it there.
        dir_ = std::filesystem::temp_directory_path() /
               ("kestrin_loader_" + std::string(info->name()) + "_" +
                std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Write(std::string const& name, std::string const& text) {
        std::string const path = (dir_ / name).string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is handed to a reader. Binary mode keeps "\r\n" and lone "\r" as the
        // texts give them. Writing the same name again truncates the earlier file, which the loops
        // over cases rely on.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string Path(std::string const& name) const { return (dir_ / name).string(); }
    // Binary mode makes the result the exact bytes on disk, so that expected texts can be compared
    // as whole strings. A file that cannot be opened gives an empty string and not an error, so a
    // missing output shows up as a failed comparison.
    static std::string Read(std::string const& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::filesystem::path dir_;
};

// The default formulation sits on this declaration. The definition further down must not repeat
// it, since C++ allows a default argument to be given once in a scope.
LoadResult LoadLpText(FileTest& t, std::string const& text,
                      InequalityFormulation f = InequalityFormulation::Default);

// Renders one expression through the writer without its line end: EndLine finishes the line with a
// newline and pop_back takes that off again. The precision of 10 is where the number of digits
// starts and not a cap, as the case 1.2345678901e10 shows, which needs eleven digits and gets
// them.
std::string ExpressionText(BPoly const& p, bool objective) {
    std::ostringstream os;
    LpWriter w(os);
    w.Precision(10);
    WriteLpExpression(w, p, objective);
    w.EndLine();
    std::string s = os.str();
    s.pop_back();
    return s;
}

// Splits at '\n' alone, so a '\r' stays part of its line. A text that ends in a newline gives no
// empty last element, while an empty line in the middle or at the start is kept, which the label
// wrapping test depends on.
std::vector<std::string> Lines(std::string const& text) {
    std::vector<std::string> lines;
    std::istringstream is(text);
    for (std::string line; std::getline(is, line);) lines.push_back(line);
    return lines;
}

/// What `call` throws, as "<type>: <text>": the type is "runtime_error" or
/// "invalid_argument" for exactly those, "derived runtime_error" for another
/// kind of runtime error (a parse error), else "other"; "no error" when it
/// returns.
std::string Thrown(std::function<void()> const& call) {
    try {
        call();
    } catch (std::exception const& e) {
        std::string type = "other";
        // typeid compares the dynamic type exactly, so a class derived from runtime_error fails
        // this test and reaches the dynamic_cast below. The exact tests have to come first: the
        // cast also succeeds for a plain runtime_error and would label it as derived. A
        // std::filesystem::filesystem_error, for example, comes out as "derived runtime_error".
        if (typeid(e) == typeid(std::runtime_error)) {
            type = "runtime_error";
        } else if (typeid(e) == typeid(std::invalid_argument)) {
            type = "invalid_argument";
        } else if (dynamic_cast<std::runtime_error const*>(&e) != nullptr) {
            type = "derived runtime_error";
        }
        return type + ": " + e.what();
    }
    return "no error";
}

/// Minimum of p over all assignments of n variables.
double Minimum(BPoly const& p, std::size_t n) {
    // The start value is a ceiling: if every assignment scored above 1e300, that number would be
    // returned. The search makes 2^n evaluations and the shift needs n below 32, so it suits the
    // handful of variables used here. For n = 0 the polynomial is evaluated once, on an empty
    // assignment.
    double best = 1e300;
    for (std::uint32_t bits = 0; bits < (1u << n); ++bits) {
        std::vector<int> v(n);
        // Bit i of the counter is the value of variable i: with n = 3, bits = 5 gives the
        // assignment 1, 0, 1.
        for (std::size_t i = 0; i < n; ++i) v[i] = (bits >> i) & 1;
        best = std::min(best, p.Evaluate(v));
    }
    return best;
}

// ----------------------------------------------------------------------
// LP writer
// ----------------------------------------------------------------------

TEST(LpWriter, ExpressionsAndRows) {
    // Each case pairs a polynomial with its text as an objective or as a row. An objective's
    // bracket ends in "/ 2", so its coefficients are doubled: 3 x0 x1 becomes 6 and -1 becomes -
    // 2. A row's bracket is not halved and keeps 3. The order is linear terms, bracket, constant;
    // a row leaves the constant out because it moves into the bound. A coefficient 5e-11 away from
    // one is written as no number, while 1.0001 is written out.
    struct Case {
        char const* name;
        BPoly poly;
        bool objective;
        char const* text;
    } const cases[] = {
        {"quadratic objective", Sum({{{0, 1}, 3}, {{1, 2}, -1}}), true,
         " [ 6 x_0 * x_1 - 2 x_1 * x_2 ] / 2"},
        {"quadratic row", Sum({{{0, 1}, 3}, {{1, 2}, -1}}), false,
         " [ 3 x_0 * x_1 - 1 x_1 * x_2 ]"},
        {"no terms", BPoly(), true, "0"},
        // The grammar takes a sign only as a token of its own.
        {"negative constant", BPoly(-3.0), true, "- 3"},
        {"difference", Sum({{{0}, 1}, {{1}, -1}}), true, "x_0 - x_1"},
        {"near one", Sum({{{0}, 1.00000000005}}), true, "x_0"},
        {"not one", Sum({{{0}, 1.0001}}), true, "1.0001 x_0"},
        {"mixed", Sum({{{}, 5}, {{0, 1}, 4}, {{1}, -2}, {{0}, 3}}), true,
         "3 x_0 - 2 x_1 + [ 8 x_0 * x_1 ] / 2 + 5"},
        {"negative constant last", Sum({{{}, -5}, {{0}, 1}}), true, "x_0 - 5"},
        {"row drops constant", Sum({{{}, 1}, {{0, 1}, 2}, {{0}, -1}, {{1}, -1}}), false,
         "- x_0 - x_1 + [ 2 x_0 * x_1 ]"},
        {"small exponent", Sum({{{0}, 0.00001}}), true, "1e-05 x_0"},
        // Ten digits would read back as 12345678900.
        {"large", Sum({{{0}, 1.2345678901e10}}), true, "12345678901 x_0"},
        {"third", Sum({{{0}, 1.0 / 3}}), true, "0.3333333333333333 x_0"},
    };
    for (auto const& c : cases) EXPECT_EQ(ExpressionText(c.poly, c.objective), c.text) << c.name;
}

TEST(LpWriter, WrapsLinesAtEightyCharacters) {
    std::ostringstream os;
    LpWriter w(os);
    w << Binary{0};
    // Names below x_10 take four characters with their blank and later ones five. The first line
    // thus holds ten names of four and eight of five, 40 + 40 = 80, and breaks before x_18.
    // Sixteen names of five fill the second line up to x_33, which leaves six for the third.
    for (Index i = 1; i < 40; ++i) w.Space() << Binary{i};
    w.EndLine();
    auto const lines = Lines(os.str());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), 80u);
    EXPECT_EQ(lines[0].substr(0, 4), "x_0 ");
    EXPECT_EQ(lines[0].back(), ' ');
    EXPECT_EQ(lines[1].substr(0, 5), "x_18 ");
    EXPECT_EQ(lines[1].size(), 80u);
    EXPECT_EQ(lines[2], "x_34 x_35 x_36 x_37 x_38 x_39");

    // Labels: 79 characters fill the line with the colon; 80 push the colon
    // over; longer ones stand alone after an empty line.
    for (std::size_t width : {79u, 80u, 81u}) {
        std::ostringstream out;
        LpWriter lw(out);
        // The label and its colon go in as two separate tokens, so a line break can fall between
        // them. No token is split: even 81 characters stay in one piece, on a line longer than the
        // limit.
        lw << std::string(width, 'a') << ":";
        lw.Space() << "x_0";
        lw.EndLine();
        auto const l = Lines(out.str());
        if (width == 79) {
            EXPECT_EQ(l, (std::vector<std::string>{std::string(79, 'a') + ":", "x_0"}));
        } else if (width == 80) {
            EXPECT_EQ(l, (std::vector<std::string>{std::string(80, 'a'), ": x_0"}));
        } else {
            EXPECT_EQ(l, (std::vector<std::string>{"", std::string(81, 'a'), ": x_0"}));
        }
    }
}

TEST_F(FileTest, SaveLpWritesTheLogicalModel) {
    // The two rows cover both ways a row is known: c1 is built as an equation, the other is a
    // penalty with a condition attached. The weight 2.5 of the second has no counterpart in the
    // file, where a row is a hard requirement.
    BPoly objective = Sum({{{0}, 3}, {{1}, -2}, {{0, 1}, 4}, {{}, 5}});
    BinaryTermList terms;
    terms.emplace_back(constraint::EqualTo(Sum({{{0}, 1}, {{1}, 1}}), 1.0, "c1"), 1.0);
    using Cond = Condition<double>;
    terms.emplace_back(
        constraint::Penalty(Sum({{{0}, 1}, {{1}, -1}, {{}, 2}}), Cond{Cond::LE, 3.0}, ""), 2.5);
    BinaryModel model(objective, terms);
    std::string const path = Path("m.lp");
    SaveLp(model, path);
    // The objective's constant 5 is written as 5 times a variable named constant, which the Bounds
    // section fixes at 1. That variable must stay out of Binaries, since the reader refuses a
    // variable that is both fixed and binary. In the second row the constant 2 crosses over, so x0
    // - x1 + 2 <= 3 becomes x0 - x1 <= 1.
    EXPECT_EQ(Read(path),
              "Minimize\n3 x_0 - 2 x_1 + [ 8 x_0 * x_1 ] / 2 + 5 constant\nSubject To\n"
              "c1: x_0 + x_1 = 1\nx_0 - x_1 <= 1\nBounds\nconstant = 1\nBinaries\nx_0 x_1\nEnd\n");

    // Strict relations move the bound inward by twice the tolerance of the
    // non-strict test that reads them; a constraint without a condition is
    // written as its penalty being 0.
    BinaryTermList strict;
    strict.emplace_back(constraint::Penalty(Sum({{{0}, 1}, {{1}, 1}}), Cond{Cond::LT, 1.0}, ""),
                        1.0);
    strict.emplace_back(constraint::Penalty(Sum({{{0}, 1}, {{1}, 1}}), Cond{Cond::GT, 0.0}, ""),
                        1.0);
    strict.emplace_back(constraint::Penalty(Sum({{{0, 1}, 2}, {{0}, -1}, {{1}, -1}, {{}, 1}}), ""),
                        1.0);
    SaveLp(BinaryModel(BPoly(), strict), path);
    auto const lines = Lines(Read(path));
    // Nine lines are the Minimize and Subject To headings, the objective, three rows, the Binaries
    // heading with its names, and End. No constant is written, so there is no Bounds section; one
    // would shift the count.
    ASSERT_EQ(lines.size(), 9u);
    // An empty objective names a variable of a row: other LP readers refuse
    // an objective without one.
    EXPECT_EQ(lines[1], "0 x_0");
    // The sum x0 + x1 takes whole values, and 1 must be refused by a reader that allows 1e-10 on a
    // "<=" row. With the bound at 1 - 2e-10 the largest value that passes is 1 - 1e-10, so 1 fails
    // and 0 still passes. A bound lowered by 1e-10 alone would leave 1 right on the edge.
    EXPECT_EQ(lines[3], "x_0 + x_1 <= 0.9999999998");
    EXPECT_EQ(lines[4], "x_0 + x_1 >= 2e-10");
    // The penalty 2 x0 x1 - x0 - x1 + 1 has no condition, so its row says that it equals 0. Moving
    // the constant 1 to the right gives "= -1".
    EXPECT_EQ(lines[5], "- x_0 - x_1 + [ 2 x_0 * x_1 ] = -1");

    EXPECT_THROW(
        {
            try {
                SaveLp(model, Path("missing/m.lp"));
            } catch (std::runtime_error const& e) {
                EXPECT_EQ(std::string(e.what()), "File " + Path("missing/m.lp") + " not found");
                // The inner handler checks the text and rethrows, so that the outer macro can
                // check the type. Without the rethrow EXPECT_THROW would see a normal return and
                // fail.
                throw;
            }
        },
        std::runtime_error);
}

// ----------------------------------------------------------------------
// LP reader
// ----------------------------------------------------------------------

LoadResult LoadLpText(FileTest& t, std::string const& text, InequalityFormulation f) {
    // Each call overwrites the same in.lp in the fixture's directory, so one test can read many
    // texts in turn. The expected parse errors name this file, as in "in.lp:4:2: parse error".
    return LoadLp(t.Write("in.lp", text), f, QuadratizationMethod::DEFAULT);
}

TEST_F(FileTest, LpObjectiveSenseHalvingAndNumbering) {
    // The reader minimises, so a maximised objective is negated as a whole: b + [ 2 b * a ] / 2 +
    // 3 becomes -b - a b - 3, with the 2 halved by the bracket before the sign turns.
    auto [model, names] =
        LoadLp(Write("a.lp",
                     "\\ comment line\nMaximize\n obj: b + [ 2 b * a ] / 2 + 3\nSubject To\n"
                     " c1: c + [ a ^ 2 ] <= 1\nBinaries\n a b c unused\nEnd\n"),
               InequalityFormulation::Default, QuadratizationMethod::DEFAULT);
    // Indices follow the first appearance in the expressions, b and a in the objective and then c
    // in the row, and not the order a b c of the Binaries section. A name that is declared binary
    // but used nowhere gets no index and no entry.
    EXPECT_EQ(names, (NameMap{{"b", 0}, {"a", 1}, {"c", 2}}));
    ASSERT_TRUE(model.has_input_poly());
    EXPECT_EQ(Terms(model.input_poly()), (Map{{{0}, -1.0}, {{0, 1}, -1.0}, {{}, -3.0}}));
    ASSERT_EQ(model.constraint_terms().size(), 1u);
    auto const& c = model.constraint_terms()[0].first;
    EXPECT_EQ(c.label, "c1");
    // [ a ^ 2 ] in a constraint is a itself, not halved.
    EXPECT_EQ(Terms(c.poly), (Map{{{2}, 1.0}, {{1}, 1.0}}));
    EXPECT_EQ(model.constraint_terms()[0].second, 1.0);
}

TEST_F(FileTest, LpConstraintForms) {
    // Signs on the right side, "<" read as "<=", ">" as ">=", and the model's
    // constraints the same as those built directly.
    auto [model, names] = LoadLpText(*this,
                                     "Minimize\n x + y\nSubject To\n x + y <= + 1\n"
                                     " x + y < 1\n r: x + y >= - 1\n x + y > 1\n x + y = 1\n"
                                     "Binaries\n x y\nEnd\n");
    auto const& terms = model.constraint_terms();
    ASSERT_EQ(terms.size(), 5u);
    std::vector<std::string> texts;
    // text_func renders the row from the polynomial it is given, so comparing these strings checks
    // the relation, the bound and the coefficients together. Variables appear as q_<index>,
    // whatever they are called in the file.
    for (auto const& t : terms) texts.push_back(t.first.text_func(t.first.poly));
    EXPECT_EQ(texts,
              (std::vector<std::string>{"q_0 + q_1 <= 1", "q_0 + q_1 <= 1", "q_0 + q_1 >= -1",
                                        "q_0 + q_1 >= 1", "q_0 + q_1 == 1"}));
    EXPECT_EQ(terms[2].first.label, "r");
    // A strict sign in a file is read exactly as the non-strict one, with no inward shift of the
    // bound. This differs from a strict Condition in the model, for which the writer does move the
    // bound.
    EXPECT_EQ(Terms(*terms[0].first.penalty), Terms(*terms[1].first.penalty));
}

TEST_F(FileTest, LpRelaxationChoosesPerRow) {
    std::string const text =
        "Minimize\n x\nSubject To\n c1: x + y <= 1\n c2: x + [ x * y ] <= 1\n"
        " c3: [ x ^ 2 ] + y <= 1\n c4: x + [ x * y - x * y ] <= 1\nBinaries\n x y\nEnd\n";
    // The relaxation is chosen from the row after its terms are summed. Rows c1, c3 and c4 end up
    // linear: x ^ 2 is x for a binary variable, and x * y - x * y cancels. They get the quadratic
    // penalty with 0.5. Row c2 keeps a product, and squaring it would raise the degree above 2, so
    // it gets the linear penalty. A choice made on the text of the row would treat c3 and c4 as
    // quadratic.
    auto [model, names] = LoadLpText(*this, text, InequalityFormulation::Relaxation);
    BPoly const xy = Sum({{{0}, 1}, {{1}, 1}});
    BPoly const x_xy = Sum({{{0}, 1}, {{0, 1}, 1}});
    using namespace constraint;
    BinaryTermList expected;
    expected.emplace_back(LessEqual(xy, 1.0, "c1", QuadraticPenaltyRelaxationTag{}, 0.5), 1.0);
    expected.emplace_back(LessEqual(x_xy, 1.0, "c2", LinearPenaltyRelaxationTag{}), 1.0);
    expected.emplace_back(LessEqual(xy, 1.0, "c3", QuadraticPenaltyRelaxationTag{}, 0.5), 1.0);
    expected.emplace_back(
        LessEqual(Sum({{{0}, 1}}), 1.0, "c4", QuadraticPenaltyRelaxationTag{}, 0.5), 1.0);
    // The expected terms are put into a model too, so both sides of the comparison below are
    // penalties read from a model's constraint_terms.
    BinaryModel reference(Sum({{{0}, 1}}), expected);
    ASSERT_EQ(model.constraint_terms().size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(Terms(*model.constraint_terms()[k].first.penalty),
                  Terms(*reference.constraint_terms()[k].first.penalty))
            << k;
    }
}

TEST_F(FileTest, LpEveryFormulationReadsTheSameRowsAndRefusesTheSameBounds) {
    // The values 0 to 8 are the formulations; the extra round casts 42, which lies outside them
    // and has to behave as Default instead of failing.
    for (int f = 0; f <= 9; ++f) {
        auto const formulation = static_cast<InequalityFormulation>(f == 9 ? 42 : f);
        auto [model, names] = LoadLpText(*this,
                                         "Minimize\n - x - y - z\nSubject To\n x + y + z <= 2\n"
                                         " x + y >= 1\nBinaries\nx y z\nEnd\n",
                                         formulation);
        // The penalties must keep (x, y, z) = (1, 1, 0)-like points feasible
        // and refuse (1, 1, 1): the best objective with penalties is -2.
        // Slack encodings keep exactly the feasible minimum; relaxations
        // (5 to 7) also penalise feasible points.
        if (f < 5 || f > 7) {
            // The polynomial is copied because the penalty is added to it. The weight 10 has to
            // outweigh what an infeasible point gains: (1, 1, 1) scores -3, one better than the
            // feasible best of -2, before its penalty counts. The minimum is taken over all
            // logical variables, so slack variables of the encodings are set to their best values
            // as well.
            BPoly total = model.logical_poly();
            total += model.ConstraintPenalty() * 10.0;
            EXPECT_NEAR(Minimum(total, model.num_logical_vars()), -2.0, 1e-9) << f;
        }
        // The sum x + y runs from 0 to 2. A bound of -1 from above and, below, of 3 from below can
        // be met by no assignment, and each formulation has to refuse both instead of returning a
        // model without feasible points.
        EXPECT_THROW(
            LoadLpText(*this, "Minimize\n x\nSubject To\n x + y <= -1\nBinaries\nx y\nEnd\n",
                       formulation),
            std::invalid_argument);
        EXPECT_THROW(
            LoadLpText(*this, "Minimize\n x\nSubject To\n x + y >= 3\nBinaries\nx y\nEnd\n",
                       formulation),
            std::invalid_argument);
    }
}

TEST_F(FileTest, LpRefusals) {
    // The reader's own refusals are runtime errors, a parse error one of its
    // own kind; only the builders' range refusals are invalid arguments.
    std::string const fixed = "Minimize\n x + c\nSubject To\n x <= 1\nBounds\n";
    struct Case {
        char const* name;
        std::string text;
        char const* type;
        char const* message;  // the end of the text
    } const cases[] = {
        {"undeclared", "Minimize\n x + y\nSubject To\nBinaries\n x\nEnd\n", "runtime_error",
         ": Cannot treat not-binary variables"},
        {"only general", "Minimize\n x\nSubject To\nGeneral\nEnd\n", "runtime_error",
         ": Cannot treat not-binary variables"},
        {"second binaries section", "Minimize\n x + y\nSubject To\nBinaries\n x\nBin\n y\nEnd\n",
         "runtime_error", ": Cannot treat not-binary variables"},
        {"fixed twice", fixed + " c = 1\n c = 2\nBinaries\n x\nEnd\n", "runtime_error",
         ": Variable c is fixed more than once"},
        {"fixed and binary", fixed + " c = 1\nBinaries\n x c\nEnd\n", "runtime_error",
         ": Fixed variable c cannot be binary"},
        {"fixed beyond the range", fixed + " c = -1e400\nBinaries\n x\nEnd\n", "runtime_error",
         ": Number out of range on line 6: 1e400"},
        {"number beyond the range", "Minimize\n x\nSubject To\n x <= 1e999\nBinaries\n x\nEnd\n",
         "runtime_error", ": Number out of range on line 4: 1e999"},
        {"sum beyond the range", "Minimize\n 1e308 x + 1e308 x\nSubject To\nBinaries\n x\nEnd\n",
         "runtime_error", ": Number out of range on line 2: 1e308 x"},
        {"out of range", "Minimize\n x\nSubject To\n x + y = 3\nBinaries\n x y\nEnd\n",
         "invalid_argument", ": second argument must be in expected range"},
        {"empty", "", "derived runtime_error", "in.lp:1:1: parse error"},
        {"no end", "Minimize\n x\nSubject To\nBinaries\n x\n", "derived runtime_error",
         ": parse error"},
        {"glued sign", "Minimize\n x\nSubject To\n x -y <= 1\nBinaries\n x y\nEnd\n",
         "derived runtime_error", "in.lp:4:2: parse error"},
        {"constant on left", "Minimize\n x\nSubject To\n x + 3 <= 5\nBinaries\n x\nEnd\n",
         "derived runtime_error", ": parse error"},
        {"bound line", "Minimize\n x\nSubject To\nBounds\n x <= 1\nBinaries\n x\nEnd\n",
         "derived runtime_error", ": parse error"},
        {"text after end", "Minimize\n x\nSubject To\nBinaries\n x\nEnd\nmore\n",
         "derived runtime_error", ": parse error"},
        {"lone carriage returns", "Minimize\r x\rSubject To\rBinaries\r x\rEnd\r",
         "derived runtime_error", ": parse error"},
    };
    for (auto const& c : cases) {
        ::testing::internal::CaptureStderr();
        // Parse errors are also printed on the error stream, so each call runs under a capture to
        // keep the test output readable. Thrown turns a standard exception into text, so the
        // capture is ended in every round; Google Test refuses to start a second one while the
        // first is open.
        std::string const thrown = Thrown([&] { LoadLpText(*this, c.text); });
        ::testing::internal::GetCapturedStderr();
        // Comparing the type with its separator from the start of the text keeps the kinds apart:
        // "derived runtime_error: " does not begin with "runtime_error: ".
        std::string const type = std::string(c.type) + ": ";
        std::string const message = c.message;
        EXPECT_EQ(thrown.substr(0, type.size()), type) << c.name << ": " << thrown;
        // Only the end is compared because a parse error's text starts with the temporary
        // directory's path. The ": " in front of most expected messages can be met by the
        // separator that Thrown puts after the type. The size test comes first, since the unsigned
        // subtraction after it would wrap for a text shorter than the message.
        EXPECT_TRUE(thrown.size() >= message.size() &&
                    thrown.compare(thrown.size() - message.size(), message.size(), message) == 0)
            << c.name << ": " << thrown;
    }
}

TEST_F(FileTest, LpParseErrorReportShowsLineAndCaret) {
    std::string const path =
        Write("e.lp", "Minimize\n x\nSubject To\n c1: x -y <= 1\nBinaries\n x y\nEnd\n");
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(LoadLp(path, InequalityFormulation::Default, QuadratizationMethod::DEFAULT),
                 std::runtime_error);
    std::string const err = ::testing::internal::GetCapturedStderr();
    // The position is the start of the row that could not be read, column 2 where "c1" begins, and
    // not the glued "-y" further right. The caret line has one blank so that it stands under that
    // column.
    EXPECT_EQ(err, path + ":4:2: parse error\n c1: x -y <= 1\n ^\n");
}

TEST_F(FileTest, LpAcceptedForms) {
    // The second text splits "3 x" over two lines and leaves the rows and the Gen and Semis
    // sections empty; a section for other kinds of variables is refused when a used variable is
    // not declared binary, not for being there. The third has a blank before the colon of a name
    // and an empty Bounds section.
    std::string const texts[] = {
        // Keywords in any case, CR LF line ends, comments, names like keywords.
        "MINIMIZE\r\n x + end \\ trailing\r\nst\r\n x + end <= 1\r\nBINARY\r\n x end\r\nEND\r\n",
        "min\n 3\n x + [ x^2 ] / 2\ns.t.\n\nBin\n x\nGen\nSemis\nEnd \\ done",
        "Minimum\n obj : - 2 x + 5 + [ - 2 x * y ] / 2\nSuch That\n c1 :\n x + y >= 1e-3\n"
        "Bounds\nBinaries\n x\n y\nEnd\n",
    };
    // A name that equals a keyword is still a variable where an expression expects one: the first
    // text uses "end" in the objective, in the row and in the binary section, and the last END
    // closes the file.
    for (auto const& text : texts) EXPECT_NO_THROW(LoadLpText(*this, text)) << text;
    auto [model, names] = LoadLpText(*this, texts[1]);
    // 3 x + x^2 / 2 with x^2 = x.
    EXPECT_EQ(Terms(model.input_poly()), (Map{{{0}, 3.5}}));
}

TEST_F(FileTest, MissingLpFileIsAFilesystemError) {
    EXPECT_THROW(
        LoadLp(Path("none.lp"), InequalityFormulation::Default, QuadratizationMethod::DEFAULT),
        std::filesystem::filesystem_error);
}

TEST_F(FileTest, LpRoundTripKeepsTheMinimum) {
    BPoly objective = Sum({{{0}, 3}, {{1}, -2}, {{2}, -1}, {{0, 1}, 4}, {{1, 2}, -1.5}, {{}, 5}});
    BinaryTermList terms;
    terms.emplace_back(constraint::EqualTo(Sum({{{0}, 1}, {{1}, 1}, {{2}, 1}}), 1.0, "one"), 1.0);
    terms.emplace_back(constraint::GreaterEqual(Sum({{{0}, 2}, {{2}, 1}}), 1.0, "",
                                                range_poly::AutoSelectedEncoding<false>{}),
                       1.0);
    BinaryModel model(objective, terms);
    SaveLp(model, Path("r.lp"));
    auto [back, names] =
        LoadLp(Path("r.lp"), InequalityFormulation::Default, QuadratizationMethod::DEFAULT);
    // The file names variables after the logical model, x_0 and so on. The map has three entries
    // although the objective has a constant: the fixed variable that carries it is replaced by its
    // value and gets no index. The slack variables of the original's second row are not in the
    // file either.
    for (auto const& [name, index] : names) EXPECT_EQ(name.substr(0, 2), "x_");
    EXPECT_EQ(names.size(), 3u);
    BPoly a = model.logical_poly();
    // Minima are compared and not polynomials, because the reader may encode the second row with
    // other slack variables than the original. The best feasible point is x2 = 1 alone with 5 - 1
    // = 4. Setting x1 alone would give 3 but misses 2 x0 + x2 >= 1, and the weight 100 makes such
    // a miss far more costly than the unit it gains.
    a += model.ConstraintPenalty() * 100.0;
    BPoly b = back.logical_poly();
    b += back.ConstraintPenalty() * 100.0;
    EXPECT_NEAR(Minimum(a, model.num_logical_vars()), Minimum(b, back.num_logical_vars()), 1e-9);
    EXPECT_EQ(back.constraint_terms()[0].first.label, "one");
}

// ----------------------------------------------------------------------
// QPLIB
// ----------------------------------------------------------------------

TEST(QplibMakeConstraints, ClassifiesRowsByBounds) {
    BPoly const p = Sum({{{0}, 1}, {{1}, 1}, {{2}, 1}});
    std::vector<BPoly> rows(5, p);
    double const inf = 1e20;
    // Read by column, the bounds give one row of each kind. A bound at 1e20 or beyond, such as
    // -2e20, counts as none, so the first row is free and the next two have one side each. The
    // fourth has bounds 5e-11 apart, which counts as equal and gives an equation at 2. The last
    // keeps both bounds as a range.
    std::vector<double> lower{-1e20, -2e20, 1, 2, 1};
    std::vector<double> upper{1e20, 2, 2e20, 2.00000000005, 3};
    std::vector<std::string> names{"free", "", "ge", "eq", "range"};
    auto const terms =
        qplib::MakeConstraints(rows, inf, lower, upper, names, 5, range_poly::UnaryEncoding{});
    ASSERT_EQ(terms.size(), 5u);
    std::vector<std::string> texts;
    for (auto const& t : terms) texts.push_back(t.first.text_func(t.first.poly));
    EXPECT_EQ(texts,
              (std::vector<std::string>{"-infinity <= q_0 + q_1 + q_2 <= infinity",
                                        "q_0 + q_1 + q_2 <= 2", "q_0 + q_1 + q_2 >= 1",
                                        "q_0 + q_1 + q_2 == 2", "1 <= q_0 + q_1 + q_2 <= 3"}));
    EXPECT_EQ(terms[1].first.label, "");
    EXPECT_EQ(terms[4].first.label, "range");
    // A row without bounds still gets a term, so that terms and rows keep the same numbering. Its
    // condition holds for any value tried here, even one that the polynomial cannot reach.
    EXPECT_TRUE(terms[0].first.eval_func(1e9));
    for (auto const& t : terms) EXPECT_EQ(t.second, 1.0);

    // Rows are classified in order: the first that fails decides, whether
    // its bound is at infinity or the builder refuses it.
    struct Case {
        // The third and fourth cases hold the same two faults in opposite order. In the third, row
        // 1 has the upper bound -1, below the sum's minimum of 0, and the builder's refusal ends
        // the work before the lower bound of row 2 is looked at. In the fourth the infinite bound
        // comes first and wins. Checking all bounds for infinity ahead of building would break the
        // third case.
        double lower0, upper0, lower1, upper1;
        char const* thrown;
    } const cases[] = {
        {0, 1, 1e20, 3, "runtime_error: Cannot set constraint bound to infinity on constraint 2"},
        {0, 1, 0, -1e20, "runtime_error: Cannot set constraint bound to infinity on constraint 2"},
        {-1e20, -1, 2e20, 3,
         "invalid_argument: second argument must NOT be less than expected minimum value"},
        {1e20, 1, -1e20, -1,
         "runtime_error: Cannot set constraint bound to infinity on constraint 1"},
    };
    for (auto const& c : cases) {
        std::vector<double> l{c.lower0, c.lower1}, u{c.upper0, c.upper1};
        std::vector<BPoly> two(2, p);
        std::vector<std::string> nm(2);
        EXPECT_EQ(Thrown([&] {
                      qplib::MakeConstraints(two, inf, l, u, nm, 2, range_poly::UnaryEncoding{});
                  }),
                  c.thrown);
    }
}

// The fields in order: name, type, sense, counts of variables and rows; quadratic entries, linear
// default and entries, constant; quadratic and linear row entries; infinity; lower and then upper
// bounds, each a default with a count of exceptions; three sets of starting points in the same
// form; names of variables and of rows. Indices start at 1. The type is in lower case, 1.5D+00 has
// a Fortran exponent, and remarks start with !, % or #.
char const kQplib[] = R"(! a remark
small problem
qbq
Maximize
3   # variables
2
% objective
2
1 2 3.0
2 2 4
1
1
2 5
4
1
1 1 3 1.5D+00
3
1 1 1
1 2 1
2 2 1
1.0e+20
-1.0e+20
1
2 1
1.0e+20
1
1 2
0
1
2 1
0
0
0
0
2
1 x
3 2
1
2 my row
)";

TEST_F(FileTest, QplibReadsEveryField) {
    auto [model, names] = LoadQplib(Write("a.qplib", kQplib), InequalityFormulation::Default,
                                    QuadratizationMethod::DEFAULT);
    // Maximised: every objective value negated; 3/2 on x0 x1, 2 added to x1's
    // linear term from the diagonal entry.
    EXPECT_EQ(Terms(model.input_poly()),
              (Map{{{0, 1}, -1.5}, {{0}, -1.0}, {{1}, -7.0}, {{2}, -1.0}, {{}, -4.0}}));
    // Variable 3 was named "2", which is already the default key of ... the
    // third variable itself: its entry stays; variable 1's default key goes.
    EXPECT_EQ(names, (NameMap{{"x", 0}, {"1", 1}, {"2", 2}}));
    auto const& terms = model.constraint_terms();
    ASSERT_EQ(terms.size(), 2u);
    // The file states quadratic entries doubled in rows as well, so 1.5 for variables 1 and 3
    // becomes 0.75 q_0 q_2. Row 1 keeps the default lower bound, which is minus infinity, and its
    // own upper bound 2. Row 2 is the reverse, with lower bound 1 and the infinite default above.
    EXPECT_EQ(terms[0].first.text_func(terms[0].first.poly), "0.75 q_0 q_2 + q_0 + q_1 <= 2");
    EXPECT_EQ(terms[1].first.text_func(terms[1].first.poly), "q_1 >= 1");
    EXPECT_EQ(terms[0].first.label, "");
    // A name field ends at the first blank; the rest of "my row" is taken as a remark.
    EXPECT_EQ(terms[1].first.label, "my");
}

/// Rows 1 and 2 are x0 and x1; the lower bounds default to minus infinity and
/// `lower_entry` sets one of them; `upper` is the upper-bound block, by
/// default -1 for both rows, which neither row meets. Then the starting
/// points and `names`.
std::string TwoRows(std::string const& lower_entry, std::string const& upper = "-1\n0",
                    std::string const& names = "0\n0") {
    // The type LBL has no quadratic part, so the counts of quadratic entries are absent. `upper`
    // has to bring its default and its count, followed by as many entries, and `names` both name
    // counts with their entries. A missing line would make the reader take the next field in its
    // place.
    return "p\nLBL\nminimize\n2\n2\n0\n0\n0\n2\n1 1 1\n2 2 1\n1e20\n-1e20\n1\n" + lower_entry +
           "\n" + upper + "\n0\n0\n0\n0\n0\n0\n" + names + "\n";
}

TEST_F(FileTest, QplibRefusals) {
    // The reader's own refusals are runtime errors, those that the format
    // names with exactly its text; the builders' refusals pass through.
    std::string const complete = "0\n0\n0\n0\n0\n0\n0\n0\n";
    // The eight zeros of `complete` are the three starting points, each a default and a count, and
    // the two name counts. They finish a file whose failure lies in the bounds, because the rows
    // are classified after everything has been read. The cases that fail earlier can simply stop
    // after the bad line.
    struct Case {
        char const* name;
        std::string text;
        char const* thrown;
    } const cases[] = {
        {"type", "p\nQIL\nminimize\n1\n", "runtime_error: Invalid problem type"},
        {"two letters", "p\nQB\nminimize\n1\n", "runtime_error: Invalid problem type"},
        {"sense", "p\nLBN\nMIN\n1\n", "runtime_error: Invalid problem sense"},
        {"index zero", "p\nQBN\nminimize\n2\n1\n0 1 1\n", "runtime_error: Invalid index 0"},
        {"second index zero", "! remark\np\nQBN\nminimize\n2\n1\n1 0 1\n",
         "runtime_error: Invalid index 0"},
        {"index above", "p\nLBN\nminimize\n2\n0\n1\n3 1\n", "runtime_error: Invalid index 3"},
        {"row index above", "p\nLBL\nminimize\n1\n1\n0\n0\n0\n1\n2 1 1\n",
         "runtime_error: Invalid index 2"},
        {"name index zero", "p\nLBN\nminimize\n1\n0\n0\n0\n1e20\n0\n0\n0\n0\n1\n0 x\n",
         "runtime_error: Invalid index 0"},
        {"ends early", "p\nLBN\nminimize\n1\n0\n0\n0\n1e20\n0\n0\n0\n0\n0\n",
         "runtime_error: File unexpectedly ended"},
        {"bound at infinity",
         "p\nLBL\nminimize\n1\n1\n0\n0\n0\n1\n1 1 1\n1e20\n0\n1\n1 1e20\n1e20\n0\n" + complete,
         "runtime_error: Cannot set constraint bound to infinity on constraint 1"},
        {"upper bound at minus infinity",
         "p\nLBL\nminimize\n1\n1\n0\n0\n0\n1\n1 1 1\n1e20\n0\n0\n-1e20\n0\n" + complete,
         "runtime_error: Cannot set constraint bound to infinity on constraint 1"},
        {"count out of range", "p\nLBL\nminimize\n-2\n",
         "runtime_error: Number out of range on line 4: -2"},
        {"constant out of range", "p\nLBN\nminimize\n1\n0\n0\n1e999\n",
         "runtime_error: Number out of range on line 7: 1e999"},
        {"non-finite", "p\nLBN\nminimize\n1\nnan\n",
         "runtime_error: Non-finite number on line 5: nan"},
        // Rows fail in file order, whichever kind of failure comes first.
        {"row 1 unmet, row 2 at infinity", TwoRows("2 1e20"),
         "invalid_argument: second argument must NOT be less than expected minimum value"},
        {"row 1 at infinity, row 2 unmet", TwoRows("1 1e20"),
         "runtime_error: Cannot set constraint bound to infinity on constraint 1"},
        {"row 2 upper at minus infinity", TwoRows("1 0", "1\n1\n2 -1e20"),
         "runtime_error: Cannot set constraint bound to infinity on constraint 2"},
        // The rows are classified once the whole file is read.
        {"bound at infinity, then a bad name", TwoRows("1 1e20", "-1\n0", "1\n3 x\n0"),
         "runtime_error: Invalid index 3"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(Thrown([&] {
                      LoadQplib(Write("b.qplib", c.text), InequalityFormulation::Default,
                                QuadratizationMethod::DEFAULT);
                  }),
                  c.thrown)
            << c.name;
    }
    // The QPLIB reader reports a file it cannot open as a plain runtime_error, where the LP reader
    // throws a filesystem_error.
    EXPECT_EQ(Thrown([&] {
                  LoadQplib(Path("none.qplib"), InequalityFormulation::Default,
                            QuadratizationMethod::DEFAULT);
              }),
              "runtime_error: Could not open file " + Path("none.qplib"));
}

TEST_F(FileTest, QplibWriterLayoutAndRoundTrip) {
    // Index 3 is not used by anything, yet the file must count five variables: the count is the
    // highest index plus one, so that 4 keeps its place as variable 5.
    BPoly objective = Sum({{{0, 2}, 0.75}, {{4}, -2}, {{}, 1.0 / 3}});
    BinaryTermList terms;
    terms.emplace_back(constraint::LessEqual(Sum({{{0}, 1}, {{1}, 1}}), 1.0, "",
                                             range_poly::AutoSelectedEncoding<false>{}),
                       1.0);
    // The constant inside the row moves to the right side, so 2 x0 + 3 = 5 is written, and read
    // back, as 2 x0 = 2.
    auto labelled = constraint::EqualTo(Sum({{{0}, 2}, {{}, 3}}), 5.0, "c");
    terms.emplace_back(labelled, 1.0);
    terms.emplace_back(constraint::Penalty(Sum({{{0, 1}, 2}, {{0}, -1}, {{1}, -1}, {{}, 1}}), ""),
                       1.0);
    SaveQplib(objective, terms, Path("w.qplib"));
    std::string const text = Read(Path("w.qplib"));
    auto const lines = Lines(text);
    // Tells whether a line ending in `a` is directly followed by the line `b`. With an empty `b`
    // it asks for `a` to be followed by a blank line, that is, to be the last entry of its block.
    auto has = [&](std::string const& a, std::string const& b) {
        auto const pos = text.find(a + "\n" + b + "\n");
        return pos != std::string::npos;
    };
    EXPECT_EQ(lines[8], "QBQ");
    EXPECT_TRUE(has("# number of variables", "5"));
    EXPECT_TRUE(has("# number of constraints", "3"));
    // Entries are numbered from 1 and quadratic ones doubled, because the reader halves them: 0.75
    // x0 x2 becomes "1 3 1.5", and in row 3 the term 2 x0 x1 becomes "3 1 2 4".
    EXPECT_TRUE(has("1 3 1.5", ""));
    EXPECT_TRUE(has("5 -2", ""));
    EXPECT_TRUE(has("# constant", "0.3333333333333333"));
    EXPECT_TRUE(has("1 1 1", "1 2 1"));
    EXPECT_TRUE(has("3 1 2 4", ""));
    EXPECT_TRUE(has("# lower bounds", "-2.0e+20"));
    // Two rows have a lower bound that differs from the default. Row 2 is the equation with 2. Row
    // 3 is the penalty equal to 0, whose constant 1 moves over as -1. Row 1 has none and is not
    // listed.
    EXPECT_TRUE(has("2", "2 2"));
    EXPECT_TRUE(has("3 -1", ""));
    EXPECT_TRUE(has("# constraint names", "1"));
    // Rows without a label are left out of the name block, so the single entry carries the number
    // of its row, 2, and not its position in the block.
    EXPECT_EQ(lines.back(), "2 c");

    // Read back: the same objective (names are the default ones) and rows.
    auto [model, names] =
        LoadQplib(Path("w.qplib"), InequalityFormulation::Default, QuadratizationMethod::DEFAULT);
    auto back_terms = Terms(model.input_poly());
    EXPECT_EQ(back_terms, (Map{{{0, 2}, 0.75}, {{4}, -2.0}, {{}, 1.0 / 3}}));
    // No variable names are written, so the reader falls back to its default keys, the indices
    // from 0 as text: "4" is the variable that the file numbers 5.
    EXPECT_EQ(names.size(), 5u);
    EXPECT_EQ(names.at("4"), 4u);
    auto const& back = model.constraint_terms();
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].first.text_func(back[0].first.poly), "q_0 + q_1 <= 1");
    EXPECT_EQ(back[1].first.text_func(back[1].first.poly), "2 q_0 == 2");
    EXPECT_EQ(back[1].first.label, "c");

    // Empty model: one variable, LBN, no constraint count.
    SaveQplib(BPoly(), BinaryTermList{}, Path("e.qplib"));
    std::string const empty = Read(Path("e.qplib"));
    EXPECT_NE(empty.find("# problem type\nLBN\n"), std::string::npos);
    EXPECT_NE(empty.find("# number of variables\n1\n"), std::string::npos);
    EXPECT_EQ(empty.find("# number of constraints"), std::string::npos);
    EXPECT_NE(empty.find("# linear terms\n0\n0\n"), std::string::npos);
    // Without rows the file has no bound blocks, so the infinity value is directly followed by a
    // blank line and the next heading. A reader of type LBN would take bound fields there for
    // starting points.
    EXPECT_NE(empty.find("# infinity value\n1.0e+20\n\n! ---"), std::string::npos);
    EXPECT_NO_THROW(
        LoadQplib(Path("e.qplib"), InequalityFormulation::Default, QuadratizationMethod::DEFAULT));

    EXPECT_THROW(SaveQplib(objective, terms, Path("no/dir.qplib")), std::runtime_error);
}

// ----------------------------------------------------------------------
// Paths, numbers and write failures
// ----------------------------------------------------------------------

TEST(NumberText, ShortestDigitsThatReadBack) {
    // `min_digits` is the number of significant digits to start from, and more are used where they
    // are needed to get the same double back: 1.0 / 3 asks for 6 and takes 16, and 1234567 asks
    // for 6 and takes 7. Trailing zeros are not written, so 0.1 stays short with 10.
    struct Case {
        double value;
        int min_digits;
        char const* text;
    } const cases[] = {
        {0.1, 10, "0.1"},
        {1.0 / 3, 6, "0.3333333333333333"},
        {1e20, 10, "1e+20"},
        {1234567, 6, "1234567"},
        {-0.0, 6, "0"},
        {1 - 1e-10, 10, "0.9999999999"},
        {2 - 2e-10, 10, "1.9999999998"},
        {-2.5e-7, 6, "-2.5e-07"},
    };
    for (auto const& c : cases) {
        std::string const text = detail::NumberText(c.value, c.min_digits);
        EXPECT_EQ(text, c.text) << c.value;
        // The comparison is exact on purpose, without a tolerance. Negative zero passes although
        // its sign is dropped, because -0.0 == 0.0 holds.
        EXPECT_EQ(std::stod(text), c.value) << text;
    }
}

TEST_F(FileTest, PathsWithANulByteAndDirectoriesAreRefused) {
    BinaryModel model(Sum({{{0}, 1}}), BinaryTermList{});
    // The NUL is added as a std::string of length one, since a literal would end at it. Code that
    // passed this path on as a C string would open "good.lp", the part in front of the NUL. That
    // is why each round also checks that no such file has appeared.
    std::string const nul = Path("good.lp") + std::string(1, '\0') + ".x";
    std::string const dir = dir_.string();
    struct Case {
        char const* name;
        std::function<void(std::string const&)> call;
    } const cases[] = {
        {"LoadLp", [](auto const& p) { LoadLp(p, InequalityFormulation::Default, {}); }},
        {"LoadQplib", [](auto const& p) { LoadQplib(p, InequalityFormulation::Default, {}); }},
        {"SaveLp", [&](auto const& p) { SaveLp(model, p); }},
        {"SaveQplib", [&](auto const& p) { SaveQplib(model.logical_poly(), {}, p); }},
    };
    for (auto const& c : cases) {
        try {
            c.call(nul);
            ADD_FAILURE() << c.name << ": NUL accepted";
        } catch (std::invalid_argument const& e) {
            EXPECT_STREQ(e.what(), "embedded null byte") << c.name;
        }
        EXPECT_FALSE(std::filesystem::exists(Path("good.lp"))) << c.name;
        try {
            c.call(dir);
            ADD_FAILURE() << c.name << ": directory accepted";
        } catch (std::runtime_error const& e) {
            std::string const what = e.what();
            EXPECT_NE(what.find(dir), std::string::npos) << what;
            // Both spellings are accepted because the message may come from the loader's own check
            // or from the operating system's error text. The handler for runtime_error also takes
            // the LP reader's filesystem_error, which derives from it through system_error.
            EXPECT_TRUE(what.find("is a directory") != std::string::npos ||
                        what.find("Is a directory") != std::string::npos)
                << what;
        }
    }
}

TEST(FileWrite, FailuresAfterOpeningNameThePath) {
    // This Linux device can be opened for writing but fails each write with ENOSPC, so it reaches
    // the path behind a successful open. A text this short may sit in a buffer until the flush or
    // close, whose results therefore matter as much as those of the write.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "needs /dev/full";
    BinaryModel model(Sum({{{0}, 1}, {{1}, -1}}), BinaryTermList{});
    std::function<void()> const saves[] = {
        [&] { SaveLp(model, "/dev/full"); },
        [&] { SaveQplib(model.logical_poly(), {}, "/dev/full"); },
    };
    for (auto const& save : saves) {
        try {
            save();
            ADD_FAILURE() << "write to /dev/full returned normally";
        } catch (FileWriteError const& e) {
            EXPECT_EQ(e.code(), ENOSPC);
            EXPECT_EQ(e.path(), "/dev/full");
        }
    }
}

TEST_F(FileTest, SavingRefusesNonFiniteNumbers) {
    using Cond = Condition<double>;
    double const inf = std::numeric_limits<double>::infinity();
    BinaryTermList nan_bound;
    nan_bound.emplace_back(constraint::Penalty(Sum({{{0}, 1}}), Cond{Cond::LE, std::nan("")}, "b"),
                           1.0);
    // The second coefficient is finite in the model but not in a file: the written value would be
    // 2e308, beyond the largest double of about 1.8e308. The check thus has to look at the number
    // that is written, not at the one that is stored. In the third model the objective is fine and
    // the row's bound is NaN.
    BinaryModel const models[] = {
        BinaryModel(Sum({{{0}, inf}}), BinaryTermList{}),
        BinaryModel(Sum({{{0, 1}, 1e308}}), BinaryTermList{}),  // doubled in both files
        BinaryModel(Sum({{{0}, 1}}), nan_bound),
    };
    // Each round works on a copy that is not const, so the model may build its logical polynomial
    // and keep it while the array stays unchanged.
    for (auto model : models) {
        EXPECT_THROW(SaveLp(model, Path("f.lp")), std::invalid_argument);
        EXPECT_THROW(SaveQplib(model.logical_poly(), model.constraint_terms(), Path("f.qplib")),
                     std::invalid_argument);
    }
    // No file may exist after the refusals. An output opened before the numbers are checked would
    // leave an empty file here, or destroy an older one of that name.
    EXPECT_FALSE(std::filesystem::exists(Path("f.lp")));
    EXPECT_FALSE(std::filesystem::exists(Path("f.qplib")));
}

// ----------------------------------------------------------------------
// Rows that every LP reader takes and that keep the feasible set
// ----------------------------------------------------------------------

TEST_F(FileTest, SaveLpWritesRangesBothWaysAndNamesThatReadersTake) {
    using Cond = Condition<double>;
    // Six terms are added and five rows expected: the range counts twice, while the loose bound
    // and the constant equation give no row.
    BPoly const xyz = Sum({{{0}, 1}, {{1}, 1}, {{2}, 1}});
    BinaryTermList terms;
    terms.emplace_back(
        constraint::Clamp(xyz, 1.0, 2.0, "my band", range_poly::AutoSelectedEncoding<false>{}),
        1.0);
    // Met by every assignment: written as no row.
    terms.emplace_back(constraint::LessEqual(Sum({{{0}, 1}, {{1}, 1}}), 5.0, "loose",
                                             range_poly::AutoSelectedEncoding<false>{}),
                       1.0);
    terms.emplace_back(constraint::EqualTo(BPoly(3.0), 3.0, "constant"), 1.0);
    // The label "end" would close the file early for a reader, so it becomes "end_". The next term
    // has the same label and, being changed in the same way, collides with it and becomes
    // "end__2". Repeats must be looked for after the names are made valid, since two different
    // labels can turn into the same name.
    terms.emplace_back(constraint::Penalty(Sum({{{0}, 1}, {{1}, -1}}), Cond{Cond::LT, 1.0}, "end"),
                       1.0);
    terms.emplace_back(constraint::LessEqual(xyz, 2.0, "end", range_poly::UnaryEncoding{}), 1.0);
    // The label starts with a digit and holds a blank and a colon. The two characters become '_'
    // and another '_' goes in front, which gives "_2_x_y".
    terms.emplace_back(constraint::EqualTo(Sum({{{2}, 2}, {{}, 1}}), 3.0, "2 x:y"), 1.0);
    SaveLp(BinaryModel(BPoly(), terms), Path("n.lp"));
    EXPECT_EQ(Read(Path("n.lp")),
              "Minimize\n0 x_0\nSubject To\n"
              "my_band: x_0 + x_1 + x_2 >= 1\n"
              "my_band_upper: x_0 + x_1 + x_2 <= 2\n"
              "end_: x_0 - x_1 <= 0.9999999998\n"
              "end__2: x_0 + x_1 + x_2 <= 2\n"
              "_2_x_y: 2 x_2 = 2\n"
              "Binaries\nx_0 x_1 x_2\nEnd\n");
    auto [back, names] = LoadLp(Path("n.lp"), InequalityFormulation::Default, {});
    ASSERT_EQ(back.constraint_terms().size(), 5u);
    EXPECT_EQ(back.constraint_terms()[1].first.label, "my_band_upper");

    // A row without a variable that its constant does not meet cannot be
    // stated.
    BinaryTermList never;
    // The row states 3 <= 1. There is no variable to write it with, and leaving it out would turn
    // a model without feasible points into one that has some.
    never.emplace_back(constraint::Penalty(BPoly(3.0), Cond{Cond::LE, 1.0}, ""), 1.0);
    EXPECT_THROW(SaveLp(BinaryModel(Sum({{{0}, 1}}), never), Path("x.lp")), std::invalid_argument);
}

TEST_F(FileTest, QplibWritesARangeAsOneRowWithBothBounds) {
    BinaryTermList terms;
    // A non-integral coefficient keeps the fractional bounds as given.
    terms.emplace_back(constraint::Clamp(Sum({{{0}, 1}, {{1}, 2.5}, {{}, 1}}), 1.5, 3.0, "r",
                                         range_poly::AutoSelectedEncoding<false>{}),
                       1.0);
    BinaryModel model(BPoly(), terms);
    SaveQplib(model.logical_poly(), model.constraint_terms(), Path("r.qplib"));
    std::string const text = Read(Path("r.qplib"));
    // The row's constant 1 moves to the bounds.
    EXPECT_NE(text.find("# lower bounds\n-2.0e+20\n1\n1 0.5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("# upper bounds\n2.0e+20\n1\n1 2\n"), std::string::npos) << text;
    auto [back, names] = LoadQplib(Path("r.qplib"), InequalityFormulation::Default, {});
    ASSERT_EQ(back.constraint_terms().size(), 1u);
    auto const& c = back.constraint_terms()[0].first;
    ASSERT_TRUE(c.range.has_value());
    // Exact equality is right here: 1.5 - 1 and 3 - 1 have no rounding error in double, and the
    // writer gives enough digits to read them back unchanged. The range has to return as one term
    // with both bounds, not as two rows.
    EXPECT_EQ(*c.range, (std::pair<double, double>(0.5, 2.0)));
}

TEST_F(FileTest, ReadersRefuseNumbersThatWouldStandForOthers) {
    // Line 8 holds the objective constant, line 12 the rows' lower bound.
    std::string const head = "p\nLBL\nminimize\n2\n1\n";
    auto qplib = [&](std::string const& constant, std::string const& bound) {
        return head + "0\n0\n" + constant + "\n1\n1 1 1\n1e20\n" + bound +
               "\n0\n1e20\n0\n0\n0\n0\n0\n0\n0\n0\n0\n";
    };
    struct Case {
        std::string text;
        char const* message;
    } const cases[] = {
        {qplib("nan", "-1e20"), "Non-finite number on line 8: nan"},
        {qplib("-INF", "-1e20"), "Non-finite number on line 8: -INF"},
        {qplib("1e999", "-1e20"), "Number out of range on line 8: 1e999"},
        {qplib("0", "Infinity"), "Non-finite number on line 12: Infinity"},
        {"p\nLBL\nminimize\n99999999999\n", "Number out of range on line 4: 99999999999"},
        {"p\nLBL\nminimize\n-2\n", "Number out of range on line 4: -2"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(Thrown([&] {
                      LoadQplib(Write("n.qplib", c.text), InequalityFormulation::Default, {});
                  }),
                  std::string("runtime_error: ") + c.message);
    }
    // A Fortran exponent in lower case is a number too, and words behind a complete field are a
    // remark, so "1.5d0 remark" reads as 1.5.
    EXPECT_NO_THROW(LoadQplib(Write("n.qplib", qplib("1.5d0 remark", "-1e20")),
                              InequalityFormulation::Default, {}));
    // In a bound field a literal beyond the range is the infinity of its sign.
    auto [model, names] =
        LoadQplib(Write("n.qplib", qplib("0", "-1e999")), InequalityFormulation::Default, {});
    ASSERT_EQ(model.constraint_terms().size(), 1u);
    EXPECT_EQ(model.constraint_terms()[0].first.text_func(model.constraint_terms()[0].first.poly),
              "-infinity <= q_0 <= infinity");
    EXPECT_EQ(Thrown([&] {
                  LoadLpText(*this, "Minimize\n x\nSubject To\n\n x <= 1e999\nBinaries\n x\nEnd\n");
              }),
              "runtime_error: Number out of range on line 5: 1e999");
}

TEST_F(FileTest, QplibFieldsAreWholeNumbersOfTheirKind) {
    // Line 8 holds the objective constant, line 10 a row entry (row, variable,
    // value); a prefix of a field once read as the number and the rest as the
    // next field.
    auto qplib = [](std::string const& constant, std::string const& entry) {
        return "p\nLBL\nminimize\n2\n1\n0\n0\n" + constant + "\n1\n" + entry +
               "\n1e20\n-1e20\n0\n1e20\n0\n0\n0\n0\n0\n0\n0\n0\n0\n";
    };
    // A field is checked as a whole, up to the next blank. If "2.7" were read as the index 2 with
    // the rest left over, .7 would become the coefficient and the file would load as another
    // problem. In an index field 1e999 is invalid and not out of range, because an exponent has no
    // place in an integer. The entry "1 1" must not borrow its value from the following line.
    struct Case {
        std::string text;
        char const* message;
    } const cases[] = {
        {qplib("0x10", "1 1 1"), "Invalid number on line 8: 0x10"},
        {qplib("-1.5x", "1 1 1"), "Invalid number on line 8: -1.5x"},
        {qplib("0", "1 2.7 5"), "Invalid number on line 10: 2.7"},
        {qplib("0", "1e999 1 1"), "Invalid number on line 10: 1e999"},
        {qplib("0", "1 1"), "Missing number on line 10"},
        {"p\nLBL\nminimize\n-x\n", "Invalid number on line 4: -x"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(Thrown([&] {
                      LoadQplib(Write("n.qplib", c.text), InequalityFormulation::Default, {});
                  }),
                  std::string("runtime_error: ") + c.message);
    }
    // A leading plus is taken, and a remark may follow the last number of an entry just as it may
    // follow a single field.
    auto [model, names] = LoadQplib(Write("n.qplib", qplib("+2.5e0", "1 2 -1.5 remark")),
                                    InequalityFormulation::Default, {});
    EXPECT_EQ(model.input_poly().constant(), 2.5);
}

// ----------------------------------------------------------------------
// Published QPLIB layout and numbers the readers finish
// ----------------------------------------------------------------------

/// A small file in the layout of the published library: remark lines first,
/// a remark after every field, and the infinity of published instances, the
/// largest double printed with 15 digits (which rounds just above it). Each
/// argument replaces the field of that line (line numbers in the comments).
struct Published {
    std::string sense = "maximize";                        // line 6
    std::string entry = "1 2 3.0";                         // line 18
    std::string constant = "0.5";                          // line 15
    std::string infinity = "1.79769313486232E+308";        // line 21
    std::string lower_default = "-1.79769313486232E+308";  // line 22
    std::string lower_entry = "2 1.0";                     // line 24
    std::string upper_default = "4.0";                     // line 25
    std::string upper_entry = "2 1.79769313486232E+308";   // line 27

    std::string Text() const {
        auto field = [](std::string const& value, char const* remark) {
            std::string line = value;
            // Pads the value to 37 columns, or to one more than its own length when it is longer,
            // so that at least one blank stands before the '#'. Without the blank the remark would
            // be glued to the number and the field would be invalid.
            line.resize(std::max<std::size_t>(line.size() + 1, 37), ' ');
            return line + "# " + remark + "\n";
        };
        // The counts in this text are fixed, so each argument must stay a single line holding one
        // field or one entry. A line more or less would shift the numbers given beside the
        // members, which the expected messages quote.
        return "! -----------------------------------------------------------\n"
               "! kestrin test instance in the layout of the published library\n"
               "! -----------------------------------------------------------\n" +
               field("KESTRIN_T1", "problem name") + field("QBL", "problem type") +
               field(sense, "problem sense") + field("3", "number of variables") +
               field("2", "number of constraints") +
               field("2", "number of quadratic terms in objective") + "2 1 -1.0\n3 3 2.0\n" +
               field("1.0", "default value for linear coefficients in objective") +
               field("1", "number of non-default linear coefficients in objective") + "2 3.0\n" +
               field(constant, "objective constant") +
               field("4", "number of linear terms in all constraints") + "1 1 2.0\n" + entry +
               "\n2 2 1.0\n2 3 1.0\n" + field(infinity, "value for infinity") +
               field(lower_default, "default left-hand-side value") +
               field("1", "number of non-default left-hand-sides") + lower_entry + "\n" +
               field(upper_default, "default right-hand-side value") +
               field("1", "number of non-default right-hand-sides") + upper_entry + "\n" +
               field("0.0", "default value for initial values for x") +
               field("0", "number of non-default initial values for x") +
               field("0.0", "default value for initial values for y") +
               field("0", "number of non-default initial values for y") +
               field("0.0", "default value for initial values for z") +
               field("0", "number of non-default initial values for z") +
               field("0", "number of non-default names of variables") +
               field("0", "number of non-default names of constraints");
    }
};

std::vector<std::string> RowTexts(BinaryModel const& model) {
    std::vector<std::string> texts;
    for (auto const& t : model.constraint_terms()) texts.push_back(t.first.text_func(t.first.poly));
    return texts;
}

TEST_F(FileTest, QplibReadsThePublishedLayoutAndItsInfinity) {
    std::string const big = "1.79769313486232E+308";
    // Row 1 is entries "1 1 2.0" and "1 2 3.0" with the default upper bound 4 and an infinite
    // lower one. Row 2 has its own lower bound 1, and its upper entry is the infinity literal, so
    // no upper bound is left.
    std::vector<std::string> const rows{"2 q_0 + 3 q_1 <= 4", "q_1 + q_2 >= 1"};
    Published maximised;
    ASSERT_EQ(Lines(maximised.Text())[20].substr(0, big.size()), big);  // line 21
    auto [model, names] = LoadQplib(Write("p.qplib", maximised.Text()),
                                    InequalityFormulation::Default, QuadratizationMethod::DEFAULT);
    // Maximised: the negated objective is minimised; "3 3 2.0" adds 1 to x2.
    EXPECT_EQ(Terms(model.input_poly()),
              (Map{{{0, 1}, 0.5}, {{0}, -1.0}, {{1}, -3.0}, {{2}, -2.0}, {{}, -0.5}}));
    EXPECT_EQ(RowTexts(model), rows);
    EXPECT_EQ(names, (NameMap{{"0", 0}, {"1", 1}, {"2", 2}}));

    Published minimised;
    minimised.sense = "minimize";
    auto [min_model, min_names] =
        LoadQplib(Write("p.qplib", minimised.Text()), InequalityFormulation::Default, {});
    // The entry "2 1 -1.0" is halved to -0.5 and belongs to the same product whichever index comes
    // first. The linear default 1 holds for variables 1 and 3, variable 2 has 3, and the diagonal
    // entry raises the third from 1 to 2.
    EXPECT_EQ(Terms(min_model.input_poly()),
              (Map{{{0, 1}, -0.5}, {{0}, 1.0}, {{1}, 3.0}, {{2}, 2.0}, {{}, 0.5}}));
    EXPECT_EQ(RowTexts(min_model), rows);

    // The literal and its negation are no bound in every bound field, under
    // the published infinity and under a smaller one; a Fortran exponent too.
    std::vector<Published> same(6, minimised);
    // Each variant states the same two rows through other fields. Variant 1 makes infinity the
    // default upper bound and gives row 1 its 4 as an entry. Variant 2 makes 1 the default lower
    // bound and frees row 1 from it by an entry of minus infinity.
    same[0].infinity = "1e20";
    same[1].upper_default = big;
    same[1].upper_entry = "1 4";
    same[2].lower_default = "1";
    same[2].lower_entry = "1 -" + big;
    same[3].infinity = "1.79769313486232D+308";
    same[3].upper_entry = "2 1.79769313486232d308";
    same[4].infinity = "1e20";
    same[4].lower_default = "-1e999";
    // This literal is finite, while the bounds with 15 digits lie just beyond the range and read
    // as infinities. They still count as no bound because the test is at or beyond the infinity
    // value, not equality with it.
    same[5].infinity = "1.7976931348623157e308";  // the largest double itself
    for (std::size_t k = 0; k < same.size(); ++k) {
        auto [m, n] =
            LoadQplib(Write("p.qplib", same[k].Text()), InequalityFormulation::Default, {});
        EXPECT_EQ(RowTexts(m), rows) << k;
    }
    Published both = minimised;
    both.upper_entry = "1 " + big;  // row 1 then has no bound at all
    auto [free_model, free_names] =
        LoadQplib(Write("p.qplib", both.Text()), InequalityFormulation::Default, {});
    // Only row 1 is compared, because the upper entry now belongs to it: row 2 loses its own and
    // falls back to the default upper bound 4.
    EXPECT_EQ(RowTexts(free_model)[0], "-infinity <= 2 q_0 + 3 q_1 <= infinity");

    // Beyond the range in a coefficient or the constant it stays a refusal
    // naming the line; at the infinity on the wrong side of a row it is the
    // refusal of that row.
    struct Case {
        Published file;
        char const* message;
    };
    // Five copies of the sound file, each with one field changed, so the refusal can come from
    // that field alone. The same literal is out of range in a coefficient or in the constant, and
    // in a bound it is an infinity that is refused when it lies on the wrong side of the row.
    std::vector<Case> refused(5, Case{minimised, ""});
    refused[0].file.entry = "1 2 " + big;
    refused[0].message = "Number out of range on line 18: 1.79769313486232E+308";
    refused[1].file.constant = "-" + big;
    refused[1].message = "Number out of range on line 15: -1.79769313486232E+308";
    refused[2].file.lower_entry = "1 " + big;
    refused[2].message = "Cannot set constraint bound to infinity on constraint 1";
    refused[3].file.upper_default = "-" + big;
    refused[3].message = "Cannot set constraint bound to infinity on constraint 1";
    refused[4].file.infinity = big + "x";
    refused[4].message = "Invalid number on line 21: 1.79769313486232E+308x";
    for (auto const& c : refused) {
        EXPECT_EQ(Thrown([&] {
                      LoadQplib(Write("p.qplib", c.file.Text()), InequalityFormulation::Default,
                                {});
                  }),
                  std::string("runtime_error: ") + c.message);
    }
}

TEST_F(FileTest, AMaximisedQplibFileReadsBackAsTheSameModel) {
    auto [model, names] =
        LoadQplib(Write("p.qplib", Published{}.Text()), InequalityFormulation::Default, {});
    // The model already holds the negated objective of the maximised file, so it is written under
    // "minimize" as it stands. Writing "maximize" as well would turn the sign a second time on
    // reading.
    SaveQplib(model.logical_poly(), model.constraint_terms(), Path("back.qplib"));
    std::string const written = Read(Path("back.qplib"));
    EXPECT_NE(written.find("# problem sense\nminimize\n"), std::string::npos);
    auto [back, back_names] = LoadQplib(Path("back.qplib"), InequalityFormulation::Default, {});
    EXPECT_EQ(Terms(back.input_poly()), Terms(model.logical_poly()));
    EXPECT_EQ(RowTexts(back), RowTexts(model));
    // Written and read once more: the same file.
    SaveQplib(back.logical_poly(), back.constraint_terms(), Path("again.qplib"));
    // Comparing the bytes of the second file with the first shows that nothing drifts over
    // repeated trips: neither digits, nor the order of entries, nor the choice of defaults.
    EXPECT_EQ(Read(Path("again.qplib")), written);

    SaveLp(model, Path("back.lp"));
    auto [lp, lp_names] = LoadLp(Path("back.lp"), InequalityFormulation::Default, {});
    ASSERT_EQ(lp_names.size(), 3u);
    std::vector<int> values(3);
    for (std::uint32_t bits = 0; bits < 8; ++bits) {
        for (int i = 0; i < 3; ++i) values[i] = (bits >> i) & 1;
        std::vector<int> lp_values(3);
        // The LP reader numbers variables as they first appear in its file, which need not be the
        // model's order. The assignment is therefore carried over by name before the two
        // objectives are compared at all eight points.
        for (int i = 0; i < 3; ++i) lp_values[lp_names.at("x_" + std::to_string(i))] = values[i];
        EXPECT_DOUBLE_EQ(lp.input_poly().Evaluate(lp_values), model.logical_poly().Evaluate(values))
            << bits;
    }
}

TEST_F(FileTest, QplibSumsOfEntriesStayFinite) {
    // Line 7 holds the objective's quadratic entries, the line after the linear
    // count its coefficient, the row entries follow.
    auto file = [](std::string const& quadratic, std::string const& linear,
                   std::string const& rows) {
        // The counts are taken from the newlines, so each entry passed in must end with one. An
        // empty string gives the count 0 and no entry lines, which moves the following fields up.
        std::size_t const q = std::count(quadratic.begin(), quadratic.end(), '\n');
        std::size_t const r = std::count(rows.begin(), rows.end(), '\n');
        return "p\nQBL\nminimize\n2\n1\n" + std::to_string(q) + "\n" + quadratic + "0\n1\n" +
               linear + "\n0\n" + std::to_string(r) + "\n" + rows +
               "1e20\n-1e20\n0\n1e20\n0\n0\n0\n0\n0\n0\n0\n0\n0\n";
    };
    struct Case {
        std::string text;
        char const* message;
    } const cases[] = {
        {file("1 2 1.5e308\n2 1 1.5e308\n1 2 1.5e308\n", "1 0", "1 1 1\n"),
         "Number out of range on line 9: 1.5e308"},
        // A diagonal entry adds to the linear coefficient given later.
        {file("1 1 1.7e308\n", "1 1.5e308", "1 1 1\n"), "Number out of range on line 10: 1.5e308"},
        {file("", "1 0", "1 1 1e308\n1 2 1\n1 1 1e308\n"), "Number out of range on line 14: 1e308"},
        // Once beyond the range a sum stays there.
        {file("", "1 0", "1 1 1e308\n1 1 1e308\n1 1 -1e308\n"),
         "Number out of range on line 13: 1e308"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(Thrown([&] {
                      LoadQplib(Write("s.qplib", c.text), InequalityFormulation::Default, {});
                  }),
                  std::string("runtime_error: ") + c.message);
    }
    // Sums that stay in range are kept, the largest double included.
    auto [model, names] = LoadQplib(Write("s.qplib", file("1 2 1e308\n2 1 1e308\n", "2 -1e308",
                                                          "1 1 1e308\n1 1 -1e308\n1 2 1\n")),
                                    InequalityFormulation::Default, {});
    // Two halves of 5e307 add up to 1e308. In the row 1e308 and -1e308 cancel to zero, so the term
    // disappears from the row's text instead of staying as "0 q_0".
    EXPECT_EQ(Terms(model.input_poly()), (Map{{{0, 1}, 1e308}, {{1}, -1e308}}));
    EXPECT_EQ(RowTexts(model), (std::vector<std::string>{"-infinity <= q_1 <= infinity"}));
}

TEST_F(FileTest, LpFinishedNumbersAreFinite) {
    auto lp = [](std::string const& objective, std::string const& row, std::string const& bounds) {
        return "Minimize\n " + objective + "\nSubject To\n " + row + "\nBounds\n" + bounds +
               "Binaries\n x y\nEnd\n";
    };
    std::string const fixed = " constant = -1e308\n";
    // The sums leave the range at the quoted term. Three objective products of 0.75e308 reach
    // 2.25e308 at the third, while a row's bracket is not halved and two of 1e308 are enough.
    // Substitution multiplies: 2.5 times -1e308 is -2.5e308, and 1e200 squared is 1e400. In the
    // right-hand side case the row's constant moves across and -1e308 - 1e308 is -2e308; the
    // message then shows the right-hand number with its sign.
    struct Case {
        char const* name;
        std::string text;
        char const* message;
    } const cases[] = {
        {"objective sum", lp("x + 1e308 x + 1e308 x", "x + y <= 1", ""),
         "Number out of range on line 2: 1e308 x"},
        {"row sum", lp("x", "1e308 y + 1e308 y <= 1", ""),
         "Number out of range on line 4: 1e308 y"},
        {"quadratic sum",
         lp("x + [ 1.5e308 x * y + 1.5e308 y * x + 1.5e308 x * y ] / 2", "x + y <= 1", ""),
         "Number out of range on line 2: 1.5e308 x * y"},
        {"quadratic row sum", lp("x", "[ 1e308 x * y + 1e308 y * x ] <= 1", ""),
         "Number out of range on line 4: 1e308 y * x"},
        {"fixed substitution", lp("x + 2.5 constant", "x + y <= 1", fixed),
         "Number out of range on line 2: 2.5 constant"},
        {"fixed square", lp("x + [ 2 constant ^ 2 ] / 2", "x + y <= 1", " constant = 1e200\n"),
         "Number out of range on line 2: 2 constant ^ 2"},
        {"constant sum", lp("x + 1e308 + 1e308", "x + y <= 1", ""),
         "Number out of range on line 2: 1e308"},
        {"row constant", lp("x", "x + 1e308 constant + 1e308 constant <= 1", " constant = 1\n"),
         "Number out of range on line 4: 1e308 constant"},
        {"right-hand side", lp("x", "x + 1e308 constant <= - 1e308", " constant = 1\n"),
         "Number out of range on line 4: -1e308"},
        // The reader sums in file order: 1e308 x + 1e308 x overflows before
        // - 1e308 x would bring the exact sum back to 1e308 x.
        {"cancellation", lp("1e308 x + 1e308 x - 1e308 x", "x + y <= 1", ""),
         "Number out of range on line 2: 1e308 x"},
        {"maximised",
         "Maximize\n x\n - 1e308 y - 1e308 y\nSubject To\n x + y <= 1\nBinaries\n x y\nEnd\n",
         "Number out of range on line 3: 1e308 y"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(Thrown([&] { LoadLpText(*this, c.text); }),
                  std::string("runtime_error: ") + c.message)
            << c.name;
    }
    // What the reader can compute is kept: sums in range, halving before the
    // fixed value doubles it, a zero value, cancellation before the overflow.
    struct Kept {
        // Halving comes first, so 1e308 becomes 5e307 and the fixed value 2 brings it back to
        // 1e308; multiplying first would overflow. With c = 0 the product vanishes, although 5e307
        // times 1e10 alone is beyond the range and infinity times 0 would be NaN. In the last text
        // -1e308 + 2 is still -1e308, as 2 is far below the spacing of doubles there.
        std::string text;
        Map objective;
    } const kept[] = {
        {lp("1e308 x + 7e307 x", "x + y <= 1", ""), Map{{{0}, 1.7e308}}},
        {lp("x + [ 1e308 y * constant ] / 2", "x + y <= 1", " constant = 2\n"),
         Map{{{0}, 1.0}, {{1}, 1e308}}},
        {lp("x + [ 1e308 constant * c ] / 2 + 3 c", "x + y <= 1", " constant = 1e10\n c = 0\n"),
         Map{{{0}, 1.0}}},
        {lp("1e308 x - 1e308 x + 1e308 x", "x + y <= 1", ""), Map{{{0}, 1e308}}},
        {lp("x + constant + 2 c", "x + y <= 1", fixed + " c = 1\n"), Map{{{0}, 1.0}, {{}, -1e308}}},
    };
    for (auto const& k : kept) {
        auto [model, names] = LoadLpText(*this, k.text);
        EXPECT_EQ(Terms(model.input_poly()), k.objective) << k.text;
    }
    // One value at a time: 1e-300 times 1e200 twice, where 1e200 squared
    // alone would overflow.
    auto [small, small_names] =
        LoadLpText(*this, lp("x + [ 2e-300 c * d ] / 2", "x + y <= 1", " c = 1e200\n d = 1e200\n"));
    // The coefficient 2e-300 is halved to 1e-300, then 1e200 is applied twice, giving about 1e-100
    // and then 1e100. Dividing by 1e100 turns the check into one of relative error, since an
    // absolute tolerance would mean nothing at this size.
    EXPECT_NEAR(small.input_poly().constant() / 1e100, 1.0, 1e-12);
    auto [model, names] =
        LoadLpText(*this, lp("x", "x + 1e308 constant <= 1e308", " constant = 1\n"));
    // The fixed variable contributes 1e308 to the left side, and moving it across gives 1e308 -
    // 1e308 = 0. Large numbers on both sides are accepted as long as the finished bound is finite.
    EXPECT_EQ(RowTexts(model), (std::vector<std::string>{"q_0 <= 0"}));
}

}  // namespace
}  // namespace libtarro::loader
