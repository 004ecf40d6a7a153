#pragma once
// The asynchronous job protocol of the V3 and V4 clients, written once over
// the client type; included only by the clients' .cpp files.
//
// A job: POST the request body (request-limit replies answered by deleting the
// oldest finished job), then DELETE its result until the service answers
// "Deleted", which hands over the result. Every request goes through a fresh
// HttpClient on the calling thread, where SIGINT ends it at any stage (while
// it is sent or awaits its reply); the pauses between polls run on a worker
// thread, where SIGINT ends them. A client needs:
//   Error, RequestLimitError, InvalidJobIdError, JobMissingError, Result,
//   kVersionPath, ResolveUrl(), token_, proxy_, read_timeout_, write_request_data_,
//   write_response_data_, health_check_pending.

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "client/detail/job_id.hpp"
#include "client/fujitsu/da34_common.hpp"
#include "client/fujitsu/fujitsu_error.hpp"
#include "client/http/exchange.hpp"
#include "client/http/http_client.hpp"
#include "client/http/json_reader.hpp"
#include "client/interruptible.hpp"

namespace libtarro::client::da_job {

using std::chrono::milliseconds;

template <class Client>
JsonDocument ParseResponse(std::string const& text) {
    return exchange::ReadJson(text, exchange::Throw<typename Client::Error>);
}

/// The handler of a reply outside 2xx: the error its body names.
template <class Client>
void StatusError(int status, std::string const& reason, std::string const& body) {
    JsonDocument doc;
    if (!utility::json::ParseReply(doc, body)) {
        throw typename Client::Error(std::to_string(status) + ": " + reason, status);
    }
    if (IsRequestLimitError(doc)) throw typename Client::RequestLimitError();
    if (IsInvalidJobIdError(doc)) throw typename Client::InvalidJobIdError();
    throw typename Client::Error(doc, status);
}

template <class Client>
Headers BaseHeaders(Client const& client) {
    return Headers{{"Accept", "application/json"}, {"X-Api-Key", client.token_}};
}

/// The exchange of every request: the health check while one is pending (see
/// fujitsu::DAHealthCheck), then `request` on the calling thread; the dumps
/// are those of the connection given.
template <class Client>
std::string Run(Client const& client, exchange::Connection const& connection,
                exchange::Request request, exchange::Runner runner, std::string body) {
    using Error = typename Client::Error;
    std::optional<exchange::HealthCheck> check;
    if (client.health_check_pending) {
        check = fujitsu::DAHealthCheck<Error, typename Client::RequestLimitError>(
            request.headers, StatusError<Client>,
            [] { utility::Pause(plain_sleep, milliseconds(1000)); });
    }
    exchange::Transfer transfer =
        exchange::Single(std::move(request), exchange::Wait::kCallingThread);
    transfer.runner = std::move(runner);
    return exchange::Run(connection, check ? &*check : nullptr, transfer, std::move(body));
}

/// A request to the version's `path` with `headers`.
template <class Client>
exchange::Request MakeRequest(exchange::Method method, std::string const& path, Headers headers) {
    return fujitsu::DARequest<typename Client::Error>(
        method, std::string(Client::kVersionPath) + path, std::move(headers), StatusError<Client>);
}

/// The connection without dumps.
template <class Client>
exchange::Connection Quiet(Client const& client) {
    exchange::Connection connection = exchange::ConnectionOf(client, client.ResolveUrl());
    connection.write_request_data.reset();
    connection.write_response_data.reset();
    return connection;
}

template <class Client>
JsonDocument GetJobStatusList(Client const& client) {
    return ParseResponse<Client>(
        Run(client, Quiet(client),
            MakeRequest<Client>(exchange::Method::kGet, "/async/jobs", BaseHeaders(client)),
            nullptr, std::string()));
}

/// Throws the client's error, before anything is sent, for a job id that
/// could leave its path segment.
template <class Client>
void CheckJobId(std::string const& job_id) {
    if (!detail::IsSafeJobId(job_id)) throw typename Client::Error(detail::kInvalidJobIdMessage, 0);
}

template <class Client>
JsonDocument DeleteJobResult(Client const& client, std::string const& job_id) {
    CheckJobId<Client>(job_id);
    Headers headers = BaseHeaders(client);
    headers.emplace("Content-Type", "application/json");
    exchange::Connection connection = Quiet(client);
    connection.write_response_data = client.write_response_data_;
    // Checked before the job was submitted: the result is fetched, not refused.
    connection.check_dumps = false;
    return ParseResponse<Client>(
        Run(client, connection,
            MakeRequest<Client>(exchange::Method::kDelete, "/async/jobs/result/" + job_id,
                                std::move(headers)),
            nullptr, std::string()));
}

template <class Client>
JsonDocument PostSolve(Client const& client, std::string const& body) {
    using Error = typename Client::Error;
    exchange::Connection connection = exchange::ConnectionOf(client, client.ResolveUrl());
    // The response dump is written with the result, by DeleteJobResult.
    connection.job_response_data = std::exchange(connection.write_response_data, std::nullopt);
    // A refusal for the request limit frees a job slot before the next attempt.
    exchange::Runner runner = fujitsu::SubmissionRepeat<Error, typename Client::RequestLimitError,
                                                        typename Client::InvalidJobIdError>(
        [](milliseconds pause) { utility::Pause(plain_sleep, pause); },
        [&client]() -> std::optional<std::string> {
            JobStatusList const jobs = ParseJobStatusList(GetJobStatusList(client));
            std::optional<std::size_t> chosen;
            for (std::size_t i = 0; i < jobs.size(); ++i) {
                if ((jobs[i].job_status & kFinishedMask) == 0) continue;
                if (!chosen || jobs[i].start_time < jobs[*chosen].start_time) chosen = i;
            }
            if (!chosen) return std::nullopt;
            return jobs[*chosen].job_id;
        },
        [&client](std::string const& job_id) {
            static_cast<void>(DeleteJobResult(client, job_id));
        });
    return ParseResponse<Client>(
        Run(client, connection,
            MakeRequest<Client>(exchange::Method::kPost, "/async/qubo/solve", BaseHeaders(client)),
            std::move(runner), body));
}

/// Polls the job's result deletion until the service answers "Deleted"; the
/// pauses double from `min_interval` up to `max_interval`.
template <class Client>
JsonDocument WaitResult(Client const& client, std::string const& job_id, milliseconds min_interval,
                        milliseconds max_interval) {
    if (max_interval < min_interval) {
        throw std::invalid_argument("min_interval <= max_interval must be satisfied.");
    }
    milliseconds interval = min_interval;
    // Ctrl-C during a poll request (not only during a pause) ends the wait.
    utility::SigintScope sigint;
    for (;;) {
        JsonDocument reply = DeleteJobResult(client, job_id);
        utility::SigintScope::ThrowIfInterrupted();
        if (Member(reply, "status") == nullptr) throw typename Client::JobMissingError();
        if (TextMember(reply, "status") == "Deleted") return reply;
        utility::Pause([](milliseconds pause) { std::this_thread::sleep_for(pause); }, interval);
        interval = std::min(interval * 2, max_interval);
    }
}

/// One job: submit, wait, read the final reply into a result of a problem of
/// `num_variables` variables.
template <class Client>
typename Client::Result Solve(Client const& client, std::string const& body,
                              std::size_t num_variables) {
    using Error = typename Client::Error;
    client.health_check_pending = true;
    // One scope for the job: a SIGINT during the submission ends it before
    // the first poll.
    utility::SigintScope const sigint;
    try {
        JsonDocument posted = PostSolve(client, body);
        client.health_check_pending = false;
        std::string const job_id = TextMember(posted, "job_id");
        JsonDocument final_reply = WaitResult(client, job_id, milliseconds(10), milliseconds(1000));
        if (Member(final_reply, "message") != nullptr) throw Error(final_reply, 0);
        client.health_check_pending = true;
        return typename Client::Result(final_reply, 0.0, num_variables);
    } catch (...) {
        client.health_check_pending = true;
        throw;
    }
}

}  // namespace libtarro::client::da_job
