#pragma once
// Help texts of the matrix classes and of convert_to_matrix. The member texts
// are Boost.Format templates filled per class with the twelve arguments that
// python/model/matrix.cpp passes (%1% kind, %2% element suffix, %3% symbol, ...).
// No logic here.

namespace libtarro::python::doc {

inline constexpr char kMatrixInit[] = R"(Returns a zero-matirx with specified size.

Args:
    size (:obj:`int`): Size of the matrix.

.. admonition:: Example

    >>> from kestrin import %1%%2%Matrix
    >>> m = %1%%2%Matrix(3)
    >>> m[0, 1] = 1
    >>> m[0, 2] = 2
    >>> m[1, 2] = 3
    >>> m
    [[0, 1, 2],
     [0, 0, 3],
     [0, 0, 0]]
)";

inline constexpr char kMatrixEvaluate[] = R"(Evaluates the matrix with array `%3%`.

Args:
    object: array-like.
        The size of arary `object` should be equal to the matrix size.

Returns:
    %5%

.. admonition:: Example

    >>> from kestrin import %1%%2%Matrix
    >>> m = %1%%2%Matrix(3)
    >>> m[0, 1] = 1
    >>> m[0, 2] = 2
    >>> m[1, 2] = 3
    >>> m
    [[0, 1, 2],
     [0, 0, 3],
     [0, 0, 0]]
    >>> m.evaluate([0, 1, 1])
    3%6%
)";

inline constexpr char kMatrixToIsingMatrix[] = R"(Converts the matrix to :class:`Ising%2%Matrix`.

%11%

This function returns the pair of the converted :class:`Ising%2%Matrix` :math:`J` and the constant term :math:`c` in the converted Ising model formulation.

Returns:
    :math:`(J, c)`

.. admonition:: Example

    >>> from kestrin import %1%%2%Matrix
    >>> m = %1%%2%Matrix(3)
    >>> m[0, 1] = 1
    >>> m[0, 2] = 2
    >>> m[1, 2] = 3
    >>> m
    [[0, 1, 2],
     [0, 0, 3],
     [0, 0, 0]]
    >>> m.to_IsingMatrix()
    %7%
)";

inline constexpr char kMatrixToPoly[] = R"(Converts the matrix to :class:`%1%%2%Poly`.

Returns:
    :class:`%1%%2%Poly`: polynomial expression of the matrix

.. admonition:: Example

    >>> from kestrin import %1%%2%Matrix
    >>> m = %1%%2%Matrix(3)
    >>> m[0, 1] = 1
    >>> m[0, 2] = 2
    >>> m[1, 2] = 3
    >>> m
    [[0, 1, 2],
     [0, 0, 3],
     [0, 0, 0]]
    >>> m.to_Poly()
    %3%_0 %3%_1 + 2%4% %3%_0 %3%_2 + 3%4% %3%_1 %3%_2
)";

inline constexpr char kMatrixToBinaryMatrix[] = R"(Converts the matrix to :class:`Binary%2%Matrix`.

%12%

This function returns the pair of the converted :class:`Binary%2%Matrix` :math:`Q` and the constant term :math:`c` in the converted QUBO formulation.

Returns:
    :math:`(Q, c)`

.. admonition:: Example

    >>> from kestrin import %1%%2%Matrix
    >>> m = %1%%2%Matrix(3)
    >>> m[0, 1] = 1
    >>> m[0, 2] = 2
    >>> m[1, 2] = 3
    >>> m
    [[0, 1, 2],
     [0, 0, 3],
     [0, 0, 0]]
    >>> m.to_BinaryMatrix()
    %8%
)";

inline constexpr char kMatrixResize[] = R"(Resizes the matrix.

.. admonition:: Example

    >>> from kestrin import %1%%2%Matrix
    >>> m = %1%%2%Matrix(2)
    >>> m[0, 1] = 1
    >>> m
    [[0, 1],
     [0, 0]]
    >>> m.resize(3)
    >>> m
    [[0, 1, 0],
     [0, 0, 0],
     [0, 0, 0]]
)";

inline constexpr char kMatrixSize[] = R"(Returns the matrix size.

Returns:
    :obj:`int`: size of the matrix

.. admonition:: Example

    >>> from kestrin import %1%%2%Matrix
    >>> m = %1%%2%Matrix(3)
    >>> m.size()
    3
)";

// Template arguments.
inline constexpr char kQuboEnergy[] = R"(:math:`q^{T} Q q`)";
inline constexpr char kIsingEnergy[] =
    R"(:math:`s^{\mathrm{T}} J s  - \mathrm{Tr}J + s^{\mathrm{T}} \cdot \operatorname{diag} J`)";
