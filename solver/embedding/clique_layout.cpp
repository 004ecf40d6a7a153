/*
 * Lays n chains over the grid so that every two of them meet as horizontal neighbours, and places
 * a quadratic polynomial on the result. LayOutClique draws all chains first and then records the
 * couplers, looking up the owners that the first pass wrote. EmbedPolynomial puts the terms on
 * those couplers, while CouplingNorms validates the polynomial and sums squared pair coefficients.
 * The CliqueLayoutModel constructor runs validation, layout and placement in that order.
 */
#include "solver/embedding/clique_layout.hpp"

#include <stdexcept>

namespace libtarro::minor_embedding {

namespace {

// The column has to stay below kGridSide, or the id would name a vertex of the next row.
std::uint32_t Vertex(std::uint64_t row, std::uint64_t column) {
    return static_cast<std::uint32_t>(row * kGridSide + column);
}

// Both vertices must already belong to chains, as their owners index the tables. The pair is
// stored in both orders, so couplers[u][v] has u's vertex first whichever way it is looked up.
void Couple(Embedding& e, std::uint32_t p, std::uint32_t q) {
    std::uint32_t const u = e.qubit_to_variable[p];
    std::uint32_t const v = e.qubit_to_variable[q];
    e.couplers[u][v].emplace_back(p, q);
    e.couplers[v][u].emplace_back(q, p);
    e.qubit_records[p].variables.push_back(static_cast<std::int32_t>(v));
    e.qubit_records[q].variables.push_back(static_cast<std::int32_t>(u));
}

/// Horizontal neighbours (row, d), (row, d + 1) for d = first, first + 2, ...
void CoupleRow(Embedding& e, std::uint64_t row, std::uint64_t first) {
    std::uint64_t const n = e.n;
    for (std::uint64_t d = first; d + 1 <= n - 1; d += 2) {
        Couple(e, Vertex(row, d), Vertex(row, d + 1));
    }
}

}  // namespace

Embedding MakeCliqueEmbedding(std::uint64_t n) {
    Embedding e;
    e.n = n;
    e.qubit_to_variable.assign(kNumVertices, kNone);
    e.qubit_records.resize(kNumVertices);
    e.couplers.assign(n, std::vector<std::vector<VertexPair>>(n));
    LayOutClique(e);
    return e;
}

// Appends to the tables, so the record must be fresh. For n = 4 the columns hold chains 0 1 2 3 in
// row 1, 0 2 1 3 in row 2 and 2 0 3 1 in row 3: neighbours swap places from row to row in
// alternating column pairs, and a chain without a partner at the border keeps its column.
void LayOutClique(Embedding& e) {
    std::uint64_t const n = e.n;
    // Also keeps n - 1 below from wrapping around.
    if (n == 0) return;
    e.chains.reserve(n);
    e.chain_edges.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        auto const var = static_cast<std::uint32_t>(i);
        std::vector<std::uint32_t> chain{Vertex(0, i), Vertex(1, i)};
        std::vector<VertexPair> edges{{Vertex(0, i), Vertex(1, i)}};
        for (std::uint32_t v : chain) {
            e.qubit_to_variable[v] = var;
            e.qubit_records[v].owner = static_cast<std::int32_t>(var);
        }
        e.couplers[i][i].emplace_back(Vertex(0, i), Vertex(0, i));
        e.qubit_records[Vertex(0, i)].variables.push_back(static_cast<std::int32_t>(var));
        std::uint64_t column = i;
        for (std::uint64_t row = 2; row < n; ++row) {
            std::uint64_t const last_row = row - 1;
            // Chain 1 of 4: in row 1 the sum 1 + 1 is even, so it moves right to column 2, and 2 +
            // 2 then takes it to column 3. Chain 0 starts with 0 + 1, odd, and stays at the left
            // border.
            if ((column + last_row) % 2 == 1) {
                column = column == 0 ? 0 : column - 1;
            } else {
                column = column == n - 1 ? column : column + 1;
            }
            std::uint32_t const v = Vertex(row, column);
            // Must come before the push_back, while chain.back() is still the vertex one row up.
            edges.emplace_back(chain.back(), v);
            chain.push_back(v);
            e.qubit_to_variable[v] = var;
            e.qubit_records[v].owner = static_cast<std::int32_t>(var);
        }
        e.chains.push_back(std::move(chain));
        e.chain_edges.push_back(std::move(edges));
    }
    // Row 1 couples the initial neighbours and each later row the chains that have just swapped.
    // For n = 4 that is 0-1 and 2-3, then 2-1, then 2-0 and 3-1.
    for (std::uint64_t row = 1; row < n; ++row) CoupleRow(e, row, row % 2 == 1 ? 0 : 1);
    // The last row is used again with the other column parity, for the pairs that would swap next:
    // 0-3 for n = 4, which completes the six pairs.
    CoupleRow(e, n - 1, n % 2 == 0 ? 1 : 0);
}

