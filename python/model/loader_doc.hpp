#pragma once
// Help texts of the model-file functions. Texts only, no logic.

namespace libtarro::python::loader_doc {

inline constexpr char kLoadLp[] = R"(Load model from an LP file.

Args:
    path (:obj:`str`): The path to the LP file.
    inequality_formulation_method (:class:`~kestrin.InequalityFormulation`): The method to use to formulate inequalities.
    quadratization_method (:class:`~kestrin.QuadratizationMethod`): The method to use to lower the degree of higher order polynomials.

Returns:
    :obj:`tuple`: tuple containing:

    * :class:`~kestrin.BinaryQuadraticModel`: The model converted from the file.
    * :obj:`dict`: The dictionary whose keys are varaible names in the file and values are indices of the variables in the model.
)";

inline constexpr char kSaveLp[] = R"(Save model to an LP file.

Args:
    model (:class:`~kestrin.BinaryQuadraticModel`): The model to save.
    path (:obj:`str`): The path to the LP file.
)";

inline constexpr char kLoadQplib[] = R"(Load model from a QPLIB file.

Args:
    path (:obj:`str`): The path to the QPLIB file.
    inequality_formulation_method (:class:`~kestrin.InequalityFormulation`): The method to use to formulate inequalities.
    quadratization_method (:class:`~kestrin.QuadratizationMethod`): The method to use to lower the degree of higher order polynomials.

Returns:
    :obj:`tuple`: tuple containing:

    * :class:`~kestrin.BinaryQuadraticModel`: The model converted from the file.
    * :obj:`dict`: The dictionary whose keys are varaible names in the file and values are indices of the variables in the model.
)";

inline constexpr char kSaveQplib[] = R"(Save model to a QPLIB file.

Args:
    model (:class:`~kestrin.BinaryQuadraticModel`): The model to save.
    path (:obj:`str`): The path to the QPLIB file.
)";

}  // namespace libtarro::python::loader_doc
