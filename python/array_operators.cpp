#include "python/common.hpp"

#include "python/array_operators.hpp"

namespace libtarro::python {

// Placeholder: the element-wise operators are registered here (see the header).
template <class E, class V, class C>
void DefArrayOperators(py::class_<E>& cls) {
    static_cast<void>(cls);
}

#define LIBTARRO_INSTANTIATE_ARRAY_OPERATORS(V, C)                                          \
    template void DefArrayOperators<typename ArrayTypes<V, C>::Array, V, C>(               \
        py::class_<typename ArrayTypes<V, C>::Array>&);                                    \
    template void DefArrayOperators<typename ArrayTypes<V, C>::View1, V, C>(               \
        py::class_<typename ArrayTypes<V, C>::View1>&);                                    \
    template void DefArrayOperators<typename ArrayTypes<V, C>::View2, V, C>(               \
        py::class_<typename ArrayTypes<V, C>::View2>&);                                    \
    template void DefArrayOperators<typename ArrayTypes<V, C>::View3, V, C>(               \
        py::class_<typename ArrayTypes<V, C>::View3>&);
LIBTARRO_FOR_EACH_VC(LIBTARRO_INSTANTIATE_ARRAY_OPERATORS)

}  // namespace libtarro::python
