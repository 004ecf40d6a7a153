// Instantiations of the quadratic model.

#include "model/quadratic_model_impl.hpp"

namespace libtarro {

// Compiles the members of one model class here, from the definitions in the implementation header.
#define LIBTARRO_INSTANTIATE_MODEL(V, C, CC, M) template class QuadraticModel<V, C, CC, M>;
// Instantiating a class does not instantiate its member templates, so the converting constructors
// are listed separately below, for both kinds and four source type combinations each.
LIBTARRO_FOR_EACH_MODEL(LIBTARRO_INSTANTIATE_MODEL)
#undef LIBTARRO_INSTANTIATE_MODEL

#define LIBTARRO_INSTANTIATE_MODEL_CONVERSION(V)                                       \
    template DoubleModel<V>::QuadraticModel(QuadraticModel<V, double, int, double>&&); \
    template DoubleModel<V>::QuadraticModel(QuadraticModel<V, double, int, int>&&);    \
    template DoubleModel<V>::QuadraticModel(QuadraticModel<V, int, double, double>&&); \
    template DoubleModel<V>::QuadraticModel(QuadraticModel<V, int, int, int>&&);
LIBTARRO_INSTANTIATE_MODEL_CONVERSION(Binary)
LIBTARRO_INSTANTIATE_MODEL_CONVERSION(Ising)
#undef LIBTARRO_INSTANTIATE_MODEL_CONVERSION

}  // namespace libtarro
