// A fixed-size array for the large tables of a search: zero-filled, or with
// contents left unspecified where every entry read is written first (zeroing
// reused memory costs a small table more than filling it). Large ones are
// mapped straight from the kernel, already zero, with transparent huge pages
// requested on Linux: the pages are then faulted in 2 MiB at a time instead
// of 4 KiB, which is most of what a million-entry table costs to set up.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace dorvanel {

// What a new LargeArray holds.
enum class Fill { zeros, unspecified };

template <class T>
class LargeArray {
    static_assert(std::is_trivially_copyable<T>::value, "zero bytes must be a valid T");

public:
    LargeArray() = default;
    LargeArray(size_t n, Fill fill) : size_(n) {
        const size_t bytes = n * sizeof(T);
#if defined(__linux__)
        if (bytes >= kMapThreshold) {
            void* p =
                mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED)
                throw std::bad_alloc();
            madvise(p, bytes, MADV_HUGEPAGE);
            data_ = static_cast<T*>(p);
            mapped_ = true;
            return;
        }
#endif
        const size_t count = n == 0 ? 1 : n;
        data_ = static_cast<T*>(fill == Fill::zeros ? std::calloc(count, sizeof(T))
                                                    : std::malloc(count * sizeof(T)));
        if (data_ == nullptr)
            throw std::bad_alloc();
    }
    ~LargeArray() {
        release();
    }

    LargeArray(const LargeArray&) = delete;
    LargeArray& operator=(const LargeArray&) = delete;
    LargeArray(LargeArray&& other) noexcept {
        *this = std::move(other);
    }
    LargeArray& operator=(LargeArray&& other) noexcept {
        if (this != &other) {
            release();
            data_ = other.data_;
            size_ = other.size_;
            mapped_ = other.mapped_;
            other.data_ = nullptr;
            other.size_ = 0;
        }
        return *this;
    }

    T* data() {
        return data_;
    }
    const T* data() const {
        return data_;
    }
    T& operator[](size_t i) {
        return data_[i];
    }
    const T& operator[](size_t i) const {
        return data_[i];
    }
    size_t size() const {
        return size_;
    }

private:
    static constexpr size_t kMapThreshold = size_t{4} << 20;

    void release() {
        if (data_ == nullptr)
            return;
#if defined(__linux__)
        if (mapped_) {
            munmap(data_, size_ * sizeof(T));
            data_ = nullptr;
            return;
        }
#endif
        std::free(data_);
        data_ = nullptr;
    }

    T* data_ = nullptr;
    size_t size_ = 0;
    bool mapped_ = false;
};

}  // namespace dorvanel
