// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace quarv {

// `text` without the space characters (code 32 only) at both ends; tabs and
// other blanks stay. The result is a view into `text`.
constexpr std::string_view TrimSpaces(std::string_view text) noexcept {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && text[first] == ' ') ++first;
    while (last > first && text[last - 1] == ' ') --last;
    return text.substr(first, last - first);
}

// True when `text` holds nothing but spaces (code 32), or nothing at all.
constexpr bool IsBlankOfSpaces(std::string_view text) noexcept { return TrimSpaces(text).empty(); }

}  // namespace quarv