template <class V, class C>
void EmbedPolynomial(Embedding const& embedding, Poly<V, C> const& logical, Poly<V, C>& physical) {
    auto spread = [&](std::vector<VertexPair> const& list, C c, bool linear) {
        if (list.empty()) return;
        // Lists filled by LayOutClique hold one pair, so w is c itself there. Over longer lists an
        // int share truncates, and one that reaches 0 adds no term.
        C const w = c / static_cast<C>(list.size());
        if (detail::IsZero(w)) return;
        for (auto const& [a, b] : list) {
            physical.AddTerm(linear ? V{a} : V{a, b}, w);
        }
    };
    for (auto const& [monomial, c] : logical) {
        switch (monomial.size()) {
            case 0:
                physical.AddTerm(V{}, c);
                break;
            case 1:
                spread(embedding.couplers.at(monomial[0]).at(monomial[0]), c, true);
                break;
            case 2:
                spread(embedding.couplers.at(monomial[0]).at(monomial[1]), c, false);
                break;
            default:
                throw std::invalid_argument("argument poly must be quadratic equation");
        }
    }
}

template <class V, class C>
NormVector<C> CouplingNorms(Poly<V, C> const& poly, std::size_t n) {
    NormVector<C> norms(n);
    using Sum = typename NormVector<C>::value_type;
    for (auto const& [monomial, c] : poly) {
        if (monomial.size() > 2) {
            throw std::invalid_argument("argument poly must be quadratic equation");
        }
        for (Index i : monomial.indices()) {
            if (i >= n) throw std::out_of_range("bad index");
        }
        if (monomial.size() == 2) {
            // Widened before multiplying: 50000 squared is 2500000000, too large for a 32-bit int.
            Sum const square = static_cast<Sum>(c) * static_cast<Sum>(c);
            norms[monomial[0]] += square;
            norms[monomial[1]] += square;
        }
    }
    return norms;
}

// Members are initialised in declaration order, so CouplingNorms rejects a bad degree or index
// before the grid-sized tables are allocated.
template <class V, class C>
CliqueLayoutModel<V, C>::CliqueLayoutModel(Poly<V, C> const& logical, std::size_t n)
    : coupling_norms(CouplingNorms(logical, n)), embedding(MakeCliqueEmbedding(n)) {
    EmbedPolynomial(embedding, logical, physical);
}

#define LIBTARRO_INSTANTIATE_CLIQUE(V, C)                                            \
    template void EmbedPolynomial(Embedding const&, Poly<V, C> const&, Poly<V, C>&); \
    template NormVector<C> CouplingNorms(Poly<V, C> const&, std::size_t);            \
    template struct CliqueLayoutModel<V, C>;
// The header declares these instantiations extern, so they have to be emitted here for other units
// to link.
LIBTARRO_FOR_EACH_EMBEDDING_POLY(LIBTARRO_INSTANTIATE_CLIQUE)
#undef LIBTARRO_INSTANTIATE_CLIQUE

}  // namespace libtarro::minor_embedding
