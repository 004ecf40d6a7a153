// Token routing, solver discovery, sampling calls and the solve road of the
// D-Wave clients.

#include "client/dwave/ocean_bridge.hpp"

#include <openssl/evp.h>

#include <cmath>
#include <iomanip>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <type_traits>

#include "client/python/python_interpreter.hpp"
#include "client/solve_fan_out_impl.hpp"

namespace libtarro::client::dwave {

namespace {

/// Joined in front of a maker token before it is digested.
constexpr std::string_view kTokenDigestPrefix =
    "volmora-dwave-proxy/token-digest/v1/3f9c1b7e52a04d6d8e21c0b94f7a";
// SHA-256 reads its input in blocks of 64 bytes, so the prefix fills exactly one block and the
// token starts the next.
static_assert(kTokenDigestPrefix.size() == 64);

// PyLong_FromLongLong returns a new reference, which is taken over as it is; borrowing it would
// leak one count.
py::object Int(long long v) { return py::reinterpret_steal<py::object>(PyLong_FromLongLong(v)); }

template <class C>
py::object Coefficient(C c) {
    // Integer coefficients stay Python integers, and other types become floats.
    if constexpr (std::is_same_v<C, int>) {
        return py::int_(c);
    } else {
        return py::float_(c);
    }
}

// The arguments are taken by value and moved into the slots, so callers can pass temporaries
// without extra reference counting.
py::tuple Pair(py::object a, py::object b) {
    py::tuple t(2);
    t[0] = std::move(a);
    t[1] = std::move(b);
    return t;
}

template <class T>
py::list FloatList(std::vector<T> const& values) {
    py::list list(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) list[i] = py::float_(values[i]);
    return list;
}

/// (first, second) of every schedule point; a point needs both.
py::list Schedule(std::vector<std::vector<double>> const& points, char const* name) {
    py::list list(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Entries after the second are ignored. The parameter's name goes into the message so that
        // the caller can tell which schedule was short.
        if (points[i].size() < 2) {
            throw std::invalid_argument(std::string(name) +
                                        ": every point needs a time and a value");
        }
        list[i] = Pair(py::float_(points[i][0]), py::float_(points[i][1]));
    }
    return list;
}

py::dict Keywords(OceanConnection const& connection, bool with_solver) {
    // Every connection made here passes through the routing, so listing, id lookup and sampling
    // agree on token and endpoint.
    auto [token, endpoint] = RouteToken(connection.token, connection.url);
    py::dict kwargs;
    // An unset value is passed explicitly as None, not left out.
    kwargs["token"] = ToPython(token);
    kwargs["endpoint"] = ToPython(endpoint);
    kwargs["proxy"] = ToPython(connection.proxy);
    // Left out for listing and id lookup, which must not be narrowed to the solver already chosen.
    if (with_solver) kwargs["solver"] = ToPython(connection.solver);
    return kwargs;
}

std::vector<std::string> ListSolverNames(OceanConnection const& connection, char const* module,
                                         py::dict const& filters) {
    py::module_ cloud = py::module_::import(module);
    py::dict kwargs = Keywords(connection, false);
    py::object client = cloud.attr("Client")(**kwargs);
    py::object solvers = client.attr("get_solvers")(**filters);
    // Any other iterable is copied into a list, so that its size is known before the names are
    // read.
    py::list list =
        py::isinstance<py::list>(solvers) ? solvers.cast<py::list>() : py::list(solvers);
    std::vector<std::string> names;
    names.reserve(list.size());
    for (py::handle solver : list) names.push_back(solver.attr("name").cast<std::string>());
    return names;
}

std::string SolverId(OceanConnection const& connection, char const* sampler_class) {
    py::module_ system = py::module_::import("dwave.system");
    py::dict kwargs = Keywords(connection, false);
    // Built without the `solver` keyword, so the id is that of the solver the sampler class picks
    // by itself. This makes a new sampler on every call and does not touch the one kept in the
    // connection.
    py::object sampler = system.attr(sampler_class)(**kwargs);
    return sampler.attr("solver").attr("id").cast<std::string>();
}

template <class C>
void AddTerm(py::dict& linear, py::dict& quadratic, std::uint32_t i, std::uint32_t j, C c,
             bool ising) {
    // Equal indices mean a linear term. `sample_ising` takes those in a dictionary of their own,
    // keyed by i, while `sample_qubo` takes a single dictionary with the key (i, i).
    if (i == j) {
        if (ising) {
            linear[Int(i)] = Coefficient(c);
        } else {
            quadratic[Pair(Int(i), Int(i))] = Coefficient(c);
        }
    } else {
        // An assignment, not a sum: a second term with the same key would replace the first. (i,
        // j) and (j, i) are different keys.
        quadratic[Pair(Int(i), Int(j))] = Coefficient(c);
    }
}

/// The sampling call itself, once the dictionaries are built.
py::object Sample(py::object const& sampler, bool ising, py::dict const& linear,
                  py::dict const& quadratic, py::dict const& kwargs) {
    if (ising) {
        return sampler.attr("sample_ising")(py::arg("h") = linear, py::arg("J") = quadratic,
                                            **kwargs);
    }
    // For a QUBO the linear dictionary is empty, since AddTerm puts the diagonal into `quadratic`.
    return sampler.attr("sample_qubo")(quadratic, **kwargs);
}

template <class C>
std::vector<ClientSolution<double>> Decode(py::handle sample_set, C constant) {
    py::list samples(py::reinterpret_borrow<py::object>(sample_set));
    py::dict vectors = py::dict(py::object(sample_set.attr("data_vectors")));
    py::list occurrences(py::object{vectors["num_occurrences"]});
    py::list energies(py::object{vectors["energy"]});
    std::size_t const n = samples.size();
    std::vector<ClientSolution<double>> solutions;
    solutions.reserve(n);
    // Returns before the first sample is read below, as there is none.
    if (n == 0) return solutions;

    // Samples may arrive as dictionary-like views; these are copied into real dictionaries, and
    // real ones are used directly.
    auto as_dict = [](py::handle item) {
        return py::isinstance<py::dict>(item) ? py::reinterpret_borrow<py::dict>(item)
                                              : py::dict(py::reinterpret_borrow<py::object>(item));
    };
    py::dict first = as_dict(samples[0]);
    std::size_t size = 0;
    if (first.size() > 0) {
        py::object greatest;
        // The keys are variable indices, not necessarily in order or without gaps, so the greatest
        // one decides the length: keys 0, 2 and 5 give six values.
        for (auto item : first) {
            py::object key = py::reinterpret_borrow<py::object>(item.first);
            if (!greatest || greatest < key) greatest = key;
        }
        size = static_cast<std::size_t>(greatest.cast<std::uint32_t>()) + 1;
    }
    // Indices that the samples do not name keep the value 3, which cannot be mistaken for a binary
    // value or a spin. With keys 0, 2 and 5, entries 1, 3 and 4 stay 3.
    std::vector<int> buffer(size, 3);
    for (std::size_t k = 0; k < n; ++k) {
        py::dict sample = k == 0 ? first : as_dict(samples[k]);
        for (auto item : sample) {
            auto index = item.first.cast<std::uint32_t>();
            // The buffer keeps the length set by the first sample, so a larger index would be
            // written past its end.
            if (index >= buffer.size()) {
                throw std::out_of_range("sample " + std::to_string(k) + " holds variable " +
                                        std::to_string(index) +
                                        ", which the first sample does not have");
            }
            buffer[index] = item.second.cast<int>();
        }
        ClientSolution<double> s;
        // Copied, not moved, because the next sample is written into the same buffer.
        s.values = buffer;
        // The sampler is never given the constant term, so its energies lack it; it is added back
        // here.
        s.energy = energies[k].cast<double>() + static_cast<double>(constant);
        s.frequency = static_cast<std::int64_t>(occurrences[k].cast<std::int32_t>());
        solutions.push_back(std::move(s));
    }
    return solutions;
}

template <class Parameters>
struct Attempt;

}  // namespace

// ---------------------------------------------------------------------------
// Routing and discovery
// ---------------------------------------------------------------------------

std::pair<std::optional<std::string>, std::optional<std::string>> RouteToken(
    std::optional<std::string> const& token, std::optional<std::string> const& url) {
    // A token is rewritten only if both its length and its leading marker match. Anything else, an
    // unset token included, passes through with its URL unchanged.
    if (!token || token->size() != kMakerTokenLength ||
        std::string_view(*token).substr(0, kMakerTokenMarker.size()) != kMakerTokenMarker) {
        return {token, url};
    }
    std::optional<std::string> endpoint = url;
    // Only the default endpoint, given explicitly, is replaced by the proxy. A custom URL or an
    // unset one stays as it is, though the token is digested in each case.
    if (url && *url == kDefaultEndpoint) endpoint = std::string(kProxyEndpoint);
    return {DigestToken(*token), endpoint};
}

std::string DigestToken(std::string const& token) {
    // Held in a smart pointer so that the context is also freed when one of the checks below
    // throws.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    if (!context) throw std::runtime_error("openssl context create failed");
    if (EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("openssl digest init failed");
    }
    std::string input(kTokenDigestPrefix);
    input += token;
    if (EVP_DigestUpdate(context.get(), input.data(), input.size()) != 1) {
        throw std::runtime_error("openssl digest update failed");
    }
    // Large enough for any digest of the library; `length` receives the real size, 32 bytes for
    // SHA-256, which gives 64 hex digits.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        throw std::runtime_error("openssl digest final failed");
    }
    std::ostringstream out;
    out << std::hex << std::setfill('0');
    // The width applies to one output only and is therefore set for every byte, while hex and the
    // fill character persist. The cast makes the stream print a number, not a character: byte 10
    // becomes "0a".
    for (unsigned int i = 0; i < length; ++i) out << std::setw(2) << static_cast<int>(digest[i]);
    return out.str();
}

