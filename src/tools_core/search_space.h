// The scratch memory of one search over a floor's states, kept by a thread
// for the searches it runs one after another: a cost and a link per state,
// valid only where the state's stamp is the current search's. Starting a
// search bumps the stamp instead of clearing the tables, so that a short
// route on a large floor costs no more than the states it touches.
#pragma once

#include <cstdint>

#include "containers/large_array.h"
#include "containers/radix_heap.h"
#include "tools_core/grid_floor.h"

namespace dorvanel {
namespace grid {

// A state's link: the heading of the state it was reached from, or kFromStart.
constexpr uint8_t kFromStart = 0x7f;
constexpr uint8_t kClosed = 0x80;

// Threads of one batch keep their spaces side by side in one array: each
// space starts on a cache line of its own, so that one thread's open list,
// whose counters change at every step, shares no line with the next
// thread's table.
class alignas(64) SearchSpace {
public:
    // Makes the table fit `states` states and starts a new search.
    void begin(StateIndex states) {
        if (record_.size() < states) {
            record_ = LargeArray<Record>(states, Fill::zeros);
            current_ = 0;
        }
        if (++current_ == 0) {
            // The stamps wrapped around: forget every earlier search.
            for (size_t s = 0; s < record_.size(); ++s)
                record_[s].stamp = 0;
            current_ = 1;
        }
        open.clear();
    }

    bool seen(StateIndex s) const { return record_[s].stamp == current_; }
    // The state's cost and link; only for a state seen in this search.
    double cost(StateIndex s) const { return record_[s].cost; }
    uint8_t link(StateIndex s) const { return record_[s].link; }
    void reach(StateIndex s, double cost, uint8_t link) { record_[s] = {cost, current_, link}; }
    void close(StateIndex s) { record_[s].link |= kClosed; }
    bool closed(StateIndex s) const { return seen(s) && (record_[s].link & kClosed) != 0; }

    // The open list: keys (costs, or costs plus a consistent bound) never
    // fall below the last one taken out.
    RadixHeap<StateIndex> open;

private:
    // One record per state, so that a state costs one memory access and the
    // states of one cell (its headings) share a cache line or two.
    struct Record {
        double cost;
        uint32_t stamp;
        uint8_t link;
    };

    LargeArray<Record> record_;
    uint32_t current_ = 0;
};

}  // namespace grid
}  // namespace dorvanel
