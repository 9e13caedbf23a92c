// A priority queue for searches whose keys never fall below the last key
// taken out (Dijkstra with costs >= 0): a radix heap. Entries sit in buckets
// by the highest bit in which their key differs from the last key taken; a
// pop empties the lowest non-empty bucket, and only when that is not the
// bucket of keys equal to the last one does it redistribute the bucket's
// entries into lower buckets. Each entry moves down at most 64 times over
// its life, and every move is a sequential scan, which makes it several times
// faster than a binary heap on the large open lists of a distance field.
//
// Keys are doubles >= 0 (their bit patterns order as the numbers do). Among
// equal keys the order of pops is unspecified.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#if defined(_MSC_VER)
#include <intrin.h>
#endif

namespace dorvanel {

template <class Value>
class RadixHeap {
public:
    struct Entry {
        double key;
        Value value;
    };

    bool empty() const { return size_ == 0; }

    void clear() {
        for (auto& bucket : buckets_)
            bucket.clear();
        size_ = 0;
        last_ = 0;
    }

    // The key of the last pop (0 before the first): no key pushed may be less.
    double last() const {
        double key;
        std::memcpy(&key, &last_, sizeof key);
        return key;
    }

    // `key` must be >= last().
    void push(double key, Value value) {
        const uint64_t bits = bits_of(key);
        buckets_[bucket_of(bits)].push_back({key, value});
        ++size_;
    }

    Entry pop() {
        if (buckets_[0].empty()) {
            size_t i = 1;
            while (buckets_[i].empty())
                ++i;
            // The new last key is the bucket's least; every entry of the bucket
            // then differs from it in a lower bit than before.
            std::vector<Entry>& bucket = buckets_[i];
            uint64_t least = bits_of(bucket[0].key);
            for (const Entry& e : bucket)
                least = bits_of(e.key) < least ? bits_of(e.key) : least;
            last_ = least;
            for (const Entry& e : bucket)
                buckets_[bucket_of(bits_of(e.key))].push_back(e);
            bucket.clear();
        }
        const Entry top = buckets_[0].back();
        buckets_[0].pop_back();
        --size_;
        return top;
    }

private:
    static uint64_t bits_of(double key) {
        uint64_t bits;
        std::memcpy(&bits, &key, sizeof bits);
        return bits;
    }
    // 0 for the last key itself, else 1 + the highest bit that differs from it.
    size_t bucket_of(uint64_t bits) const {
        const uint64_t differ = bits ^ last_;
        if (differ == 0)
            return 0;
#if defined(_MSC_VER)
        unsigned long highest;
        _BitScanReverse64(&highest, differ);
        return size_t(highest) + 1;
#else
        return size_t(64 - __builtin_clzll(differ));
#endif
    }

    std::vector<Entry> buckets_[65];
    size_t size_ = 0;
    uint64_t last_ = 0;
};

}  // namespace dorvanel
