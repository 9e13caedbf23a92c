// An ordered set for up to millions of elements: a sorted sequence cut into
// chunks of a few hundred sorted elements. Lookups and single inserts or
// removals cost a binary search plus a short shift inside one chunk, and
// elements added in ascending order are appended without any search, which
// is how a grid is built. An insert that runs out of memory leaves the set as
// it was or with the item inserted, always well formed; removals never
// allocate.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace dorvanel {

template <class T, class Less = std::less<T>>
class ChunkedSet {
public:
    class const_iterator {
    public:
        using value_type = T;
        using reference = const T&;
        using pointer = const T*;
        using difference_type = std::ptrdiff_t;
        using iterator_category = std::forward_iterator_tag;

        const_iterator(const std::vector<std::vector<T>>* chunks, size_t chunk, size_t pos)
            : chunks_(chunks), chunk_(chunk), pos_(pos) {}
        const T& operator*() const { return (*chunks_)[chunk_][pos_]; }
        const T* operator->() const { return &**this; }
        const_iterator& operator++() {
            if (++pos_ == (*chunks_)[chunk_].size()) {
                ++chunk_;
                pos_ = 0;
            }
            return *this;
        }
        bool operator==(const const_iterator& o) const {
            return chunk_ == o.chunk_ && pos_ == o.pos_;
        }
        bool operator!=(const const_iterator& o) const { return !(*this == o); }

    private:
        const std::vector<std::vector<T>>* chunks_;
        size_t chunk_;
        size_t pos_;
    };

    // Returns the stored element equivalent to `item`, or null.
    const T* find(const T& item) const {
        const size_t c = chunk_for(item);
        if (c == chunks_.size())
            return nullptr;
        const auto& chunk = chunks_[c];
        auto it = std::lower_bound(chunk.begin(), chunk.end(), item, less_);
        return (it != chunk.end() && !less_(item, *it)) ? &*it : nullptr;
    }
    T* find(const T& item) {
        return const_cast<T*>(static_cast<const ChunkedSet*>(this)->find(item));
    }
    bool contains(const T& item) const { return find(item) != nullptr; }

    // Inserts `item` unless an equivalent element is present. Returns the
    // stored element (valid until the next change) and whether it was added.
    std::pair<T*, bool> insert(const T& item) {
        if (chunks_.empty() || less_(chunks_.back().back(), item)) {
            if (chunks_.empty() || chunks_.back().size() >= kChunk) {
                std::vector<T> chunk;
                chunk.reserve(kChunk);
                chunk.push_back(item);
                chunks_.push_back(std::move(chunk));
            } else {
                chunks_.back().push_back(item);
            }
            ++size_;
            return {&chunks_.back().back(), true};
        }
        const size_t c = chunk_for(item);  // < chunks_.size(): item <= the last element
        auto& chunk = chunks_[c];
        auto it = std::lower_bound(chunk.begin(), chunk.end(), item, less_);
        if (it != chunk.end() && !less_(item, *it))
            return {&*it, false};
        size_t pos = static_cast<size_t>(it - chunk.begin());
        chunk.insert(it, item);
        ++size_;
        if (chunk.size() <= 2 * kChunk)
            return {&chunk[pos], true};
        // Split an overgrown chunk in two halves. Until the upper half is in
        // place the chunk keeps every element: if memory runs out first, the
        // item stays inserted in a chunk that is merely larger than usual.
        const size_t half = chunk.size() / 2;
        std::vector<T> upper(chunk.begin() + static_cast<std::ptrdiff_t>(half), chunk.end());
        chunks_.reserve(chunks_.size() + 1);
        chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(c) + 1, std::move(upper));
        chunks_[c].resize(half);
        if (pos < half)
            return {&chunks_[c][pos], true};
        return {&chunks_[c + 1][pos - half], true};
    }

    bool erase(const T& item) {
        const size_t c = chunk_for(item);
        if (c == chunks_.size())
            return false;
        auto& chunk = chunks_[c];
        auto it = std::lower_bound(chunk.begin(), chunk.end(), item, less_);
        if (it == chunk.end() || less_(item, *it))
            return false;
        chunk.erase(it);
        --size_;
        if (chunk.empty())
            chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(c));
        return true;
    }

    void clear() {
        chunks_.clear();
        size_ = 0;
    }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const_iterator begin() const { return {&chunks_, 0, 0}; }
    const_iterator end() const { return {&chunks_, chunks_.size(), 0}; }

private:
    static constexpr size_t kChunk = 512;

    // The first chunk whose last element is not less than `item`: the only
    // chunk that can hold it. chunks_.size() when item is past the end.
    size_t chunk_for(const T& item) const {
        size_t lo = 0;
        size_t hi = chunks_.size();
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            if (less_(chunks_[mid].back(), item)) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        return lo;
    }

    std::vector<std::vector<T>> chunks_;  // every chunk non-empty
    size_t size_ = 0;
    Less less_;
};

}  // namespace dorvanel
