// SPDX-License-Identifier: MIT
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarv {

// The word-at-a-time loops of the text routines load eight bytes into a word
// and take the first of them from its low end.
static_assert(std::endian::native == std::endian::little, "the word-at-a-time loops assume a little-endian machine");

// Eight bytes from `p` as one word; the byte at `p` is the lowest.
inline std::uint64_t loadWord(const char* p) noexcept {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The index in its word of the first (lowest) byte with a bit set in `bits`,
// which is not zero; and how many bytes follow the last such byte.
constexpr std::size_t firstMarkedByte(std::uint64_t bits) noexcept {
    return static_cast<std::size_t>(std::countr_zero(bits)) / 8;
}
constexpr std::size_t bytesAfterLastMarked(std::uint64_t bits) noexcept {
    return static_cast<std::size_t>(std::countl_zero(bits)) / 8;
}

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
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        if (const std::uint64_t high = loadWord(s.data() + i) & kHigh; high != 0) return i + firstMarkedByte(high);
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

// Set bits of a 16-bit mask (a movemask), without needing the POPCNT instruction.
constexpr unsigned bitCount16(unsigned x) noexcept {
    x = x - ((x >> 1) & 0x5555u);
    x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
    x = (x + (x >> 4)) & 0x0F0Fu;
    return (x + (x >> 8)) & 0x1Fu;
}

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
#if defined(__SSE2__)
    // The 16 bytes of `bytes`.
    void block(__m128i bytes) noexcept {
        block(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')))),
              static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')))));
    }
#endif
    void byte(char c) noexcept {
        if (c == '\r') {
            ++count;
            carriageReturnBefore = true;
        } else {
            if (c == '\n' && !carriageReturnBefore) ++count;
            carriageReturnBefore = false;
        }
    }
    // Every byte of `text`, in order.
    void feed(std::string_view text) noexcept {
        const char* p = text.data();
        const std::size_t n = text.size();
        std::size_t i = 0;
#if defined(__SSE2__)
        for (; i + 16 <= n; i += 16) block(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
#endif
        for (; i < n; ++i) byte(p[i]);
    }
    // Lines of a text of which this counted every byte.
    std::size_t lines(std::string_view text) const noexcept {
        if (text.empty()) return 0;
        const char last = text.back();
        return count + (last != '\r' && last != '\n');
    }
};

}  // namespace quarv
