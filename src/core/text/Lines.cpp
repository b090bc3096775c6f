// SPDX-License-Identifier: MIT
#include "text/Lines.h"

#include "text/Scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarv {

namespace {

// Set bits of a 16-bit mask, without needing the POPCNT instruction.
constexpr unsigned bitCount16(unsigned x) noexcept {
    x = x - ((x >> 1) & 0x5555u);
    x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
    x = (x + (x >> 4)) & 0x0F0Fu;
    return (x + (x >> 8)) & 0x1Fu;
}
static_assert(bitCount16(0xFFFFu) == 16 && bitCount16(0x8001u) == 2 && bitCount16(0) == 0);

}  // namespace

LineReader::LineReader(std::string_view text) noexcept : text_(text) {}

std::string_view LineReader::next() noexcept {
    const std::size_t n = text_.size();
    const std::size_t end = findLineEnd(text_.data(), pos_, n);
    const std::string_view line = text_.substr(pos_, end - pos_);
    pos_ = end;
    if (pos_ < n) {
        if (text_[pos_] == '\r' && pos_ + 1 < n && text_[pos_ + 1] == '\n') ++pos_;
        ++pos_;
    }
    return line;
}

bool LineReader::skip() noexcept {
    if (!more()) return false;
    next();
    return true;
}

std::size_t countLines(std::string_view text) noexcept {
    // Every terminator ends one line, a CR LF pair counting once; a last line
    // without terminator adds one.
    const char* p = text.data();
    const std::size_t n = text.size();
    if (n == 0) return 0;
    std::size_t terminators = 0;
    std::size_t i = 0;
    bool carriageReturnBefore = false;  // the byte before i is a CR
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; i + 16 <= n; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const auto lfMask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf)));
        const auto crMask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, cr)));
        if ((lfMask | crMask) == 0) {
            carriageReturnBefore = false;
            continue;
        }
        // A LF right after a CR (inside the block, or at its start after the last block's CR) is not counted.
        const unsigned pairedLf = lfMask & ((crMask << 1) | (carriageReturnBefore ? 1u : 0u));
        terminators += bitCount16(crMask) + bitCount16(lfMask & ~pairedLf);
        carriageReturnBefore = (crMask & 0x8000u) != 0;
    }
#endif
    for (; i < n; ++i) {
        if (p[i] == '\r') {
            ++terminators;
            carriageReturnBefore = true;
        } else {
            if (p[i] == '\n' && !carriageReturnBefore) ++terminators;
            carriageReturnBefore = false;
        }
    }
    const char last = p[n - 1];
    return terminators + (last != '\r' && last != '\n');
}

}  // namespace quarv