std::vector<std::string> ListQpuSolverNames(OceanConnection const& connection) {
    py::dict filters;
    filters["online"] = py::bool_(true);
    return ListSolverNames(connection, "dwave.cloud.qpu", filters);
}

std::vector<std::string> ListHybridSolverNames(OceanConnection const& connection) {
    py::dict filters;
    filters["online"] = py::bool_(true);
    // Keeps solvers whose supported problem types include binary quadratic models, the form of
    // problem sent by the sampling calls here.
    filters["supported_problem_types__contains"] = py::str("bqm");
    return ListSolverNames(connection, "dwave.cloud.hybrid", filters);
}

std::string GetSolverId(DWaveSamplerClient const& client) {
    // The class name is what tells the two overloads apart; the lookup itself is shared.
    return SolverId(client.connection, DWaveSamplerClient::kSamplerClass);
}

std::string GetSolverId(LeapHybridSamplerClient const& client) {
    return SolverId(client.connection, LeapHybridSamplerClient::kSamplerClass);
}

// ---------------------------------------------------------------------------
// Sampling calls
// ---------------------------------------------------------------------------

py::object ToPython(std::optional<std::string> const& text) {
    // None stands for an unset text; an empty text still becomes an empty Python string.
    if (!text) return py::none();
    // A null error mode means strict decoding, so text that is not valid UTF-8 makes the call
    // return null with a Python exception pending, which the next line rethrows as a C++ one.
    PyObject* s =
        PyUnicode_DecodeUTF8(text->data(), static_cast<Py_ssize_t>(text->size()), nullptr);
    if (!s) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(s);
}