inline constexpr char kQuboDomain[] = R"(:math:`q \in \{0, 1\}^n`)";
inline constexpr char kIsingDomain[] = R"(:math:`s \in \{-1, 1\}^n`)";
inline constexpr char kExampleQuboToIsing[] =
    "([[0.75, 0.25, 0.5],\n     [0, 1, 0.75],\n     [0, 0, 1.25]], 1.5)";
// The int Ising form of the example has quarters, which an int matrix cannot hold.
inline constexpr char kExampleQuboToIsingInt[] =
    "Traceback (most recent call last):\n        ...\n    ValueError: the Ising form of this int "
    "matrix has non-integer coefficients; convert the double matrix instead";
inline constexpr char kExampleCopy[] = "([[0, 1, 2],\n     [0, 0, 3],\n     [0, 0, 0]], 0.0)";
inline constexpr char kExampleCopyInt[] = "([[0, 1, 2],\n     [0, 0, 3],\n     [0, 0, 0]], 0)";
inline constexpr char kExampleIsingToQubo[] =
    "([[-6, 4, 8],\n     [0, -8, 12],\n     [0, 0, -10]], 6.0)";
inline constexpr char kExampleIsingToQuboInt[] =
    "([[-6, 4, 8],\n     [0, -8, 12],\n     [0, 0, -10]], 6)";
inline constexpr char kQuboToIsingParagraph[] =
    R"(By this function, the QUBO formulation :math:`q^T Q q` would be transformed to the Ising model formulation :math:s^{\mathrm{T}} J s  - \mathrm{Tr}J + s^{\mathrm{T}} \cdot \operatorname{diag} J`, where :math:`s` is a vector of variables and :math:`J` is an upper triangular square matrix. The conversion is along :math:`s = 2q - \left\{1 \right\}`.)";
inline constexpr char kIsingToQuboParagraph[] =
    R"(By this function, the Ising model formulation :math:`s^{\mathrm{T}} J s  - \mathrm{Tr}J + s^{\mathrm{T}} \cdot \operatorname{diag} J` would be transformed to the QUBO formulation :math:`q^T Q q`, where :math:`q` is a vector of variables and :math:`Q` is an upper triangular square matrix. The conversion is along :math:`s = 2q - \left\{1 \right\}`.)";

// Class texts: first line, model paragraph, then the shared tail.
inline constexpr char kQuboModel[] =
    R"(    The QUBO model will be the form of :math:`y = \min_q q^{T} Q q`, where :math:`q` is a vector of
    variables and :math:`Q` is a square matrix.)";
inline constexpr char kIsingModel[] =
    R"(    The Ising model will be the form of :math:`H = s^{\mathrm{T}} J s  - \mathrm{Tr}J + s^{\mathrm{T}} \cdot \operatorname{diag} J`, where :math:`s` is a vector of
    variables and :math:`J` is a square matrix.)";
inline constexpr char kClassOperators[] =
    R"(    Note:
        The following operators are defined for the class.
            * Indexing: ``a[slices]`` (:func:`__getitem__`, :func:`__setitem__`)
            * Equality: ``a == b`` (:func:`__eq__`)
            * Inequality: ``a != b`` (:func:`__ne__`)
            * Addition: ``a + b`` (:func:`__add__`, :func:`__radd__`, :func:`__iadd__`)
            * Subtraction: ``a - b`` (:func:`__sub__`, :func:`__rsub__`, :func:`__isub__`)
            * Multiplication: ``a * b`` (:func:`__mul__`, :func:`__rmul__`, :func:`__imul__`)
            * Division: ``a / b`` (:func:`__truediv__`, :func:`__rtruediv__`, :func:`__itruediv__`)
            * Floor Division: ``a // b`` (:func:`__floordiv__`, :func:`__rfloordiv__`, :func:`__ifloordiv__`)
)";

inline constexpr char kConvertToMatrix[] = R"(Converts Poly class to Matrix class.

    Args:
        poly: Poly class.
        size (:obj:`int`, optional): matrix size.

    Returns:
        matrix class

    Note:
        The correspondence between Poly class and Matrix class is described as follows.

        ===================== =====================
        poly                   matrix
        ===================== =====================
        :obj:`BinaryPoly`      :obj:`BinaryMatrix`
        :obj:`BinaryIntPoly`   :obj:`BinaryIntMatrix`
        :obj:`IsingPoly`       :obj:`IsingMatrix`
        :obj:`IsingIntPoly`    :obj:`IsingIntMatrix`
        ===================== =====================

)";

}  // namespace libtarro::python::doc
