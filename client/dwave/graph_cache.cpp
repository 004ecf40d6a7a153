// The built-in graph data, generated on first use, and the embedding read
// from it.

#include "client/dwave/graph_cache.hpp"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace libtarro::client::dwave {

namespace {

/// How one solver's data is generated.
struct Layout {
    // Matched exactly, case included, against the solver name the caller asks for.
    char const* name;
    // Exclusive upper bound on qubit indices. Not every index below it is used, so some neighbour
    // lists stay empty.
    std::uint32_t num_qubits;
    // Must not exceed m * t, the number of chains the crossbar holds: 177 of 15 * 12 = 180 in the
    // first layout.
    std::uint32_t largest_clique;
    /// Crossbar: blocks and chains per block.
    std::uint32_t m;
    std::uint32_t t;
    /// The crossbar's qubits are the indices from here up, skipping `reserved`.
    std::uint32_t first_index;
    /// Clique of one variable, and the singles of the cliques of 2 to 4.
    std::uint32_t single;
    // A clique of k variables takes the first k entries, so their order matters. Sizes beyond this
    // list's length go to the crossbar.
    std::vector<std::uint32_t> singles;
    /// Couplers of `single`, in the order of its neighbour list.
    std::vector<std::uint32_t> single_neighbours;
};

std::vector<Layout> const& Layouts() {
    static std::vector<Layout> const layouts = {
        {"Advantage_system4.1",
         5760,
         177,
         15,
         12,
         10,
         30,
         {2955, 2940, 45, 2970},
         {2985, 2955, 45, 2970, 2940, 31}},
        {"Advantage_system6.3",
         5760,
         175,
         15,
         12,
         64,
         30,
         {2955, 2940, 45, 2970},
         {2985, 2955, 45, 2970, 2940, 31}},
        {"Advantage2_prototype1.1", 576, 52, 5, 11, 40, 30, {31, 32, 33, 34}, {31, 32, 33, 34}},
    };
    return layouts;
}

/// Qubit index of every crossbar position (chain-major: chain (g, k), position
/// p along its path).
class Crossbar {
public:
    explicit Crossbar(Layout const& layout) : m_(layout.m), t_(layout.t) {
        // A set, because the lists overlap: 2955, for example, is both in `singles` and among the
        // neighbours of `single`.
        std::set<std::uint32_t> reserved(layout.singles.begin(), layout.singles.end());
        reserved.insert(layout.single);
        reserved.insert(layout.single_neighbours.begin(), layout.single_neighbours.end());
        // Each of the m * t chains has m + 1 positions: 15 * 12 * 16 = 2880 qubits for the first
        // layout.
        std::size_t const count = std::size_t{m_} * t_ * (m_ + 1);
        for (std::uint32_t q = layout.first_index; index_.size() < count; ++q) {
            // Stops with an error when the indices run out before every position has a qubit, so a
            // wrong table entry cannot yield a qubit outside the graph.
            if (q >= layout.num_qubits) throw std::logic_error("graph layout does not fit");
            if (!reserved.count(q)) index_.push_back(q);
        }
    }

    std::uint32_t Qubit(std::uint32_t g, std::uint32_t k, std::uint32_t position) const {
        // With m = 15 and t = 12, chain (1, 2) at position 3 is entry (1 * 12 + 2) * 16 + 3 = 227.
        return index_[(std::size_t{g} * t_ + k) * (m_ + 1) + position];
    }

    /// Path of chain (g, k) in a crossbar cut to `blocks` blocks.
    std::vector<std::uint32_t> Path(std::uint32_t g, std::uint32_t k, std::uint32_t blocks) const {
        std::vector<std::uint32_t> path;
        // Positions 0..g are the vertical part, one per row.
        for (std::uint32_t r = 0; r <= g; ++r) path.push_back(Qubit(g, k, r));
        // Column c sits at position c + 1 whatever g is, so the cut path is simply positions
        // 0..blocks. With g = 1 and blocks = 3 the loops give 0, 1 and then 2, 3. Needs g <
        // blocks, or the horizontal part is empty.
        for (std::uint32_t c = g; c < blocks; ++c) path.push_back(Qubit(g, k, g + 1 + (c - g)));
        return path;
    }