py::dict ToKwargs(QuantumSolverParametersOcean const& p) {
    py::dict kwargs;
    // Here and below a key is added only when the parameter is set, so that the sampler's own
    // default applies otherwise.
    if (p.anneal_offsets_) kwargs["anneal_offsets"] = FloatList(*p.anneal_offsets_);
    if (p.anneal_schedule_) {
        kwargs["anneal_schedule"] = Schedule(*p.anneal_schedule_, "anneal_schedule");
    }
    if (p.annealing_time_) kwargs["annealing_time"] = py::int_(*p.annealing_time_);
    if (p.answer_mode_) {
        // The enumeration is sent as the text its table gives, since the sampler expects a string.
        kwargs["answer_mode"] = py::str(std::string(kAnswerModeTable.ToText(*p.answer_mode_)));
    }
    if (p.auto_scale_) kwargs["auto_scale"] = py::bool_(*p.auto_scale_);
    if (p.beta_) kwargs["beta"] = py::float_(*p.beta_);
    if (p.chains_) {
        // One inner list per chain; the order of chains and of the qubits in them is kept.
        py::list chains(p.chains_->size());
        for (std::size_t i = 0; i < p.chains_->size(); ++i) {
            py::list chain((*p.chains_)[i].size());
            for (std::size_t j = 0; j < (*p.chains_)[i].size(); ++j) {
                chain[j] = py::int_((*p.chains_)[i][j]);
            }
            chains[i] = chain;
        }
        kwargs["chains"] = chains;
    }
    if (p.flux_biases_) kwargs["flux_biases"] = FloatList(*p.flux_biases_);
    if (p.flux_drift_compensation_) {
        kwargs["flux_drift_compensation"] = py::bool_(*p.flux_drift_compensation_);
    }
    if (p.h_gain_schedule_) {
        kwargs["h_gain_schedule"] = Schedule(*p.h_gain_schedule_, "h_gain_schedule");
    }
    // These two travel together: if only one is set, neither is sent.
    if (p.initial_state_ && p.reinitialize_state_) {
        py::dict state;
        for (auto const& [qubit, value] : *p.initial_state_)
            state[py::int_(qubit)] = py::int_(value);
        kwargs["initial_state"] = state;
        kwargs["reinitialize_state"] = py::bool_(*p.reinitialize_state_);
    }
    if (p.max_answers_) kwargs["max_answers"] = py::int_(*p.max_answers_);
    if (p.num_reads_) kwargs["num_reads"] = py::int_(*p.num_reads_);
    if (p.num_spin_reversal_transforms_) {
        kwargs["num_spin_reversal_transforms"] = py::int_(*p.num_spin_reversal_transforms_);
    }
    if (p.postprocess_) {
        kwargs["postprocess"] = py::str(std::string(kPostprocessTable.ToText(*p.postprocess_)));
    }
    if (p.programming_thermalization_) {
        kwargs["programming_thermalization"] = py::int_(*p.programming_thermalization_);
    }
    if (p.readout_thermalization_) {
        kwargs["readout_thermalization"] = py::int_(*p.readout_thermalization_);
    }
    if (p.reduce_intersample_correlation_) {
        kwargs["reduce_intersample_correlation"] = py::bool_(*p.reduce_intersample_correlation_);
    }
    return kwargs;
}

