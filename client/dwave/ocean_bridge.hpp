#pragma once
// The calls of the D-Wave clients into the Python packages: keyword arguments
// from the parameters, the problem as the samplers' dictionaries, and the
// sample set read back into a client result. Every function runs with the
// interpreter lock held by the caller; Python errors travel as
// pybind11::error_already_set.

#include <pybind11/pybind11.h>

#include <functional>
#include <string_view>
#include <vector>

#include "client/dwave/dwave_client.hpp"

namespace libtarro::client::dwave {

namespace py = pybind11;

/// A Python str decoded from UTF-8, or None when unset. Text that is not UTF-8
/// raises the Python decoding error.
py::object ToPython(std::optional<std::string> const& text);

/// The set parameters as keyword arguments, in their fixed order.
py::dict ToKwargs(QuantumSolverParametersOcean const& parameters);
py::dict ToKwargs(LeapHybridSolverParameters const& parameters);

/// The sample set a sampling call returned and the problem's constant.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
template <class C>
struct SamplerReply {
    py::object sample_set;
    C constant{};
};
#pragma GCC diagnostic pop

/// One sampling call: "sample_qubo" with Q for Binary problems, "sample_ising"
/// with h= and J= for Ising problems, then `kwargs`. A matrix's reply has
/// constant 0.
template <class V, class C>
SamplerReply<C> CallSampler(py::object const& sampler, Poly<V, C> const& poly,
                            py::dict const& kwargs);
template <class Matrix>
SamplerReply<typename Matrix::value_type> CallSampler(py::object const& sampler,
                                                      Matrix const& matrix, py::dict const& kwargs);

/// One solution per sample, in order; values indexed by variable, 3 where the
/// first sample names no such variable; energies plus `constant`.
std::vector<ClientSolution<double>> DecodeSampleSet(py::handle sample_set, double constant);
std::vector<ClientSolution<double>> DecodeSampleSet(py::handle sample_set, int constant);

DWaveTiming ReadQpuTiming(py::handle sample_set);
HybridTiming ReadHybridTiming(py::handle sample_set);

/// Runs `attempt`; a Python error whose text begins with `prefix` is retried,
/// up to four attempts in all. Other errors leave at once.
template <class Result>
Result RetryOnError(std::function<Result()> const& attempt, std::string_view prefix) {
    constexpr int kAttempts = 4;
    for (int i = 1;; ++i) {
        try {
            return attempt();
        } catch (py::error_already_set const& e) {
            std::string_view text = e.what();
            if (i >= kAttempts || text.substr(0, prefix.size()) != prefix ||
                text.size() < prefix.size()) {
                throw;
            }
        }
    }
}

}  // namespace libtarro::client::dwave
