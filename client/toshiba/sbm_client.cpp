#include "client/toshiba/sbm_client.hpp"

#include <algorithm>

#include "client/json_reader.hpp"
#include "client/toshiba/toshiba_detail.hpp"

namespace libtarro::client {

using toshiba::ToQueryValue;

// ---------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------

ToshibaSbmClient::Parameters& ToshibaSbmClient::Parameters::operator=(Parameters const& other) {
    steps_ = other.steps_;
    loops_ = other.loops_;
    timeout_ = other.timeout_;
    maxwait_ = other.maxwait_;
    target_ = other.target_;
    prefer_ = other.prefer_;
    stats_ = other.stats_;
    C_ = other.C_;
    dt_ = other.dt_;
    maxout_ = other.maxout_;
    deeper_ = other.deeper_;
    algo_ = other.algo_;
    return *this;
}

QueryParams ToshibaSbmClient::Parameters::ToQueryParams() const {
    QueryParams query;
    if (C_) query.emplace("C", ToQueryValue(*C_));
    if (dt_) query.emplace("dt", ToQueryValue(*dt_));
    if (loops_) query.emplace("loops", ToQueryValue(*loops_));
    if (maxwait_) query.emplace("maxwait", ToQueryValue(*maxwait_));
    if (prefer_) query.emplace("prefer", *prefer_ == toshiba::Prefer::Speed ? "speed" : "auto");
    if (stats_) {
        static char const* const names[] = {"none", "summary", "full"};
        auto const index = static_cast<std::uint32_t>(*stats_);
        query.emplace("stats", index < 3 ? names[index] : "");
    }
    if (steps_) query.emplace("steps", ToQueryValue(*steps_));
    if (target_) query.emplace("target", ToQueryValue(*target_));
    if (timeout_) query.emplace("timeout", ToQueryValue(*timeout_));
    if (deeper_) query.emplace("deeper", ToQueryValue(*deeper_));
    if (algo_) query.emplace("algo", ToQueryValue(*algo_));
    if (maxout_) query.emplace("maxout", ToQueryValue(*maxout_));
    return query;
}

ToshibaSbmClient& ToshibaSbmClient::operator=(ToshibaSbmClient const& other) {
    token_ = other.token_;
    url_ = other.url_;
    proxy_ = other.proxy_;
    read_timeout_ = other.read_timeout_;
    solver_ = other.solver_;
    write_request_data_ = other.write_request_data_;
    write_response_data_ = other.write_response_data_;
    parameters = other.parameters;
    return *this;
}

// ---------------------------------------------------------------------------
// Service calls
// ---------------------------------------------------------------------------

namespace {

[[noreturn]] void ThrowSbmError(std::string const& message, int code) {
    throw ToshibaSbmClientError(message, code);
}

}  // namespace

std::string ToshibaSbmClient::ResolveUrl() const {
    return toshiba::detail::ResolveUrl(url_, token_, kProxyTokenLength, kProxyTokenPrefix);
}

toshiba::detail::ExchangeSettings ToshibaSbmClient::Settings() const {
    return {ResolveUrl(),        proxy_.value_or(std::string()), token_,
            write_request_data_, write_response_data_,           read_timeout_};
}

std::string ToshibaSbmClient::version() const {
    return toshiba::detail::Version(ResolveUrl(), proxy_.value_or(std::string()), read_timeout_);
}

rapidjson::Document ToshibaSbmClient::PostSolve(std::string body, std::string const& solver,
                                                QueryParams const& query) const {
    toshiba::detail::ExchangeOptions options{ThrowSbmError};
    return toshiba::detail::Exchange(Settings(), std::move(body), solver, query, options);
}

rapidjson::Document ToshibaSbmClient::PostSolveJson(std::string body, std::string const& solver,
                                                    QueryParams const& query) const {
    toshiba::detail::ExchangeOptions options{ThrowSbmError};
    options.content_type = "application/json";
    options.send_token = false;
    options.health_check = false;
    return toshiba::detail::Exchange(Settings(), std::move(body), solver, query, options);
}

// ---------------------------------------------------------------------------
// Result
// ---------------------------------------------------------------------------

ClientResult<ToshibaSbmClient, std::nullptr_t>::ClientResult(rapidjson::Value const& reply,
                                                             double constant) {
    using utility::json::GetValueOr;
    using utility::json::detail::FindMember;
    namespace d = toshiba::detail;
    if (!reply.IsObject()) {
        throw ToshibaSbmClientError("timing json data is not in the object form.", -1);
    }
    if (auto best = d::BestSolution(reply, constant, false)) solutions.push_back(std::move(*best));
    timing.wait = GetValueOr<double>(reply, "wait", 0.0);
    timing.time = GetValueOr<double>(reply, "time", 0.0);
    id = GetValueOr<std::string>(reply, "id", std::string());
    runs = GetValueOr<int>(reply, "runs", 0);
    std::string const reason = d::MessageText(reply);
    message = reason == "reached"   ? toshiba::FinishReason::Reached
              : reason == "timeout" ? toshiba::FinishReason::Timeout
                                    : toshiba::FinishReason::Finished;
    value = GetValueOr<double>(reply, "value", 0.0);

    if (rapidjson::Value const* list = FindMember(reply, "others")) {
        others.emplace();
        if (list->IsArray()) {
            others->reserve(list->Size());
            for (auto const& element : list->GetArray()) {
                others->push_back(d::OtherSolution(element, constant, false));
            }
            d::SortByEnergy(*others);
            solutions.insert(solutions.end(), others->begin(), others->end());
        }
    }
    if (rapidjson::Value const* v = FindMember(reply, "NAME")) {
        NAME = v->IsString() ? std::string(v->GetString(), v->GetStringLength()) : std::string();
    }
    if (FindMember(reply, "dt") != nullptr) dt = GetValueOr<double>(reply, "dt", 0.0);
    if (FindMember(reply, "deeper") != nullptr) deeper = GetValueOr<int>(reply, "deeper", 0);
    if (FindMember(reply, "algo") != nullptr) algo = GetValueOr<int>(reply, "algo", 0);
    if (FindMember(reply, "steps") != nullptr) steps = GetValueOr<int>(reply, "steps", 0);
    if (FindMember(reply, "C") != nullptr) C = GetValueOr<double>(reply, "C", 0.0);

    rapidjson::Value const* s = FindMember(reply, "stats");
    if (s != nullptr && s->IsObject()) {
        toshiba::StatisticalInformation& info = stats.emplace();
        info.avg = GetValueOr<double>(*s, "avg", 0.0);
        info.stddev = GetValueOr<double>(*s, "stddev", 0.0);
        info.histogram_width = GetValueOr<int>(*s, "histogram_width", 1);
        rapidjson::Value const* h = FindMember(*s, "histogram");
        if (h != nullptr && h->IsArray()) {
            info.histogram.reserve(h->Size());
            for (auto const& bin : h->GetArray()) {
                if (bin.IsArray() && bin.Size() == 2 && d::IsInt32(bin[0]) && d::IsInt32(bin[1])) {
                    info.histogram.emplace_back(bin[0].GetInt(), bin[1].GetInt());
                }
            }
        }
        info.hits = GetValueOr<double>(*s, "hits", 0.0);
    }
}

// ---------------------------------------------------------------------------
// Solve
// ---------------------------------------------------------------------------

namespace {

using Result = ToshibaSbmClient::Result;

}  // namespace

Result ToshibaSbmClient::Solve(Poly<Binary, double> const& poly) const {
    auto [body, constant] = toshiba::ToMatrixMarket(poly);
    return Result(PostSolve(std::move(body), solver_, parameters.ToQueryParams()), constant);
}
Result ToshibaSbmClient::Solve(Poly<Binary, int> const& poly) const {
    auto [body, constant] = toshiba::ToMatrixMarket(poly);
    return Result(PostSolve(std::move(body), solver_, parameters.ToQueryParams()), constant);
}
Result ToshibaSbmClient::Solve(Poly<Ising, double> const& poly) const {
    Result result = Solve(poly.to_Binary(true));
    toshiba::detail::ToSpins(result.solutions);
    return result;
}
Result ToshibaSbmClient::Solve(Poly<Ising, int> const& poly) const {
    Result result = Solve(poly.to_Binary(true));
    toshiba::detail::ToSpins(result.solutions);
    return result;
}
Result ToshibaSbmClient::Solve(QuboMatrix<double> const& matrix, double constant) const {
    std::string body = toshiba::ToMatrixMarket(matrix);
    return Result(PostSolve(std::move(body), solver_, parameters.ToQueryParams()), constant);
}
Result ToshibaSbmClient::Solve(QuboMatrix<int> const& matrix, int constant) const {
    std::string body = toshiba::ToMatrixMarket(matrix);
    return Result(PostSolve(std::move(body), solver_, parameters.ToQueryParams()),
                  static_cast<double>(constant));
}
Result ToshibaSbmClient::Solve(IsingMatrix<double> const& matrix, double constant) const {
    auto [qubo, offset] = matrix.to_BinaryMatrix(true);
    Result result = Solve(qubo, constant + offset);
    toshiba::detail::ToSpins(result.solutions);
    return result;
}
Result ToshibaSbmClient::Solve(IsingMatrix<int> const& matrix, int constant) const {
    auto [qubo, offset] = matrix.to_BinaryMatrix(true);
    Result result = Solve(qubo, libtarro::detail::Add(constant, offset));
    toshiba::detail::ToSpins(result.solutions);
    return result;
}
Result ToshibaSbmClient::Solve(toshiba::TSPData const& data) const {
    return Result(PostSolve(data.text, "tsp", parameters.ToQueryParams()), 0.0);
}
Result ToshibaSbmClient::Solve(toshiba::QAPData const& data) const {
    return Result(PostSolve(data.text, "qap", parameters.ToQueryParams()), 0.0);
}
Result ToshibaSbmClient::Solve(toshiba::ShiftData const& data) const {
    return Result(PostSolveJson(data.text, "shift", parameters.ToQueryParams()), 0.0);
}

}  // namespace libtarro::client
