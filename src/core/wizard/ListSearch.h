// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/Unicode.h"

namespace quarv {

// "Does the needle occur in this text, letter case ignored?", both texts
// compared in upper case. Built once per search; each test allocates nothing,
// so a million rows of cells are scanned in one pass over their bytes.
// Texts are valid UTF-8 (what the readers store).
class CaseInsensitiveNeedle {
public:
    explicit CaseInsensitiveNeedle(std::string_view needle);

    bool empty() const noexcept { return needle_.empty(); }
    bool foundIn(std::string_view text) const noexcept;

private:
    bool matchesAt(std::string_view text, std::size_t pos) const noexcept;

    std::vector<char32_t> needle_;  // upper-cased code points
    // Bytes at which a match may begin (a cheap filter before decoding).
    std::array<bool, 256> startByte_{};
};

}  // namespace quarv
