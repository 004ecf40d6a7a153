/*
 * Drives a GurobiClient through its settings, model building, solving and tuning, mostly by having
 * the library write a model or its parameters to a file and comparing the lines. The fixture first
 * points the process-wide library path at the test library and then creates the process-wide
 * environment, so tests that build models depend on it, while the settings tests run as plain
 * tests. Solutions of small problems are checked twice: against a brute-force minimum, and by
 * evaluating the returned values again. Files go to a directory per test, except the temporary
 * parameter files that tuning creates.
 */
#include "client/gurobi/gurobi_client.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "client/gurobi/gurobi_loader.hpp"
#include "core/poly_test_util.hpp"

// The tests run against the stand-in library of tests/stand_ins/gurobi, which
// solves exactly by enumeration and writes models in its own line format.

namespace libtarro::client {
namespace {

using testing::Var;
using PD = Poly<Binary, double>;
using PI = Poly<Binary, int>;
using SD = Poly<Ising, double>;
using Model = GurobiClient::Model;

// Seventeen significant digits identify a double exactly, so bounds such as 1 + 1e-10 and 1 -
// 1e-10 can be compared as text. The longest output has 24 characters, well inside the buffer.
std::string Number(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// A file that can't be opened gives an empty vector, not an error, so a missing file shows up as a
// failed comparison in the caller. A newline at the end of the file adds no empty line.
std::vector<std::string> ReadLines(std::string const& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

class GurobiClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The path has to be set before the environment is requested, because the library search
        // uses it. The environment lives for the whole process, so once it exists a new path no
        // longer changes which library is in use.
        GurobiLibraryPath() = KESTRIN_GUROBI_STAND_IN;
        // Creating the environment here makes a library that can't be loaded fail in the setup,
        // before the test body runs.
        GetGurobiEnvironment();
        // The process id separates test runs that happen at the same time, and the test name
        // separates tests within one process.
        dir_ = std::filesystem::temp_directory_path() /
               ("kestrin-gurobi-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    // Runs also after a fatal assertion has left the test body early, so the files of a failed
    // test are removed too.
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Joins the name to the directory and creates nothing; a name with subdirectories therefore
    // points to a place that doesn't exist yet.
    std::string Path(std::string const& name) const { return (dir_ / name).string(); }

    /// The model as the library holds it.
    std::vector<std::string> ModelLines(Model const& model) {
        // The suffix tells the library what to write: ".lp" gives the model, while ".prm" in
        // ParameterLines gives the parameters. Each call overwrites the previous view of the same
        // test.
        std::string path = Path("view.lp");
        // The two arguments may be evaluated in either order. That does no harm, since the error
        // message is fetched inside CheckGurobiError, after the write has finished.
        CheckGurobiError(GRBgetenv(model.get()), GRBwrite(model.get(), path.c_str()));
        return ReadLines(path);
    }
    /// The model's parameters as "Name value" lines.
    std::vector<std::string> ParameterLines(Model const& model) {
        // Reads from the model's own environment, so the lines show what the client's options did
        // to this model and not the state of the process-wide environment.
        std::string path = Path("view.prm");
        CheckGurobiError(GRBgetenv(model.get()), GRBwrite(model.get(), path.c_str()));
        return ReadLines(path);
    }
    static std::vector<std::string> Starting(std::vector<std::string> const& lines,
                                             std::string const& prefix) {
        std::vector<std::string> out;
        for (auto const& l : lines) {
            // Searching backwards from position 0 can match only at the start of the line. The
            // prefix "row " therefore doesn't pick up "qrow " lines, which the constraint tests
            // rely on.
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        }
        return out;
    }

    std::filesystem::path dir_;
};

/// The least value of `poly` over every assignment of n variables of its kind.
template <class V, class C>
double BruteMinimum(Poly<V, C> const& poly, int n) {
    // Starting from infinity lets the first assignment replace it, whatever its sign. The cast
    // below lets int and double polynomials share one result type.
    double best = std::numeric_limits<double>::infinity();
    for (auto const& values : testing::KindAssignments<V>(n)) {
        best = std::min(best, static_cast<double>(poly.Evaluate(values)));
    }
    return best;
}

// ---------------------------------------------------------------------------
// Errors
// ---------------------------------------------------------------------------

TEST_F(GurobiClientTest, ErrorsCarryTheCodeAndTheLibraryMessage) {
    _GRBenv* env = GetGurobiEnvironment();
    EXPECT_NO_THROW(CheckGurobiError(env, 0));
    // An unknown name makes the library return a nonzero code and keep a message in the
    // environment. No other library call may come between this one and the check, or the message
    // could be replaced.
    int const code = GRBsetintparam(env, "NoSuchParameter", 1);
    ASSERT_NE(code, 0);
    try {
        CheckGurobiError(env, code);
        ADD_FAILURE() << "no error";
    } catch (GurobiError const& e) {
        EXPECT_EQ(e.code, code);
        EXPECT_EQ(std::string(e.what()),
                  std::to_string(code) + ": Unknown parameter: NoSuchParameter");
    }
    // With an empty message only the code remains, without the ": " separator.
    EXPECT_STREQ(GurobiLoadError("", -1).what(), "-1");
    EXPECT_STREQ(GurobiError("", 10003).what(), "10003");
    EXPECT_EQ(GurobiVersion(), "9.5.1");
}

// ---------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------

TEST(GurobiSettingsTest, UncompressedExtension) {
    // The cases cover one compression suffix being removed before the extension is taken:
    // "model.lp.gz" becomes "model.lp" and gives ".lp", while "model.gz" becomes "model" and gives
    // nothing. A dot in a directory name doesn't count, a name that is just ".lp" counts as an
    // extension, unlike in std::filesystem, and the case of letters is kept.
    struct Case {
        char const* path;
        char const* extension;
    } const cases[] = {
        {"model.lp", ".lp"},
        {"model.lp.gz", ".lp"},
        {"model.gz", ""},
        {"model", ""},
        {".lp", ".lp"},
        {"dir.x/model", ""},
        {"a/b/out.json.bz2", ".json"},
        {"p.prm.7z", ".prm"},
        {"m.LP", ".LP"},
        {"..", ""},
        {"x.sol.zip", ".sol"},
        {"", ""},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(GetUncompressedExtension(c.path), c.extension) << c.path;
    }
}

TEST(GurobiSettingsTest, FileSettersCheckTheExtensionAndKeepTheOldValue) {
    GurobiClient client;
    EXPECT_FALSE(client.write_model.get());
    // The empty string is accepted and stored as an engaged optional holding "", which differs
    // from the unset state checked above.
    for (char const* ok : {"model.lp.gz", ".lp", "m.mps", "m.rew", "m.rlp", "m.dua", "m.dlp", ""}) {
        EXPECT_NO_THROW(client.write_model.set(ok)) << ok;
        EXPECT_EQ(client.write_model.get(), std::optional<std::string>(ok));
    }
    // A known good value goes in first, so the check after the loop can tell that a refused path
    // left the stored one untouched.
    client.write_model.set("keep.lp");
    // Each name fails for its own reason: nothing is left once ".gz" is removed, there is no
    // extension, the comparison is case-sensitive, or the extension belongs to a solution file.
    for (char const* bad : {"model.gz", "model", "model.LP", "model.sol"}) {
        try {
            client.write_model.set(bad);
            ADD_FAILURE() << bad;
        } catch (std::invalid_argument const& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("Invalid file extension for saving the model: ") + bad +
                          ". Valid extensions are .mps, .rew, .lp, or .rlp for writing the model "
                          "itself, .dua or .dlp for writing the dualized model (only pure LP).");
        }
    }
    EXPECT_EQ(client.write_model.get(), std::optional<std::string>("keep.lp"));

    EXPECT_NO_THROW(client.write_solution.set("out.json.bz2"));
    EXPECT_NO_THROW(client.write_solution.set("out.sol"));
    try {
        client.write_solution.set("out.txt");
        ADD_FAILURE();
    } catch (std::invalid_argument const& e) {
        EXPECT_STREQ(e.what(),
                     "Invalid file extension for saving the solution: out.txt. Valid extensions "
                     "are .sol or .json.");
    }

    auto& p = client.parameters;
    EXPECT_NO_THROW(p.prmfile.set("p.prm.7z"));
    EXPECT_NO_THROW(p.tune_file.set("t.prm"));
    // Unlike write_model and write_solution, the parameter file settings refuse an empty path, so
    // it can't be used to switch them off.
    EXPECT_THROW(p.prmfile.set(""), std::invalid_argument);
    EXPECT_THROW(p.tune_file.set(""), std::invalid_argument);
    EXPECT_EQ(p.prmfile.get(), std::optional<std::string>("p.prm.7z"));
}

TEST(GurobiSettingsTest, ParameterSettersRefuseWithTheirMessage) {
    using Parameters = GurobiClient::Parameters;
    struct Case {
        char const* name;
        // Each setting has its own property type, so the table stores a callable that performs the
        // set instead of a pointer to the property.
        std::function<void(Parameters&)> set;
        char const* message;  // nullptr: accepted
    } const cases[] = {
        {"time_limit 0", [](Parameters& p) { p.time_limit.set(GurobiClient::Seconds(0)); },
         nullptr},
        {"time_limit -1", [](Parameters& p) { p.time_limit.set(GurobiClient::Seconds(-1)); },
         "time_out must be >= 0"},
        {"tune_time_limit -1",
         [](Parameters& p) { p.tune_time_limit.set(GurobiClient::Seconds(-0.5)); },
         "time_out must be >= 0"},
        {"prmfile", [](Parameters& p) { p.prmfile.set("p.txt"); },
         "prmfile must have extension \".prm\""},
        {"tune_file", [](Parameters& p) { p.tune_file.set("t.gz"); },
         "tunefile must have extension \".prm\""},
        {"threads 0", [](Parameters& p) { p.threads.set(0); }, nullptr},
        {"threads -1", [](Parameters& p) { p.threads.set(-1); }, "threads must be >=0"},
        {"node_file_start 0", [](Parameters& p) { p.node_file_start.set(0.0); }, nullptr},
        {"node_file_start -1", [](Parameters& p) { p.node_file_start.set(-1.0); },
         "node_file_start must be >=0"},
        {"mip_focus 0", [](Parameters& p) { p.mip_focus.set(0); }, nullptr},
        {"mip_focus 3", [](Parameters& p) { p.mip_focus.set(3); }, nullptr},
        {"mip_focus -1", [](Parameters& p) { p.mip_focus.set(-1); },
         "mip_focus must be an integer between 0 and 3"},
        {"mip_focus 4", [](Parameters& p) { p.mip_focus.set(4); },
         "mip_focus must be an integer between 0 and 3"},
        {"heuristics 0", [](Parameters& p) { p.heuristics.set(0.0); }, nullptr},
        {"heuristics 1", [](Parameters& p) { p.heuristics.set(1.0); }, nullptr},
        {"heuristics -0.1", [](Parameters& p) { p.heuristics.set(-0.1); },
         "heuristics must be between 0 and 1"},
        {"heuristics 1.5", [](Parameters& p) { p.heuristics.set(1.5); },
         "heuristics must be between 0 and 1"},
        {"seed -5", [](Parameters& p) { p.seed.set(-5); }, nullptr},
    };
    for (auto const& c : cases) {
        // A fresh object for each case keeps a value set by one case from influencing the next.
        Parameters p;
        if (c.message == nullptr) {
            EXPECT_NO_THROW(c.set(p)) << c.name;
            continue;
        }
        try {
            c.set(p);
            ADD_FAILURE() << c.name << " accepted";
        } catch (std::invalid_argument const& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
    // A negative seed is stored and read back as given. Bringing it into the library's range
    // happens only when the options are applied to a model.
    Parameters p;
    p.seed.set(-5);
    EXPECT_EQ(p.seed.get(), std::optional<int>(-5));
}

TEST(GurobiSettingsTest, CopiesOwnTheirValuesAndAccessors) {
    GurobiClient source;
    source.write_model.set("m.lp");
    source.parameters.threads.set(4);
    source.parameters.time_limit.set(GurobiClient::Seconds(2.5));
    // The accessors act on the object that contains them. If the copied ones still referred to the
    // source, setting 8 threads on the copy would change the source's 4, which the checks below
    // would catch.
    GurobiClient copy(source);
    EXPECT_EQ(copy.write_model.get(), std::optional<std::string>("m.lp"));
    EXPECT_EQ(copy.parameters.threads.get(), std::optional<int>(4));
    copy.parameters.threads.set(8);
    copy.write_model.set("n.lp");
    EXPECT_EQ(source.parameters.threads.get(), std::optional<int>(4));
    EXPECT_EQ(source.write_model.get(), std::optional<std::string>("m.lp"));
    // Reads the stored fields directly, bypassing the accessors, to show that the values really
    // sit in the copy.
    EXPECT_EQ(copy.parameters.threads_, std::optional<int>(8));
    EXPECT_EQ(copy.parameters.time_limit_->count(), 2.5);
}

TEST(GurobiSettingsTest, LibraryPathIsSharedAndNeverEmpty) {
    // The path is shared by the whole process, so it is saved here and put back at the end;
    // otherwise later tests would look for the library in a made-up place.
    std::string const saved = GurobiLibraryPath();
    GurobiClient a, b;
    // Setting the path checks and stores it without loading anything, so the change through one
    // client can be observed from another even though no library is started.
    a.gurobi_path.set("/some/libgurobi95.so");
    EXPECT_EQ(b.gurobi_path.get(), "/some/libgurobi95.so");
    EXPECT_EQ(GurobiClient(a).gurobi_path.get(), "/some/libgurobi95.so");
    try {
        b.gurobi_path.set("");
        ADD_FAILURE();
    } catch (std::invalid_argument const& e) {
        EXPECT_STREQ(e.what(), "gurobi_path is empty");
    }
    EXPECT_EQ(a.gurobi_path.get(), "/some/libgurobi95.so");
    GurobiLibraryPath() = saved;
}

TEST(GurobiSettingsTest, StatusNamesAndBinaryValues) {
    EXPECT_EQ(GurobiStatusName(2), "OPTIMAL");
    EXPECT_EQ(GurobiStatusName(9), "TIME_LIMIT");
    EXPECT_EQ(GurobiStatusName(1), "LOADED");
    EXPECT_EQ(GurobiStatusName(15), "USER_OBJ_LIMIT");
    // Codes 1 to 15 have names, so 16 is the first value past the end of the table.
    EXPECT_EQ(GurobiStatusName(16), "UNKNOWN");
    // A distance of 0.00005 is within the tolerance of 0.0001 on either side of zero, and slightly
    // negative values round to 0 as well.
    EXPECT_EQ(GurobiBinaryValue(0.00005), 0);
    EXPECT_EQ(GurobiBinaryValue(-0.00005), 0);
    EXPECT_EQ(GurobiBinaryValue(0.99995), 1);
    // 1.00011 misses 1 by 0.00011, just over the tolerance, and -0.0001 lies exactly on the limit,
    // which is excluded. NaN fails every ordered comparison, so it must end in the exception and
    // not in 0 or 1.
    for (double bad : {0.5, 1.00011, -0.0001, std::nan("")}) {
        try {
            GurobiBinaryValue(bad);
            ADD_FAILURE() << bad;
        } catch (std::runtime_error const& e) {
            EXPECT_STREQ(e.what(), "gurobi returned non-binary number");
        }
    }
}

// ---------------------------------------------------------------------------
// Model building
// ---------------------------------------------------------------------------

TEST_F(GurobiClientTest, OptionsReachTheModelAndTheParameterFileComesFirst) {
    std::string prm = Path("in.prm");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the library reads it.
    std::ofstream(prm) << "Threads 3\nMIPFocus 2\n";
    GurobiClient client;
    auto& p = client.parameters;
    p.prmfile.set(prm);
    p.time_limit.set(GurobiClient::Seconds(10));
    p.tune_time_limit.set(GurobiClient::Seconds(5));
    p.threads.set(4);
    p.node_file_start.set(0.5);
    p.node_file_dir.set("/tmp/nodes");
    p.logfile.set("gurobi.log");
    p.heuristics.set(0.25);
    p.seed.set(2000000000);
    auto lines = ParameterLines(client.CreateModel(PD()));
    // Threads is 4 because the client's setting is applied after the file's 3, while MIPFocus
    // keeps the file's 2 because the client leaves it unset. The seed 2000000000 is the largest
    // one accepted and passes through unchanged.
    std::vector<std::string> expected = {
        "Heuristics 0.25",        "LogFile gurobi.log", "LogToConsole 0",  "MIPFocus 2",
        "NodefileDir /tmp/nodes", "NodefileStart 0.5",  "Seed 2000000000", "Threads 4",
        "TimeLimit 10",           "TuneTimeLimit 5"};
    EXPECT_EQ(lines, expected);
    // Each model has its own copy of the environment.
    EXPECT_EQ(ParameterLines(GurobiClient().CreateModel(PD())),
              std::vector<std::string>{"LogToConsole 0"});
}

TEST_F(GurobiClientTest, OutOfRangeSeedsAreReplaced) {
    // The values are one above the upper limit, one below zero, and the smallest int, whose
    // negation doesn't fit in an int.
    for (int seed : {2000000001, -1, std::numeric_limits<int>::min()}) {
        GurobiClient client;
        client.parameters.seed.set(seed);
        auto seeds = Starting(ParameterLines(client.CreateModel(PD())), "Seed ");
        // Must be a fatal check, since the next line indexes the vector.
        ASSERT_EQ(seeds.size(), 1u);
        // Skips the five characters of "Seed " and parses as long long, so a value too large for
        // int would still be read and then fail the range check.
        long long const used = std::stoll(seeds[0].substr(5));
        EXPECT_GE(used, 0) << seed;
        EXPECT_LE(used, 2000000000) << seed;
    }
}

TEST_F(GurobiClientTest, PolynomialObjective) {
    GurobiClient client;
    // One variable per index up to the largest, at least one.
    EXPECT_EQ(ModelLines(client.CreateModel(PD())), std::vector<std::string>{"vars 1"});
    // A nonzero constant appears as "objcon", while the empty polynomial above writes no such
    // line. Matrix objectives differ, as they write it even for 0.
    EXPECT_EQ(ModelLines(client.CreateModel(PD(3.5))),
              (std::vector<std::string>{"vars 1", "objcon 3.5"}));
    EXPECT_EQ(ModelLines(client.CreateModel(Var<PD>(5))),
              (std::vector<std::string>{"vars 6", "obj 5 1"}));
    PI p = Var<PI>(0) * Var<PI>(2) * 3 + Var<PI>(1) * 2;
    auto lines = ModelLines(client.CreateModel(p));
    // The order of a polynomial's terms isn't part of the contract, so the lines are sorted before
    // comparing; "obj" then comes first and "vars" last.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"obj 1 2", "qterm 0 2 3", "vars 3"}));
    // EXPECT_THROW checks only the type, so the inner handler compares the message and rethrows to
    // let the outer check see the exception.
    EXPECT_THROW(
        {
            try {
                client.CreateModel(Var<PD>(0) * Var<PD>(1) * Var<PD>(2));
            } catch (std::out_of_range const& e) {
                EXPECT_STREQ(e.what(), "Poly must be quadratic");
                throw;
            }
        },
        std::out_of_range);
}

TEST_F(GurobiClientTest, MatrixObjectiveSetsEveryCell) {
    GurobiClient client;
    // An empty matrix gives a model with no variables, whereas an empty polynomial gets one. The
    // constant is still passed on.
    EXPECT_EQ(ModelLines(client.CreateModel(QuboMatrix<double>(0), 2.5)),
              (std::vector<std::string>{"vars 0", "objcon 2.5"}));
    auto one = QuboMatrix<double>::FromRows(std::vector<std::vector<double>>{{-2.0}});
    EXPECT_EQ(ModelLines(client.CreateModel(one, 0.0)),
              (std::vector<std::string>{"vars 1", "obj 0 -2", "objcon 0"}));
    // Zero pairs are passed too, in row order.
    auto diagonal =
        QuboMatrix<int>::FromRows(std::vector<std::vector<int>>{{1, 0, 0}, {2, 0}, {3}});
    // Each row starts at its diagonal entry, so {1, 0, 0}, {2, 0}, {3} describes three variables.
    // Their 3 * 2 / 2 = 3 pairs are written first, then the three diagonal entries, then the
    // constant.
    EXPECT_EQ(ModelLines(client.CreateModel(diagonal, 4)),
              (std::vector<std::string>{"vars 3", "qterm 0 1 0", "qterm 0 2 0", "qterm 1 2 0",
                                        "obj 0 1", "obj 1 2", "obj 2 3", "objcon 4"}));
}

// ---------------------------------------------------------------------------
// Constraints
// ---------------------------------------------------------------------------

template <class C>
Constraint<Binary, C> Relation(Poly<Binary, C> p, typename Condition<C>::Op op, C value) {
    // C is deduced from both the polynomial and the value, so the two must agree: an int
    // polynomial takes 1, a double one takes 1.0.
    return constraint::Penalty(std::move(p), Condition<C>{op, value}, "");
}

TEST_F(GurobiClientTest, DoubleConstraintsCarryTheConditionMargins) {
    using T = ConstraintTerm<Binary, double, double>;
    using Op = Condition<double>;
    PD x0 = Var<PD>(0), x1 = Var<PD>(1);
    std::vector<T> terms;
    // For double coefficients the bound moves by 1e-10: outwards for the non-strict relations,
    // giving 1 + 1e-10 for LE and 1 - 1e-10 for GE, and inwards for LT and GT.
    terms.emplace_back(Relation(x0 + x1, Op::LE, 1.0), 1.0);
    terms.emplace_back(Relation(x0 + x1, Op::LT, 1.0), 1.0);
    terms.emplace_back(Relation(x0 + x1, Op::GE, 1.0), 1.0);
    terms.emplace_back(Relation(x0 + x1, Op::GT, 1.0), 1.0);
    // The polynomial's constant moves to the right-hand side, so x0 + 2 == 3 becomes x0 == 1. A
    // linear equality gets no margin.
    terms.emplace_back(Relation(x0 + 2.0, Op::EQ, 3.0), 1.0);
    // A quadratic equality becomes two inequalities around the value, one at 1 - 1e-10 from below
    // and one at 1 + 1e-10 from above.
    terms.emplace_back(Relation(x0 * x1, Op::EQ, 1.0), 1.0);
    // With the constant moved over, x0 * x1 + x0 + 1 <= 2 has the bound 1, plus the margin. Its
    // linear part is written before the bar and its quadratic part after it.
    terms.emplace_back(Relation(x0 * x1 + x0 + 1.0, Op::LE, 2.0), 1.0);
    terms.emplace_back(constraint::Penalty(x0 - x1, ""), 1.0);  // no condition: penalty == 0
    auto lines = ModelLines(GurobiClient().CreateModel(PD(), terms));
    auto rows = Starting(lines, "row ");
    std::string const both = " : 0:1 1:1";
    // The sixth row is compared with itself here because its term order may vary; its relation and
    // bound are checked separately below. The size test prevents an out-of-range access, as the
    // fatal check comes only afterwards.
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "row < " + Number(1 + 1e-10) + both, "row < " + Number(1 - 1e-10) + both,
                        "row > " + Number(1 - 1e-10) + both, "row > " + Number(1 + 1e-10) + both,
                        "row = 1 : 0:1", rows.size() > 5 ? rows[5] : ""}));
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[5].substr(0, 8), "row = 0 ");  // x0 - x1 == 0, terms in map order
    auto qrows = Starting(lines, "qrow ");
    EXPECT_EQ(qrows, (std::vector<std::string>{"qrow > " + Number(1 - 1e-10) + " : | 0,1:1",
                                               "qrow < " + Number(1 + 1e-10) + " : | 0,1:1",
                                               "qrow < " + Number(1 + 1e-10) + " : 0:1 | 0,1:1"}));
}

// Int constraints take integer values on binary variables: no margins, and a
// strict relation is the non-strict one a whole unit inside.
TEST_F(GurobiClientTest, IntConstraintsAreExact) {
    using T = ConstraintTerm<Binary, int, int>;
    using Op = Condition<int>;
    PI x0 = Var<PI>(0), x1 = Var<PI>(1);
    std::vector<T> terms;
    // Over integers, x0 + x1 < 1 is written as <= 0 and x0 + x1 > 0 as >= 1. In 2 * x0 + 3 == 5
    // the constant moves over, giving 2 * x0 == 2, and the coefficient isn't divided out.
    terms.emplace_back(Relation(x0 + x1, Op::LE, 1), 1);
    terms.emplace_back(Relation(x0 + x1, Op::LT, 1), 1);
    terms.emplace_back(Relation(x0 + x1, Op::GT, 0), 1);
    terms.emplace_back(Relation(x0 * 2 + 3, Op::EQ, 5), 1);
    terms.emplace_back(Relation(x0 * x1, Op::EQ, 1), 1);
    auto lines = ModelLines(GurobiClient().CreateModel(PI(), terms));
    EXPECT_EQ(Starting(lines, "row "),
              (std::vector<std::string>{"row < 1 : 0:1 1:1", "row < 0 : 0:1 1:1",
                                        "row > 1 : 0:1 1:1", "row = 2 : 0:2"}));
    // The quadratic equality still becomes two inequalities; the lower side keeps the 1e-10 margin
    // and the upper one is exact.
    EXPECT_EQ(Starting(lines, "qrow "),
              (std::vector<std::string>{"qrow > " + Number(1 - 1e-10) + " : | 0,1:1",
                                        "qrow < 1 : | 0,1:1"}));

    // The same int constraints inside a double model give the same rows.
    std::vector<ConstraintTerm<Binary, int, double>> mixed;
    // The weight changes from 1 to 2.0 along with the type. Equal lines therefore also show that
    // weights don't reach the model.
    for (auto const& t : terms) mixed.emplace_back(t.first, 2.0);
    EXPECT_EQ(ModelLines(GurobiClient().CreateModel(PD(), mixed)), lines);
}

TEST_F(GurobiClientTest, VariablesCoverTheConstraints) {
    using T = ConstraintTerm<Binary, double, double>;
    std::vector<T> terms;
    // The constraint mentions index 9 while the matrix has four rows, so the model needs 10
    // variables; sizing it by the matrix alone would leave the row pointing at a variable that
    // doesn't exist.
    terms.emplace_back(Relation(Var<PD>(9), Condition<double>::LE, 1.0), 1.0);
    GurobiClient client;
    EXPECT_EQ(ModelLines(client.CreateModel(QuboMatrix<double>(4), terms, 0.0))[0], "vars 10");
    EXPECT_EQ(ModelLines(client.CreateModel(QuboMatrix<double>(0), std::vector<T>{}, 0.0))[0],
              "vars 0");
    std::vector<T> q02;
    // The objective reaches index 1 and the constraint index 2, so the larger of the two decides
    // and three variables are created.
    q02.emplace_back(Relation(Var<PD>(0) + Var<PD>(2), Condition<double>::LE, 1.0), 1.0);
    EXPECT_EQ(ModelLines(client.CreateModel(Var<PD>(0) * Var<PD>(1) * 2.0, q02))[0], "vars 3");
    // Every model makes the one call for linear rows, also without any.
    Model model = client.CreateModel(PD(), std::vector<T>{});
    // Starts at a value that can't be a count, so the 0 checked below must have come from the
    // library.
    int rows = -1;
    ASSERT_EQ(GRBgetintattr(model.get(), "NumConstrs", &rows), 0);
    EXPECT_EQ(rows, 0);
}

// ---------------------------------------------------------------------------
// Solving
// ---------------------------------------------------------------------------

TEST_F(GurobiClientTest, SolvesQuadraticPolynomialsToTheirMinimum) {
    // A fixed seed gives the same sequence of polynomials on every run, so a failure can be
    // reproduced.
    std::mt19937 rng(7);
    GurobiClient client;
    for (int round = 0; round < 20; ++round) {
        auto p = testing::RandomPoly<PD>(rng, 5, 8, 2);
        auto result = client.Solve(p);
        ASSERT_EQ(result.solutions.size(), 1u);
        auto const& s = result.solutions[0];
        // The solution has one value for each model variable, so its size tells the brute-force
        // search how many variables to enumerate.
        int const n = static_cast<int>(s.values.size());
        // This check shows that the energy is the minimum; the next one shows that the returned
        // values really produce it.
        EXPECT_DOUBLE_EQ(s.energy, BruteMinimum(p, n)) << testing::Str(p);
        EXPECT_DOUBLE_EQ(s.energy, p.Evaluate(s.values));
        EXPECT_EQ(s.frequency, 1u);
        EXPECT_TRUE(result.status.optimal);
        EXPECT_EQ(result.status.status_code, "OPTIMAL");
        EXPECT_GE(result.timing.runtime, 0.0);
    }
    auto empty = client.Solve(PD());
    ASSERT_EQ(empty.solutions.size(), 1u);
    EXPECT_EQ(empty.solutions[0].values.size(), 1u);
    EXPECT_EQ(empty.solutions[0].energy, 0.0);
    // 7 + 2 * x5 is least at x5 = 0, so the energy is the constant 7. The unused indices 0 to 4
    // still get values, which makes six.
    auto constant = client.Solve(PI(7) + Var<PI>(5) * 2);
    EXPECT_EQ(constant.solutions[0].values.size(), 6u);
    EXPECT_EQ(constant.solutions[0].energy, 7.0);
}

TEST_F(GurobiClientTest, IsingInputsComeBackAsSpins) {
    GurobiClient client;
    SD s0 = Var<SD>(0), s1 = Var<SD>(1), s2 = Var<SD>(2);
    // The minimum is -2.5, reached for example with s0 = -1 and s1 = s2 = 1: -1 - 2 - 0.5 + 1.
    SD p = s0 * s1 + s1 * s2 * -2.0 + s0 * 0.5 + 1.0;
    auto result = client.Solve(p);
    ASSERT_EQ(result.solutions.size(), 1u);
    auto const& s = result.solutions[0];
    for (int v : s.values) EXPECT_TRUE(v == -1 || v == 1);
    EXPECT_DOUBLE_EQ(s.energy, p.Evaluate(s.values));
    EXPECT_DOUBLE_EQ(s.energy, BruteMinimum(p, 3));

    auto matrix =
        IsingMatrix<int>::FromRows(std::vector<std::vector<int>>{{1, -2, 3}, {0, 1}, {-1}});
    auto mr = client.Solve(matrix, 10);
    ASSERT_EQ(mr.solutions.size(), 1u);
    double best = std::numeric_limits<double>::infinity();
    for (auto const& v : testing::KindAssignments<Ising>(3))
        best = std::min<double>(best, matrix.Evaluate(v));
    // The matrix holds no constant, so the 10 passed to Solve has to be added to the brute-force
    // value before comparing.
    EXPECT_DOUBLE_EQ(mr.solutions[0].energy, best + 10);
    EXPECT_EQ(matrix.Evaluate(mr.solutions[0].values) + 10, mr.solutions[0].energy);

    // Substituting s = 2q - 1 into a product of three spins leaves a product of three binaries, so
    // the degree check on the binary form refuses it as well.
    EXPECT_THROW(client.Solve(s0 * s1 * s2), std::out_of_range);
}

TEST_F(GurobiClientTest, ConstraintsAreEnforced) {
    PI x0 = Var<PI>(0), x1 = Var<PI>(1), x2 = Var<PI>(2);
    // Each variable set to 1 lowers the objective by one, so without a constraint all three would
    // be set and the energy would be -3. Any higher result is due to the constraint.
    PI objective = x0 * -1 - x1 - x2;
    struct Case {
        char const* name;
        Constraint<Binary, int> constraint;
        // NAN marks a case expected to have no solution, such as a sum of three binaries greater
        // than 3. It has to be tested with isnan, since NaN doesn't equal itself.
        double energy;
    } const cases[] = {
        {"<= 1", Relation(x0 + x1 + x2, Condition<int>::LE, 1), -1},
        {"< 2", Relation(x0 + x1 + x2, Condition<int>::LT, 2), -1},
        {"== 2", Relation(x0 + x1 + x2, Condition<int>::EQ, 2), -2},
        {"product == 0", Relation(x0 * x1, Condition<int>::EQ, 0), -2},
        {"> 3: infeasible", Relation(x0 + x1 + x2, Condition<int>::GT, 3), NAN},
    };
    GurobiClient client;
    for (auto const& c : cases) {
        std::vector<ConstraintTerm<Binary, int, int>> terms;
        terms.emplace_back(c.constraint, 1);
        auto result = client.Solve(objective, terms);
        if (std::isnan(c.energy)) {
            // An infeasible model is an ordinary result with an empty solution list and a status,
            // not an exception.
            EXPECT_TRUE(result.solutions.empty()) << c.name;
            EXPECT_EQ(result.status.status_code, "INFEASIBLE") << c.name;
            continue;
        }
        ASSERT_EQ(result.solutions.size(), 1u) << c.name;
        EXPECT_EQ(result.solutions[0].energy, c.energy) << c.name;
        // Evaluates the constraint's own condition on the returned values, independently of the
        // row that was built from it. The matching energy alone wouldn't prove that the constraint
        // holds.
        EXPECT_TRUE(c.constraint.eval_func(c.constraint.poly.Evaluate(result.solutions[0].values)))
            << c.name;
    }
}

TEST_F(GurobiClientTest, FilesAreWrittenAroundTheOptimisation) {
    GurobiClient client;
    client.write_model.set(Path("m.lp"));
    client.write_solution.set(Path("s.sol"));
    // 2 - x0 is least at x0 = 1 with energy 1, which is what the solution file must contain.
    auto result = client.Solve(Var<PD>(0) * -1.0 + 2.0);
    EXPECT_EQ(ReadLines(Path("m.lp")),
              (std::vector<std::string>{"vars 1", "obj 0 -1", "objcon 2"}));
    EXPECT_EQ(ReadLines(Path("s.sol")), (std::vector<std::string>{"objval 1", "x 0 1"}));

    // A refused model writes nothing.
    GurobiClient cubic;
    cubic.write_model.set(Path("cubic.lp"));
    // The degree is refused while the model is being built, before the step that writes the model
    // file.
    EXPECT_THROW(cubic.Solve(Var<PD>(0) * Var<PD>(1) * Var<PD>(2)), std::out_of_range);
    EXPECT_FALSE(std::filesystem::exists(Path("cubic.lp")));
    // An empty path switches writing off.
    GurobiClient off;
    off.write_model.set("");
    off.write_solution.set("");
    EXPECT_NO_THROW(off.Solve(Var<PD>(0)));
    // A path the library cannot write is a GurobiError, and no result comes back.
    GurobiClient unwritable;
    unwritable.write_model.set(Path("missing/dir/m.lp"));
    EXPECT_THROW(unwritable.Solve(Var<PD>(0)), GurobiError);
}

TEST_F(GurobiClientTest, TimeLimitWithoutSolution) {
    GurobiClient client;
    // Zero is an accepted limit and stops the optimisation before it finds any solution, so the
    // test doesn't depend on the speed of the machine.
    client.parameters.time_limit.set(GurobiClient::Seconds(0));
    auto result = client.Solve(Var<PD>(0));
    EXPECT_TRUE(result.solutions.empty());
    EXPECT_TRUE(result.status.time_limit);
    EXPECT_FALSE(result.status.optimal);
    EXPECT_EQ(result.status.value, 9);
    EXPECT_EQ(result.status.status_code, "TIME_LIMIT");
}

TEST_F(GurobiClientTest, OptimisationErrorsReachTheCaller) {
    // The stand-in refuses to enumerate more than 24 variables.
    GurobiClient client;
    try {
        // A lone x30 needs 31 variables, because the indices below it are created too. Building
        // succeeds and the failure comes from the optimisation, whose error must travel from the
        // worker back to the caller.
        client.Solve(Var<PD>(30));
        ADD_FAILURE() << "solved";
    } catch (GurobiError const& e) {
        EXPECT_EQ(e.code, 10010);
        // Only the code and separator are compared; the rest of the text belongs to the library.
        EXPECT_EQ(std::string(e.what()).rfind("10010: ", 0), 0u);
    }
}

// ---------------------------------------------------------------------------
// Tuning
// ---------------------------------------------------------------------------

TEST_F(GurobiClientTest, TuningWritesTheBestParameterSet) {
    GurobiClient client;
    client.parameters.tune_file.set(Path("best.prm"));
    auto path = client.TuneProblem(Var<PD>(0) * Var<PD>(1));
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, Path("best.prm"));
    auto lines = ReadLines(*path);
    // Looks for the one line that tuning contributes, since the file may hold other parameters as
    // well.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "MIPFocus 1"), lines.end());

