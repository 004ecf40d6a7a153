// The annealing engine's "/solve" reply reader.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "client/volmora/volmora_client.hpp"
#include "client/warning.hpp"
#include "fuzz/fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    // Reply messages are warnings: dropped here, they would flood the output.
    static bool const quiet = (
        libtarro::client::output_warning = [](std::string const&) {}, true);
    static_cast<void>(quiet);
    rapidjson::Document doc;
    if (!libtarro::fuzz::ParseJson(data, size, doc)) return 0;
    try {
        libtarro::client::VolmoraClient::Result result(doc);
        static_cast<void>(result);
    } catch (std::exception const&) {
    }
    return 0;
}
