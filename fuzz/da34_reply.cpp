// The Digital Annealer V3/V4 reply readers: a job's final reply, the job list
// and an error reply.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "client/fujitsu/da3_client.hpp"
#include "client/fujitsu/da4_client.hpp"
#include "client/warning.hpp"
#include "fuzz/fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    static bool const quiet = (
        libtarro::client::output_warning = [](std::string const&) {}, true);
    static_cast<void>(quiet);
    if (size == 0) return 0;
    bool const v4 = (data[0] & 1) != 0;
    rapidjson::Document doc;
    if (!libtarro::fuzz::ParseJson(data + 1, size - 1, doc)) return 0;
    namespace client = libtarro::client;
    try {
        if (v4) {
            client::FujitsuDA4Client<client::DA4SolverClientParameters>::Result result(doc, 0.5);
            static_cast<void>(result);
        } else {
            client::FujitsuDA3Client<client::DA3SolverClientParameters>::Result result(doc, 0.5);
            static_cast<void>(result);
        }
    } catch (std::exception const&) {
    }
    try {
        static_cast<void>(client::da_job::ParseJobStatusList(doc));
    } catch (std::exception const&) {
    }
    try {
        static_cast<void>(client::da_job::ReadErrorMessage(doc));
    } catch (std::exception const&) {
    }
    return 0;
}
