// A small ordered set of trivially copyable elements, kept sorted in place:
// up to kInline elements live inside the set itself, more on the heap. The
// neighbour sets of a grid hold at most four vertices each, so a million of
// them cost no allocation at all.
//
// Inserting may run out of memory (only when the set outgrows its room);
// the set is then unchanged. Erasing never allocates.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace dorvanel {

template <class T, uint32_t kInline = 4>
class SmallSet {
    static_assert(std::is_trivially_copyable<T>::value, "elements are moved as bytes");

public:
    using const_iterator = const T*;

    SmallSet() = default;
    SmallSet(const SmallSet& other) { assign(other); }
    SmallSet(SmallSet&& other) noexcept { steal(other); }
    SmallSet& operator=(const SmallSet& other) {
        if (this != &other) {
            SmallSet copy(other);
            release();
            steal(copy);
        }
        return *this;
    }
    SmallSet& operator=(SmallSet&& other) noexcept {
        if (this != &other) {
            release();
            steal(other);
        }
        return *this;
    }
    ~SmallSet() { release(); }

    // Whether `item` was added (false: it was there already).
    bool insert(const T& item) {
        const T* it = lower_bound(item);
        if (it != end() && !(item < *it))
            return false;
        const uint32_t pos = static_cast<uint32_t>(it - begin());
        if (size_ == capacity_)
            grow();
        T* d = data();
        std::memmove(d + pos + 1, d + pos, (size_ - pos) * sizeof(T));
        d[pos] = item;
        ++size_;
        return true;
    }

    bool erase(const T& item) {
        const T* it = lower_bound(item);
        if (it == end() || item < *it)
            return false;
        T* d = data();
        const uint32_t pos = static_cast<uint32_t>(it - begin());
        std::memmove(d + pos, d + pos + 1, (size_ - pos - 1) * sizeof(T));
        --size_;
        return true;
    }

    // The stored element equal to `item`, or end().
    const_iterator find(const T& item) const {
        const T* it = lower_bound(item);
        return (it != end() && !(item < *it)) ? it : end();
    }
    bool contains(const T& item) const { return find(item) != end(); }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size_; }

private:
    bool on_heap() const { return capacity_ > kInline; }
    T* data() { return on_heap() ? heap_ : reinterpret_cast<T*>(inline_); }
    const T* data() const { return on_heap() ? heap_ : reinterpret_cast<const T*>(inline_); }

    // A few elements are counted rather than bisected: no branch depends on
    // the data, so nothing is mispredicted.
    const T* lower_bound(const T& item) const {
        if (on_heap())
            return std::lower_bound(begin(), end(), item);
        const T* d = data();
        uint32_t below = 0;
        for (uint32_t i = 0; i < size_; ++i)
            below += static_cast<uint32_t>(d[i] < item);
        return d + below;
    }

    void grow() {
        const uint32_t capacity = capacity_ * 2;
        T* bigger = static_cast<T*>(std::malloc(capacity * sizeof(T)));
        if (bigger == nullptr)
            throw std::bad_alloc();
        std::memcpy(bigger, data(), size_ * sizeof(T));
        release();
        heap_ = bigger;
        capacity_ = capacity;
    }

    void assign(const SmallSet& other) {
        if (other.on_heap()) {
            heap_ = static_cast<T*>(std::malloc(other.capacity_ * sizeof(T)));
            if (heap_ == nullptr)
                throw std::bad_alloc();
            capacity_ = other.capacity_;
        }
        std::memcpy(data(), other.data(), other.size_ * sizeof(T));
        size_ = other.size_;
    }

    void steal(SmallSet& other) {
        std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(SmallSet));
        other.size_ = 0;
        other.capacity_ = kInline;
    }

    void release() {
        if (on_heap())
            std::free(heap_);
        capacity_ = kInline;
    }

    uint32_t size_ = 0;
    uint32_t capacity_ = kInline;
    union {
        alignas(T) unsigned char inline_[kInline * sizeof(T)];  // elements are plain bytes
        T* heap_;
    };
};

}  // namespace dorvanel
