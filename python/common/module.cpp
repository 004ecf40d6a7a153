#include "python/common/common.hpp"
#include "python/common/declarations.hpp"
#include "python/common/module_entry.hpp"

namespace {

PyModuleDef kestrin_definition;

void DeclareModule(py::module_& m) {
    using namespace libtarro::python;
    m.attr("__version__") = "0.12.1";
    py::module_ constraint = CreateSubmodule(m, "constraint");
    py::module_ client = CreateSubmodule(m, "client");
    DeclarePoly(m, "Poly");
    DeclareConstraint(m, constraint, "Constraint");
    DeclareQuadraticModel(m, "QuadraticModel");
    DeclareSolver(m, "Solver");
    DeclareMatrix(m, "Matrix");
    DeclareArray(m, constraint, "Array");
    DeclareVolmoraClient(client, "VolmoraClient");
    DeclareFujitsuClient(client, "Fujitsu", "Client");
    DeclareFujitsuDA3Client(client, "Fujitsu", "Client");
    DeclareFujitsuDA4Client(client, "Fujitsu", "Client");
    DeclareToshibaSbmClient(client, "ToshibaClient");
    DeclareToshibaSqbm2Client(client, "ToshibaSQBM2Client");
    DeclareHitachiClient(client, "HitachiClient");
    DeclareQiskitClient(client, "QiskitClient");
    DeclareQulacsClient(client, "QulacsClient");

    // The `ocean` submodule comes after the Qulacs client and before the
    // clients that live in it; the clients declared after those live in
    // `client` again.
    py::module_ ocean = CreateSubmodule(client, "ocean");
    DeclareDWaveSamplerClient(ocean, "DWaveSamplerClient");
    DeclareLeapHybridSamplerClient(ocean, "LeapHybridSamplerClient");
    DeclareABSClient(client, "ABSClient");
    DeclareGurobiClient(client, "GurobiClient");
    DeclareNECClient(client, "NECClient");

    DeclareLoader(m);

    // Second names of the D-Wave sampler classes, in `client`.
    client.attr("DWaveClient") = ocean.attr("DWaveSamplerClient");
    client.attr("DWaveClientQuantumSolverParameters") =
        ocean.attr("DWaveSamplerClientQuantumSolverParametersOcean");
    client.attr("DWaveClientResult") = ocean.attr("DWaveSamplerClientResult");
    client.attr("DWaveClientResultTiming") = ocean.attr("DWaveSamplerClientResultTiming");
}

}  // namespace

extern "C" PYBIND11_EXPORT PyObject* PyInit_kestrin() {
    return libtarro::python::RunModuleEntry(&kestrin_definition, "kestrin", DeclareModule);
}