    // Calls `add` once for each coupler, in one direction only; the callback has to record both
    // ends.
    template <class Add>
    void Couplers(Add const& add) const {
        for (std::uint32_t g = 0; g < m_; ++g) {
            for (std::uint32_t k = 0; k < t_; ++k) {
                for (std::uint32_t p = 0; p < m_; ++p) add(Qubit(g, k, p), Qubit(g, k, p + 1));
            }
        }
        // Cell (r, c), r <= c: verticals of block c in row r against horizontals
        // of block r in column c. Cell (g, g) also holds the chains' corners,
        // already coupled above.
        for (std::uint32_t r = 0; r < m_; ++r) {
            for (std::uint32_t c = r; c < m_; ++c) {
                for (std::uint32_t k = 0; k < t_; ++k) {
                    for (std::uint32_t k2 = 0; k2 < t_; ++k2) {
                        // This pair is positions g and g + 1 of one chain, so adding it again
                        // would put a duplicate in both neighbour lists.
                        if (r == c && k == k2) continue;
                        // The second position equals c + 1. For r = 0 and c = 2, position 0 of
                        // chain (2, k) meets position 3 of chain (0, k2), which is where those two
                        // chains touch.
                        add(Qubit(c, k, r), Qubit(r, k2, r + 1 + (c - r)));
                    }
                }
            }
        }
    }

private:
    std::uint32_t m_, t_;
    std::vector<std::uint32_t> index_;
};

GraphRow MakeGraph(Layout const& layout) {
    GraphRow row{layout.name, layout.num_qubits, {}};
    // Sized before any coupler is added, so that `add` can index any qubit and references to the
    // inner lists stay valid.
    row.neighbours.resize(layout.num_qubits);
    auto add = [&](std::uint32_t a, std::uint32_t b) {
        row.neighbours[a].push_back(b);
        row.neighbours[b].push_back(a);
    };
    // Goes first, so that the list of `single` starts with these neighbours in the order of the
    // layout.
    for (auto q : layout.single_neighbours) add(layout.single, q);
    for (std::size_t i = 0; i < layout.singles.size(); ++i) {
        for (std::size_t j = i + 1; j < layout.singles.size(); ++j) {
            auto a = layout.singles[i], b = layout.singles[j];
            auto const& na = row.neighbours[a];
            // Skips a pair that is already coupled, which keeps the lists free of duplicates.
            // Looking at one side is enough because `add` writes both.
            if (std::find(na.begin(), na.end(), b) == na.end()) add(a, b);
        }
    }
    // The crossbar leaves out the reserved qubits, so its couplers cannot repeat any of those
    // added above.
    Crossbar(layout).Couplers(add);
    return row;
}

CliqueRow MakeCliques(Layout const& layout) {
    CliqueRow row{layout.name, {}};
    Crossbar const crossbar(layout);
    row.cliques.reserve(layout.largest_clique);
    // Sizes are built in ascending order without gaps, which puts the clique of k variables at
    // entry k - 1.
    for (std::uint32_t size = 1; size <= layout.largest_clique; ++size) {
        std::vector<StoredChain> clique;
        clique.reserve(size);
        if (size == 1) {
            clique.push_back({{layout.single, layout.single}});
        } else if (size <= layout.singles.size()) {
            for (std::uint32_t i = 0; i < size; ++i) {
                clique.push_back({{layout.singles[i], layout.singles[i]}});
            }
        } else {
            // Rounded up to whole blocks: with t = 12, size 12 needs one block and size 13 needs
            // (13 + 11) / 12 = 2. Fewer blocks mean shorter chains, since each has blocks + 1
            // qubits.
            std::uint32_t const blocks = (size + layout.t - 1) / layout.t;
            for (std::uint32_t i = 0; i < size; ++i) {
                // Variables fill block after block: with t = 12, variable 13 is chain (1, 1).
                auto path = crossbar.Path(i / layout.t, i % layout.t, blocks);
                StoredChain chain;
                for (std::size_t p = 0; p + 1 < path.size(); ++p) {
                    chain.emplace_back(path[p], path[p + 1]);
                }
                clique.push_back(std::move(chain));
            }
        }
        row.cliques.push_back(std::move(clique));
    }
    return row;
}

template <class Row>
Row const* Find(std::vector<Row> const& rows, std::string const& name) {
    // The returned pointer leads into the caller's table, so it is valid only as long as that
    // table is left unchanged.
    for (auto const& row : rows) {
        if (row.solver_name == name) return &row;
    }
    return nullptr;
}

// The lists hold both directions, so a and b can be swapped. Qubit a must be below the graph's
// qubit count, as it is used as an index unchecked.
bool Adjacent(GraphRow const& graph, std::uint32_t a, std::uint32_t b) {
    auto const& list = graph.neighbours[a];
    return std::find(list.begin(), list.end(), b) != list.end();
}

}  // namespace

