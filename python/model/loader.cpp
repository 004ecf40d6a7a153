#include "python/common/common.hpp"

#include <string>

#include "loader/loader.hpp"
#include "python/common/declarations.hpp"
#include "python/common/docstrings.hpp"
#include "python/model/loader_doc.hpp"

namespace libtarro::python {

void DeclareLoader(py::module_& m) {
    namespace d = loader_doc;
    Docstrings docs;
    docs.Add("load_lp", "", d::kLoadLp)
        .Add("save_lp", "", d::kSaveLp)
        .Add("load_qplib", "", d::kLoadQplib)
        .Add("save_qplib", "", d::kSaveQplib);

    // The defaults are enum objects, so the enum classes must be registered.
    m.def("load_lp", &loader::LoadLp, py::arg("path"),
          py::arg("inequality_formulation_method") = InequalityFormulation::Default,
          py::arg("quadratization_method") = QuadratizationMethod::DEFAULT, docs.Get("load_lp"));
    // The callee works on its own copy: the caller's model keeps no logical
    // polynomial built for the file.
    m.def(
        "save_lp",
        [](loader::BinaryModel const& model, std::string const& path) {
            loader::SaveLp(model, path);
        },
        py::arg("model"), py::arg("path"), docs.Get("save_lp"));
    m.def("load_qplib", &loader::LoadQplib, py::arg("path"),
          py::arg("inequality_formulation_method") = InequalityFormulation::Default,
          py::arg("quadratization_method") = QuadratizationMethod::DEFAULT, docs.Get("load_qplib"));
    m.def("save_qplib", &loader::SaveQplibModel, py::arg("model"), py::arg("path"),
          docs.Get("save_qplib"));
}

}  // namespace libtarro::python
