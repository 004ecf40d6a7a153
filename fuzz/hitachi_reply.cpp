// The Hitachi annealer's reply reader.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "client/hitachi/hitachi_client.hpp"
#include "client/warning.hpp"
#include "fuzz/fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    static bool const quiet = (
        libtarro::client::output_warning = [](std::string const&) {}, true);
    static_cast<void>(quiet);
    rapidjson::Document doc;
    if (!libtarro::fuzz::ParseJson(data, size, doc)) return 0;
    try {
        libtarro::client::HitachiClient::Result result(doc, 0.5);
        static_cast<void>(result);
    } catch (std::exception const&) {
    }
    return 0;
}
