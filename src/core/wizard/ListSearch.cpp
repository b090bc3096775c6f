// SPDX-License-Identifier: MIT
#include "wizard/ListSearch.h"

#include "text/Unicode.h"

namespace quarv {

CaseInsensitiveNeedle::CaseInsensitiveNeedle(std::string_view needle) {
    for (std::size_t pos = 0; pos < needle.size();) {
        const auto d = decodeUtf8At(needle, pos);
        needle_.push_back(upperCase(d.cp));
        pos += d.length;
    }
    if (needle_.empty()) return;
    const char32_t first = needle_.front();
    for (unsigned b = 0; b < 256; ++b) {
        // An ASCII byte is a whole character; a lead byte may begin a
        // character whose upper case is `first` and is decoded to find out.
        startByte_[b] = b < 0x80 ? upperCase(b) == first : first >= 0x80 && b >= 0xC0;
    }
}

bool CaseInsensitiveNeedle::matchesAt(std::string_view text, std::size_t pos) const noexcept {
    for (const char32_t want : needle_) {
        if (pos >= text.size()) return false;
        const auto d = decodeUtf8At(text, pos);
        if (upperCase(d.cp) != want) return false;
        pos += d.length;
    }
    return true;
}

bool CaseInsensitiveNeedle::foundIn(std::string_view text) const noexcept {
    if (needle_.empty()) return true;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t pos = 0; pos < n; ++pos) {
        if (!startByte_[bytes[pos]]) continue;
        if (matchesAt(text, pos)) return true;
    }
    return false;
}

}  // namespace quarv
