/*
 * Checks, permutes and writes through xtensor strided views. PermutedView builds a view over the
 * same elements by reordering shape and strides, and ReversedAxes yields the axis order that makes
 * it a full transpose. AssignToView broadcasts a value into a region; it runs RequireInside on
 * both operands first, so that no offset outside the storage is read or written.
 */
#pragma once
// Template bodies that depend on the view type (array or any view depth), so
// they cannot be instantiated once per polynomial kind. Included by
// array/poly_array.hpp only.

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include <xtensor/xbroadcast.hpp>
#include <xtensor/xexception.hpp>

namespace libtarro {

template <class E>
void RequireInside(E const& e) {
    // An empty view touches no element, and an extent of 0 would wrap in shape[k] - 1 below.
    if (e.size() == 0) return;
    auto const& shape = e.shape();
    auto const& strides = e.strides();
    std::ptrdiff_t lo = static_cast<std::ptrdiff_t>(e.data_offset());
    std::ptrdiff_t hi = lo;
    for (std::size_t k = 0; k < shape.size(); ++k) {
        // A negative stride extends the low end, any other the high end. Offset 4 with extent 3
        // and stride -2 spans -4: lo is 0, hi stays 4, and the storage needs at least 5 elements.
        std::ptrdiff_t const span =
            static_cast<std::ptrdiff_t>(strides[k]) * static_cast<std::ptrdiff_t>(shape[k] - 1);
        (span < 0 ? lo : hi) += span;
    }
    if (lo < 0 || hi >= static_cast<std::ptrdiff_t>(e.storage().size())) {
        throw std::out_of_range("array view refers to elements outside its array");
    }
}

inline std::vector<int> ReversedAxes(std::size_t ndim) {
    std::vector<int> perm(ndim);
    for (std::size_t i = 0; i < ndim; ++i) perm[i] = static_cast<int>(ndim - 1 - i);
    return perm;
}

template <class E>
DeeperView<E> PermutedView(E& e, std::vector<int> const& perm) {
    using View = DeeperView<E>;
    std::size_t const n = e.dimension();
    if (perm.size() != n) {
        throw xt::transpose_error("Permutation does not have the same size as shape");
    }
    typename View::shape_type shape;
    typename View::strides_type strides;
    shape.resize(n);
    strides.resize(n);
    auto const& source_strides = xt::detail::get_strides<XTENSOR_DEFAULT_TRAVERSAL>(e);
    std::vector<bool> seen(n, false);
    bool ascending = true;
    bool descending = true;
    for (std::size_t i = 0; i < n; ++i) {
        int const p = perm[i];
        // A repeated axis would make a view whose strides alias one axis twice.
        if (p < 0 || static_cast<std::size_t>(p) >= n || seen[p]) {
            throw xt::transpose_error("Permutation contains wrong axis");
        }
        seen[p] = true;
        shape[i] = e.shape()[p];
        strides[i] = source_strides[p];
        // As the axes are distinct and in range, ascending can only mean the identity and
        // descending only the full reversal.
        if (i > 0) {
            ascending = ascending && perm[i - 1] < p;
            descending = descending && perm[i - 1] > p;
        }
    }
    xt::layout_type layout = xt::layout_type::dynamic;
    if (ascending) {
        layout = e.layout();
    } else if (descending) {
        layout = e.layout() == xt::layout_type::row_major      ? xt::layout_type::column_major
                 : e.layout() == xt::layout_type::column_major ? xt::layout_type::row_major
                                                               : xt::layout_type::dynamic;
    }
    // Index (0, ..., 0) names the same element before and after, so the offset carries over.
    std::size_t const offset = xt::detail::get_offset<XTENSOR_DEFAULT_TRAVERSAL>(e);
    return View(e, std::move(shape), std::move(strides), offset, layout);
}

template <class R, class E>
void AssignToView(R& region, E const& value) {
    RequireInside(region);
    RequireInside(value);
    auto const& rs = region.shape();
    auto const& vs = value.shape();
    if (vs.size() > rs.size()) {
        throw xt::broadcast_error("Broadcast shape has fewer elements than original expression.");
    }
    // Shapes align at the last axis: a value of shape (3) in a region of shape (2, 3) has lead 1.
    std::size_t const lead = rs.size() - vs.size();
    bool nothing = false;
    for (std::size_t k = 0; k < vs.size(); ++k) {
        std::size_t const v = vs[k];
        std::size_t const r = rs[lead + k];
        if (v == r || v == 1) continue;
        // Extent 0 against 1 leaves nothing to write, but the remaining axes are still checked so
        // that a mismatch there throws.
        if (v == 0 && r == 1) {
            nothing = true;
            continue;
        }
        throw xt::broadcast_error(
            "Incompatible dimension of arrays, compile in DEBUG for more info");
    }
    if (nothing) return;
    using P = std::decay_t<decltype(*region.begin())>;
    // The temporary is complete before the first write: `value` may share
    // elements with `region`.
    std::vector<std::size_t> shape(rs.begin(), rs.end());
    xt::xarray<P> temp = xt::broadcast(value, shape);
    std::copy(temp.begin(), temp.end(), region.begin());
}

}  // namespace libtarro
