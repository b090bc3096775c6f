// SPDX-License-Identifier: MIT
#include "wizard/ListSearch.h"

namespace quarv {

namespace {

struct Decoded {
    char32_t cp;
    std::size_t length;
};

Decoded decodeAt(std::string_view text, std::size_t pos) noexcept {
    const auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t length = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    if (length == 0 || pos + length > text.size()) return {b0, 1};
    char32_t cp = b0 & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[pos + k]);
        if ((b & 0xC0) != 0x80) return {b0, 1};
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, length};
}

}  // namespace

char32_t upperCase(char32_t c) noexcept {
    if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 0x20 : c;
    if (c < 0x100) {
        if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
        if (c == 0xFF) return 0x178;
        return c;
    }
    if (c < 0x180) {
        if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return (c & 1) ? c - 1 : c;
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
        return c;
    }
    if (c >= 0x3B1 && c <= 0x3C9) return c == 0x3C2 ? 0x3A3 : c - 0x20;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    return c;
}

CaseInsensitiveNeedle::CaseInsensitiveNeedle(std::string_view needle) {
    for (std::size_t pos = 0; pos < needle.size();) {
        const auto d = decodeAt(needle, pos);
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
        const auto d = decodeAt(text, pos);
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
