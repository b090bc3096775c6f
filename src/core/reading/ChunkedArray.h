// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace quarv {

// A growable array kept in fixed blocks of 2^Bits elements: growing never
// copies what is stored (no doubling peak), and the memory held is what is
// used plus at most one block. Elements are trivially copyable.
template <class T, unsigned Bits = 16>
class ChunkedArray {
public:
    static constexpr std::size_t kBlock = std::size_t{1} << Bits;

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

    T& operator[](std::size_t i) noexcept { return blocks_[i >> Bits][i & (kBlock - 1)]; }
    const T& operator[](std::size_t i) const noexcept { return blocks_[i >> Bits][i & (kBlock - 1)]; }
    T& back() noexcept { return (*this)[size_ - 1]; }

    void push_back(const T& value) {
        if ((size_ & (kBlock - 1)) == 0 && (size_ >> Bits) == blocks_.size()) [[unlikely]]
            grow();
        (*this)[size_] = value;
        ++size_;
    }
    // Shrinks to `n` elements (n <= size()); blocks no longer used are freed.
    void truncate(std::size_t n) noexcept {
        size_ = n;
        const std::size_t keep = (n + kBlock - 1) >> Bits;
        while (blocks_.size() > keep) blocks_.pop_back();
    }
    void clear() noexcept {
        blocks_.clear();
        size_ = 0;
    }

private:
    [[gnu::noinline]] void grow() { blocks_.push_back(std::make_unique_for_overwrite<T[]>(kBlock)); }

    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t size_ = 0;
};

}  // namespace quarv
