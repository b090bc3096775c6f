// SPDX-License-Identifier: MIT
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace quarv {

// `text` without the space characters (code 32 only) at both ends; tabs and
// other blanks stay. The result is a view into `text`.
constexpr std::string_view TrimSpaces(std::string_view text) noexcept {
    std::size_t first = 0;
    std::size_t last = text.size();
    if (!std::is_constant_evaluated()) {
        // Eight bytes at a time: padded fields often end in long runs of spaces.
        // A word XOR eight spaces is zero where the bytes are spaces; the
        // machine is little-endian, so the low byte is the first in memory.
        static_assert(std::endian::native == std::endian::little);
        constexpr std::uint64_t kSpaces = 0x2020202020202020ull;
        while (last - first >= 8) {
            std::uint64_t w;
            std::memcpy(&w, text.data() + first, 8);
            const std::uint64_t x = w ^ kSpaces;
            if (x != 0) {
                first += static_cast<std::size_t>(__builtin_ctzll(x)) / 8;
                break;
            }
            first += 8;
        }
        while (last - first >= 8) {
            std::uint64_t w;
            std::memcpy(&w, text.data() + last - 8, 8);
            const std::uint64_t x = w ^ kSpaces;
            if (x != 0) {
                last -= static_cast<std::size_t>(__builtin_clzll(x)) / 8;
                break;
            }
            last -= 8;
        }
    }
    while (first < last && text[first] == ' ') ++first;
    while (last > first && text[last - 1] == ' ') --last;
    return text.substr(first, last - first);
}

// True when `text` holds nothing but spaces (code 32), or nothing at all.
constexpr bool IsBlankOfSpaces(std::string_view text) noexcept { return TrimSpaces(text).empty(); }

}  // namespace quarv
