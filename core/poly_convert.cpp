// Conversion of Binary monomials and polynomials into spins.

#include "core/poly_impl.hpp"

namespace libtarro {

Poly<Ising, double> MonomialToIsing(Binary const& m, bool ascending) {
    std::size_t const k = m.size();
    double const mag = std::ldexp(1.0, -static_cast<int>(std::min<std::size_t>(k, 2000)));
    Poly<Ising, double>::Map raw;
    auto add = [&](IndexList const& subset) {
        bool negative = !ascending && subset.size() % 2 == 1;
        detail::Accumulate(raw, Ising(detail::NormalFormTag{}, IndexList(subset)),
                           negative ? -mag : mag);
    };
    if (k == 1) {
        add(m.indices());
        add(IndexList{});
    } else if (k == 2) {
        add(m.indices());
        add(IndexList{m[0]});
        add(IndexList{m[1]});
        add(IndexList{});
    } else {
        detail::ForEachSubsetBySize(m.indices(), add);
    }
    return Poly<Ising, double>(raw);
}

template Poly<Ising, double> ToIsing<double>(Poly<Binary, double> const&, bool);
template Poly<Ising, double> ToIsing<int>(Poly<Binary, int> const&, bool);

}  // namespace libtarro