std::vector<CliqueRow> const& clique_embeddings() {
    // Built by the first call and then kept; initialisation of a local static is thread-safe, so
    // concurrent first calls build it once.
    static std::vector<CliqueRow> const rows = [] {
        std::vector<CliqueRow> out;
        for (auto const& layout : Layouts()) out.push_back(MakeCliques(layout));
        return out;
    }();
    return rows;
}

std::vector<GraphRow> const& hardware_graphs() {
    // Built separately from the cliques, but from the same layouts, so every chain edge is also a
    // coupler of the graph.
    static std::vector<GraphRow> const rows = [] {
        std::vector<GraphRow> out;
        for (auto const& layout : Layouts()) out.push_back(MakeGraph(layout));
        return out;
    }();
    return rows;
}

std::optional<chain_embedding::Embedding> EmbedFromGraphCache(std::string const& solver_name,
                                                              std::uint64_t n) {
    CliqueRow const* cliques = Find(clique_embeddings(), solver_name);
    if (!cliques) return std::nullopt;
    if (cliques->cliques.size() < n) {
        throw std::runtime_error("The polynomial size is too big to embed.");
    }
    GraphRow const* graph = Find(hardware_graphs(), solver_name);
    if (!graph) throw std::runtime_error("There is no graph cache.");

    chain_embedding::Embedding e(n);
    // -1 marks a qubit that belongs to no chain.
    e.qubit_to_variable.assign(graph->num_qubits, -1);
    e.qubits.assign(graph->num_qubits, {});
    e.chains.assign(n, {});
    // Must come before the lookup below, where n - 1 would wrap around for zero.
    if (n == 0) return e;
    auto const& clique = cliques->cliques[n - 1];
    for (std::uint32_t i = 0; i < n; ++i) {
        auto& chain = e.chains[i];
        for (auto const& [a, b] : clique[i]) {
            for (auto q : {a, b}) {
                // Neighbouring edges share a qubit, so each one is kept once: (a, b), (b, c)
                // becomes a, b, c, and the one-qubit form (q, q) becomes q.
                if (std::find(chain.begin(), chain.end(), q) == chain.end()) chain.push_back(q);
            }
        }
        for (auto q : chain) {
            e.qubit_to_variable[q] = static_cast<std::int32_t>(i);
            e.qubits[q].variable = static_cast<std::int32_t>(i);
            // The diagonal holds the chain's own qubits as (q, q); the off-diagonal entries hold
            // the couplers between two chains.
            e.interactions[i][i].emplace_back(q, q);
        }
        // Only earlier variables, because their chains are already filled in. Each pair of
        // variables is visited once and written in both directions, with the qubits swapped to
        // match.
        for (std::uint32_t j = 0; j < i; ++j) {
            for (auto a : chain) {
                for (auto b : e.chains[j]) {
                    if (!Adjacent(*graph, a, b)) continue;
                    e.interactions[i][j].emplace_back(a, b);
                    e.interactions[j][i].emplace_back(b, a);
                    e.qubits[a].adjacent_variables.push_back(j);
                    e.qubits[b].adjacent_variables.push_back(i);
                }
            }
        }
        // The pair (q, q) only stands for a lone qubit and is no coupler, so such a chain gets an
        // empty edge list.
        bool const single = clique[i].size() == 1 && clique[i][0].first == clique[i][0].second;
        e.chain_edges.push_back(single ? StoredChain{} : clique[i]);
    }
    return e;
}

}  // namespace libtarro::client::dwave
