// The scratch memory of one search over a floor's states, kept by a thread
// for the searches it runs one after another: a cost and a link per state,
// valid only where the state's stamp is the current search's. Starting a
// search bumps the stamp instead of clearing the tables, so that a short
// route on a large floor costs no more than the states it touches.
#pragma once

#include <cstdint>
#include <cstring>

#include "algorithms/frontier.h"
#include "containers/large_array.h"
#include "containers/radix_heap.h"
#include "tools_core/grid_floor.h"

namespace dorvanel {
namespace grid {

// A state's link: the heading of the state it was reached from, or kFromStart.
constexpr uint8_t kFromStart = 0x7f;
constexpr uint8_t kClosed = 0x80;

// Open-list order: cheapest bound first; on a tie the state nearer the goal
// (smaller remaining bound), which keeps a plateau of equal bounds narrow.
struct Priority {
    double total;
    float remaining;
    bool operator>(const Priority& o) const {
        return total > o.total || (total == o.total && remaining > o.remaining);
    }
};

struct OpenEntry {
    Priority cost;
    StateIndex state;
};

class SearchSpace {
public:
    // Makes the tables fit `states` states and starts a new search.
    void begin(StateIndex states) {
        if (stamp_.size() < states) {
            stamp_ = LargeArray<uint32_t>(states, Fill::zeros);
            cost_ = LargeArray<double>(states, Fill::unspecified);
            link_ = LargeArray<uint8_t>(states, Fill::unspecified);
            current_ = 0;
        }
        if (++current_ == 0) {
            // The stamps wrapped around: forget every earlier search.
            std::memset(stamp_.data(), 0, stamp_.size() * sizeof(uint32_t));
            current_ = 1;
        }
        open.clear();
        settled.clear();
    }

    bool seen(StateIndex s) const { return stamp_[s] == current_; }
    // The state's cost and link; only for a state seen in this search.
    double cost(StateIndex s) const { return cost_[s]; }
    uint8_t link(StateIndex s) const { return link_[s]; }
    void reach(StateIndex s, double cost, uint8_t link) {
        stamp_[s] = current_;
        cost_[s] = cost;
        link_[s] = link;
    }
    void close(StateIndex s) { link_[s] |= kClosed; }
    bool closed(StateIndex s) const { return seen(s) && (link_[s] & kClosed) != 0; }

    // The goal-directed search's open list, and a distance field's, whose
    // keys only grow.
    Frontier<OpenEntry> open;
    RadixHeap<StateIndex> settled;

private:
    LargeArray<uint32_t> stamp_;
    LargeArray<double> cost_;
    LargeArray<uint8_t> link_;
    uint32_t current_ = 0;
};

}  // namespace grid
}  // namespace dorvanel
