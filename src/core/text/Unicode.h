// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarv {

// Appends the UTF-8 form of a code point (at most U+10FFFF, not a surrogate).
void appendUtf8(std::string& out, char32_t cp);

// The character that begins at byte `pos` (< text.size()) of a UTF-8 text and
// its length in bytes; a byte that begins no whole character stands for itself.
struct Utf8Char {
    char32_t cp;
    std::size_t length;
};
Utf8Char decodeUtf8At(std::string_view text, std::size_t pos) noexcept;

// Upper case of a character, for the letters of Latin-1, Latin Extended-A,
// Greek and Cyrillic; others are returned as they are. Non-ASCII letters whose
// upper case is ASCII (dotless i, long s) keep their own code.
char32_t upperCase(char32_t c) noexcept;

// A UTF-8 text with every character in upper case (upperCase): the form in
// which names are compared without regard to letter case.
std::string upperCased(std::string_view text);

// Turns UTF-16 code units, given one at a time, into UTF-8 appended to `out`.
// An unpaired surrogate becomes U+FFFD; the unit after a lone high surrogate
// is read as a unit of its own.
class Utf16ToUtf8 {
public:
    explicit Utf16ToUtf8(std::string& out) : out_(out) {}

    void unit(std::uint32_t u);
    // Ends the text: a high surrogate still waiting for its pair becomes U+FFFD.
    void finish();

private:
    std::string& out_;
    std::uint32_t pendingHigh_ = 0;
};

// Characters of the Windows-1252 codes 0x80 to 0x9F; the other codes equal
// Latin-1. The five codes the code page leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) stand for the C1 control characters of the same number, as
// Windows maps them, so every code has exactly one character and back.
inline constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr char32_t windows1252Character(std::uint8_t code) {
    return (code >= 0x80 && code < 0xA0) ? char32_t{kWindows1252High[code - 0x80]} : char32_t{code};
}

}  // namespace quarv
