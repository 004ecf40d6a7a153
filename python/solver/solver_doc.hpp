#pragma once
// Help texts of the class `Solver`.

#include <string>

#include "python/common/docstrings.hpp"

namespace libtarro::python {

inline Docstrings MakeSolverDocstrings() {
    Docstrings docs;
    docs.Add("__class__",
             "A class that provides an interface for solving input and logical models with a "
             "specified client.\nThe ``solver`` class abstracts the hardware specifications of the "
             "Ising machines and provides an interface that integrates the differences among "
             "various Ising machine clients.\n\nNote:\n    Acceptable clients are described in the "
             ":ref:`references<client-top>`\n");
    docs.Add("__init__", "__init__(client=None)",
             std::string(
                 "Constructor\n\nArgs:\n    client (``client``, optional): Client object. Defaults "
                 "to ``None``.\n    chain_strength (float/optional): A parameter for controlling "
                 "the quadratic interactions within the connected physical bits of a given solver "
                 "for forming chains. It is set to 1.0 by default.\n\n.. admonition:: Example\n\n "
                 "   .. code-block:: python\n\n        from kestrin import BinarySymbolGenerator, "
                 "Solver\n        from kestrin.client import VolmoraClient\n\n        gen = "
                 "BinarySymbolGenerator()\n        q = gen.array(3)\n        f = 2 * q[0] * q[1] * "
                 "q[2] - q[0] * q[1] + q[2] + 1\n\n        client = VolmoraClient()\n") +
                 "        client.token = \"" + std::string(32, 'x') + "\"\n" +
                 "        client.parameters.timeout = 1000  # timeout 1second\n\n        solver = "
                 "Solver(client)\n        result = solver.solve(f)\n\n    >>> f\n    2 q_0 q_1 q_2 "
                 "- q_0 q_1 + q_2 + 1\n    >>> [f\"energy = {s.energy}, q = "
                 "{q.decode(s.values)}\" for s in result]\n    ['energy = 0.0, q = [1. 1. 0.]']\n");
    docs.Add(
        "solve", "solve(*args, **kwargs)",
        "Solve a given input or logical model.\n\n    .. rubric:: Overloads:\n\n    *  "
        "solve(*model*)\n    *  solve(*poly*)\n    *  solve(*matrix*, *constant*)\n    *  "
        "solve(*constraint*)\n\n    Args:\n        model (:obj:`BinaryQuadraticModel`, "
        ":obj:`BinaryIntQuadraticModel`, :obj:`IsingQuadraticModel` or "
        ":obj:`IsingIntQuadraticModel`):\n            * Input quadratic model.\n        poly "
        "(:obj:`BinaryPoly`, :obj:`BinaryIntPoly`, :obj:`IsingPoly` or :obj:`IsingIntPoly`):\n "
        "           * Input polynomial. It is internally converted to a Quadratic Model.\n        "
        "matrix (:obj:`BinaryMatrix`, :obj:`BinaryIntMatrix`, :obj:`IsingMatrix` or "
        ":obj:`IsingIntMatrix`):\n            * Input matrix. It is internally converted to a "
        "Quadratic Model.\n        constant (:obj:`int` or :obj:`float`, optional):\n            * "
        "A constant value added to the above matrix. The type is according to the coefficients "
        "of the matrix.\n        constraint (:obj:`BinaryConstraint`, :obj:`BinaryConstraintTerm`, "
        ":obj:`BinaryConstraints`, :obj:`BinaryIntConstraint`, :obj:`BinaryIntConstraintTerm` or "
        ":obj:`BinaryIntConstraints`):\n            * Input constraint(s).\n\n    Returns:\n       "
        " :class:`~kestrin.client.SolverResult`: Solver's result class whose type is depending "
        "on the client. See :ref:`client-top` for each client's ClientResult class for further "
        "details.\n\n");
    docs.Add("client_result", "",
             "Gives the result class of the physical model, returned by the client used as the "
             "driver for the solver class.\nFor more details, see the result class of the client "
             "used for the driver. For example, :obj:`~kestrin.client.VolmoraClientResult` if "
             "Kestrin Annealing Engine client is used.\n");
    docs.Add("logical_result", "",
             "Gives the result class of the logical model.\nThe result of the logical model is the "
             "one before the filtering based on constraints.\n\n:type: "
             ":obj:`~kestrin.LogicalResult`\n");
    docs.Add("client", "",
             "A client class of Kestrin SDK.\nSelect one client class from :ref:`reference of "
             "clients <client-top>`.\n");
    docs.Add("embedding_time_limit", "", "");
    docs.Add("chain_strength", "",
             "A parameter for controlling the quadratic interactions within the connected physical "
             "bits of a given solver for forming chains.\nSet to 1.0 by default.\n\n:type: "
             ":obj:`float`\n");
    docs.Add("filter_solution", "",
             "Boolean value that specifies whether the solutions are filtered based on given "
             "constraints.\nSet to :obj:`True` by default.\nIf set to :obj:`False`, the solutions "
             "that do not satisfy the constraint condtions will also be output.\n\n:type: "
             ":obj:`bool`\n");
    docs.Add("sort_solution", "",
             "Boolean value that specify whether the output solutions are sorted in order of best "
             "solution first.\nSet to :obj:`True` by default. If set to :obj:`False`, solutions "
             "are output in the order given by the Ising machine used as the driver.\n\n:type: "
             ":obj:`bool`\n");
    docs.Add("deduplicate", "",
             "Boolean value that specifies whether to output identical solutions found in the "
             "calculation.\nWhen set to :obj:`True`, only one of multiple identical solutions will "
             "be output. When set to :obj:`False`, all of multiple identical solutions will be "
             "output.\nSet to :obj:`True` by default.\n\n:type: :obj:`bool`\n");
    docs.Add("execution_time", "",
             "The execution time in the most recent job, measured in milliseconds.\n\n:type: "
             ":obj:`int`\n");
    return docs;
}

}  // namespace libtarro::python
