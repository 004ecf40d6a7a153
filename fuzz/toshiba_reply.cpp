// The Toshiba SBM and SQBM+ reply readers: the first byte chooses the reader,
// the rest is the reply.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "client/toshiba/sbm_client.hpp"
#include "client/toshiba/sqbm_client.hpp"
#include "client/warning.hpp"
#include "fuzz/fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    static bool const quiet = (
        libtarro::client::output_warning = [](std::string const&) {}, true);
    static_cast<void>(quiet);
    if (size == 0) return 0;
    bool const sqbm = (data[0] & 1) != 0;
    rapidjson::Document doc;
    if (!libtarro::fuzz::ParseJson(data + 1, size - 1, doc)) return 0;
    try {
        if (sqbm) {
            libtarro::client::ToshibaSqbm2Client::Result result(doc, 0.5);
            static_cast<void>(result);
        } else {
            libtarro::client::ToshibaSbmClient::Result result(doc, 0.5);
            static_cast<void>(result);
        }
    } catch (std::exception const&) {
    }
    return 0;
}
