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

template <class C>
Poly<Binary, C> MonomialToBinary(Ising const& m, bool ascending) {
    std::size_t const k = m.size();
    typename Poly<Binary, C>::Map raw;
    // Coefficient of the monomial of a b-element subset: 2^b times (-1)^(k-b)
    // (ascending: s = 2q - 1) or (-1)^b (s = 1 - 2q).
    auto coef = [&](std::size_t b) {
        C mag = 1;
        for (std::size_t i = 0; i < b; ++i) mag = detail::Mul<C>(mag, C(2));
        bool negative = ascending ? ((k - b) % 2 == 1) : (b % 2 == 1);
        return negative ? detail::Neg(mag) : mag;
    };
    auto add = [&](IndexList const& subset) {
        detail::Accumulate(raw, Binary(detail::NormalFormTag{}, IndexList(subset)),
                           coef(subset.size()));
    };
    if (k == 0) {
        add(IndexList{});
    } else if (k == 1) {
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
    Poly<Binary, C> result(raw);
    result.symbol = 'q';
    return result;
}

template Poly<Binary, double> MonomialToBinary<double>(Ising const&, bool);
template Poly<Binary, int> MonomialToBinary<int>(Ising const&, bool);

template Poly<Ising, double> ToIsing<double>(Poly<Binary, double> const&, bool);
template Poly<Ising, double> ToIsing<int>(Poly<Binary, int> const&, bool);

}  // namespace libtarro
