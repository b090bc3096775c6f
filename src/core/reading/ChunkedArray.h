// SPDX-License-Identifier: MIT
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace quarv {

// A growable array kept in fixed blocks of 2^Bits elements: growing never
// copies what is stored (no doubling peak), and the memory held is what is
// used plus at most one block (pages of a block not written yet are not
// resident). Elements are trivially copyable. Blocks of 2 MiB and more are
// aligned so that the kernel may back them with huge pages.
template <class T, unsigned Bits = 16>
class ChunkedArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    static constexpr std::size_t kBlock = std::size_t{1} << Bits;

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

    T& operator[](std::size_t i) noexcept { return blocks_[i >> Bits].get()[i & (kBlock - 1)]; }
    const T& operator[](std::size_t i) const noexcept { return blocks_[i >> Bits].get()[i & (kBlock - 1)]; }
    T& back() noexcept { return tail_[-1]; }

    void push_back(const T& value) {
        if (tail_ == tailEnd_) [[unlikely]]
            nextBlock();
        *tail_++ = value;
        ++size_;
    }
    // Shrinks to `n` elements (n <= size()); blocks no longer used are freed.
    void truncate(std::size_t n) noexcept {
        size_ = n;
        const std::size_t keep = (n + kBlock - 1) >> Bits;
        while (blocks_.size() > keep) blocks_.pop_back();
        placeTail();
    }
    // Empties the array but keeps its blocks for the elements that follow.
    void reset() noexcept {
        size_ = 0;
        placeTail();
    }
    void clear() noexcept {
        blocks_.clear();
        size_ = 0;
        placeTail();
    }

private:
    static constexpr std::size_t kBlockBytes = kBlock * sizeof(T);
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;
    static constexpr std::size_t kAlignment = kBlockBytes >= kHugePage ? kHugePage : alignof(T);

    struct Free {
        void operator()(T* p) const noexcept { ::operator delete(p, std::align_val_t(kAlignment)); }
    };

    // The tail's block is full (or there is none yet): the next element goes
    // to the start of the following block, made when it does not exist.
    [[gnu::noinline]] void nextBlock() {
        const std::size_t block = size_ >> Bits;
        if (block == blocks_.size()) {
            void* raw = ::operator new(kBlockBytes, std::align_val_t(kAlignment));
            if constexpr (kBlockBytes >= kHugePage) ::madvise(raw, kBlockBytes, MADV_HUGEPAGE);
            blocks_.emplace_back(static_cast<T*>(raw));
        }
        tail_ = blocks_[block].get();
        tailEnd_ = tail_ + kBlock;
    }
    // Points the tail right after the last element, in that element's block
    // (so that back() is tail_[-1]); for an empty array, at the first block.
    void placeTail() noexcept {
        if (size_ == 0) {
            tail_ = blocks_.empty() ? nullptr : blocks_[0].get();
            tailEnd_ = blocks_.empty() ? nullptr : tail_ + kBlock;
            return;
        }
        const std::size_t last = size_ - 1;
        T* block = blocks_[last >> Bits].get();
        tail_ = block + (last & (kBlock - 1)) + 1;
        tailEnd_ = block + kBlock;
    }

    std::vector<std::unique_ptr<T, Free>> blocks_;
    std::size_t size_ = 0;
    // Right after the last element, and the end of its block.
    T* tail_ = nullptr;
    T* tailEnd_ = nullptr;
};

}  // namespace quarv
