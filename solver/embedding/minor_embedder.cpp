/*
 * Assigns logical variables to chains of grid vertices and anneals until every logical edge has a
 * coupler between its two chains or the time is up. The constructor builds the first chains and
 * matches busy variables to well-connected chains. Search then runs sweeps that either swap the
 * chains of two variables or move one end vertex between chains. Both moves keep the permutation
 * tables, vertex_owner, chain_graph and num_realised_edges in step by small updates. Coupler
 * tables are built from the finished state, the edge table on first request, and Search drops them
 * before it changes anything.
 */
#include "solver/embedding/minor_embedder.hpp"

#include <algorithm>
#include <bit>
#include <boost/container/static_vector.hpp>
#include <chrono>
#include <cmath>
#include <fstream>
#include <numeric>
#include <stdexcept>

namespace libtarro::minor_embedding {

// ---------------------------------------------------------------------------
// Random generator
// ---------------------------------------------------------------------------

Pcg32Fast::Pcg32Fast() : state_(3) { SeedFromDevice(); }

void Pcg32Fast::SeedFromDevice() {
    std::uint32_t words[2] = {0, 0};
    std::ifstream device("/dev/urandom", std::ios::binary);
    if (!device.read(reinterpret_cast<char*>(words), sizeof(words))) {
        // No device: the clock still gives a different search in every process.
        auto const now = std::chrono::steady_clock::now().time_since_epoch().count();
        words[0] = static_cast<std::uint32_t>(now);
        words[1] = static_cast<std::uint32_t>(static_cast<std::uint64_t>(now) >> 32);
    }
    // The second word fills the high half of the seed, the first word the low half.
    Seed((static_cast<std::uint64_t>(words[1]) << 32) | words[0]);
}

// The sweep and both kinds of proposal draw from this one generator, so one draw more or less
// changes every move after it.
Pcg32Fast random_engine;

// ---------------------------------------------------------------------------
// Chain queue
// ---------------------------------------------------------------------------

void ChainQueue::push_front(std::uint32_t v) {
    // Slots before head_ are spare. With three elements and head_ at 0, four slots are inserted,
    // head_ becomes 4 and v goes into slot 3.
    if (head_ == 0) {
        // Room at the front in proportion to the length keeps pushes amortised
        // constant.
        std::size_t const room = std::max<std::size_t>(4, size());
        buffer_.insert(buffer_.begin(), room, 0);
        head_ = room;
    }
    buffer_[--head_] = v;
}

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

MinorEmbedder::MinorEmbedder(internal::UndirectedGraph&& logical) {
    std::size_t const n = logical.size();
    HitachiGraph king(n);
    king.Build(n);
    InitChains(std::move(king));

    logical_to_chain.resize(n);
    chain_to_logical.resize(n);
    std::iota(logical_to_chain.begin(), logical_to_chain.end(), 0u);
    std::iota(chain_to_logical.begin(), chain_to_logical.end(), 0u);
    logical_graph = std::move(logical);
    // A moved-from graph may keep its old arc count; the reset leaves the caller a truly empty
    // one.
    logical = internal::UndirectedGraph();
    chain_marks.assign(graph.size(), 0);

    num_logical_edges = 0;
    for (std::uint32_t u = 0; u < n; ++u) {
        for (std::uint32_t m : logical_graph.adjacency[u]) {
            // Each edge is stored as two arcs and counted from its lower end. CountRealisedEdges
            // must use the same test, because the search ends when the two counts are equal.
            if (m >= u) ++num_logical_edges;
        }
    }

    // The variable with the most interactions gets the chain with the most
    // neighbouring chains, and so on down both lists.
    std::vector<std::uint32_t> by_degree(n), chains_by_degree(n);
    std::iota(by_degree.begin(), by_degree.end(), 0u);
    std::iota(chains_by_degree.begin(), chains_by_degree.end(), 0u);
    // The stable sorts keep ties in id order, so the same logical graph always starts from the
    // same assignment.
    std::stable_sort(by_degree.begin(), by_degree.end(), [&](std::uint32_t a, std::uint32_t b) {
        return logical_graph.adjacency[a].size() > logical_graph.adjacency[b].size();
    });
    std::stable_sort(chains_by_degree.begin(), chains_by_degree.end(),
                     [&](std::uint32_t a, std::uint32_t b) {
                         return chain_graph.adjacency[a].size() > chain_graph.adjacency[b].size();
                     });
    for (std::size_t k = 0; k < n; ++k) {
        // The two tables are inverse permutations of each other, and every later change has to
        // write both.
        logical_to_chain[by_degree[k]] = chains_by_degree[k];
        chain_to_logical[chains_by_degree[k]] = by_degree[k];
    }
    // The full count is made only here; afterwards Sweep adds the gain of each accepted move.
    num_realised_edges = CountRealisedEdges();
}

void MinorEmbedder::InitChains(HitachiGraph built) {
    // Both sizes are read before the move, which empties the adjacency lists that size() measures.
    std::size_t const n = built.num_logical;
    std::size_t const num_vertices = built.size();
    graph = std::move(built);
    chain_graph = internal::UndirectedGraph(n);
    chains.assign(n, ChainQueue());
    vertex_owner.assign(num_vertices, kNone);

    // Each initial chain is a downward path whose top has its smallest id, so a
    // scan by id meets every chain at its top; a pre-order walk lists it.
    std::vector<bool> taken(num_vertices, false);
    std::vector<std::uint32_t> stack;
    std::size_t j = 0;
    for (std::uint32_t i = 0; i < num_vertices && j < n; ++i) {
        if (taken[i]) continue;
        stack.push_back(i);
        while (!stack.empty()) {
            std::uint32_t const v = stack.back();
            stack.pop_back();
            if (taken[v]) continue;
            taken[v] = true;
            chains[j].push_back(v);
            auto const& next = graph.initial_chains.adjacency[v];
            // Pushing in reverse makes the first listed neighbour come off the stack first, which
            // gives the pre-order.
            for (auto it = next.rbegin(); it != next.rend(); ++it) {
                if (!taken[*it]) stack.push_back(*it);
            }
        }
        // Vertices left over once n chains are found keep kNone, and the later loops over couplers
        // skip them.
        for (std::uint32_t a : chains[j]) vertex_owner[a] = static_cast<std::uint32_t>(j);
        ++j;
    }
    if (j != n) throw std::logic_error("initial layout does not hold one chain per variable");

    // Chain adjacency from one pass over the hardware couplers.
    std::vector<std::uint64_t> pairs;
    for (std::uint32_t a = 0; a < num_vertices; ++a) {
        for (std::uint32_t b : graph.adjacency[a]) {
            if (b <= a) continue;
            std::uint32_t const ca = vertex_owner[a], cb = vertex_owner[b];
            if (ca == kNone || cb == kNone || ca == cb) continue;
            // The smaller chain goes in the high half, so a coupler gives the same key whichever
            // chain holds its lower vertex.
            pairs.push_back((static_cast<std::uint64_t>(std::min(ca, cb)) << 32) |
                            std::max(ca, cb));
        }
    }
    // Sorting puts equal pairs side by side, and the length of a run is the number of couplers
    // between two chains. Three couplers between chains 2 and 5 become one edge of weight 3,
    // listed once in each direction.
    std::sort(pairs.begin(), pairs.end());
    for (std::size_t k = 0; k < pairs.size();) {
        std::size_t end = k;
        while (end < pairs.size() && pairs[end] == pairs[k]) ++end;
        auto const c = static_cast<std::uint32_t>(pairs[k] >> 32);
        auto const i = static_cast<std::uint32_t>(pairs[k]);
        auto const w = static_cast<std::int32_t>(end - k);
        chain_graph.AddArc(c, i, w);
        chain_graph.AddArc(i, c, w);
        k = end;
    }
}

// An edge counts when the chains of its two ends share at least one coupler, that is, when their
// weight in chain_graph is not 0.
std::uint32_t MinorEmbedder::CountRealisedEdges() const {
    std::uint32_t count = 0;
    for (std::uint32_t u = 0; u < logical_graph.size(); ++u) {
        for (std::uint32_t m : logical_graph.adjacency[u]) {
            if (m >= u && chain_graph.Weight(logical_to_chain[u], logical_to_chain[m]) != 0) {
                ++count;
            }
        }
    }
    return count;
}

// Sets bit d when the neighbour in direction d belongs to the chain, so the number of set bits is
// the number of couplers from v to it. Neighbours at directions 1 and 6 give 2 + 64 = 66.
std::uint8_t MinorEmbedder::NeighbourDirections(std::uint32_t v, std::uint32_t chain) const {
    int const r = static_cast<int>(HitachiGraph::Row(v));
    int const c = static_cast<int>(HitachiGraph::Column(v));
    std::uint8_t bits = 0;
    for (int d = 0; d < 8; ++d) {
        int const nr = r + kRowOffset[d];
        int const nc = c + kColumnOffset[d];
        if (nr < 0 || nr >= static_cast<int>(kGridSide) || nc < 0 ||
            nc >= static_cast<int>(kGridSide)) {
            continue;
        }
        if (vertex_owner[HitachiGraph::Id(nr, nc)] == chain) bits |= std::uint8_t(1u << d);
    }
    return bits;
}

// ---------------------------------------------------------------------------
// Search
// ---------------------------------------------------------------------------

void MinorEmbedder::Search(std::int64_t time_limit_ms, double start_temperature,
                           double end_temperature) {
    // Returning here leaves the assignment untouched, so coupler tables already built still hold.
    if (num_realised_edges == num_logical_edges) return;
    edge_couplers.reset();
    chain_couplers.reset();

    using Clock = std::chrono::steady_clock;
    auto const t0 = Clock::now();
    double const limit_s = static_cast<double>(time_limit_ms) / 1000.0;
    double const limit_ns = static_cast<double>(time_limit_ms) * 1e6;
    double longest_ns = 0.0;
    for (;;) {
        // The temperature moves linearly with elapsed time and is fixed for one sweep. From 0.5 to
        // 0.1 over one second, a sweep that starts after 0.25 s runs at 0.4.
        auto const sweep_start = Clock::now();
        double const elapsed_s = std::chrono::duration<double>(sweep_start - t0).count();
        // A limit of 0 or less runs its one sweep at the start temperature.
        double const temperature =
            limit_s > 0.0
                ? start_temperature + (elapsed_s / limit_s) * (end_temperature - start_temperature)
                : start_temperature;
        Sweep(temperature);
        if (num_realised_edges == num_logical_edges) return;
        auto const now = Clock::now();
        longest_ns = std::max(longest_ns,
                              std::chrono::duration<double, std::nano>(now - sweep_start).count());
        double const total_ns = std::chrono::duration<double, std::nano>(now - t0).count();
        // Another sweep starts only if 1.2 times the longest one so far still fits. With a limit
        // of 1000 ms and a longest sweep of 100 ms, that holds while less than 880 ms have passed.
        if (!(total_ns + 1.2 * longest_ns < limit_ns)) return;
    }
}

void MinorEmbedder::Sweep(double temperature) {
    // Acceptance thresholds: a move that loses k edges passes when one output
    // is at most 0.9 e^(-k/T) of the output range.
    std::uint32_t accept[256];
    double const factor = std::exp(-1.0 / temperature);
    double p = 0.9;
    // Entry k belongs to a loss of k edges. At temperature 0.5 the factor is about 0.135, so a
    // loss of one edge passes in about 12 of 100 cases.
    for (std::uint32_t& threshold : accept) {
        threshold = static_cast<std::uint32_t>(p * 4294967295.0);
        p *= factor;
    }
    auto passes = [&](std::int32_t gain) {
        // A gain counts as loss 0, so even an improving move is turned down about one time in ten.
        // Losses beyond the table use its last entry.
        std::int32_t const loss = std::min(std::max(-gain, 0), 255);
        return random_engine() <= accept[loss];
    };

    std::uint64_t const n = chains.size();
    // The product needs 64 bits: 262144 variables give 2^36 proposals.
    std::uint64_t const proposals = n * n;
    for (std::uint64_t k = 0; k < proposals; ++k) {
        std::int32_t gain;
        // About one proposal in a hundred moves a vertex; the rest exchange two variables. A
        // proposal leaves the layout as it is until it has passed.
        if (random_engine.Bounded(100) != 0) {
            SwapProposal const s = ProposeSwap();
            if (!passes(s.gain)) continue;
            std::swap(logical_to_chain[s.b], logical_to_chain[s.c]);
            // The inverse table is written from the values already swapped, so the order of these
            // steps matters.
            chain_to_logical[logical_to_chain[s.b]] = s.b;
            chain_to_logical[logical_to_chain[s.c]] = s.c;
            gain = s.gain;
        } else {
            ShiftProposal const s = ProposeShift();
            if (!passes(s.gain)) continue;
            ApplyShift(s.x, s.a);
            gain = s.gain;
        }
        // The sum is formed in signed 64-bit arithmetic because the gain may be negative.
        num_realised_edges =
            static_cast<std::uint32_t>(static_cast<std::int64_t>(num_realised_edges) + gain);
        if (num_realised_edges == num_logical_edges) return;
    }
}

// Picks a variable e, one of its logical partners b, and a variable c whose chain touches e's
// chain. Exchanging b and c puts b next to e, so the proposal aims at the edge between e and b.
MinorEmbedder::SwapProposal MinorEmbedder::ProposeSwap() {
    auto const n = static_cast<std::uint32_t>(chains.size());
    for (;;) {
        std::uint32_t e;
        do {
            // This ends only if some variable has an edge. Without edges both counts are 0 and
            // Search returns before its first sweep.
            e = random_engine.Bounded(n);
        } while (logical_graph.adjacency[e].empty());
        auto const& around = chain_graph.adjacency[logical_to_chain[e]];
        if (around.empty()) continue;
        std::uint32_t const c = chain_to_logical[around[random_engine.Bounded(
            static_cast<std::uint32_t>(around.size()))]];
        auto const& partners = logical_graph.adjacency[e];
        std::uint32_t const b =
            partners[random_engine.Bounded(static_cast<std::uint32_t>(partners.size()))];
        // Here b already sits next to e, so a new e is drawn.
        if (c == b) continue;

        // Edges of b move from b's chain's neighbours to c's chain's, and those
        // of c the other way; the pair b, c itself is unaffected.
        auto coupled = [&](std::uint32_t x, std::uint32_t y) {
            return logical_graph.Weight(x, y) != 0 ? 1 : 0;
        };
        std::int32_t gain = 0;
        // A variable x beside both chains cancels out: this loop adds c's edge to x less b's, and
        // the next loop adds the reverse.
        for (std::uint32_t w : chain_graph.adjacency[logical_to_chain[b]]) {
            std::uint32_t const x = chain_to_logical[w];
            if (x != c) gain += coupled(c, x) - coupled(b, x);
        }
        for (std::uint32_t w : chain_graph.adjacency[logical_to_chain[c]]) {
            std::uint32_t const x = chain_to_logical[w];
            if (x != b) gain += coupled(b, x) - coupled(c, x);
        }
        return {b, c, gain};
    }
}

MinorEmbedder::ShiftProposal MinorEmbedder::ProposeShift() {
    auto const n = static_cast<std::uint32_t>(chains.size());
    for (;;) {
        std::uint32_t const k = random_engine.Bounded(n);
        // A chain must keep at least one vertex, so one of length 1 cannot give any away.
        if (chains[k].size() == 1) continue;
        // Only an end may leave, since taking an inner vertex would cut the chain in two.
        std::uint32_t const a = (random_engine() & 1u) != 0 ? chains[k].front() : chains[k].back();
        auto const& links = graph.wire_links[a];
        if (links.empty()) continue;
        WireLinks candidates;
        for (std::uint32_t x : links) {
            std::uint32_t const j = vertex_owner[x];
            if (j == kNone || j == k) continue;
            // The receiving chain must also be met at an end, so that it stays an unbroken stretch
            // of the wire.
            if (x == chains[j].front() || x == chains[j].back()) candidates.push_back(x);
        }
        if (candidates.empty()) continue;
        std::uint32_t const x =
            candidates[random_engine.Bounded(static_cast<std::uint32_t>(candidates.size()))];
        return {x, a, ShiftGain(x, a)};
    }
}

std::int32_t MinorEmbedder::ShiftGain(std::uint32_t x, std::uint32_t a) {
    // One draw per evaluation, as the search's sequence of draws requires. The
    // mark itself is a counter, so that a chain is never taken for counted by
    // an old mark that happens to repeat.
    static_cast<void>(random_engine());
    // Marks are reset to 0 when the counter wraps, and 0 is never used as a current mark, so no
    // chain looks visited too early.
    if (++mark_ == 0) {
        std::fill(chain_marks.begin(), chain_marks.end(), 0u);
        mark_ = 1;
    }
    std::uint32_t const j = vertex_owner[x];
    std::uint32_t const k = vertex_owner[a];
    std::int32_t gain = 0;
    for (std::uint32_t y : graph.adjacency[a]) {
        std::uint32_t const h = vertex_owner[y];
        // The pair j, k needs no check: a stays coupled to the rest of k through its wire
        // neighbour there. Any other chain is judged once, however many vertices of it touch a.
        if (h == kNone || h == j || h == k || chain_marks[h] == mark_) continue;
        chain_marks[h] = mark_;
        if (chain_graph.Weight(j, h) == 0 && Coupled(j, h)) ++gain;
        // The edge between k and h is lost only if all its couplers start at a. If a has two
        // couplers to h and the weight is 2, it goes; with weight 3 one coupler remains.
        if (std::popcount(NeighbourDirections(a, h)) == chain_graph.Weight(k, h) && Coupled(k, h)) {
            --gain;
        }
    }
    return gain;
}

// The weight is the number of couplers between two chains, and arcs exist only while it is not 0,
// because ProposeSwap reads the adjacency lists as the touching chains. Both arcs always change
// together.
void MinorEmbedder::ChangeChainWeight(std::uint32_t u, std::uint32_t v, std::int32_t delta) {
    std::int32_t const w = chain_graph.Weight(u, v);
    if (w == 0) {
        chain_graph.AddArc(u, v, delta);
        chain_graph.AddArc(v, u, delta);
    } else if (w + delta == 0) {
        chain_graph.RemoveEdge(u, v);
    } else {
        chain_graph.SetWeight(u, v, w + delta);
        chain_graph.SetWeight(v, u, w + delta);
    }
}

// Takes x and a as ProposeShift returns them: a is an end of a chain with at least two vertices,
// and x is its wire neighbour at an end of another chain.
void MinorEmbedder::ApplyShift(std::uint32_t x, std::uint32_t a) {
    std::uint32_t const j = vertex_owner[x];
    std::uint32_t const k = vertex_owner[a];
    // A one-vertex chain has the same front and back, so a goes to the front even if it lies below
    // x. The chain is then listed bottom up but still follows the wire.
    if (chains[j].front() == x) {
        chains[j].push_front(a);
    } else if (chains[j].back() == x) {
        chains[j].push_back(a);
    }
    if (chains[k].front() == a) {
        chains[k].pop_front();
    } else if (chains[k].back() == a) {
        chains[k].pop_back();
    }
    // Both owners were read above, as this overwrites k. Only couplers at a change sides, so its
    // neighbours are the only ones to recount.
    vertex_owner[a] = j;
    for (std::uint32_t o : graph.adjacency[a]) {
        std::uint32_t const h = vertex_owner[o];
        if (h == kNone) continue;
        if (h == k) {
            ChangeChainWeight(j, k, 1);  // a-o was inside k
        } else if (h == j) {
            ChangeChainWeight(k, j, -1);  // a-o joined k and j, now inside j
        } else {
            // The coupler a-o now counts for j instead of k, which may create the edge j, h or
            // remove the edge k, h.
            ChangeChainWeight(j, h, 1);
            ChangeChainWeight(k, h, -1);
        }
    }
}

// ---------------------------------------------------------------------------
// Couplers of the result
// ---------------------------------------------------------------------------

namespace {
std::uint64_t PairKey(std::uint32_t u, std::uint32_t v) {
    return (static_cast<std::uint64_t>(u) << 32) | v;
}
}  // namespace

// Keeps one coupler per realised logical edge, filed under the smaller variable first. Insertion
// never replaces an entry, and vertices are visited by ascending id, so the coupler with the
// lowest first vertex in the scan wins.
void MinorEmbedder::BuildEdgeCouplers() {
    tsl::hopscotch_map<std::uint64_t, VertexPair, internal::PairKeyHash> table;
    for (std::uint32_t i = 0; i < vertex_owner.size(); ++i) {
        std::uint32_t const k = vertex_owner[i];
        if (k == kNone) continue;
        std::uint32_t const l = chain_to_logical[k];
        // The first vertex met is the lowest id of the chain; it stands for the variable itself
        // under the key (l, l).
        table.try_emplace(PairKey(l, l), i, i);
        boost::container::static_vector<std::uint32_t, 8> above;
        for (std::uint32_t y : graph.adjacency[i]) {
            if (y > i) above.push_back(y);
        }
        // The adjacency lists are not in id order: vertex 1000 lists 1511 and 1512 before 1001.
        std::sort(above.begin(), above.end());
        for (std::uint32_t y : above) {
            std::uint32_t const h = vertex_owner[y];
            if (h == kNone || h == k) continue;
            std::uint32_t const l2 = chain_to_logical[h];
            if (logical_graph.Weight(l, l2) == 0) continue;
            if (l < l2) {
                table.try_emplace(PairKey(l, l2), i, y);
            } else {
                // Swapped, so that the first vertex of a stored pair belongs to the smaller
                // variable.
                table.try_emplace(PairKey(l2, l), y, i);
            }
        }
    }
    edge_couplers = std::move(table);
}

std::pair<bool, std::vector<VertexPair>> MinorEmbedder::EdgeCouplers(std::uint32_t u,
                                                                     std::uint32_t v) {
    // Built on the first request and reused until a search resets it.
    if (!edge_couplers) BuildEdgeCouplers();
    if (u == v) {
        auto it = edge_couplers->find(PairKey(u, u));
        if (it == edge_couplers->end()) return {false, {{kNone, kNone}}};
        return {true, {it->second}};
    }
    if (logical_graph.Weight(u, v) == 0) {
        throw std::invalid_argument("Input vertices are not adjacent");
    }
    auto it = edge_couplers->find(PairKey(std::min(u, v), std::max(u, v)));
    // The logical edge exists but its chains share no coupler; the flag reports this and the pair
    // holds kNone.
    if (it == edge_couplers->end()) return {false, {{kNone, kNone}}};
    VertexPair pair = it->second;
    // The first vertex must belong to u. If the pair (1, 2) is stored as (512, 513), a request for
    // (2, 1) returns (513, 512).
    if (u > v) std::swap(pair.first, pair.second);
    return {true, {pair}};
}

void MinorEmbedder::BuildChainCouplers() {
    // The lists are indexed by chain, not by variable; chain_to_logical links the two.
    std::vector<std::vector<VertexPair>> lists(chains.size());
    for (std::size_t c = 0; c < chains.size(); ++c) {
        ChainQueue const& chain = chains[c];
        for (std::size_t p = 0; p < chain.size(); ++p) {
            // A chain runs down one wire, one vertex per row: only vertices in
            // the next row can be neighbours of chain[p].
            std::uint32_t const row = HitachiGraph::Row(chain[p]);
            for (std::size_t q = p + 1; q < chain.size(); ++q) {
                // The break shortens the scan of a chain listed top down. One listed bottom up is
                // scanned to its end, where the weight test rejects distant vertices.
                if (HitachiGraph::Row(chain[q]) > row + 1) break;
                if (graph.Weight(chain[p], chain[q]) != 0) {
                    lists[c].emplace_back(std::min(chain[p], chain[q]),
                                          std::max(chain[p], chain[q]));
                }
            }
        }
    }
    chain_couplers = std::move(lists);
}

}  // namespace libtarro::minor_embedding