py::dict ToKwargs(LeapHybridSolverParameters const& p) {
    py::dict kwargs;
    // The duration is sent as a plain float, in the unit of the parameter's own type.
    if (p.time_limit_) kwargs["time_limit"] = py::float_(p.time_limit_->count());
    return kwargs;
}

template <class V, class C>
SamplerReply<C> CallSampler(py::object const& sampler, Poly<V, C> const& poly,
                            py::dict const& kwargs) {
    // The variable type alone picks the sampling method and where linear terms go.
    constexpr bool ising = std::is_same_v<V, Ising>;
    py::dict linear, quadratic;
    C constant{};
    for (auto const& [monomial, coef] : poly) {
        auto const& indices = monomial.indices();
        switch (indices.size()) {
            case 0:
                // Neither sampling method takes a constant, so it is kept aside and returned with
                // the reply for the energies.
                constant += coef;
                break;
            case 1:
                // The index is passed twice because AddTerm recognises a linear term by equal
                // indices.
                AddTerm(linear, quadratic, indices[0], indices[0], coef, ising);
                break;
            case 2:
                AddTerm(linear, quadratic, indices[0], indices[1], coef, ising);
                break;
            default:
                // Thrown while the dictionaries are still being filled, so nothing has been sent
                // to the solver.
                throw std::invalid_argument("Input polynomial must be quadratic");
        }
    }
    return {Sample(sampler, ising, linear, quadratic, kwargs), constant};
}

template <class Matrix>
SamplerReply<typename Matrix::value_type> CallSampler(py::object const& sampler,
                                                      Matrix const& matrix,
                                                      py::dict const& kwargs) {
    using T = typename Matrix::value_type;
    constexpr bool ising = std::is_same_v<Matrix, IsingMatrix<T>>;
    py::dict linear, quadratic;
    std::size_t const n = matrix.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Reads the diagonal and the upper triangle only; values below the diagonal have no
        // effect.
        for (std::size_t j = i; j < n; ++j) {
            T v = matrix(i, j);
            if constexpr (std::is_same_v<T, double>) {
                // Tiny values count as zero: 1e-11 is dropped and -0.5 is kept. A variable whose
                // entries are all dropped appears in neither dictionary, so the sampler does not
                // know of it.
                if (std::fabs(v) <= 1e-10) continue;
            } else {
                // Integers are exact, so only a true zero is skipped.
                if (v == 0) continue;
            }
            AddTerm(linear, quadratic, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j),
                    v, ising);
        }
    }
    // The constant of a matrix problem stays with SolveAny, so the reply carries zero here.
    return {Sample(sampler, ising, linear, quadratic, kwargs), T{}};
}

