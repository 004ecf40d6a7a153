/*
 * Builds the help texts of the four quadratic model classes and registers those classes after the
 * enum they depend on. DeclareQuadraticModel first asks MakeQuadraticModelDocstrings for one table
 * per class, made by running the shared templates through FormatDocstring with that class's row of
 * ClassValues. The rows, the tables and the four class declarations are tied together only by
 * their index, so all three must keep the same order.
 */
#include "python/model/model.hpp"

#include <array>
#include <boost/format.hpp>
#include <string>

#include "core/quadratizer.hpp"
#include "python/common/common.hpp"
#include "python/common/declarations.hpp"
#include "python/model/model_doc.hpp"

namespace libtarro::python {

namespace {

/// The fifteen per-class values of the text templates (python/model/model_doc.hpp).
using FillValues = std::array<std::string, 15>;

std::array<FillValues, 4> const& ClassValues() {
    // A value's position is its placeholder number: the first string fills %1%, the fifteenth
    // %15%. A row with too few strings still compiles and leaves the last ones empty, so count
    // them after an edit. Multi-line matrix values carry their own indent after each newline,
    // because the template indents only the first line of an inserted value.
    static std::array<FillValues, 4> const values = {{
        {"Binary", "", "float", "([[0, 1, 2],\n     [0, 0, 3],\n     [0, 0, 0]], 4.0)",
         "q_0 q_1 + q_0 q_2 - q_0 q_3 + q_1 q_2 - q_1 q_3 - q_2 q_3 + q_3", "0", "q", "QUBO",
         "q_0 + q_1 + 1.000000", "([[-1, 1, 2],\n     [0, 0, 3],\n     [0, 0, 0]], 5.0)", "real",
         " or :class:`BinaryIntPoly`", " or :class:`BinaryIntMatrix`",
         ", :class:`BinaryIntConstraint`, or :class:`BinaryIntConstraints`", ", :obj:`float`"},
        {"Binary", "Int", "int", "([[0, 1, 2],\n     [0, 0, 3],\n     [0, 0, 0]], 4)",
         "q_0 q_1 + q_0 q_2 - q_0 q_3 + q_1 q_2 - q_1 q_3 - q_2 q_3 + q_3", "0", "q", "QUBO",
         "q_0 + q_1 + 1", "([[-1, 1, 2],\n     [0, 0, 3],\n     [0, 0, 0]], 5)", "integer", "", "",
         "", ""},
        {"Ising", "", "float", "([[0, 1, 2],\n     [0, 0, 3],\n     [0, 0, 0]], 4.0)",
         "s_0 s_1 + s_0 s_2 - 2.000000 s_0 s_3 + s_1 s_2 - 2.000000 s_1 s_3 - 2.000000 s_2 s_3 + "
         "s_0 + s_1 + s_2 - 2.000000 s_3 + 3.000000",
         "-1", "s", "Ising", "s_0 + s_1 - s_2 + 2.000000",
         "([[-2, 1, 2],\n     [0, 0, 3],\n     [0, 0, 0]], 6.0)", "real",
         " or :class:`IsingIntPoly`", " or :class:`IsingIntMatrix`",
         ", :class:`IsingIntConstraint`, or :class:`IsingIntConstraints`", ", :obj:`float`"},
        {"Ising", "Int", "int", "([[0, 1, 2],\n     [0, 0, 3],\n     [0, 0, 0]], 4)",
         "s_0 s_1 + s_0 s_2 - 2 s_0 s_3 + s_1 s_2 - 2 s_1 s_3 - 2 s_2 s_3 + s_0 + s_1 + s_2 - 2 "
         "s_3 + 3",
         "-1", "s", "Ising", "s_0 + s_1 - s_2 + 2",
         "([[-2, 1, 2],\n     [0, 0, 3],\n     [0, 0, 0]], 6)", "integer", "", "", "", ""},
    }};
    return values;
}

}  // namespace

std::string FormatDocstring(std::string const& text, FillValues const& values) {
    boost::format format(text);
    // Every template is fed all fifteen values although it may use only a few. A text whose
    // highest placeholder is %8% would otherwise throw at the ninth value, so that one error bit
    // is cleared. Other format errors still throw, which exposes a broken template when the module
    // is loaded.
    format.exceptions(boost::io::all_error_bits ^ boost::io::too_many_args_bit);
    for (auto const& value : values) format % value;
    return format.str();
}

std::array<Docstrings, 4> MakeQuadraticModelDocstrings() {
    namespace d = model_doc;
    struct Entry {
        char const* member;
        char const* signature;
        char const* text;
    };
    static constexpr Entry entries[] = {
        {"__class__", nullptr, d::kClass},
        {"__init__", d::kInitSignature, d::kInit},
        {"input_constraints", nullptr, d::kInputConstraints},
        {"input_poly", nullptr, d::kInputPoly},
        {"logical_mapping", nullptr, d::kLogicalMapping},
        {"logical_matrix", nullptr, d::kLogicalMatrix},
        {"logical_model_matrix", nullptr, d::kLogicalModelMatrix},
        {"logical_model_poly", nullptr, d::kLogicalModelPoly},
        {"logical_poly", nullptr, d::kLogicalPoly},
        {"num_input_vars", nullptr, d::kNumInputVars},
        {"num_logical_vars", nullptr, d::kNumLogicalVars},
    };
    std::array<Docstrings, 4> tables;
    for (auto const& entry : entries) {
        for (std::size_t k = 0; k < tables.size(); ++k) {
            std::string filled = FormatDocstring(entry.text, ClassValues()[k]);
            // Only the constructor entry brings its own signature line, which is stored as it
            // stands, without passing through the formatter.
            if (entry.signature != nullptr) {
                tables[k].Add(entry.member, entry.signature, filled);
            } else {
                tables[k].Add(entry.member, std::move(filled));
            }
        }
    }
    // This text has no placeholders, so the four tables receive it unformatted.
    for (auto& table : tables) table.Add("input_matrix", d::kInputMatrix);
    return tables;
}

void DeclareQuadraticModel(py::module_& m, std::string const& name) {
    // The enum must be registered before the classes: their constructors use one of its values as
    // a default argument, which pybind11 converts to a Python object during registration.
    py::enum_<QuadratizationMethod>(m, "QuadratizationMethod")
        .value("ISHIKAWA", QuadratizationMethod::ISHIKAWA)
        .value("ISHIKAWA_KZFD", QuadratizationMethod::ISHIKAWA_KZFD)
        .value("SUBSTITUTION", QuadratizationMethod::SUBSTITUTION)
        .value("SUBSTITUTION_KZFD", QuadratizationMethod::SUBSTITUTION_KZFD)
        .value("DEFAULT", QuadratizationMethod::DEFAULT);

    // The tables live only while the classes are declared; the registered
    // functions keep copies of their texts.
    std::array<Docstrings, 4> docs = MakeQuadraticModelDocstrings();
    // With name "QuadraticModel" this registers BinaryQuadraticModel. The templates spell that
    // ending out literally, so another name would no longer match the examples in the help texts.
    DeclareQuadraticModelClass<Binary, double>(m, "Binary" + name, docs[0]);
    DeclareQuadraticModelClass<Binary, int>(m, "BinaryInt" + name, docs[1]);
    DeclareQuadraticModelClass<Ising, double>(m, "Ising" + name, docs[2]);
    DeclareQuadraticModelClass<Ising, int>(m, "IsingInt" + name, docs[3]);
}

}  // namespace libtarro::python
