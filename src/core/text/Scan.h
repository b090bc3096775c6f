// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarv {

// Byte searches for the short distances of the reading loops (a field, a
// line), inlined so that a search of ten bytes does not pay for a call. Both
// return `n` when nothing is found in [from, n).

inline std::size_t findByte(const char* p, std::size_t from, std::size_t n, char c) noexcept {
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i needle = _mm_set1_epi8(c);
    for (; i + 16 <= n; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(block, needle));
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; i < n; ++i)
        if (p[i] == c) return i;
    return n;
}

// Index of the first byte from 0x80 on, or the size when the text is all ASCII.
inline std::size_t firstNonAscii(std::string_view s) noexcept {
    constexpr unsigned long long kHigh = 0x8080808080808080ull;
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        unsigned long long w;
        std::memcpy(&w, s.data() + i, 8);
        if (const unsigned long long high = w & kHigh; high != 0)
            return i + static_cast<std::size_t>(__builtin_ctzll(high)) / 8;  // little-endian: low byte first
    }
    for (; i < s.size(); ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80) return i;
    return s.size();
}

// The first carriage return or line feed.
inline std::size_t findLineEnd(const char* p, std::size_t from, std::size_t n) noexcept {
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; i + 16 <= n; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)));
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; i < n; ++i)
        if (p[i] == '\r' || p[i] == '\n') return i;
    return n;
}

// Set bits of a 16-bit mask, without needing the POPCNT instruction.
constexpr unsigned bitCount16(unsigned x) noexcept {
    x = x - ((x >> 1) & 0x5555u);
    x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
    x = (x + (x >> 4)) & 0x0F0Fu;
    return (x + (x >> 8)) & 0x1Fu;
}
static_assert(bitCount16(0xFFFFu) == 16 && bitCount16(0x8001u) == 2 && bitCount16(0) == 0);

// Counts line terminators over a text fed in order, 16 bytes at a time by
// their CR and LF masks, or byte by byte: every CR and every LF not right
// after a CR ends one line.
struct TerminatorCounter {
    std::size_t count = 0;
    bool carriageReturnBefore = false;

    void block(unsigned crMask, unsigned lfMask) noexcept {
        if ((crMask | lfMask) == 0) {
            carriageReturnBefore = false;
            return;
        }
        const unsigned pairedLf = lfMask & ((crMask << 1) | (carriageReturnBefore ? 1u : 0u));
        count += bitCount16(crMask) + bitCount16(lfMask & ~pairedLf);
        carriageReturnBefore = (crMask & 0x8000u) != 0;
    }
    void byte(char c) noexcept {
        if (c == '\r') {
            ++count;
            carriageReturnBefore = true;
        } else {
            if (c == '\n' && !carriageReturnBefore) ++count;
            carriageReturnBefore = false;
        }
    }
    // Lines of a text of which this counted every byte.
    std::size_t lines(std::string_view text) const noexcept {
        if (text.empty()) return 0;
        const char last = text.back();
        return count + (last != '\r' && last != '\n');
    }
};

}  // namespace quarv
