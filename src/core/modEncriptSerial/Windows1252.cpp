// SPDX-License-Identifier: MIT
#include "modEncriptSerial/Windows1252.h"

#include "errors/VbError.h"
#include "text/Unicode.h"

namespace quarv {

namespace {

int codeOf(char32_t ch) {
    // ASCII and the 0xA0–0xFF range have the same value as their code point. Only 0x80–0x9F are
    // looked up, at index code − 0x80 of kWindows1252High. The result -1 means the code page has
    // no code for the character.
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) return static_cast<int>(ch);
    for (std::size_t i = 0; i < kWindows1252High.size(); ++i) {
        if (kWindows1252High[i] == ch) return static_cast<int>(0x80 + i);
    }
    return -1;
}

// Every decoding or mapping failure raises error 5 with its standard description.
[[noreturn]] void notWritable() { throw VbError(vberr::InvalidArgument, standardDescription(vberr::InvalidArgument)); }

// Decodes one UTF-8 sequence at `pos`; rejects overlong forms, surrogates and truncation.
char32_t nextCharacter(std::string_view s, std::size_t& pos) {
    // The caller's loop keeps pos below s.size(), so reading s[pos] is in bounds.
    const auto b0 = static_cast<unsigned char>(s[pos]);
    std::size_t len = 0;
    char32_t ch = 0;
    if (b0 < 0x80) {
        ++pos;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        ch = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        ch = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        ch = b0 & 0x07;
    } else {
        // A continuation byte, or a byte from 0xF8 up, cannot start a sequence.
        notWritable();
    }
    // A sequence cut short by the end of the text is rejected before any byte past the end is
    // read.
    if (pos + len > s.size()) notWritable();
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) notWritable();
        ch = (ch << 6) | (b & 0x3F);
    }
    // The minimum value for each length rejects overlong forms. For example, C0 80 decodes to 0,
    // which is below 0x80 for length 2, so it is rejected.
    static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ch < kMinimum[len] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) notWritable();
    pos += len;
    return ch;
}

}  // namespace

std::vector<std::uint8_t> toWindows1252(std::string_view utf8) {
    std::vector<std::uint8_t> codes;
    // Each character becomes one code, and no character takes less than one byte, so the byte
    // count bounds the result.
    codes.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const int code = codeOf(nextCharacter(utf8, pos));
        if (code < 0) notWritable();
        codes.push_back(static_cast<std::uint8_t>(code));
    }
    return codes;
}

std::string fromWindows1252(const std::vector<std::uint8_t>& codes) {
    std::string out;
    out.reserve(codes.size() * 2);
    for (std::uint8_t code : codes) appendUtf8(out, windows1252Character(code));
    return out;
}

}  // namespace quarv
