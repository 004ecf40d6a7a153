// The QPLIB reader on arbitrary file contents.

#include <cstddef>
#include <cstdint>
#include <exception>

#include "fuzz/fuzz_input.hpp"
#include "loader/loader.hpp"

namespace {

/// Whether the input holds a run of seven or more digits. The reader keeps
/// dense data per declared variable and constraint, so a file declaring
/// millions of them takes memory to match (or fails with std::bad_alloc): that
/// is what such a file asks for, and the runs leave it out to search the parsing.
bool HasLargeNumber(std::uint8_t const* data, std::size_t size) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < size; ++i) {
        run = (data[i] >= '0' && data[i] <= '9') ? run + 1 : 0;
        if (run >= 7) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    if (HasLargeNumber(data, size)) return 0;
    static libtarro::fuzz::InputFile file(".qplib");
    try {
        static_cast<void>(libtarro::loader::LoadQplib(file.Write(data, size),
                                                      libtarro::InequalityFormulation::Default,
                                                      libtarro::QuadratizationMethod::DEFAULT));
    } catch (std::exception const&) {
    }
    return 0;
}
