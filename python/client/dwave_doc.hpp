#pragma once
// Help texts of the D-Wave client classes. Texts only, no logic.

#include "python/common/docstrings.hpp"

namespace libtarro::python {

/// The tables of one D-Wave client's classes, in declaration order; the shared
/// texts come from python/client/client_docs.hpp.
struct DWaveClientDocstrings {
    Docstrings parameters;
    Docstrings client;
    Docstrings result;
    Docstrings timing;
};

DWaveClientDocstrings MakeDWaveSamplerClientDocstrings();
DWaveClientDocstrings MakeLeapHybridSamplerClientDocstrings();

}  // namespace libtarro::python
