// Rows of a fixed length, appended one by one and never moved: kept in chunks
// of about a megabyte, so that a table of many rows grows without copying
// what it holds (and without the moment of twice its size that doubling an
// array costs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace dorvanel {
namespace mapf {

template <class T>
class RowTable {
public:
    explicit RowTable(size_t length) : length_(length) {
        const size_t row_bytes = (length == 0 ? 1 : length) * sizeof(T);
        while ((size_t(1) << shift_) * row_bytes < kChunkBytes)
            ++shift_;
    }

    size_t size() const { return rows_; }

    // A new row at the end, its contents unspecified.
    T* append() {
        if ((rows_ >> shift_) == chunks_.size())
            chunks_.emplace_back(new T[(size_t(1) << shift_) * length_ + 1]);
        return row(rows_++);
    }

    T* row(size_t i) { return chunks_[i >> shift_].get() + (i & mask()) * length_; }
    const T* row(size_t i) const { return chunks_[i >> shift_].get() + (i & mask()) * length_; }

private:
    static constexpr size_t kChunkBytes = size_t(1) << 20;
    size_t mask() const { return (size_t(1) << shift_) - 1; }

    size_t length_;
    unsigned shift_ = 0;
    size_t rows_ = 0;
    std::vector<std::unique_ptr<T[]>> chunks_;
};

}  // namespace mapf
}  // namespace dorvanel
