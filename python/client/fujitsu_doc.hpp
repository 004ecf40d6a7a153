#pragma once
// Help texts of the Digital Annealer classes of API versions 1 and 2. Texts
// only, no logic.

#include <string>

#include "python/common/docstrings.hpp"

namespace libtarro::python {

/// The tables of one client variant, in this order; the texts every client
/// shares come from python/client/client_docs.hpp.
struct FujitsuClientDocstrings {
    Docstrings client;
    Docstrings result;
    Docstrings timing_detailed;
    Docstrings timing;
};

/// The table of the parameter class of record `R`.
template <class R>
Docstrings MakeParametersDocstrings();

/// The tables of the variant whose docstring name is `name` (for example
/// "FujitsuDASolver expert mode"); a name of no variant gets empty cross
/// references.
FujitsuClientDocstrings MakeClientDocstrings(std::string const& name);

}  // namespace libtarro::python
