#pragma once
// Graphs of the minor embedding onto the Hitachi annealer's hardware.
//
// The machine couples 512 x 512 spins, each to its up to eight grid neighbours
// (a King's graph). Vertex id of the spin at (row, column) is 512 * row + column.
//
// `internal::UndirectedGraph` is a plain adjacency graph with a weight per arc;
// an undirected edge is the two arcs u -> v and v -> u. It serves the hardware
// couplers, the initial chains, the logical interactions and the adjacency of
// chains. `KingGraph` is the hardware graph together with the wires (paths of
// one spin per row along which chains lie) and the initial chain layout for a
// number of logical variables above 512.
//
// Weight lookups sit in the inner loops of the embedding search, so they are
// constant-time: graphs of bounded degree (the hardware graph and the chains,
// at most 8 arcs per vertex) keep each weight beside its adjacency entry and
// scan the short list; the others keep a hash table keyed by the arc. A graph
// over 262144 vertices never holds a dense N x N table.

#include <tsl/hopscotch_map.h>

#include <array>
#include <boost/container/static_vector.hpp>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace libtarro::minor_embedding {

/// Rows and columns of the machine's grid.
inline constexpr std::uint32_t kGridSide = 512;
/// Number of hardware vertices (spins).
inline constexpr std::uint32_t kNumVertices = kGridSide * kGridSide;
/// Entry of an unsigned table that holds nothing (no chain, no variable).
inline constexpr std::uint32_t kNone = 0xffffffffu;
/// The direction of two vertices that are not neighbours.
inline constexpr int kNotAdjacent = 8;

/// Row and column offsets of directions 0 to 7 (column offset first, then row
/// offset); the opposite of d is 7 - d.
inline constexpr std::array<int, 8> kRowOffset = {-1, 0, 1, -1, 1, -1, 0, 1};
inline constexpr std::array<int, 8> kColumnOffset = {-1, -1, -1, 0, 0, 1, 1, 1};

namespace internal {

/// Hash of a 64-bit key of two packed ids. The identity hash of std::hash would
/// keep only the low id in the table's low bits and pile every arc of a vertex
/// into one bucket.
struct PairKeyHash {
    std::size_t operator()(std::uint64_t key) const noexcept {
        key ^= key >> 30;
        key *= 0xbf58476d1ce4e5b9ULL;
        key ^= key >> 27;
        key *= 0x94d049bb133111ebULL;
        key ^= key >> 31;
        return static_cast<std::size_t>(key);
    }
};

class UndirectedGraph {
public:
    /// How weights are kept: beside the adjacency entries (lookups scan the
    /// vertex's list; for graphs whose lists stay short) or in a hash table.
    enum class WeightStorage { kBesideArcs, kHashed };

    UndirectedGraph() = default;
    /// N vertices, no arcs, every weight 0.
    explicit UndirectedGraph(std::size_t num_vertices,
                             WeightStorage storage = WeightStorage::kHashed);

    std::size_t size() const noexcept { return adjacency.size(); }

    /// Appends v to u's list and sets the weight of (u, v) to w (an arc added
    /// again is listed again; its weight is overwritten). Ids are not checked.
    void AddArc(std::uint32_t u, std::uint32_t v, std::int32_t w);
    /// Weight of the arc u -> v, 0 when there is none.
    std::int32_t Weight(std::uint32_t u, std::uint32_t v) const;
    /// Sets the weight of an existing arc u -> v.
    void SetWeight(std::uint32_t u, std::uint32_t v, std::int32_t w);
    /// Removes the first v from u's list (weight 0, one arc less), then the first
    /// u from v's list; stops at the first list that lacks the other vertex.
    void RemoveEdge(std::uint32_t u, std::uint32_t v);

    /// Heads of the arcs leaving each vertex, in the order the arcs were added.
    std::vector<std::vector<std::uint32_t>> adjacency;
    /// Number of arcs added and not removed.
    std::uint64_t num_arcs = 0;

private:
    static std::uint64_t Key(std::uint32_t u, std::uint32_t v) noexcept {
        return (static_cast<std::uint64_t>(u) << 32) | v;
    }
    bool RemoveArc(std::uint32_t u, std::uint32_t v);

    WeightStorage storage_ = WeightStorage::kHashed;
    /// kBesideArcs: weight of adjacency[u][k] at arc_weights_[u][k].
    std::vector<std::vector<std::int32_t>> arc_weights_;
    /// kHashed: (u << 32 | v) -> weight, for arcs with a non-zero weight.
    tsl::hopscotch_map<std::uint64_t, std::int32_t, PairKeyHash> hashed_weights_;
};

}  // namespace internal

/// Vertices just before and just after a vertex on its wire (at most two).
using WireLinks = boost::container::static_vector<std::uint32_t, 2>;

/// The target graph of an embedding: the hardware couplers (the base, weight 1
/// per coupled pair), the initial chains and the wires.
class EmbeddingGraph : public internal::UndirectedGraph {
public:
    /// `num_vertices` empty lists in the hardware graph, the initial chains and
    /// the wire links; nothing built.
    EmbeddingGraph(std::size_t num_vertices, std::uint64_t num_logical);
    EmbeddingGraph(EmbeddingGraph const&) = default;
    EmbeddingGraph(EmbeddingGraph&&) noexcept = default;
    EmbeddingGraph& operator=(EmbeddingGraph const&) = default;
    EmbeddingGraph& operator=(EmbeddingGraph&&) noexcept = default;
    virtual ~EmbeddingGraph() = default;

    /// Where v lies seen from u: a direction 0 to 7, or 8 when they are not
    /// neighbours (u == v included).
    virtual int GetDirection(std::uint32_t u, std::uint32_t v) const = 0;
    /// Fills the hardware graph, the initial chains and the wire links for
    /// `num_logical` variables.
    virtual void Build(std::uint64_t num_logical) = 0;

    /// One edge between each two consecutive vertices of one initial chain.
    internal::UndirectedGraph initial_chains;
    std::vector<WireLinks> wire_links;
    std::uint64_t num_logical = 0;
};

/// The machine's King's graph; only 512 x 512 is instantiated.
template <std::uint32_t Rows, std::uint32_t Columns>
class KingGraph final : public EmbeddingGraph {
public:
    /// Constructed, not built: call `Build` once with the same n.
    explicit KingGraph(std::uint64_t num_logical)
        : EmbeddingGraph(std::size_t{Rows} * Columns, num_logical) {}

    static constexpr std::uint32_t Row(std::uint32_t id) noexcept { return id / Columns; }
    static constexpr std::uint32_t Column(std::uint32_t id) noexcept { return id % Columns; }
    static constexpr std::uint32_t Id(std::uint32_t row, std::uint32_t column) noexcept {
        return row * Columns + column;
    }

    int GetDirection(std::uint32_t u, std::uint32_t v) const override;
    /// For 513 <= n <= 262144: the couplers, the wires, and the wires cut into
    /// n chains (the central wires carry one chain more than the outer ones).
    void Build(std::uint64_t n) override;

    /// Column of the vertex below (row, column) on its wire, row < Rows - 1.
    static std::uint32_t WireSuccessorColumn(std::uint32_t row, std::uint32_t column) noexcept;
};

using HitachiGraph = KingGraph<kGridSide, kGridSide>;
extern template class KingGraph<kGridSide, kGridSide>;

}  // namespace libtarro::minor_embedding