std::vector<ClientSolution<double>> DecodeSampleSet(py::handle sample_set, double constant) {
    return Decode(sample_set, constant);
}

std::vector<ClientSolution<double>> DecodeSampleSet(py::handle sample_set, int constant) {
    return Decode(sample_set, constant);
}

DWaveTiming ReadQpuTiming(py::handle sample_set) {
    py::dict info = py::dict(py::object(sample_set.attr("info")));
    DWaveTiming t;
    // Without a "timing" entry the fields keep their initial values.
    if (info.contains("timing")) {
        py::dict timing = py::dict(py::object(info["timing"]));
        // Once the entry exists, every key read here is required; a missing one raises a Python
        // KeyError, which surfaces as a C++ exception.
        t.qpu_sampling_time = timing["qpu_sampling_time"].cast<double>();
        t.qpu_anneal_time_per_sample = timing["qpu_anneal_time_per_sample"].cast<double>();
        t.qpu_readout_time_per_sample = timing["qpu_readout_time_per_sample"].cast<double>();
        t.qpu_access_time = timing["qpu_access_time"].cast<double>();
        t.qpu_access_overhead_time = timing["qpu_access_overhead_time"].cast<double>();
        t.qpu_programming_time = timing["qpu_programming_time"].cast<double>();
        t.qpu_delay_time_per_sample = timing["qpu_delay_time_per_sample"].cast<double>();
        t.total_post_processing_time = timing["total_post_processing_time"].cast<double>();
        t.post_processing_overhead_time = timing["post_processing_overhead_time"].cast<double>();
    }
    return t;
}

HybridTiming ReadHybridTiming(py::handle sample_set) {
    py::dict info = py::dict(py::object(sample_set.attr("info")));
    HybridTiming t;
    // Unlike the QPU timings, each of these is optional by itself, and a missing one leaves its
    // field as initialised.
    if (info.contains("run_time")) t.run_time = info["run_time"].cast<std::int64_t>();
    if (info.contains("charge_time")) t.charge_time = info["charge_time"].cast<std::int64_t>();
    if (info.contains("qpu_access_time")) {
        t.qpu_access_time = info["qpu_access_time"].cast<std::int64_t>();
    }
    return t;
}

// ---------------------------------------------------------------------------
// The clients
// ---------------------------------------------------------------------------

template <class Client, class Parameters>
std::string OceanClient<Client, Parameters>::version() const {
    auto const& solver = connection.solver;
    // A configured name is returned without contacting the service; an empty one counts as unset.
    if (solver && !solver->empty()) return *solver;
    // The cast is valid because Client is the class derived from this base; it selects the
    // GetSolverId overload for that client.
    return GetSolverId(static_cast<Client const&>(*this));
}

template <class Client, class Parameters>
std::optional<std::string> OceanClient<Client, Parameters>::SolverName() const {
    if (connection.solver && !connection.solver->empty()) return connection.solver;
    // Without a token there is nothing to log in with, so no lookup is tried and the result is
    // empty, whereas version() makes the request regardless.
    if (connection.token && !connection.token->empty()) {
        return GetSolverId(static_cast<Client const&>(*this));
    }
    return std::nullopt;
}

template <class Client, class Parameters>
std::vector<std::string> OceanClient<Client, Parameters>::SolverNames() const {
    // Decided at compile time, so each client contains only its own listing call.
    if constexpr (std::is_same_v<Client, DWaveSamplerClient>) {
        return ListQpuSolverNames(connection);
    } else {
        return ListHybridSolverNames(connection);
    }
}

// The matrix forms pass (matrix, constant); CallSampler takes the matrix alone.
template <class Matrix>
SamplerReply<typename Matrix::value_type> CallSampler(py::object const& sampler,
                                                      Matrix const& matrix,
                                                      typename Matrix::value_type,
                                                      py::dict const& kwargs) {
    // Lets SolveAny expand its arguments in one way for both forms. The constant is dropped here
    // because SolveAny takes it from its own arguments.
    return CallSampler(sampler, matrix, kwargs);
}

