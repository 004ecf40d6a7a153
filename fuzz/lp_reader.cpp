// The LP reader on arbitrary file contents.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <iostream>

#include "fuzz/fuzz_input.hpp"
#include "loader/loader.hpp"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    static libtarro::fuzz::InputFile file(".lp");
    // The reader also reports parse errors on std::cerr: keep the fuzzer's output readable.
    static bool const quiet = (std::cerr.setstate(std::ios::badbit), true);
    static_cast<void>(quiet);
    try {
        static_cast<void>(libtarro::loader::LoadLp(file.Write(data, size),
                                                   libtarro::InequalityFormulation::Default,
                                                   libtarro::QuadratizationMethod::DEFAULT));
    } catch (std::exception const&) {
    }
    return 0;
}
