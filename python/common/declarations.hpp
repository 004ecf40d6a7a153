#pragma once
// The declaration routines the module entry calls, in the order it calls them.

#include <string>

#include "python/common/common.hpp"

namespace libtarro::python {

/// `BinaryPoly`, `BinaryIntPoly`, `IsingPoly`, `IsingIntPoly` (each prefix +
/// `name`) and the module function `replace_all`.
void DeclarePoly(py::module_& m, std::string const& name);

/// The enum `InequalityFormulation` (also `IntegerEncodingMethod`), the
/// constraint, term, term-reference and list classes of the four polynomial
/// types (prefix + `name`), and the `constraint` submodule's functions.
void DeclareConstraint(py::module_& m, py::module_& constraint_module, std::string const& name);

/// The enum `QuadratizationMethod` and the four quadratic model classes (prefix +
/// `name`).
void DeclareQuadraticModel(py::module_& m, std::string const& name);

/// `less_equal`, `greater_equal` and `clamp` in the `constraint` submodule, one
/// overload per polynomial type (Binary, BinaryInt, Ising, IsingInt). Called by
/// `DeclareConstraint` once `InequalityFormulation` is registered (the
/// arguments' default needs it).
void DeclareFormulations(py::module_& constraint_module);

/// The class `name` (the solver over the client variant), then the result
/// classes through `DeclareResults`.
void DeclareSolver(py::module_& m, std::string const& name);

/// `BinaryMatrix`, `BinaryIntMatrix`, `IsingMatrix`, `IsingIntMatrix` (each
/// prefix + `name`) and `convert_to_matrix`.
void DeclareMatrix(py::module_& m, std::string const& name);

/// The solver's result classes in `m`: LogicalResultInt, SolverResultInt,
/// LogicalSolutionInt, SolverSolutionInt, then the same without "Int". Called
/// once, by the Solver declaration right after it has registered `Solver`.
void DeclareResults(py::module_& m);

/// The annealing-engine client classes in the client submodule: `name`,
/// `name` + "Parameters", "ParametersOutputs", "Result", "ResultTiming",
/// "ResultExecutionParameters", and `ClientSolution` when it is the first client
/// declaration. Installs the Python warning hook first.
void DeclareVolmoraClient(py::module_& client, std::string const& name);

/// The eight Digital Annealer client families of API versions 1 and 2 in the
/// client submodule, in the order DAPTSolver, DA2PTSolver, DASolverExpert,
/// DA2SolverExpert, DAMixedModeSolver, DA2MixedModeSolver, DASolver,
/// DA2Solver: each a parameter class, the client (prefix + variant + suffix),
/// its "Result", "ResultTimingDetailed" and "ResultTiming" classes.
void DeclareFujitsuClient(py::module_& client, std::string const& prefix,
                          std::string const& suffix);

/// The Digital Annealer V3 client classes in the client submodule: the
/// parameters ("Fujitsu" + "DA3SolverClientParameters"), the client (prefix +
/// "DA3Solver" + suffix), its "ResultProgress", "Result", `ClientSolution`
/// when it is the first client declaration, and "ResultTiming".
void DeclareFujitsuDA3Client(py::module_& module, std::string const& prefix,
                             std::string const& suffix);

/// The same classes of the V4 client ("DA4").
void DeclareFujitsuDA4Client(py::module_& module, std::string const& prefix,
                             std::string const& suffix);

/// The Hitachi CMOS annealer client classes in the client submodule: `name`
/// + "ParametersOutputs", + "Parameters", `name`, + "Result", `ClientSolution`
/// when it is the first client declaration, + "ResultTiming".
void DeclareHitachiClient(py::module_& client, std::string const& name);

/// The QAOA client classes in the client submodule: `name`, `name` +
/// "Parameters", "Result", "ResultTiming", and `ClientSolution` when it is the
/// first client declaration.
void DeclareQiskitClient(py::module_& client, std::string const& name);
void DeclareQulacsClient(py::module_& client, std::string const& name);

/// The Gurobi client classes in the client submodule: `name` + "Parameters",
/// `name`, "Result", `ClientSolution` when it is the first client declaration,
/// "ResultTiming" and "ResultStatus".
void DeclareGurobiClient(py::module_& client, std::string const& name);

/// The Toshiba SBM client classes in the client submodule: `name` + "Parameters",
/// `name`, "StatisticalInformation", "Result", `ClientSolution` when it is the
/// first client declaration, "ResultTiming", "TspData", "QapData", "ShiftData".
void DeclareToshibaSbmClient(py::module_& client, std::string const& name);

/// The Toshiba SQBM+ client classes in the client submodule: `name` +
/// "Parameters", `name`, "Result", `ClientSolution` when it is the first client
/// declaration, "ResultTiming", "ResultParameters", "ResultOthersSolution".
void DeclareToshibaSqbm2Client(py::module_& client, std::string const& name);

/// The polynomial array and view classes of the four kinds (prefix + "Poly" +
/// `name`), `MAX_VIEW_NEST_DEPTH`, `einsum`, `newaxis`, the symbol generators
/// with `gen_symbols`, `decode_solution`, and the array forms of the module
/// and `constraint` functions.
void DeclareArray(py::module_& m, py::module_& constraint, std::string const& name);

/// The model-file functions `load_lp`, `save_lp`, `load_qplib` and
/// `save_qplib` in `m`. Called last: their defaults are objects of the enums
/// `InequalityFormulation` and `QuadratizationMethod`.
void DeclareLoader(py::module_& m);

/// The ABS QUBO solver client classes in the client submodule: `name` +
/// "Parameters", `name`, "Result", `ClientSolution` when it is the first client
/// declaration, and "ResultTiming".
void DeclareABSClient(py::module_& client, std::string const& name);

/// The NEC vector annealing client classes in the client submodule: `name` +
/// "Parameters", `name`, "SolutionInfo", "Result", `ClientSolution` when it is
/// the first client declaration, and "ResultTiming".
void DeclareNECClient(py::module_& client, std::string const& name);

/// The D-Wave QPU sampler classes in the `ocean` submodule: `name` + the
/// parameters type's name, `name`, "Result", `ClientSolution` when it is the
/// first client declaration, and "ResultTiming".
void DeclareDWaveSamplerClient(py::module_& ocean, std::string const& name);

/// The Leap hybrid classes in the `ocean` submodule, named as the sampler's.
void DeclareLeapHybridSamplerClient(py::module_& ocean, std::string const& name);

}  // namespace libtarro::python
