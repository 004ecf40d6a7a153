// The ABS solver's result text reader.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "client/abs/abs_client.hpp"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    try {
        static_cast<void>(libtarro::client::ABSClient::ParseResultFile(
            std::string(reinterpret_cast<char const*>(data), size), 0.5, 1.0));
    } catch (std::exception const&) {
    }
    return 0;
}
