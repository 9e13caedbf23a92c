/*
 * Stores each configuration under one node index that is also its row in the state and order
 * tables, with a hash table of indices to find it again. A caller hashes the states once, passes
 * that hash to find(), and calls add() only when nothing was found, as add() does not look for
 * duplicates. Edges form a linked list per node, threaded through one shared array.
 */
#include "tools_core/mapf/configuration_graph.h"

#include <cstring>
#include <new>

namespace dorvanel {
namespace mapf {

ConfigurationGraph::ConfigurationGraph(uint32_t robots)
    : robots_(robots), states_(robots), order_(robots), slots_(1024, kNoNode) {}

uint64_t ConfigurationGraph::hash(const State* states) const {
    uint64_t h = robots_;
    for (uint32_t i = 0; i < robots_; ++i)
        h = (h ^ states[i]) * 0x9e3779b97f4a7c15ULL;
    // Mix the high bits down: the table indexes by the low ones.
    h ^= h >> 32;
    h *= 0xd6e8feb86659fd93ULL;
    return h ^ (h >> 32);
}

uint32_t ConfigurationGraph::find(const State* states, uint64_t hash) const {
    const size_t mask = slots_.size() - 1;
    // The walk ends because at least half the slots are empty. The mask works as a remainder only
    // while the slot count is a power of two.
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const uint32_t n = slots_[i];
        if (n == kNoNode)
            return kNoNode;
        // Equal hashes are not proof, so the states themselves decide.
        if (nodes_[n].hash == hash &&
            std::memcmp(states_.row(n), states, robots_ * sizeof(State)) == 0)
            return n;
    }
}

uint32_t ConfigurationGraph::add(const State* states, uint64_t hash, uint64_t cost, uint64_t bound,
                                 uint32_t parent) {
    // Indices are 32 bits: a graph that large is out of memory for this search.
    if (nodes_.size() >= kNoNode - 1)
        throw std::bad_alloc();
    // With 1024 slots, the 513th node doubles the table before it goes in.
    if (nodes_.size() + 1 > slots_.size() / 2)
        grow_slots();
    const uint32_t n = uint32_t(nodes_.size());
    nodes_.push_back(ConfigurationNode{hash, cost, bound, parent, kNoNode});
    std::memcpy(states_.append(), states, robots_ * sizeof(State));
    order_.append();
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (slots_[i] != kNoNode)
        i = (i + 1) & mask;
    slots_[i] = n;
    return n;
}

// Slots are refilled from the stored hashes: 1500 moves from home slot 476 of 1024 to 1500 of
// 2048. Node indices stay the same, so parents and edges remain valid.
void ConfigurationGraph::grow_slots() {
    std::vector<uint32_t> slots(slots_.size() * 2, kNoNode);
    const size_t mask = slots.size() - 1;
    for (uint32_t n = 0; n < nodes_.size(); ++n) {
        size_t i = nodes_[n].hash & mask;
        while (slots[i] != kNoNode)
            i = (i + 1) & mask;
        slots[i] = n;
    }
    slots_.swap(slots);
}

void ConfigurationGraph::connect(uint32_t from, uint32_t to, uint32_t cost) {
    if (edges_.size() >= kNoNode - 1)
        throw std::bad_alloc();
    // The old head must be read into the new edge before it is replaced, or the earlier edges
    // would be lost.
    edges_.push_back(ConfigurationEdge{to, cost, nodes_[from].first_edge});
    nodes_[from].first_edge = uint32_t(edges_.size() - 1);
}

}  // namespace mapf
}  // namespace dorvanel
