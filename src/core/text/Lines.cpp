// SPDX-License-Identifier: MIT
#include "text/Lines.h"

#include "text/Scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarv {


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
    const char* p = text.data();
    const std::size_t n = text.size();
    TerminatorCounter counter;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; i + 16 <= n; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        counter.block(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, cr))),
                      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf))));
    }
#endif
    for (; i < n; ++i) counter.byte(p[i]);
    return counter.lines(text);
}

}  // namespace quarv