template <class Client, class Parameters>
template <class... Problem>
auto OceanClient<Client, Parameters>::SolveAny(Problem const&... problem) const -> Result {
    // The module and the sampler are made on the first solve and kept in the connection, which
    // spares later solves the import and the connection setup.
    if (!connection.samplers_module) {
        connection.samplers_module =
            std::make_shared<py::module_>(py::module_::import("dwave.system.samplers"));
    }
    // While a sampler is present, the token, URL, proxy and solver are not read again, so changing
    // them does not affect it.
    if (!connection.sampler) {
        py::dict kwargs = Keywords(connection, true);
        py::object sampler = connection.samplers_module->attr(Client::kSamplerClass)(**kwargs);
        connection.sampler = std::make_shared<py::object>(std::move(sampler));
    }
    // Holds everything that belongs to a single try: a repeated run rebuilds the keywords and the
    // problem and samples again, with the same sampler. It captures by reference, so it must not
    // outlive this call.
    std::function<Result()> attempt = [&]() -> Result {
        py::dict kwargs = ToKwargs(parameters);
        auto reply = CallSampler(*connection.sampler, problem..., kwargs);
        kwargs = py::dict();
        // A matrix comes with the caller's constant; a polynomial has its own.
        auto constant = [&] {
            // Two arguments mean a matrix and its constant, and a single one means a polynomial,
            // whose constant CallSampler summed up.
            if constexpr (sizeof...(Problem) == 2) {
                return std::get<1>(std::forward_as_tuple(problem...));
            } else {
                return reply.constant;
            }
        }();
        // Ocean samplers can return before the answer is there, and reading the samples then waits
        // for it. Errors of the service may therefore appear only here, still within the attempt.
        // The constant's type, int or double, picks the overload.
        auto solutions = DecodeSampleSet(reply.sample_set, constant);
        if constexpr (std::is_same_v<Client, DWaveSamplerClient>) {
            Timing<Client, std::nullptr_t> timing;
            // Fills only the base part that holds the solver's timings; the remaining members of
            // `timing` stay as constructed.
            static_cast<DWaveTiming&>(timing) = ReadQpuTiming(reply.sample_set);
            return Result(std::move(solutions), timing);
        } else {
            Timing<Client, std::nullptr_t> timing;
            static_cast<HybridTiming&>(timing) = ReadHybridTiming(reply.sample_set);
            return Result(std::move(solutions), timing);
        }
    };
    // The text names the error to retry on, and the result of the attempt is handed back as this
    // call's result.
    return RetryOnError<Result>(attempt, "RequestTimeout");
}

// The member definitions are in this source file, so other translation units can link to them only
// for the clients instantiated here.
template class OceanClient<DWaveSamplerClient, QuantumSolverParametersOcean>;
template class OceanClient<LeapHybridSamplerClient, LeapHybridSolverParameters>;

// One instantiation for each variable type and coefficient type; a new combination needs its own
// line, or callers elsewhere fail to link.
template SamplerReply<double> CallSampler(py::object const&, Poly<Binary, double> const&,
                                          py::dict const&);
template SamplerReply<int> CallSampler(py::object const&, Poly<Binary, int> const&,
                                       py::dict const&);
template SamplerReply<double> CallSampler(py::object const&, Poly<Ising, double> const&,
                                          py::dict const&);
template SamplerReply<int> CallSampler(py::object const&, Poly<Ising, int> const&, py::dict const&);
// The matrix form has a different signature and is therefore instantiated separately. The
// four-argument wrapper is not listed, as SolveAny uses it within this file.
template SamplerReply<double> CallSampler(py::object const&, QuboMatrix<double> const&,
                                          py::dict const&);
template SamplerReply<int> CallSampler(py::object const&, QuboMatrix<int> const&, py::dict const&);
template SamplerReply<double> CallSampler(py::object const&, IsingMatrix<double> const&,
                                          py::dict const&);
template SamplerReply<int> CallSampler(py::object const&, IsingMatrix<int> const&, py::dict const&);

}  // namespace libtarro::client::dwave

namespace libtarro::client {

// Has to stand in the enclosing namespace of the template, hence the second namespace block.
template class SolveFanOut<DWaveSamplerClient>;
template class SolveFanOut<LeapHybridSamplerClient>;

}  // namespace libtarro::client
