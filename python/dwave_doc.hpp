#pragma once
// Help texts of the D-Wave client classes. Texts only, no logic.

#include "python/docstrings.hpp"

namespace libtarro::python {

/// The five tables of one D-Wave client's classes, in declaration order.
struct DWaveClientDocstrings {
    Docstrings parameters;
    Docstrings client;
    Docstrings result;
    Docstrings solution;
    Docstrings timing;
};

DWaveClientDocstrings MakeDWaveSamplerClientDocstrings();
DWaveClientDocstrings MakeLeapHybridSamplerClientDocstrings();

}  // namespace libtarro::python
