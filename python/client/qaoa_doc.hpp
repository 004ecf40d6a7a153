/*
 * Supplies the help texts of the Qiskit and Qulacs client classes as character constants and
 * groups the four finished tables in one struct. MakeDocstrings in qaoa.cpp puts the constants
 * into those tables, and DeclareQaoaClient reads them back by name while it registers the classes.
 * Texts containing {client} or {device} are templates and must pass through FillText first; the
 * others are used unchanged. The constants are inline, so several source files can include the
 * header and share one definition.
 */
#pragma once
// Help texts of the QAOA client classes. Texts only, no logic.

#include "python/common/docstrings.hpp"

namespace libtarro::python {

/// The tables of one QAOA client's classes, in declaration order; the shared
/// texts come from python/client/client_docs.hpp.
struct QaoaClientDocstrings {
    Docstrings parameters;
    // Also holds device, token and backend when the client is Qiskit.
    Docstrings client;
    Docstrings result;
    Docstrings timing;
};

namespace qaoa_doc {

// Ends without a line break. It is appended to the class sentence, which supplies the break before
// it.
inline constexpr char kQaoaLine[] =
    "The client solves Ising models and quadratic unconstrained binary optimization problems by "
    "the Quantum Approximate Optimization Algorithm (QAOA) "
    "(`reference <https://arxiv.org/abs/1411.4028>`_).";

// The default is literal text and is not read from the client, so a changed default must be edited
// here too.
inline constexpr char kReps[] =
    R"(The QAOA approximation parameter p of the QAOA paper. Larger values give better approximations with more complex circuits.

Default: 10

:type: int
)";

inline constexpr char kOptimizer[] =
    R"(The classical optimizer of the tuning phase, which tunes the QAOA angles beta and gamma. One of the method names of ``scipy.optimize.minimize``.

Default: COBYLA

:type: str
)";

inline constexpr char kNHotEncoding[] =
    R"(Whether one-hot constraints are handled by the formulation specialised to them instead of penalties.

Default: True

:type: bool
)";

// The placeholder is followed directly by the suffix, so QulacsClient becomes
// QulacsClientParameters, the name DeclareQaoaClient registers.
inline constexpr char kParameters[] = R"(The parameter class of the client.

:type: :class:`~kestrin.client.{client}Parameters`
)";

inline constexpr char kVersion[] = R"(The version string of the kestrin.qaoa library.

:type: str
)";

inline constexpr char kNumBits[] = R"(The maximum number of available variables.

:type: int
)";

inline constexpr char kTotalTime[] =
    R"(Time of the whole QAOA run, tuning plus measurement, measured in seconds.

:type: float
)";

inline constexpr char kClassicalOptimizationTime[] =
    R"(Time spent tuning the QAOA parameters with the classical optimizer, measured in seconds.

:type: float
)";

/// The example of the shared `solve` text; {device}: the device and backend
/// lines of the Qiskit client, empty for Qulacs.
inline constexpr char kSolveExample[] = R"(        >>> from kestrin import BinarySymbolGenerator
        >>> from kestrin.client import {client}
        >>> gen = BinarySymbolGenerator()
        >>> q = gen.array(3)
        >>> f = 2 * q[0] * q[1] - q[0] - q[2] + 1
        >>> client = {client}(){device}
        >>> client.parameters.shots = 1024
        >>> client.parameters.reps = 10
        >>> result = client.solve(f)
        >>> [f"energy = {s.energy}, q = {q.decode(s.values)}, frequency = {s.frequency}" for s in result]
)";

// The double colon, the blank line and the deeper indent make the pip commands a literal block in
// reStructuredText; without the indent they would run together as prose.
inline constexpr char kDevice[] = R"(The device type: CPU, GPU or QPU.

CPU and GPU run the Qiskit built-in simulator AerSimulator on that device; QPU uses an IBM Quantum machine.

Note:
    GPU simulation needs the package qiskit-aer replaced by qiskit-aer-gpu::

        pip uninstall qiskit-aer
        pip install qiskit-aer-gpu

Default: CPU

:type: str
)";

inline constexpr char kToken[] =
    R"(The API token of an IBM Quantum account. Required to run on a real device or on a simulator that mimics one.

Default: None

:type: str
)";

inline constexpr char kBackend[] = R"(The name of the backend.

An IBM Quantum machine name (for example ibmq_bogota) runs on that machine, or on a local simulator mimicking it; any other value is passed to AerSimulator as its simulation method. None with a valid token selects the least busy backend with enough qubits for the problem; None without a token selects the method "automatic" for CPU and GPU.

Note:
    The GPU device supports only the statevector, density matrix and unitary methods.

Default: None

:type: str
)";

}  // namespace qaoa_doc

}  // namespace libtarro::python
