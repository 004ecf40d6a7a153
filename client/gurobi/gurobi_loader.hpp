#pragma once
// Finding and opening the Gurobi C library at run time.
//
// `LoadGurobiDynamicLibrary` tries the caller's paths, then the standard
// candidates, opens the first that loads and binds the GRB function table from
// it. Success is remembered for the rest of the process (later calls open
// nothing and ignore their paths); a failed search is not, so the next call
// searches again. Failures are reported as Err values, not as exceptions.

#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "client/gurobi/grb_functions.hpp"

namespace libtarro::client {

/// Exactly one of an Ok value (alternative 0) and an Err value (alternative 1).
template <class T, class E>
class Result {
public:
    static Result Ok(T value) { return Result(std::in_place_index<0>, std::move(value)); }
    static Result Err(E value) { return Result(std::in_place_index<1>, std::move(value)); }

    bool IsOk() const noexcept { return value_.index() == 0; }
    T const& Unwrap() const { return std::get<0>(value_); }
    /// The Err value; throws std::runtime_error for an Ok value.
    E const& UnwrapErr() const {
        if (IsOk()) throw std::runtime_error("try to unwrap ok type as error type");
        return std::get<1>(value_);
    }

private:
    template <std::size_t I, class U>
    Result(std::in_place_index_t<I> index, U&& value) : value_(index, std::forward<U>(value)) {}
    std::variant<T, E> value_;
};

/// A library opened with dlopen; closed (result ignored) when destroyed.
struct DynamicLibrary {
    void* handle = nullptr;
    /// The path of the latest open attempt, for information.
    std::string path;

    DynamicLibrary() = default;
    DynamicLibrary(DynamicLibrary const&) = delete;
    DynamicLibrary& operator=(DynamicLibrary const&) = delete;
    ~DynamicLibrary();

    /// Opens `path` with every symbol resolved at once; whether it opened.
    /// Called only while nothing is open.
    bool Open(std::string const& path);
};

/// The items with `separator` between neighbours ("" for no items).
std::string Join(std::vector<std::string> const& items, std::string const& separator);

/// The standard places of the library: with GUROBI_HOME set (even to ""), its
/// "lib" folder for each known version, then the default install folder of each
/// version.
std::vector<std::string> GurobiDynamicLibraryPotentialPaths();

/// Ok "Found the Gurobi library in '<path>'." or Err with the list of every
/// path tried. Serialised by a process-wide lock.
Result<std::string, std::string> LoadGurobiDynamicLibrary(std::vector<std::string> paths);

/// A new environment that the caller owns and frees, or why none could be made.
Result<_GRBenv*, std::string> CreateGurobiEnvironment();

/// Whether an environment can be created (one is created and freed again).
bool GurobiIsCorrectlyInstalled();

}  // namespace libtarro::client
