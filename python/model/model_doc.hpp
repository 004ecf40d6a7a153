/*
 * Holds the help texts that the four model classes share, written once with numbered gaps instead
 * of four times. FormatDocstring fills the gaps from one row of values per class, and the results
 * go into that class's table under the member's name. The constructor signature and the
 * input_matrix text are used as they stand. In the formatted texts a literal percent sign has to
 * be doubled, since a single one starts a placeholder. Expected outputs that differ between
 * classes come from the value rows, so an edit to an example may need a matching edit there.
 */
#pragma once
// Help-text templates of the quadratic model classes. Placeholders %1% to %15%
// are the per-class values of python/model/model.cpp (kind, "Int" suffix, coefficient
// type, example results, symbol, model kind, ...).

namespace libtarro::python::model_doc {

// The text starts right after the opening parenthesis, so the docstring has no blank first line.
// For the int classes %11% becomes "integer", for the double classes "real".
inline constexpr char kClass[] =
    R"(Is the quadratic model which represents the %8% model with %11% coefficients.

This class abstracts "logical model" from multivariate polynomial, matrix, and constraints.
The logical model is a formulation for input into the ising machines.
This class generates a logical model by reducing the order of multivariate polynomial to quadratic and reallocating variable index.

The class converts to a logical model from the below objects.

* Multivariate polynomial

  * Includes polynomial with the order greater than three.

* Matrix
* Constraint

  * Includes multiple constraints

Note:
    For more details of the conversion source, see :func:`__init__` and its examples.

Through attributes of this class, you can get a raw input model, a converted logical model, and mapping from an input model to a logical model.

Note:
    The following operators are defined for the class.

    * Addition:  ``a + b`` (:func:`__add__`, :func:`__radd__`, :func:`__iadd__`)
)";

inline constexpr char kInitSignature[] = "__init__(*args, **kwargs)";

// %1%%2%Poly becomes BinaryPoly or BinaryIntPoly. Placeholders %12% to %15% follow the type names
// without a space because their values bring their own " or " or comma. They are empty for the int
// classes, so only the double classes announce int arguments as well.
inline constexpr char kInit[] =
    R"(Returns the %8% quadratic model initialized by input and constraints.

.. rubric:: Overloads:

* .. method:: __init__(poly, constraints)
     :noindex:
* .. method:: __init__(matrix, constant, constraints)
     :noindex:

Args:
    poly (:class:`%1%%2%Poly`%12%) :
        * polynomial of the %8% model.
    matrix (:class:`%1%%2%Matrix`%13%) :
        * the %8% matrix of the %8% model
    constant (:obj:`int`%15%, optional):
        * a constant term of the %8% model
    constraints (:class:`%1%%2%Constraint`, :class:`%1%%2%Constraints`%14%, optional):
        * constraints of the %8% model

.. admonition:: Example

    >>> from kestrin import (gen_symbols,
    ... %1%%2%QuadraticModel)
    >>> from kestrin.constraint import equal_to
    >>> %7% = gen_symbols(%1%%2%QuadraticModel, 3)
    >>> model = %1%%2%QuadraticModel(%7%[0] + %7%[1] + %7%[2], equal_to(%7%[0], 1))
    >>> model.input_poly
    %7%_0 + %7%_1 + %7%_2

    >>> from kestrin import (%1%%2%Matrix,
    ... %1%%2%QuadraticModel)
    >>> mat = %1%%2%Matrix(3)
    >>> mat[0, 1] = 1
    >>> mat[0, 2] = 2
    >>> mat[1, 2] = 3
    >>> model = %1%%2%QuadraticModel(mat, 4)
    >>> model.input_matrix
    %4%
)";

// %6% is the value that breaks equal_to(x, 1): 0 for Binary and -1 for Ising. The value 1
// satisfies it in both, so it is written out.
inline constexpr char kInputConstraints[] = R"(Returns the constraints of the %8% quadratic model.

.. admonition:: Example

    >>> from kestrin import (gen_symbols,
    ... %1%%2%Poly,
    ... %1%%2%QuadraticModel)
    >>> from kestrin.constraint import equal_to
    >>> %7% = gen_symbols(%1%%2%Poly, 1)
    >>> model = %1%%2%QuadraticModel(equal_to(%7%[0], 1))
    >>> eq = model.input_constraints.pop()
    >>> eq.is_satisfied([%6%])
    False
    >>> eq.is_satisfied([1])
    True
)";

inline constexpr char kInputPoly[] = R"(Returns the input :class:`%1%%2%Poly`.

.. admonition:: Example

    >>> from kestrin import (%1%%2%Poly,
    ... %1%%2%QuadraticModel)
    >>> poly = %1%%2%Poly({(0, 1, 2) : 1})
    >>> model = %1%%2%QuadraticModel(poly)
    >>> model.input_poly
    %7%_0 %7%_1 %7%_2
)";

