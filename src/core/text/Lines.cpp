// SPDX-License-Identifier: MIT
#include "text/Lines.h"

#include "text/Scan.h"

namespace quarv {

// The text is only viewed, not copied; the caller keeps it alive while lines are read.
LineReader::LineReader(std::string_view text) noexcept : text_(text) {}

// Takes the bytes up to the next CR or LF. With none, the line runs to the end and pos_ stops at
// n, so more() turns false.
std::string_view LineReader::next() noexcept {
    const std::size_t n = text_.size();
    const std::size_t end = findLineEnd(text_.data(), pos_, n);
    const std::string_view line = text_.substr(pos_, end - pos_);
    pos_ = end;
    if (pos_ < n) {
        // CR LF is one terminator: skipping both keeps "a\r\nb" at two lines, not three.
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
    TerminatorCounter counter;
    counter.feed(text);
    return counter.lines(text);
}

}  // namespace quarv
