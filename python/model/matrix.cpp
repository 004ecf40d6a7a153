// Declaration of the four matrix classes and of convert_to_matrix.

#include "python/model/matrix.hpp"

#include <array>
#include <boost/format.hpp>
#include <iostream>
#include <string>

#include "matrix/poly_conversion.hpp"
#include "python/common/common.hpp"
#include "python/common/declarations.hpp"
#include "python/common/docstrings.hpp"
#include "python/model/matrix_doc.hpp"

namespace libtarro::python {
namespace {

/// The per-class arguments of the member templates, %1% to %12%.
using TemplateArguments = std::array<std::string, 12>;

/// A template filled with the arguments; arguments the template does not use are
/// no error. Any other formatting error is reported on stderr and the text
/// formatted so far is used, so that a bad template cannot stop the module load.
std::string FillTemplate(char const* text, TemplateArguments const& arguments) {
    boost::format format(text);
    format.exceptions(boost::io::all_error_bits ^ boost::io::too_many_args_bit);
    try {
        for (auto const& argument : arguments) format % argument;
    } catch (std::exception const&) {
        std::cerr << "too many arguments: format-string referred to fewer arguments than were "
                     "passed"
                  << text << "\n";
    }
    try {
        return format.str();
    } catch (std::exception const&) {
        return text;
    }
}

struct ClassSpec {
    char const* prefix;  // "Binary", "BinaryInt", ...
    char const* key;     // kind type name + element type name, suffix of every table key
    char const* first_line;
    char const* model;     // the model paragraph
    char const* matrix;    // "Q" or "J"
    char const* variable;  // "q" or "s"
    TemplateArguments arguments;
};

std::string ClassText(ClassSpec const& c) {
    return std::string(c.first_line) + "\n\n" + c.model + "\n\n" +
           "    This class denotes the upper triangular matrix representation of :math:`" +
           c.matrix + "`.\n\n    Note:\n        In the descriptions of class methods, :math:`" +
           c.matrix + "` and :math:`" + c.variable +
           "` are the matrix and the vector this class represents, respectively.\n\n" +
           doc::kClassOperators;
}

}  // namespace

void DeclareMatrix(py::module_& m, std::string const& name) {
    using namespace doc;
    std::array<ClassSpec, 4> const specs = {{
        {"Binary",
         "libtarro::Binarydouble",
         "Upper triangular matrix representation of QUBO model with real coefficients.",
         kQuboModel,
         "Q",
         "q",
         {"Binary", "", "q", ".000000", kQuboEnergy, ".0", kExampleQuboToIsing, kExampleCopy,
          "real", kQuboDomain, kQuboToIsingParagraph, ""}},
        {"BinaryInt",
         "libtarro::Binaryint",
         "Upper triangular matrix representation of QUBO model with integer coefficients.",
         kQuboModel,
         "Q",
         "q",
         {"Binary", "Int", "q", "", kQuboEnergy, "", kExampleQuboToIsingInt, kExampleCopyInt,
          "integer", kQuboDomain, kQuboToIsingParagraph, ""}},
        {"Ising",
         "libtarro::Isingdouble",
         "Upper triangular matrix representation of the Ising model with real coefficients.",
         kIsingModel,
         "J",
         "s",
         {"Ising", "", "s", ".000000", kIsingEnergy, ".0", kExampleCopy, kExampleIsingToQubo,
          "real", kIsingDomain, "", kIsingToQuboParagraph}},
        {"IsingInt",
         "libtarro::Isingint",
         "Upper triangular matrix representation of the Ising model with integer coefficients.",
         kIsingModel,
         "J",
         "s",
         {"Ising", "Int", "s", "", kIsingEnergy, "", kExampleCopyInt, kExampleIsingToQuboInt,
          "integer", kIsingDomain, "", kIsingToQuboParagraph}},
    }};

    // Every class exists before any member is bound, so that signatures and
    // cross-class overloads find one another.
    py::class_<QuboMatrix<double>> binary(m, (specs[0].prefix + name).c_str());
    py::class_<QuboMatrix<int>> binary_int(m, (specs[1].prefix + name).c_str());
    py::class_<IsingMatrix<double>> ising(m, (specs[2].prefix + name).c_str());
    py::class_<IsingMatrix<int>> ising_int(m, (specs[3].prefix + name).c_str());

    struct Member {
        char const* name;
        char const* signature;  // first line of the text, or nullptr
        char const* text;
    };
    Member const members[] = {
        {"__init__", "__init__(size)", kMatrixInit},
        {"evaluate", "evaluate(self , object)", kMatrixEvaluate},
        {"to_IsingMatrix", nullptr, kMatrixToIsingMatrix},
        {"to_Poly", nullptr, kMatrixToPoly},
        {"to_BinaryMatrix", nullptr, kMatrixToBinaryMatrix},
        {"resize", nullptr, kMatrixResize},
        {"size", nullptr, kMatrixSize},
    };
    Docstrings class_docs;
    for (auto const& spec : specs)
        class_docs.Add(std::string("__class__") + spec.key, ClassText(spec));
    for (auto const& member : members) {
        for (auto const& spec : specs) {
            std::string const filled = FillTemplate(member.text, spec.arguments);
            class_docs.Add(member.name + std::string(spec.key),
                           member.signature ? member.signature : "", filled);
        }
    }
    Docstrings module_docs;
    module_docs.Add("convert_to_matrix", "convert_to_matrix(poly, size = None)", kConvertToMatrix);

    py::options options;
    options.disable_function_signatures();

    binary.attr("__doc__") = class_docs.Get(std::string("__class__") + specs[0].key);
    DefBinaryMatrix(binary, class_docs, specs[0].key);
    binary_int.attr("__doc__") = class_docs.Get(std::string("__class__") + specs[1].key);
    DefBinaryIntMatrix(binary_int, class_docs, specs[1].key);
    ising.attr("__doc__") = class_docs.Get(std::string("__class__") + specs[2].key);
    DefIsingMatrix(ising, class_docs, specs[2].key);
    ising_int.attr("__doc__") = class_docs.Get(std::string("__class__") + specs[3].key);
    DefIsingIntMatrix(ising_int, class_docs, specs[3].key);

    auto const def_convert = [&]<class V, class C>(std::type_identity<Poly<V, C>>) {
        m.def(
            "convert_to_matrix",
            [](Poly<V, C> const& poly, std::size_t size) { return convert_to_matrix(poly, size); },
            py::arg("poly"), py::arg("size"), module_docs.Get("convert_to_matrix"));
        m.def(
            "convert_to_matrix", [](Poly<V, C> const& poly) { return convert_to_matrix(poly); },
            py::arg("poly"), "");
    };
    def_convert(std::type_identity<Poly<Binary, double>>{});
    def_convert(std::type_identity<Poly<Binary, int>>{});
    def_convert(std::type_identity<Poly<Ising, double>>{});
    def_convert(std::type_identity<Poly<Ising, int>>{});
}

}  // namespace libtarro::python