    GurobiClient temporary;
    // Without tune_file, each tuning writes to a new file of its own; the paths must differ, or
    // the second would replace the first result.
    auto a = temporary.TuneProblem(QuboMatrix<double>(2), 5.0);
    auto b = temporary.TuneProblem(IsingMatrix<int>(2), 1);
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    std::regex const name("[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}\\.prm");
    for (auto const& p : {*a, *b}) {
        std::filesystem::path file(p);
        EXPECT_EQ(file.parent_path(), std::filesystem::temp_directory_path());
        EXPECT_TRUE(std::regex_match(file.filename().string(), name)) << p;
        EXPECT_TRUE(std::filesystem::exists(file));
        // These files lie in the system's temporary directory and not in the test's own, so
        // TearDown wouldn't remove them.
        std::filesystem::remove(file);
    }

    // No parameter set found: nothing written, not even to tune_file.
    GurobiClient none;
    // A tuning limit of zero leaves no time to find a parameter set, which is reported as an empty
    // optional and not as an error.
    none.parameters.tune_time_limit.set(GurobiClient::Seconds(0));
    none.parameters.tune_file.set(Path("none.prm"));
    EXPECT_FALSE(none.TuneProblem(Var<SD>(0)));
    EXPECT_FALSE(std::filesystem::exists(Path("none.prm")));
}

TEST_F(GurobiClientTest, TunedModelsLikeSolvedOnesUseTheClientOptions) {
    // A refused option fails the tuning like a solve.
    GurobiClient client;
    // The setter checks the extension but not whether the file exists, so the missing file is
    // noticed only when the library is asked to read it during model building, a step that solving
    // and tuning share.
    client.parameters.prmfile.set(Path("absent.prm"));
    EXPECT_THROW(client.TuneProblem(Var<PI>(0)), GurobiError);
    EXPECT_THROW(client.Solve(Var<PI>(0)), GurobiError);
}

}  // namespace
}  // namespace libtarro::client
