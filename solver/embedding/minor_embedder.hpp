#pragma once
// The searched embedding for more than 512 logical variables.
//
// `MinorEmbedder` holds n chains of hardware vertices, each a run of
// consecutive vertices of one wire of the King's graph, the assignment of
// logical variables to chains and the adjacency of the chains. The initial
// layout cuts the wires into n chains; a simulated-annealing search then swaps
// variables between chains and moves chain ends along wires until every
// logical interaction joins two touching chains (is realised) or the time
// limit is spent.
//
// Invariants after construction and after every accepted move: every vertex
// lies in exactly one chain; `vertex_owner`, `chains` and `chain_graph` agree
// (the weight of (i, j) is the number of hardware couplers between chains i and
// j, arcs exist exactly for non-zero weights); `logical_to_chain` and
// `chain_to_logical` are inverse permutations; `num_realised_edges` counts the
// logical edges whose chains touch.
//
// Randomness comes from `random_engine`, one process-wide unsynchronised
// generator: run one search at a time. Tests seed it for reproducible runs.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "solver/embedding/clique_layout.hpp"
#include "solver/embedding/king_graph.hpp"

namespace libtarro::minor_embedding {

/// The PCG generator pcg32_fast: 64-bit multiplicative state, 32-bit output.
class Pcg32Fast {
public:
    /// Seeded from the system's random device.
    Pcg32Fast();
    /// A generator whose state is `seed | 3`.
    explicit Pcg32Fast(std::uint64_t seed) noexcept : state_(seed | 3u) {}

    /// Restarts from the state `seed | 3` (the state must be odd).
    void Seed(std::uint64_t seed) noexcept { state_ = seed | 3u; }
    /// Reseeds from two 32-bit values of "/dev/urandom" (low, then high).
    void SeedFromDevice();

    std::uint32_t operator()() noexcept {
        std::uint64_t const s = state_;
        state_ = s * 6364136223846793005ULL;
        return static_cast<std::uint32_t>((s ^ (s >> 22)) >> (22 + (s >> 61)));
    }
    /// Uniform in [0, m), m >= 1, by rejection below (2^32 - m) mod m.
    std::uint32_t Bounded(std::uint32_t m) noexcept {
        std::uint32_t const threshold = (0u - m) % m;
        for (;;) {
            std::uint32_t const r = (*this)();
            if (r >= threshold) return r % m;
        }
    }

private:
    std::uint64_t state_;
};

/// The generator of every search; seeded from the random device at load.
extern Pcg32Fast random_engine;

/// A double-ended queue of vertex ids on one buffer: constant-time pushes and
/// pops at both ends, indexed access, small footprint (there may be 262144).
class ChainQueue {
public:
    std::size_t size() const noexcept { return buffer_.size() - head_; }
    bool empty() const noexcept { return size() == 0; }
    std::uint32_t front() const { return buffer_[head_]; }
    std::uint32_t back() const { return buffer_.back(); }
    std::uint32_t operator[](std::size_t k) const { return buffer_[head_ + k]; }
    auto begin() const noexcept { return buffer_.begin() + static_cast<std::ptrdiff_t>(head_); }
    auto end() const noexcept { return buffer_.end(); }

    void push_back(std::uint32_t v) { buffer_.push_back(v); }
    void pop_back() { buffer_.pop_back(); }
    void pop_front() { ++head_; }
    void push_front(std::uint32_t v);

private:
    std::vector<std::uint32_t> buffer_;
    std::size_t head_ = 0;
};

class MinorEmbedder {
public:
    /// Takes over the logical graph (over n >= 1 variables; the argument is left
    /// empty), lays out n chains on the King's graph built for n (513 <= n <=
    /// 262144) and matches variables to chains by degree rank.
    explicit MinorEmbedder(internal::UndirectedGraph&& logical);

    /// Step 2 of the construction: the chains of `graph`'s initial layout, their
    /// owners and adjacency. Keeps the graph.
    void InitChains(HitachiGraph graph);

    /// Annealing from `start_temperature` down to `end_temperature` over
    /// `time_limit_ms`, until every logical edge is realised. The first sweep
    /// always runs; later ones only while elapsed + 1.2 x longest sweep < limit.
    void Search(std::int64_t time_limit_ms, double start_temperature, double end_temperature);
    /// n * n proposals at `temperature`, or fewer when the last edge is realised.
    void Sweep(double temperature);

    struct SwapProposal {
        std::uint32_t b;
        std::uint32_t c;
        std::int32_t gain;
    };
    struct ShiftProposal {
        std::uint32_t x;
        std::uint32_t a;
        std::int32_t gain;
    };
    /// Exchange of the chains of b and c that brings b next to a random e.
    SwapProposal ProposeSwap();
    /// Move of an end vertex a of a chain onto the adjacent end x of the next
    /// chain on the same wire.
    ShiftProposal ProposeShift();
    /// Change of `num_realised_edges` if a joined the chain of x.
    std::int32_t ShiftGain(std::uint32_t x, std::uint32_t a);
    void ApplyShift(std::uint32_t x, std::uint32_t a);

    /// Directions (bit d) in which the neighbours of v that belong to `chain`
    /// lie; its population count is the number of couplers between v and chain.
    std::uint8_t NeighbourDirections(std::uint32_t v, std::uint32_t chain) const;

    /// Representative coupler of a realised logical edge: the pair (vertex of
    /// u's chain, vertex of v's chain), or for u == v the pair (w, w) of u's
    /// lowest vertex. Not found for an unrealised edge (pair of kNone). Throws
    /// std::invalid_argument "Input vertices are not adjacent" for distinct
    /// uncoupled variables.
    std::pair<bool, std::vector<VertexPair>> EdgeCouplers(std::uint32_t u, std::uint32_t v);
    void BuildEdgeCouplers();
    /// Per chain, every hardware coupler inside it as (lower id, higher id), in
    /// path order of the earlier and then of the later vertex.
    void BuildChainCouplers();

    /// Realised logical edges counted afresh (for checks).
    std::uint32_t CountRealisedEdges() const;

    std::size_t num_chains() const noexcept { return chains.size(); }

    internal::UndirectedGraph chain_graph;
    std::vector<ChainQueue> chains;
    std::vector<std::uint32_t> vertex_owner;
    HitachiGraph graph{0};
    std::vector<std::uint32_t> logical_to_chain;
    std::vector<std::uint32_t> chain_to_logical;
    /// (u << 32 | v), u <= v -> representative pair; built on first use.
    std::optional<tsl::hopscotch_map<std::uint64_t, VertexPair, internal::PairKeyHash>>
        edge_couplers;
    std::optional<std::vector<std::vector<VertexPair>>> chain_couplers;
    internal::UndirectedGraph logical_graph;
    /// Scratch marks of the shift evaluation, indexed by chain.
    std::vector<std::uint32_t> chain_marks;
    std::uint32_t num_logical_edges = 0;
    std::uint32_t num_realised_edges = 0;

private:
    bool Coupled(std::uint32_t chain_a, std::uint32_t chain_b) const {
        return logical_graph.Weight(chain_to_logical[chain_a], chain_to_logical[chain_b]) != 0;
    }
    /// Adds `delta` to the weight of chains (u, v) in both directions, creating
    /// or removing the arc pair as the weight leaves or reaches 0.
    void ChangeChainWeight(std::uint32_t u, std::uint32_t v, std::int32_t delta);

    /// Mark of the current shift evaluation (never 0 while marks are in use).
    std::uint32_t mark_ = 0;
};

}  // namespace libtarro::minor_embedding
