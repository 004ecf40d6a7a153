/*
 * Hands the binding code its help texts as data. A caller picks one of two factories, passes the
 * client's default endpoint and gets back a DA34Docstrings with five separate tables. Both
 * factories return the same struct, so one shared declaration routine can serve either client. The
 * long texts in doc::da34 are inline constexpr arrays, so several source files can include the
 * header without duplicate definitions.
 */
#pragma once
// Help texts of the Digital Annealer V3 and V4 client classes. The V4 client,
// result, progress and timing texts are the V3 texts with the version names
// replaced (`ToDA4`), except three texts of its own; each client has its own
// parameter texts. Texts only, no logic.

#include <string>

#include "python/common/docstrings.hpp"

namespace libtarro::python {

/// The tables of one client declaration, in declaration order.
struct DA34Docstrings {
    Docstrings parameters;
    Docstrings client;
    Docstrings progress;
    Docstrings result;
    Docstrings timing;
};

DA34Docstrings MakeDA3Docstrings(std::string const& default_url);
// Takes and returns the same types as its V3 counterpart; DeclareFujitsuDA4Client passes
// Client::vendor_url in and hands the result straight to da34::DeclareFamily.
DA34Docstrings MakeDA4Docstrings(std::string const& default_url);

namespace doc::da34 {

inline constexpr char kReference[] =
    "https://portal.aispf.global.fujitsu.com/apidocs/v3/da-qubo-v3-ja.html";

// The sample output follows from f: q = [0, 0, 1, 1] gives 0 - 1 + 1 = 0 and all zeros gives 1, so
// a change to f means new output lines. The raw literal ends at the first closing parenthesis
// directly followed by a double quote, so the text must not contain that pair.
inline constexpr char kSolve[] = R"(Solves a given polynomial or matrix model.

.. rubric:: Overloads:

* .. method:: solve(poly)
     :noindex:
* .. method:: solve(matrix, constant)
     :noindex:

Args:
    poly(:obj:`~kestrin.BinaryPoly`, :obj:`~kestrin.BinaryIntPoly`, :obj:`~kestrin.IsingPoly` or :obj:`~kestrin.IsingIntPoly`):
        * Input polynomial model
    matrix (:obj:`~kestrin.BinaryMatrix`, :obj:`~kestrin.BinaryIntMatrix`, :obj:`~kestrin.IsingMatrix` or :obj:`~kestrin.IsingIntMatrix`):
        * Input matrix model
    constant (:obj:`int` or :obj:`float`, optional):
        * A constant value to be added to the above matrix. The type is set in accordance with the coefficients of the matrix.

Returns:
    :class:`~kestrin.client.FujitsuDA3SolverClientResult`: The result class of FujitsuDA3Solver client is returned.

.. admonition:: Example

    .. code-block:: python

        from kestrin import BinarySymbolGenerator
        from kestrin.client import FujitsuDA3SolverClient

        gen = BinarySymbolGenerator()
        q = gen.array(4)
        f = 2 * q[0] * q[1] - q[2] * q[3] + 1

        client = FujitsuDA3SolverClient()
        client.token = "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
        client.parameters.time_limit_sec = 1
        result = client.solve(f)

    .. code-block:: python

        >>> f
        2 q_0 q_1 - q_2 q_3 + 1
        >>> for s in result:
        ...     print(f"energy = {s.energy}, q = {q.decode(s.values)}")
        energy = 0.0, q = [0. 0. 1. 1.]
        energy = 0.0, q = [1. 0. 1. 1.]
        energy = 0.0, q = [0. 1. 1. 1.]
        energy = 1.0, q = [0. 0. 0. 0.]
)";

// A template with two slots: %1% stands where the client class name goes and %2% where the
// dictionary parameter goes, so both must be filled before the text is shown. The sample energies
// follow from f: q = [1, 0, 1] gives 0 - 1 - 1 + 1 = -1, and all zeros gives 1.
inline constexpr char kConfigExample[] = R"(
.. admonition:: Example

    .. code-block:: python

        from kestrin import BinarySymbolGenerator
        from kestrin.client import %1%

        gen = BinarySymbolGenerator()
        q = gen.array(3)
        f = 2 * q[0] * q[1] - q[0] - q[2] + 1

        client = %1%()
        client.token = "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
        client.parameters.time_limit_sec = 1
        client.parameters.%2% = {"0": True, "4": False}
        result = client.solve(f)

    .. code-block:: python

        >>> for s in result:
        ...     print(f"energy = {s.energy}, q = {q.decode(s.values)}")
        energy = -1.0, q = [1. 0. 1.]
        energy = 1.0, q = [0. 0. 0.]

Note:
    Modifying each element of ``%2%`` by direct reference is not supported.
    To replace elements, the entire dictionary has to be redefined.

    .. code-block:: python

        >>> client = %1%("xxxxxxxx")
        >>> client.parameters.%2% = {"0": True, "1": True}
        >>> client.parameters.%2%["0"] = False
        >>> client.parameters.%2%
        {'0': True, '1': True}
        >>> client.parameters.%2% = {"0": False, "1": False}
        >>> client.parameters.%2%
        {'0': False, '1': False}
)";

}  // namespace doc::da34

}  // namespace libtarro::python
