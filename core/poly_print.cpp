// Explicit instantiation of the text form.

#include "core/poly_impl.hpp"

namespace libtarro {

template std::ostringstream MonomialText<Binary>(Binary const&);
template std::ostringstream MonomialText<Ising>(Ising const&);

std::ostream& operator<<(std::ostream& os, Binary const& m) { return os << MonomialText(m).str(); }
std::ostream& operator<<(std::ostream& os, Ising const& m) { return os << MonomialText(m).str(); }

#define LIBTARRO_INSTANTIATE_PRINT(V, C)                                       \
    template std::ostream& PrintTerm<V, C>(std::ostream&, V const&, C const&); \
    template std::ostream& operator<< <V, C>(std::ostream&, Poly<V, C> const&);

LIBTARRO_FOR_EACH_VC(LIBTARRO_INSTANTIATE_PRINT)

}  // namespace libtarro
