// Broadcast shape of two operands, shared by every element-wise operator.

#include "array/ops.hpp"

namespace libtarro {

xt::svector<std::size_t, 4> BroadcastShape(xt::svector<std::size_t, 4> const& a,
                                           xt::svector<std::size_t, 4> const& b) {
    auto const& longer = a.size() >= b.size() ? a : b;
    auto const& shorter = a.size() >= b.size() ? b : a;
    xt::svector<std::size_t, 4> out(longer.begin(), longer.end());
    std::size_t const lead = longer.size() - shorter.size();
    for (std::size_t k = 0; k < shorter.size(); ++k) {
        std::size_t& o = out[lead + k];
        std::size_t const s = shorter[k];
        if (o == s || s == 1) continue;
        if (o == 1) {
            o = s;
            continue;
        }
        throw xt::broadcast_error(
            "Incompatible dimension of arrays, compile in DEBUG for more info");
    }
    return out;
}

}  // namespace libtarro
