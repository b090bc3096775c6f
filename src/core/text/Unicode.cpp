// SPDX-License-Identifier: MIT
#include "text/Unicode.h"

namespace quarv {

// The byte count follows the code point's range (1 below 0x80, 2 below 0x800, 3 below 0x10000,
// else 4); e.g. U+00E9 gives 0xC0|0x03 = 0xC3, then 0x80|0x29 = 0xA9.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

namespace {
constexpr char32_t kReplacement = 0xFFFD;
}

void Utf16ToUtf8::unit(std::uint32_t u) {
    // A high surrogate held from the previous unit is settled first. Paired with a low surrogate
    // it makes one code point: 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    // Otherwise it becomes U+FFFD and `u` is read on its own. Zero means nothing is held, since no
    // high surrogate is zero.
    if (pendingHigh_ != 0) {
        const std::uint32_t high = pendingHigh_;
        pendingHigh_ = 0;
        if (u >= 0xDC00 && u < 0xE000) {
            appendUtf8(out_, 0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00));
            return;
        }
        appendUtf8(out_, kReplacement);
    }
    if (u >= 0xD800 && u < 0xDC00) {
        pendingHigh_ = u;
    } else if (u >= 0xDC00 && u < 0xE000) {
        appendUtf8(out_, kReplacement);
    } else {
        appendUtf8(out_, u);
    }
}

void Utf16ToUtf8::finish() {
    if (pendingHigh_ != 0) appendUtf8(out_, kReplacement);
    pendingHigh_ = 0;
}

Utf8Char decodeUtf8At(std::string_view text, std::size_t pos) noexcept {
    const auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) return {b0, 1};
    // The lead byte gives the length: 0xF0 and up is 4, 0xE0 and up is 3, 0xC0 and up is 2. A byte
    // from 0x80 to 0xBF begins nothing, and like a cut-off sequence it comes back alone with
    // length 1.
    std::size_t length = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    if (length == 0 || pos + length > text.size()) return {b0, 1};
    // The mask keeps the lead byte's payload bits (0x1F, 0x0F or 0x07); C3 A9 gives (0x03 << 6) |
    // 0x29 = 0xE9.
    char32_t cp = b0 & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[pos + k]);
        if ((b & 0xC0) != 0x80) return {b0, 1};
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, length};
}

char32_t upperCase(char32_t c) noexcept {
    if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 0x20 : c;
    if (c < 0x100) {
        // 0xF7 is skipped because it is the division sign, not a letter; 0xFF maps to 0x178,
        // outside Latin-1.
        if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
        if (c == 0xFF) return 0x178;
        return c;
    }
    if (c < 0x180) {
        // In these runs the capital is the even code (0x101 -> 0x100); in the next line's runs it
        // is the odd code (0x13A -> 0x139).
        if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return (c & 1) ? c - 1 : c;
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
        return c;
    }
    // Final sigma 0x3C2 shares the capital 0x3A3 with 0x3C3.
    if (c >= 0x3B1 && c <= 0x3C9) return c == 0x3C2 ? 0x3A3 : c - 0x20;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    return c;
}

std::string upperCased(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Char c = decodeUtf8At(text, pos);
        // appendUtf8 would widen such a byte into a two-byte sequence and change the text.
        if (c.length == 1 && c.cp >= 0x80) {
            out.push_back(text[pos]);  // a stray byte stays as it is
        } else {
            appendUtf8(out, upperCase(c.cp));
        }
        pos += c.length;
    }
    return out;
}

}  // namespace quarv
