/*
 * Hands an existing Python class of IsingMatrix<int> to DefMatrixMembers, which receives docs and
 * suffix unchanged.
 */
#include "python/common/common.hpp"
#include "python/model/matrix_bind.hpp"

namespace libtarro::python {

void DefIsingIntMatrix(py::class_<IsingMatrix<int>>& c, Docstrings& docs,
                       std::string const& suffix) {
    DefMatrixMembers(c, docs, suffix);
}

}  // namespace libtarro::python
