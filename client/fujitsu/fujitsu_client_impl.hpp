#pragma once
// Bodies of FujitsuClient; included only by client/fujitsu/fujitsu_client.cpp.

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <memory>
#include <random>
#include <utility>

#include "client/detail/job_id.hpp"
#include "client/fujitsu/fujitsu_client.hpp"
#include "client/http/json_reader.hpp"
#include "client/interruptible.hpp"
#include "client/solve_fan_out_impl.hpp"
#include "core/detail/coef.hpp"

namespace libtarro::client {

namespace fujitsu::detail {

/// Attempts of one submission (V2) or one synchronous POST (V1) that the
/// service refuses with its request-limit error.
inline constexpr int kMaxPostAttempts = 60;
/// Health checks refused with the request-limit error before giving up.
inline constexpr int kMaxHealthChecks = 180;

inline void DumpIfSet(std::optional<std::string> const& path, std::string const& text) {
    if (path && !path->empty()) utility::WriteFile(*path, text, std::ios_base::openmode{});
}

}  // namespace fujitsu::detail

// ---------------------------------------------------------------------------
// Request body
// ---------------------------------------------------------------------------

template <class P, fujitsu::EndpointVersion E, bool B>
template <class T>
std::string FujitsuClient<P, E, B>::MakeRequestJson(Poly<Binary, T> const& poly) const {
    utility::json::Object root;
    root.Append("binary_polynomial", fujitsu::FujitsuBinaryPolynomial::ToJsonObject(poly));
    root.Append(P::kVariantKey, parameters.ToJsonObject());
    return root.Dump(false);
}

template <class P, fujitsu::EndpointVersion E, bool B>
template <class T>
std::string FujitsuClient<P, E, B>::MakeRequestJson(QuboMatrix<T> const& matrix) const {
    utility::json::Object root;
    root.Append("qubo_matrix", fujitsu::FujitsuQuboMatrix::ToJsonObject(matrix));
    root.Append(P::kVariantKey, parameters.ToJsonObject());
    return root.Dump(false);
}

// ---------------------------------------------------------------------------
// Requests shared by both versions
// ---------------------------------------------------------------------------

template <class P, fujitsu::EndpointVersion E, bool B>
Headers FujitsuClient<P, E, B>::MakeHeaders() const {
    return Headers{{"Accept", "application/json"}, {kKeyHeader, token_}};
}

template <class P, fujitsu::EndpointVersion E, bool B>
HttpClient FujitsuClient<P, E, B>::MakeHttpClient() const {
    return HttpClient(url_, proxy_.value_or(std::string()), HttpClient::PlaceHolder{},
                      read_timeout_);
}

template <class P, fujitsu::EndpointVersion E, bool B>
void FujitsuClient<P, E, B>::HealthCheck(HttpClient& http, Headers const& headers,
                                         rapidjson::Document& doc) const {
    for (int refused = 0;;) {
        try {
            static_cast<void>(http.GetRequest("/v1/healthcheck", headers,
                                              fujitsu::error_func_no_response,
                                              fujitsu::ErrorFuncResponseWrapper(doc), false));
            return;
        } catch (FujitsuDARequestLimitError const&) {
            fujitsu::detail::sleep_for(std::chrono::seconds(1));
            if (++refused == fujitsu::detail::kMaxHealthChecks) {
                throw FujitsuDAError("Health Check failed: reached the maximum number of retries.",
                                     0);
            }
        } catch (std::exception const& e) {
            throw FujitsuDAError(std::string("Health Check failed: ") + e.what(), 0);
        }
    }
}

template <class P, fujitsu::EndpointVersion E, bool B>
void FujitsuClient<P, E, B>::ParseResponse(std::string const& text, rapidjson::Document& doc) {
    if (!utility::json::ParseReply(doc, text)) {
        throw FujitsuDAError(std::string("Response json parse failed: ") +
                                 rapidjson::GetParseError_En(doc.GetParseError()),
                             -1);
    }
}

template <class P, fujitsu::EndpointVersion E, bool B>
rapidjson::Document FujitsuClient<P, E, B>::PostSolve(std::string body) const {
    using namespace fujitsu::detail;
    HttpClient http = MakeHttpClient();
    Headers const headers = MakeHeaders();
    rapidjson::Document doc;
    HealthCheck(http, headers, doc);

    if constexpr (E == fujitsu::EndpointVersion::V1) {
        std::string const path = "/v1/qubo/solve";
        DumpIfSet(write_request_data_, body);
        // The worker of an interrupted wait is abandoned and may outlive this
        // call: it shares the connection and the body and owns the rest.
        auto shared_http = std::make_shared<HttpClient>(std::move(http));
        auto shared_body = std::make_shared<std::string const>(std::move(body));
        for (int attempt = 1;; ++attempt) {
            std::string reply;
            try {
                reply = utility::RunInterruptible([http = shared_http, body = shared_body, headers,
                                                   path] {
                    rapidjson::Document error_doc;
                    return http->PostRequest(
                        path, *body, "application/json", headers, fujitsu::error_func_no_response,
                        fujitsu::ErrorFuncResponseWrapper(error_doc), false, false);
                });
            } catch (FujitsuDARequestLimitError const&) {
                // The service asks to come back later: a bounded number of
                // attempts with a pause, instead of hammering it at once.
                if (attempt == kMaxPostAttempts) {
                    throw FujitsuDAError(
                        "Exceeded the maximum number of retries in POST /qubo/solve.", 0);
                }
                sleep_for(std::chrono::seconds(1));
                continue;
            }
            DumpIfSet(write_response_data_, reply);
            ParseResponse(reply, doc);
            return doc;
        }
    } else {
        std::string const path = "/v2/async/qubo/solve";
        for (int attempt = 0; attempt < kMaxPostAttempts; ++attempt) {
            try {
                if (attempt == 0) DumpIfSet(write_request_data_, body);
                std::string reply = http.PostRequest(
                    path, body, "application/json", headers, fujitsu::error_func_no_response,
                    fujitsu::ErrorFuncResponseWrapper(doc), false, false);
                ParseResponse(reply, doc);
                return doc;
            } catch (FujitsuDARequestLimitError const&) {
            }
            switch (HandleRequestLimitError()) {
                case 0:
                    sleep_for(std::chrono::seconds(1));
                    break;
                case 1:
                    break;
                default:
                    throw FujitsuDAError("Failed to delete a job.", 0);
            }
        }
        throw FujitsuDAError("Exceeded the maximum number of retries in POST /async/qubo/solve.",
                             0);
    }
}

// ---------------------------------------------------------------------------
// The job API
// ---------------------------------------------------------------------------

template <class P, fujitsu::EndpointVersion E, bool B>
rapidjson::Document FujitsuClient<P, E, B>::GetJobs() const {
    HttpClient http = MakeHttpClient();
    Headers const headers = MakeHeaders();
    rapidjson::Document doc;
    HealthCheck(http, headers, doc);
    std::string reply = http.GetRequest("/v2/async/jobs", headers, fujitsu::error_func_no_response,
                                        fujitsu::ErrorFuncResponseWrapper(doc), false);
    ParseResponse(reply, doc);
    return doc;
}

template <class P, fujitsu::EndpointVersion E, bool B>
rapidjson::Document FujitsuClient<P, E, B>::DeleteJobResult(std::string const& job_id) const {
    // The id comes from the service and becomes a path segment: nothing is
    // sent for one that could leave it.
    if (!detail::IsSafeJobId(job_id)) throw FujitsuDAError(detail::kInvalidJobIdMessage, 0);
    HttpClient http = MakeHttpClient();
    Headers const headers = MakeHeaders();
    rapidjson::Document doc;
    HealthCheck(http, headers, doc);
    std::string reply = http.DeleteRequest("/v2/async/jobs/result/" + job_id, headers,
                                           fujitsu::error_func_no_response,
                                           fujitsu::ErrorFuncResponseWrapper(doc), false);
    fujitsu::detail::DumpIfSet(write_response_data_, reply);
    ParseResponse(reply, doc);
    return doc;
}

template <class P, fujitsu::EndpointVersion E, bool B>
int FujitsuClient<P, E, B>::HandleRequestLimitError() const
    requires(E == fujitsu::EndpointVersion::V2) {
    // A random pause spreads the retries of clients that hit the limit together.
    std::random_device source;
    std::mt19937 engine(source());
    int const pause = std::uniform_int_distribution<int>(0, 5)(engine);
    if (pause > 0) fujitsu::detail::sleep_for(std::chrono::seconds(pause));

    std::vector<fujitsu::JobInfo> const jobs = fujitsu::ParseJobStatusList(GetJobs());
    std::optional<std::size_t> const chosen = fujitsu::OldestFinishedJob(jobs);
    if (!chosen) return 1;
    if (!detail::IsSafeJobId(jobs[*chosen].job_id)) {
        throw FujitsuDAError(detail::kInvalidJobIdMessage, 0);
    }
    try {
        static_cast<void>(DeleteJobResult(jobs[*chosen].job_id));
        return 0;
    } catch (FujitsuDAInvalidJobIdError const&) {
        return 1;
    } catch (std::exception const&) {
        return 2;
    }
}

template <class P, fujitsu::EndpointVersion E, bool B>
rapidjson::Document FujitsuClient<P, E, B>::WaitResult(std::string const& job_id,
                                                       std::int64_t const& min_interval,
                                                       std::int64_t const& max_interval) const
    requires(E == fujitsu::EndpointVersion::V2) {
    if (max_interval < min_interval) {
        throw std::invalid_argument("Must be min_interval <= max_interval.");
    }
    // Ctrl-C during a poll request (not only during a pause) ends the wait.
    utility::SigintScope sigint;
    for (std::int64_t interval = min_interval;;) {
        rapidjson::Document reply = DeleteJobResult(job_id);
        if (utility::SigintScope::Interrupted()) throw utility::Interrupted();
        rapidjson::Value const* status =
            reply.IsObject() ? utility::json::detail::FindMember(reply, "status") : nullptr;
        if (status == nullptr) throw FujitsuDAJobMissingError();
        if (utility::json::ValueOr(*status, std::string()) == "Deleted") return reply;
        fujitsu::detail::InterruptiblePause(interval);
        interval = fujitsu::NextPollInterval(interval, max_interval);
    }
}

// ---------------------------------------------------------------------------
// Solve
// ---------------------------------------------------------------------------

template <class P, fujitsu::EndpointVersion E, bool B>
template <class Problem>
typename FujitsuClient<P, E, B>::Result FujitsuClient<P, E, B>::Exchange(
    Problem const& problem, double constant, std::size_t num_variables) const {
    std::string body = MakeRequestJson(problem);
    if constexpr (E == fujitsu::EndpointVersion::V1) {
        rapidjson::Document reply = PostSolve(std::move(body));
        return Result(reply, constant, num_variables);
    } else {
        rapidjson::Document submitted = PostSolve(std::move(body));
        // A missing id is refused by the first poll, before it is sent.
        std::string const job_id = submitted.IsObject() ? utility::json::GetValueOr<std::string>(
                                                              submitted, "job_id", std::string())
                                                        : std::string();
        rapidjson::Document final_reply = WaitResult(job_id, 10, 1000);
        if (utility::json::detail::FindMember(final_reply, "error") != nullptr) {
            throw FujitsuDAJobError(final_reply);
        }
        return Result(final_reply, constant, num_variables);
    }
}

template <class P, fujitsu::EndpointVersion E, bool B>
typename FujitsuClient<P, E, B>::Result FujitsuClient<P, E, B>::Solve(
    Poly<Binary, double> const& poly, double constant) const {
    return Exchange(poly, constant, VariableCount(poly));
}
template <class P, fujitsu::EndpointVersion E, bool B>
typename FujitsuClient<P, E, B>::Result FujitsuClient<P, E, B>::Solve(Poly<Binary, int> const& poly,
                                                                      double constant) const {
    return Exchange(poly, constant, VariableCount(poly));
}
template <class P, fujitsu::EndpointVersion E, bool B>
typename FujitsuClient<P, E, B>::Result FujitsuClient<P, E, B>::Solve(QuboMatrix<int> const& matrix,
                                                                      double constant) const {
    return Exchange(matrix, constant, matrix.size());
}

}  // namespace libtarro::client