// Three variables map onto themselves here. The entry for 2 is printed first, which shows that the
// dict is not sorted by key.
inline constexpr char kLogicalMapping[] =
    R"(Returns the mapping from input varieties to logical varieties.

.. admonition:: Example

    >>> from kestrin import (%1%%2%Matrix,
    ... %1%%2%QuadraticModel)
    >>> mat = %1%%2%Matrix(3)
    >>> model = %1%%2%QuadraticModel(mat)
    >>> model.logical_mapping
    {2: 2, 0: 0, 1: 1}
)";

// Shares its result %4% with the constructor example: the same entries and the constant 4 give the
// same pair whether they arrive as a polynomial or as a matrix.
inline constexpr char kLogicalMatrix[] =
    R"(Returns the pair of :class:`%1%%2%Matrix` and the constant term of the %8% quadratic model.

.. admonition:: Example

    >>> from kestrin import (%1%%2%Matrix,
    ... %1%%2%QuadraticModel)
    >>> mat = %1%%2%Matrix(3)
    >>> mat[0, 1] = 1
    >>> mat[0, 2] = 2
    >>> mat[1, 2] = 3
    >>> poly = mat.to_Poly()
    >>> poly += 4
    >>> model = %1%%2%QuadraticModel(poly)
    >>> model.logical_matrix
    %4%
)";

// The result %10% is %4% plus the penalty (x - 1)^2 for variable 0. For Binary that is -q_0 + 1,
// so the first diagonal entry becomes -1 and the constant 5. For Ising it is -2 s_0 + 2, which
// gives -2 and 6.
inline constexpr char kLogicalModelMatrix[] =
    R"(Is almost same as :class:`logical_matrix`, but includes the constraint terms.

.. admonition:: Example

    >>> from kestrin import (%1%%2%Matrix,
    ... %1%%2%QuadraticModel)
    >>> from kestrin.constraint import equal_to
    >>> mat = %1%%2%Matrix(3)
    >>> mat[0, 1] = 1
    >>> mat[0, 2] = 2
    >>> mat[1, 2] = 3
    >>> poly = mat.to_Poly()
    >>> poly += 4
    >>> model = %1%%2%QuadraticModel(poly, equal_to(%7%[0], 1))
    >>> model.logical_model_matrix
    %10%
)";

// The indices in %9% are logical ones. For Ising, s_0 + s_1 + s_2 plus the penalty -2 s_0 + 2
// leaves -s_0 + s_1 + s_2 + 2 in input indices. The printed s_0 + s_1 - s_2 + 2 has input variable
// 0 at logical index 2.
inline constexpr char kLogicalModelPoly[] =
    R"(Is almost same as :class:`logical_poly`, but includes the constraint terms.

.. admonition:: Example

    >>> from kestrin import (gen_symbols,
    ... %1%%2%QuadraticModel)
    >>> from kestrin.constraint import equal_to
    >>> %7% = gen_symbols(%1%%2%QuadraticModel, 3)
    >>> model = %1%%2%QuadraticModel(%7%[0] + %7%[1] + %7%[2], equal_to(%7%[0], 1))
    >>> model.logical_model_poly
    %9%
)";

// The cubic term gains a helper variable with index 3. For Binary with all three inputs at 1, the
// result %5% is 3 - 2 q_3, whose minimum over q_3 is 1, the value of the product.
inline constexpr char kLogicalPoly[] =
    R"(Returns :class:`%1%%2%Poly`, which represents the %8% quadratic model.

.. admonition:: Note

    The :class:`logical_poly` variables don't always correspond to the :class:`input_poly` variables, even if :class:`input_poly` is quadratic.

.. admonition:: Example

    >>> from kestrin import (%1%%2%Poly,
    ... %1%%2%QuadraticModel)
    >>> poly = %1%%2%Poly({(0, 1, 2) : 1})
    >>> model = %1%%2%QuadraticModel(poly)
    >>> model.logical_poly
    %5%
)";

inline constexpr char kNumInputVars[] =
    R"(Returns the number of variables in the input %8% quadratic model.

.. admonition:: Example

    >>> from kestrin import (%1%%2%Poly,
    ... %1%%2%QuadraticModel)
    >>> poly = %1%%2%Poly({(0, 1, 2) : 1})
    >>> model = %1%%2%QuadraticModel(poly)
    >>> model.num_input_vars
    3
)";

// Four is the three input variables plus the one helper variable that the cubic term needs.
inline constexpr char kNumLogicalVars[] =
    R"(Returns the number of variables in the converted %8% quadratic model.

.. admonition:: Example

    >>> from kestrin import (%1%%2%Poly,
    ... %1%%2%QuadraticModel)
    >>> poly = %1%%2%Poly({(0, 1, 2) : 1})
    >>> model = %1%%2%QuadraticModel(poly)
    >>> model.num_logical_vars
    4
)";

inline constexpr char kInputMatrix[] = "Equivalent to :class:`logical_matrix`.";

}  // namespace libtarro::python::model_doc
