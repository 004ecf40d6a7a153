// The QPLIB reader on arbitrary file contents.

#include <cstddef>
#include <cstdint>
#include <exception>

#include "fuzz/fuzz_input.hpp"
#include "loader/loader.hpp"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    static libtarro::fuzz::InputFile file(".qplib");
    try {
        static_cast<void>(libtarro::loader::LoadQplib(file.Write(data, size),
                                                      libtarro::InequalityFormulation::Default,
                                                      libtarro::QuadratizationMethod::DEFAULT));
    } catch (std::exception const&) {
    }
    return 0;
}
