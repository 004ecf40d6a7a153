/*
 * Turns a problem into a JSON request, sends it to the service and turns the reply into a Result.
 * The Solve overloads meet in Exchange, which builds the body and passes it to PostSolve; Run
 * carries out the transfer with a health check attached, and ParseResponse reads the text. A V1
 * POST is answered with the solution itself. A V2 POST is answered with a job id, and WaitResult
 * then repeats the deletion request for that job until the reply says "Deleted" and carries the
 * outcome. The deletion also serves PostSolve, which uses it to free a slot when a submission is
 * refused.
 */
#pragma once
// Bodies of FujitsuClient; included only by client/fujitsu/fujitsu_client.cpp.

#include <rapidjson/document.h>

#include <random>
#include <utility>

#include "client/detail/job_id.hpp"
#include "client/fujitsu/fujitsu_client.hpp"
#include "client/http/exchange.hpp"
#include "client/http/json_reader.hpp"
#include "client/interruptible.hpp"
#include "client/solve_fan_out_impl.hpp"
#include "core/detail/coef.hpp"

namespace libtarro::client {

namespace fujitsu::detail {

/// Attempts of one submission (V2) or one synchronous POST (V1) that the
/// service refuses with its request-limit error.
inline constexpr int kMaxPostAttempts = 60;

}  // namespace fujitsu::detail

// ---------------------------------------------------------------------------
// Request body
// ---------------------------------------------------------------------------

template <class P, fujitsu::EndpointVersion E, bool B>
template <class T>
std::string FujitsuClient<P, E, B>::MakeRequestJson(Poly<Binary, T> const& poly) const {
    // The problem goes in first and the parameters second, and the text keeps that order.
    // Parameters that were not set leave an empty object under the variant key.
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
    // The health check in Run sends these same headers, so it carries the token too.
    return Headers{{"Accept", "application/json"}, {kKeyHeader, token_}};
}

template <class P, fujitsu::EndpointVersion E, bool B>
exchange::Request FujitsuClient<P, E, B>::MakeRequest(exchange::Method method,
                                                      std::string path) const {
    // The path is appended to the base url: with a url ending in /da, "/v2/async/jobs" is
    // requested as /da/v2/async/jobs.
    return fujitsu::DARequest<FujitsuDAError>(method, std::move(path), MakeHeaders(),
                                              fujitsu::DAStatusError);
}

template <class P, fujitsu::EndpointVersion E, bool B>
std::string FujitsuClient<P, E, B>::Run(exchange::Transfer const& transfer, std::string body,
                                        bool request_dump, bool response_dump) const {
    // The connection is local to this call, so the dump settings changed below leave the client's
    // own settings as they are for the next exchange.
    exchange::Connection connection = exchange::ConnectionOf(*this, url_);
    // Only a submission (the one exchange with a request dump) checks the
    // dumps, the response dump of its job's later fetch included: a fetch
    // must not be refused once the job ran.
    connection.check_dumps = request_dump;
    // Polls and job listings have an empty body; the request dump has to keep the body of the
    // submission.
    if (!request_dump) connection.write_request_data.reset();
    if (!response_dump) {
        // The path moves from one member to the other: this exchange no longer writes its reply
        // there, yet the path stays known for the check made at submission.
        connection.job_response_data = std::exchange(connection.write_response_data, std::nullopt);
    }
    // Handed over by address, so it must live until exchange::Run returns. A V2 solve with five
    // polls makes six health checks, one per call of Run.
    exchange::HealthCheck const check =
        fujitsu::DAHealthCheck<FujitsuDAError, FujitsuDARequestLimitError>(
            MakeHeaders(), fujitsu::DAStatusError,
            [] { fujitsu::detail::InterruptiblePause(1000); });
    return exchange::Run(connection, &check, transfer, std::move(body));
}

template <class P, fujitsu::EndpointVersion E, bool B>
void FujitsuClient<P, E, B>::ParseResponse(std::string const& text, JsonDocument& doc) {
    // Text that is not valid JSON is reported as FujitsuDAError.
    doc = exchange::ReadJson(text, exchange::Throw<FujitsuDAError>);
}

template <class P, fujitsu::EndpointVersion E, bool B>
JsonDocument FujitsuClient<P, E, B>::PostSolve(std::string body) const {
    using namespace fujitsu::detail;
    JsonDocument doc;
    // The two branches return different things: V1 the finished solution, V2 a short reply that
    // holds the job id.
    if constexpr (E == fujitsu::EndpointVersion::V1) {
        // The service may ask to come back later: a bounded number of
        // attempts with a pause, instead of hammering it at once.
        exchange::Transfer solve =
            exchange::Single(MakeRequest(exchange::Method::kPost, "/v1/qubo/solve"));
        // The runner repeats the POST alone, not the health check: one refusal followed by a
        // success gives one health check, two POSTs and one pause of 1000 ms.
        solve.runner = exchange::Repeat<FujitsuDAError, FujitsuDARequestLimitError>(
            {.attempts = kMaxPostAttempts,
             .after_refusal = [] { InterruptiblePause(1000); },
             .after_last = false,
             .exhausted = "Exceeded the maximum number of retries in POST /qubo/solve."});
        ParseResponse(Run(solve, std::move(body), true, true), doc);
    } else {
        // A refusal for the request limit frees a job slot before the next attempt.
        exchange::Transfer solve =
            exchange::Single(MakeRequest(exchange::Method::kPost, "/v2/async/qubo/solve"),
                             exchange::Wait::kCallingThread);
        // The callbacks run between two attempts: pause, choose a job, remove it. The last two are
        // complete exchanges of their own, made while this submission is still in progress.
        solve.runner = fujitsu::SubmissionRepeat<FujitsuDAError, FujitsuDARequestLimitError,
                                                 FujitsuDAInvalidJobIdError>(
            [](std::chrono::milliseconds ms) { InterruptiblePause(ms.count()); },
            [this]() -> std::optional<std::string> {
                // The chosen value is an index into this list, not an id. With no finished job
                // nothing is removed, and the submission is tried again all the same.
                std::vector<fujitsu::JobInfo> const jobs = fujitsu::ParseJobStatusList(GetJobs());
                std::optional<std::size_t> const chosen = fujitsu::OldestFinishedJob(jobs);
                if (!chosen) return std::nullopt;
                return jobs[*chosen].job_id;
            },
            [this](std::string const& job_id) { static_cast<void>(DeleteJobResult(job_id)); });
        // The reply dump is withheld here, because this reply holds just the job id; the later
        // fetch writes the one with the solution.
        ParseResponse(Run(solve, std::move(body), true, false), doc);
    }
    return doc;
}

// ---------------------------------------------------------------------------
// The job API
// ---------------------------------------------------------------------------

template <class P, fujitsu::EndpointVersion E, bool B>
JsonDocument FujitsuClient<P, E, B>::GetJobs() const {
    JsonDocument doc;
    ParseResponse(Run(exchange::Single(MakeRequest(exchange::Method::kGet, "/v2/async/jobs"),
                                       exchange::Wait::kCallingThread),
                      std::string(), false, false),
                  doc);
    return doc;
}

template <class P, fujitsu::EndpointVersion E, bool B>
JsonDocument FujitsuClient<P, E, B>::DeleteJobResult(std::string const& job_id) const {
    // The id comes from the service and becomes a path segment: nothing is
    // sent for one that could leave it.
    if (!detail::IsSafeJobId(job_id)) throw FujitsuDAError(detail::kInvalidJobIdMessage, 0);
    JsonDocument doc;
    // The deletion is also how a result is fetched, hence the response dump. Successive polls
    // write to the same path, and the reply of the last one remains.
    ParseResponse(Run(exchange::Single(
                          MakeRequest(exchange::Method::kDelete, "/v2/async/jobs/result/" + job_id),
                          exchange::Wait::kCallingThread),
                      std::string(), false, true),
                  doc);
    return doc;
}

template <class P, fujitsu::EndpointVersion E, bool B>
JsonDocument FujitsuClient<P, E, B>::WaitResult(std::string const& job_id,
                                                std::int64_t const& min_interval,
                                                std::int64_t const& max_interval) const
    requires(E == fujitsu::EndpointVersion::V2) {
    // Checked before any request goes out. Equal bounds are accepted.
    if (max_interval < min_interval) {
        throw std::invalid_argument("Must be min_interval <= max_interval.");
    }
    // Ctrl-C during a poll request (not only during a pause) ends the wait.
    utility::SigintScope sigint;
    // The first request is sent without a pause. Nothing limits the number of polls: the loop ends
    // by a "Deleted" status or by an exception.
    for (std::int64_t interval = min_interval;;) {
        JsonDocument reply = DeleteJobResult(job_id);
        // Comes before the reply is examined, so an interruption takes precedence even over a
        // final reply.
        utility::SigintScope::ThrowIfInterrupted();
        // FindMember is called on objects only. A reply such as [1] or 3 therefore ends like {},
        // with the missing-job error.
        JsonValue const* status =
            reply.IsObject() ? utility::json::detail::FindMember(reply, "status") : nullptr;
        if (status == nullptr) throw FujitsuDAJobMissingError();
        // "Done" does not end the wait: the result is taken from the reply that reports the
        // deletion.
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
    // Built before any traffic, so a polynomial that is not quadratic is refused without
    // contacting the service.
    std::string body = MakeRequestJson(problem);
    if constexpr (E == fujitsu::EndpointVersion::V1) {
        JsonDocument reply = PostSolve(std::move(body));
        return Result(reply, constant, num_variables);
    } else {
        // One scope for the job: a SIGINT during the submission ends it before
        // the first poll.
        utility::SigintScope const sigint;
        JsonDocument submitted = PostSolve(std::move(body));
        // A missing id is refused by the first poll, before it is sent.
        std::string const job_id = submitted.IsObject() ? utility::json::GetValueOr<std::string>(
                                                              submitted, "job_id", std::string())
                                                        : std::string();
        // Pauses start at 10 ms and grow towards 1000 ms.
        JsonDocument final_reply = WaitResult(job_id, 10, 1000);
        // The presence of the key decides, whatever its value: {"error":{}} counts as a failure.
        // Testing it before building Result lets the job's own error surface instead of a
        // complaint about an absent "qubo_solution".
        if (utility::json::detail::FindMember(final_reply, "error") != nullptr) {
            throw FujitsuDAJobError(final_reply);
        }
        return Result(final_reply, constant, num_variables);
    }
}

template <class P, fujitsu::EndpointVersion E, bool B>
typename FujitsuClient<P, E, B>::Result FujitsuClient<P, E, B>::Solve(
    Poly<Binary, double> const& poly, double constant) const {
    // The constant is added to the energies, and the variable count limits which variable indices
    // Result accepts from the reply.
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
