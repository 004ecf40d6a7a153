/*
 * Stores weighted arcs in one of two ways and builds the grid graph with its wires and first
 * chains on top of them. Callers enter an undirected edge as two arcs, while RemoveEdge takes out
 * both. Build adds the couplers first, then follows each wire down the grid with
 * WireSuccessorColumn, links its vertices and joins those of one segment in initial_chains. It
 * only appends, so it needs a freshly constructed graph.
 */
#include "solver/embedding/king_graph.hpp"

#include <algorithm>

namespace libtarro::minor_embedding {

namespace internal {

UndirectedGraph::UndirectedGraph(std::size_t num_vertices, WeightStorage storage)
    : adjacency(num_vertices), storage_(storage) {
    if (storage_ == WeightStorage::kBesideArcs) arc_weights_.resize(num_vertices);
}

void UndirectedGraph::AddArc(std::uint32_t u, std::uint32_t v, std::int32_t w) {
    if (storage_ == WeightStorage::kBesideArcs) {
        auto& heads = adjacency[u];
        auto& weights = arc_weights_[u];
        // Every earlier listing of v takes the new weight too, so Weight may stop at the first
        // match: adding (0, 1) with 3 and then with 5 leaves both entries at 5.
        for (std::size_t k = 0; k < heads.size(); ++k) {
            if (heads[k] == v) weights[k] = w;
        }
        heads.push_back(v);
        weights.push_back(w);
    } else {
        adjacency[u].push_back(v);
        if (w != 0) {
            hashed_weights_[Key(u, v)] = w;
        } else {
            // Zero is never stored; a failed lookup already means 0.
            hashed_weights_.erase(Key(u, v));
        }
    }
    ++num_arcs;
}

std::int32_t UndirectedGraph::Weight(std::uint32_t u, std::uint32_t v) const {
    if (storage_ == WeightStorage::kBesideArcs) {
        auto const& heads = adjacency[u];
        for (std::size_t k = 0; k < heads.size(); ++k) {
            if (heads[k] == v) return arc_weights_[u][k];
        }
        return 0;
    }
    auto it = hashed_weights_.find(Key(u, v));
    return it == hashed_weights_.end() ? 0 : it->second;
}

void UndirectedGraph::SetWeight(std::uint32_t u, std::uint32_t v, std::int32_t w) {
    if (storage_ == WeightStorage::kBesideArcs) {
        auto const& heads = adjacency[u];
        for (std::size_t k = 0; k < heads.size(); ++k) {
            if (heads[k] == v) arc_weights_[u][k] = w;
        }
    } else if (w != 0) {
        hashed_weights_[Key(u, v)] = w;
    } else {
        hashed_weights_.erase(Key(u, v));
    }
}

bool UndirectedGraph::RemoveArc(std::uint32_t u, std::uint32_t v) {
    auto& heads = adjacency[u];
    auto it = std::find(heads.begin(), heads.end(), v);
    if (it == heads.end()) return false;
    // The position is taken before the erase invalidates the iterator, as the weight list must
    // lose the same index to stay aligned.
    auto k = it - heads.begin();
    heads.erase(it);
    if (storage_ == WeightStorage::kBesideArcs) {
        auto& weights = arc_weights_[u];
        weights.erase(weights.begin() + k);
    }
    // If v was listed more than once, the listings that remain now have weight 0.
    SetWeight(u, v, 0);
    --num_arcs;
    return true;
}

void UndirectedGraph::RemoveEdge(std::uint32_t u, std::uint32_t v) {
    if (!RemoveArc(u, v)) return;
    RemoveArc(v, u);
}

}  // namespace internal

EmbeddingGraph::EmbeddingGraph(std::size_t num_vertices, std::uint64_t num_logical)
    : internal::UndirectedGraph(num_vertices, WeightStorage::kBesideArcs),
      initial_chains(num_vertices, WeightStorage::kBesideArcs),
      wire_links(num_vertices),
      num_logical(num_logical) {}

template <std::uint32_t Rows, std::uint32_t Columns>
int KingGraph<Rows, Columns>::GetDirection(std::uint32_t u, std::uint32_t v) const {
    int const dr = static_cast<int>(Row(v)) - static_cast<int>(Row(u));
    int const dc = static_cast<int>(Column(v)) - static_cast<int>(Column(u));
    if (dr < -1 || dr > 1 || dc < -1 || dc > 1) return kNotAdjacent;
    // Opposite offsets give cells c and 8 - c, hence directions d and 7 - d once the centre is
    // closed up. From 512 to 1, dr = -1 and dc = 1 give cell 6, direction 5.
    int const cell = (dc + 1) * 3 + (dr + 1);  // 4 is the vertex itself
    if (cell == 4) return kNotAdjacent;
    return cell < 4 ? cell : cell - 1;
}

template <std::uint32_t Rows, std::uint32_t Columns>
std::uint32_t KingGraph<Rows, Columns>::WireSuccessorColumn(std::uint32_t row,
                                                            std::uint32_t column) noexcept {
    // Neighbouring columns swap in pairs between two rows: (1,2), (3,4), ... below
    // an even row, (0,1), (2,3), ... below an odd row.
    if (row % 2 == 0) {
        if (column == 0 || column == Columns - 1) return column;
        return column % 2 == 1 ? column + 1 : column - 1;
    }
    return column % 2 == 0 ? column + 1 : column - 1;
}

template <std::uint32_t Rows, std::uint32_t Columns>
void KingGraph<Rows, Columns>::Build(std::uint64_t n) {
    num_logical = n;
    // 1. Hardware couplers, each edge added from its lower id.
    for (std::uint32_t id = 0; id < Rows * Columns; ++id) {
        int const r = static_cast<int>(Row(id));
        int const c = static_cast<int>(Column(id));
        for (int d = 0; d < 8; ++d) {
            int const nr = r + kRowOffset[d];
            int const nc = c + kColumnOffset[d];
            if (nr < 0 || nr >= static_cast<int>(Rows) || nc < 0 ||
                nc >= static_cast<int>(Columns)) {
                continue;
            }
            std::uint32_t const other = Id(nr, nc);
            // Because ids ascend, a vertex first receives its smaller neighbours in id order, then
            // its larger ones in direction order.
            if (other <= id) continue;
            AddArc(id, other, 1);
            AddArc(other, id, 1);
        }
    }

    // 2-4. Wires from the centre outward, each cut into f segments.
    std::uint64_t const f = (n + Rows - 1) / Rows;
    std::uint64_t const g = Rows / f;
    std::uint64_t const h = Rows % f;
    std::uint64_t const m0 = (f - h) / 2;
    std::uint64_t const merged_segment = (f - 1) / 2;
    std::uint64_t const unmerged_wires = n % Rows;
    auto segment_length = [&](std::uint64_t l) { return g + (m0 < l && l <= m0 + h ? 1 : 0); };

    for (std::uint32_t k = 0; k < Columns; ++k) {
        // Wires are taken in the order 255, 256, 254, 257 and so on, so the wires that keep all f
        // chains lie in the middle.
        std::uint32_t const start = k % 2 == 0 ? Columns / 2 - 1 - k / 2 : Columns / 2 + k / 2;
        // Wires from the first n % Rows on lose one cut. For n = 1100, 76 wires hold 3 chains and
        // 436 hold 2, which makes 228 + 872 = 1100.
        bool const merge = unmerged_wires > 0 && k >= unmerged_wires;
        std::uint32_t column = start;
        std::uint32_t previous = Id(0, column);
        std::uint64_t segment = 0;
        std::uint64_t left_in_segment = segment_length(0) - 1;
        for (std::uint32_t row = 1; row < Rows; ++row) {
            column = WireSuccessorColumn(row - 1, column);
            std::uint32_t const current = Id(row, column);
            // The link up is entered before the link down, so the successor is the last link of
            // every vertex above the bottom row.
            wire_links[previous].push_back(current);
            wire_links[current].push_back(previous);
            bool joined;
            if (left_in_segment > 0) {
                --left_in_segment;
                joined = true;
            } else {
                // At a cut the two vertices stay linked on the wire but share no chain, except
                // where a merging wire joins merged_segment to the next one.
                joined = merge && segment == merged_segment;
                ++segment;
                left_in_segment = segment_length(segment) - 1;
            }
            if (joined) {
                initial_chains.AddArc(previous, current, 1);
                initial_chains.AddArc(current, previous, 1);
            }
            previous = current;
        }
    }
}

template class KingGraph<kGridSide, kGridSide>;

}  // namespace libtarro::minor_embedding
