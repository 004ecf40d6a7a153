#include "client/gurobi/gurobi_loader.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "client/gurobi/gurobi_client.hpp"

// The loader keeps what it found for the life of the process. These tests look
// at a process that has not loaded anything yet, which ctest gives each test;
// in a process where another test loaded a library first they are skipped.

namespace libtarro::client {
namespace {

bool NothingLoaded() {
    try {
        int a = 0, b = 0, c = 0;
        GRBversion(&a, &b, &c);
        return false;
    } catch (std::bad_function_call const&) {
        return true;
    }
}

#define REQUIRE_FRESH_PROCESS() \
    if (!NothingLoaded()) GTEST_SKIP() << "a library was loaded by an earlier test"

/// Sets or unsets GUROBI_HOME for one test.
class GurobiHome {
public:
    explicit GurobiHome(char const* value) {
        if (char const* old = std::getenv("GUROBI_HOME")) saved_ = old;
        if (value != nullptr) {
            setenv("GUROBI_HOME", value, 1);
        } else {
            unsetenv("GUROBI_HOME");
        }
    }
    ~GurobiHome() {
        if (saved_) {
            setenv("GUROBI_HOME", saved_->c_str(), 1);
        } else {
            unsetenv("GUROBI_HOME");
        }
    }

private:
    std::optional<std::string> saved_;
};

std::vector<std::string> const kDefaultPlaces = {
    "/opt/gurobi951/linux64/lib/libgurobi95.so", "/opt/gurobi950/linux64/lib/libgurobi95.so",
    "/opt/gurobi912/linux64/lib/libgurobi91.so", "/opt/gurobi911/linux64/lib/libgurobi91.so",
    "/opt/gurobi910/linux64/lib/libgurobi91.so", "/opt/gurobi903/linux64/lib/libgurobi90.so",
    "/opt/gurobi902/linux64/lib/libgurobi90.so", "/opt/gurobi811/linux64/lib/libgurobi81.so",
    "/opt/gurobi801/linux64/lib/libgurobi80.so", "/opt/gurobi752/linux64/lib/libgurobi75.so"};

TEST(GurobiLoaderTest, CandidatePathsFollowTheVersionList) {
    {
        GurobiHome home(nullptr);
        EXPECT_EQ(GurobiDynamicLibraryPotentialPaths(), kDefaultPlaces);
    }
    {
        GurobiHome home("/g");
        std::vector<std::string> expected;
        // Releases sharing a short version repeat their path.
        for (char const* v : {"95", "95", "91", "91", "91", "90", "90", "81", "80", "75"}) {
            expected.push_back(std::string("/g/lib/libgurobi") + v + ".so");
        }
        expected.insert(expected.end(), kDefaultPlaces.begin(), kDefaultPlaces.end());
        EXPECT_EQ(GurobiDynamicLibraryPotentialPaths(), expected);
    }
    {
        GurobiHome home("");
        auto paths = GurobiDynamicLibraryPotentialPaths();
        ASSERT_EQ(paths.size(), 20u);
        EXPECT_EQ(paths.front(), "/lib/libgurobi95.so");
    }
}

TEST(GurobiLoaderTest, JoinAndResult) {
    EXPECT_EQ(Join({}, ", "), "");
    EXPECT_EQ(Join({"a"}, ", "), "a");
    EXPECT_EQ(Join({"a", "b", "c"}, ", "), "a, b, c");
    auto ok = Result<std::string, std::string>::Ok("fine");
    ASSERT_TRUE(ok.IsOk());
    EXPECT_EQ(ok.Unwrap(), "fine");
    try {
        ok.UnwrapErr();
        ADD_FAILURE() << "UnwrapErr of an Ok value returned";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "try to unwrap ok type as error type");
    }
    EXPECT_EQ((Result<int, std::string>::Err("no").UnwrapErr()), "no");
}

TEST(GurobiLoaderTest, FailedSearchListsEveryPathAndIsRepeated) {
    REQUIRE_FRESH_PROCESS();
    GurobiHome home(nullptr);
    // A missing caller path is tried first; a candidate given again is tried twice.
    std::vector<std::string> given = {"/nonexistent/libgurobi.so", kDefaultPlaces[0]};
    auto first = LoadGurobiDynamicLibrary(given);
    ASSERT_FALSE(first.IsOk());
    std::vector<std::string> tried = given;
    tried.insert(tried.end(), kDefaultPlaces.begin(), kDefaultPlaces.end());
    EXPECT_EQ(first.UnwrapErr(), "Could not find the Gurobi shared library. Looked in: [" +
                                     Join(tried, ", ") +
                                     "]. If you know where it is, pass the full path to "
                                     "'LoadGurobiDynamicLibrary()'.");
    // Nothing was cached: the next call searches again and finds the library.
    auto second = LoadGurobiDynamicLibrary({KESTRIN_GUROBI_STAND_IN});
    ASSERT_TRUE(second.IsOk());
    EXPECT_EQ(second.Unwrap(),
              std::string("Found the Gurobi library in '") + KESTRIN_GUROBI_STAND_IN + "'.");
    // Found once, found for good: another path changes nothing.
    auto third = LoadGurobiDynamicLibrary({"/nonexistent/libgurobi.so"});
    ASSERT_TRUE(third.IsOk());
    EXPECT_EQ(third.Unwrap(), second.Unwrap());
    EXPECT_TRUE(GurobiIsCorrectlyInstalled());
}

TEST(GurobiLoaderTest, GurobiHomeIsSearched) {
    REQUIRE_FRESH_PROCESS();
    std::string library = KESTRIN_GUROBI_STAND_IN;
    std::string home_dir = library.substr(0, library.rfind("/lib/"));
    GurobiHome home(home_dir.c_str());
    auto found = LoadGurobiDynamicLibrary({});
    ASSERT_TRUE(found.IsOk()) << found.UnwrapErr();
    EXPECT_EQ(found.Unwrap(), "Found the Gurobi library in '" + home_dir + "/lib/libgurobi95.so'.");
}

// A file that opens counts as found even without a single Gurobi function; the
// missing functions fail only when called.
TEST(GurobiLoaderTest, LibraryWithoutTheFunctionsLoadsButCannotBeCalled) {
    REQUIRE_FRESH_PROCESS();
    auto found = LoadGurobiDynamicLibrary({"libm.so.6"});
    ASSERT_TRUE(found.IsOk());
    int a = 0, b = 0, c = 0;
    EXPECT_THROW(GRBversion(&a, &b, &c), std::bad_function_call);
    EXPECT_THROW(GurobiIsCorrectlyInstalled(), std::bad_function_call);
    EXPECT_THROW(GetGurobiEnvironment(), std::bad_function_call);
}

TEST(GurobiLoaderTest, RefusedEnvironmentIsReportedAndRetried) {
    REQUIRE_FRESH_PROCESS();
    setenv("KESTRIN_GUROBI_STAND_IN_REFUSE", "1", 1);
    ASSERT_TRUE(LoadGurobiDynamicLibrary({KESTRIN_GUROBI_STAND_IN}).IsOk());
    auto env = CreateGurobiEnvironment();
    ASSERT_FALSE(env.IsOk());
    EXPECT_EQ(env.UnwrapErr(),
              "Found the Gurobi shared library, but could not create Gurobi environment: is "
              "Gurobi licensed on this machine? No license for the stand-in optimiser");
    EXPECT_FALSE(GurobiIsCorrectlyInstalled());
    try {
        GetGurobiEnvironment();
        ADD_FAILURE() << "the environment was created";
    } catch (GurobiLoadError const& e) {
        EXPECT_STREQ(e.what(), "10009: No license for the stand-in optimiser");
    }
    // A failed creation stores nothing: once the library starts, the next
    // operation gets its environment.
    unsetenv("KESTRIN_GUROBI_STAND_IN_REFUSE");
    _GRBenv* created = GetGurobiEnvironment();
    EXPECT_NE(created, nullptr);
    EXPECT_EQ(GetGurobiEnvironment(), created);
}

TEST(GurobiLoaderTest, EnvironmentWaitsForTheLibraryPath) {
    REQUIRE_FRESH_PROCESS();
    GurobiHome home(nullptr);
    std::string const saved = GurobiLibraryPath();
    GurobiLibraryPath().clear();
    try {
        GurobiVersion();
        ADD_FAILURE() << "a version without a library";
    } catch (GurobiLoadError const& e) {
        EXPECT_EQ(std::string(e.what()).rfind(
                      "Could not find the Gurobi shared library. Looked in: [", 0),
                  0u)
            << e.what();
    }
    GurobiLibraryPath() = KESTRIN_GUROBI_STAND_IN;
    EXPECT_EQ(GurobiVersion(), "9.5.1");
    GurobiLibraryPath() = saved;
}

}  // namespace
}  // namespace libtarro::client
