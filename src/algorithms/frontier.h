// The search's open list: a binary heap with the lowest cost on top. Its push
// and pop rules are fixed here, not left to a standard library, because they
// decide which of several equally cheap paths a search returns. `>` is strict
// and false when either side is NaN. Entry is any record with a `cost`.
#pragma once

#include <cstddef>
#include <vector>

namespace dorvanel {

template <class Entry>
class Frontier {
public:
    bool empty() const { return heap_.empty(); }
    void clear() { heap_.clear(); }

    // Appends m, then sifts it up; it never passes a parent of equal cost.
    void push(const Entry& m) {
        size_t hole = heap_.size();
        heap_.push_back(m);
        sift_up(hole, m);
    }

    // Takes the top, moves the hole down to a leaf through the cheaper child
    // (the right one on equal costs), then sifts the last entry up from there.
    Entry pop() {
        const Entry top = heap_[0];
        const Entry last = heap_.back();
        heap_.pop_back();
        const size_t k = heap_.size();
        if (k == 0)
            return top;
        size_t hole = 0;
        const size_t lim = (k - 1) / 2;
        while (hole < lim) {
            const size_t r = 2 * hole + 2;
            const size_t l = r - 1;
            const size_t c = heap_[r].cost > heap_[l].cost ? l : r;
            heap_[hole] = heap_[c];
            hole = c;
        }
        if (hole == lim && k % 2 == 0) {
            heap_[hole] = heap_[k - 1];
            hole = k - 1;
        }
        sift_up(hole, last);
        return top;
    }

private:
    void sift_up(size_t hole, const Entry& m) {
        while (hole > 0) {
            const size_t parent = (hole - 1) / 2;
            if (!(heap_[parent].cost > m.cost))
                break;
            heap_[hole] = heap_[parent];
            hole = parent;
        }
        heap_[hole] = m;
    }

    std::vector<Entry> heap_;
};

}  // namespace dorvanel
