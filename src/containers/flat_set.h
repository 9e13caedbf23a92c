// A small ordered set kept as a sorted vector: the per-vertex neighbour and
// out-edge sets, which hold a handful of elements and are walked far more
// often than they change.
#pragma once

#include <algorithm>
#include <vector>

namespace dorvanel {

template <class T>
class FlatSet {
public:
    using const_iterator = typename std::vector<T>::const_iterator;

    FlatSet() = default;

    // Sorts and deduplicates arbitrary input.
    static FlatSet from_unsorted(std::vector<T> items) {
        std::sort(items.begin(), items.end());
        items.erase(std::unique(items.begin(), items.end()), items.end());
        FlatSet set;
        set.items_ = std::move(items);
        return set;
    }

    // Takes elements already sorted and distinct.
    template <class It>
    static FlatSet from_sorted(It first, It last) {
        FlatSet set;
        set.items_.assign(first, last);
        return set;
    }

    bool insert(const T& item) {
        auto it = std::lower_bound(items_.begin(), items_.end(), item);
        if (it != items_.end() && !(item < *it))
            return false;
        items_.insert(it, item);
        return true;
    }

    bool erase(const T& item) {
        auto it = std::lower_bound(items_.begin(), items_.end(), item);
        if (it == items_.end() || item < *it)
            return false;
        items_.erase(it);
        return true;
    }

    // The stored element equal to `item`, or end().
    const_iterator find(const T& item) const {
        auto it = std::lower_bound(items_.begin(), items_.end(), item);
        return (it != items_.end() && !(item < *it)) ? it : items_.end();
    }

    bool contains(const T& item) const { return find(item) != end(); }

    void clear() { items_.clear(); }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

private:
    std::vector<T> items_;
};

}  // namespace dorvanel
