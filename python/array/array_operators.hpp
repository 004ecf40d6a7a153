#pragma once
// Hook for the element-wise operators of the polynomial array and view classes.
//
// `DefArrayMethods` (python/array/array_bind.hpp) calls `DefArrayOperators` once per
// class at the place the operators take in the member order: after
// `__setitem__` and before `__iter__`. It registers, in this order, `__add__`
// ... `__float__` (the logical operators on the Binary kinds only). E is the
// bound type: `ArrayTypes<V, C>::Array` or one of its three view types.
//
// The body lives in python/array/array_operators.cpp, which instantiates it for the
// sixteen (kind, class) pairs.

#include "array/poly_array.hpp"
#include "python/common/common.hpp"

namespace libtarro::python {

template <class E, class V, class C>
void DefArrayOperators(py::class_<E>& cls);

#define LIBTARRO_EXTERN_ARRAY_OPERATORS(V, C)                                       \
    extern template void DefArrayOperators<typename ArrayTypes<V, C>::Array, V, C>( \
        py::class_<typename ArrayTypes<V, C>::Array>&);                             \
    extern template void DefArrayOperators<typename ArrayTypes<V, C>::View1, V, C>( \
        py::class_<typename ArrayTypes<V, C>::View1>&);                             \
    extern template void DefArrayOperators<typename ArrayTypes<V, C>::View2, V, C>( \
        py::class_<typename ArrayTypes<V, C>::View2>&);                             \
    extern template void DefArrayOperators<typename ArrayTypes<V, C>::View3, V, C>( \
        py::class_<typename ArrayTypes<V, C>::View3>&);
LIBTARRO_FOR_EACH_VC(LIBTARRO_EXTERN_ARRAY_OPERATORS)

}  // namespace libtarro::python
