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
    // Empties the array but keeps its blocks for the elements that follow.
    void reset() noexcept { size_ = 0; }
    void clear() noexcept {
        blocks_.clear();
        size_ = 0;
    }

private:
    static constexpr std::size_t kBlockBytes = kBlock * sizeof(T);
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;
    static constexpr std::size_t kAlignment = kBlockBytes >= kHugePage ? kHugePage : alignof(T);

    struct Free {
        void operator()(T* p) const noexcept { ::operator delete(p, std::align_val_t(kAlignment)); }
    };

    [[gnu::noinline]] void grow() {
        void* raw = ::operator new(kBlockBytes, std::align_val_t(kAlignment));
        if constexpr (kBlockBytes >= kHugePage) ::madvise(raw, kBlockBytes, MADV_HUGEPAGE);
        blocks_.emplace_back(static_cast<T*>(raw));
    }

    std::vector<std::unique_ptr<T, Free>> blocks_;
    std::size_t size_ = 0;
};

}  // namespace quarv
