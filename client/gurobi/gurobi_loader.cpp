// Search, opening and binding of the Gurobi C library; the environment helpers
// built on it.

#include "client/gurobi/gurobi_loader.hpp"

#include <dlfcn.h>

#include <cstdlib>

namespace libtarro::client {

namespace {

/// Known releases, newest first; the library file carries the first two digits.
constexpr char const* kVersions[] = {"951", "950", "912", "911", "910",
                                     "903", "902", "811", "801", "752"};

// Keeps the first two characters, so "951" and "950" both give "95". The constructor reads exactly
// two characters, so the argument must hold at least that many.
std::string ShortVersion(char const* version) { return std::string(version, 2); }

}  // namespace

DynamicLibrary::~DynamicLibrary() {
    if (handle != nullptr) static_cast<void>(dlclose(handle));
}

bool DynamicLibrary::Open(std::string const& library_path) {
    path = library_path;
    // RTLD_NOW makes a library with unresolvable symbols fail here, where the search can move on
    // to the next path, rather than at a later call.
    handle = dlopen(library_path.c_str(), RTLD_NOW);
    return handle != nullptr;
}

std::string Join(std::vector<std::string> const& items, std::string const& separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i != 0) out += separator;
        out += items[i];
    }
    return out;
}

std::vector<std::string> GurobiDynamicLibraryPotentialPaths() {
    std::vector<std::string> paths;
    // Releases sharing a short version give the same path; every one is kept.
    if (char const* home = std::getenv("GUROBI_HOME")) {
        for (char const* version : kVersions) {
            paths.push_back(std::string(home) + "/lib/libgurobi" + ShortVersion(version) + ".so");
        }
    }
    for (char const* version : kVersions) {
        // The folder carries all three digits and the file only two: "951" gives
        // /opt/gurobi951/linux64/lib/libgurobi95.so.
        paths.push_back(std::string("/opt/gurobi") + version + "/linux64/lib/libgurobi" +
                        ShortVersion(version) + ".so");
    }
    return paths;
}

Result<std::string, std::string> LoadGurobiDynamicLibrary(std::vector<std::string> paths) {
    static auto status = Result<std::string, std::string>::Err("");
    // Static, so the library stays open after this function returns; the function pointers bound
    // from it would dangle if it were closed.
    static DynamicLibrary library;
    static std::mutex mutex;

    std::lock_guard<std::mutex> lock(mutex);
    if (status.IsOk()) return status;
    // Appended after the caller's paths, which therefore win. The same vector later supplies the
    // full list for the error message.
    for (auto& candidate : GurobiDynamicLibraryPotentialPaths())
        paths.push_back(std::move(candidate));
    for (auto const& path : paths) {
        // Stopping at the first success leaves `library.path` naming the file that opened, which
        // the Ok message reports.
        if (library.Open(path)) break;
    }
    if (library.handle != nullptr) {
        // The table is complete before any caller can see Ok.
        LoadGurobiFunctions(library);
        status = Result<std::string, std::string>::Ok("Found the Gurobi library in '" +
                                                      library.path + "'.");
    } else {
        status = Result<std::string, std::string>::Err(
            "Could not find the Gurobi shared library. Looked in: [" + Join(paths, ", ") +
            "]. If you know where it is, pass the full path to 'LoadGurobiDynamicLibrary()'.");
    }
    return status;
}

Result<_GRBenv*, std::string> CreateGurobiEnvironment() {
    auto loaded = LoadGurobiDynamicLibrary({});
    // The GRB calls below go through the table that a successful load fills, so a failed load must
    // return before them.
    if (!loaded.IsOk()) return Result<_GRBenv*, std::string>::Err(loaded.UnwrapErr());
    _GRBenv* env = nullptr;
    int const code = GRBloadenv(&env, nullptr);
    // A failed call can still hand back an environment, which carries the error text. Code 0 with
    // a null environment also counts as failure, with no detail appended.
    if (code == 0 && env != nullptr) return Result<_GRBenv*, std::string>::Ok(env);
    std::string message;
    if (env != nullptr) {
        // The text is copied before the environment that holds it is freed.
        message = GRBgeterrormsg(env);
        GRBfreeenv(env);
    }
    return Result<_GRBenv*, std::string>::Err(
        "Found the Gurobi shared library, but could not create Gurobi environment: is Gurobi "
        "licensed on this machine? " +
        message);
}

bool GurobiIsCorrectlyInstalled() {
    auto env = CreateGurobiEnvironment();
    if (env.IsOk() && env.Unwrap() != nullptr) {
        // The Result holds a bare pointer and frees nothing itself, so each check would leak an
        // environment without this call.
        GRBfreeenv(env.Unwrap());
        return true;
    }
    return false;
}

}  // namespace libtarro::client
