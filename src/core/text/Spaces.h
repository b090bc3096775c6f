// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "text/Scan.h"

namespace quarv {

// `text` without the space characters (code 32 only) at both ends; tabs and
// other blanks stay. The result is a view into `text`.
constexpr std::string_view TrimSpaces(std::string_view text) noexcept {
    std::size_t first = 0;
    std::size_t last = text.size();
    if (!std::is_constant_evaluated()) {
        // Eight bytes at a time: padded fields often end in long runs of spaces.
        // A word XOR eight spaces is zero where the bytes are spaces.
        constexpr std::uint64_t kSpaces = 0x2020202020202020ull;
        while (last - first >= 8) {
            if (const std::uint64_t x = loadWord(text.data() + first) ^ kSpaces; x != 0) {
                first += firstMarkedByte(x);
                break;
            }
            first += 8;
        }
        while (last - first >= 8) {
            if (const std::uint64_t x = loadWord(text.data() + last - 8) ^ kSpaces; x != 0) {
                last -= bytesAfterLastMarked(x);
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
