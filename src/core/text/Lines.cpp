// SPDX-License-Identifier: MIT
#include "text/Lines.h"

#include <cstring>

namespace quarv {

LineReader::LineReader(std::string_view text) noexcept : text_(text) {
    nextCR_ = findFrom('\r', 0);
    nextLF_ = findFrom('\n', 0);
}

std::size_t LineReader::findFrom(char c, std::size_t from) const noexcept {
    if (from >= text_.size()) return text_.size();
    const void* hit = std::memchr(text_.data() + from, c, text_.size() - from);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data()) : text_.size();
}

std::size_t LineReader::lineEnd(std::size_t& nextStart) noexcept {
    if (nextCR_ < pos_) nextCR_ = findFrom('\r', pos_);
    if (nextLF_ < pos_) nextLF_ = findFrom('\n', pos_);
    const std::size_t n = text_.size();
    if (nextCR_ < nextLF_) {
        nextStart = nextCR_ + 1;
        if (nextStart < n && nextLF_ == nextStart) ++nextStart;  // CR LF
        return nextCR_;
    }
    if (nextLF_ < n) {
        nextStart = nextLF_ + 1;
        return nextLF_;
    }
    nextStart = n;
    return n;
}

std::string_view LineReader::next() noexcept {
    std::size_t nextStart = 0;
    const std::size_t end = lineEnd(nextStart);
    std::string_view line = text_.substr(pos_, end - pos_);
    pos_ = nextStart;
    return line;
}

bool LineReader::skip() noexcept {
    if (!more()) return false;
    std::size_t nextStart = 0;
    lineEnd(nextStart);
    pos_ = nextStart;
    return true;
}

std::size_t countLines(std::string_view text) noexcept {
    if (text.empty()) return 0;
    const char* p = text.data();
    const std::size_t n = text.size();
    const bool hasCR = std::memchr(p, '\r', n) != nullptr;
    if (!hasCR) {
        std::size_t count = 0;
        std::size_t i = 0;
        while (i < n) {
            const void* hit = std::memchr(p + i, '\n', n - i);
            if (!hit) break;
            ++count;
            i = static_cast<std::size_t>(static_cast<const char*>(hit) - p) + 1;
        }
        return count + (p[n - 1] != '\n');
    }
    std::size_t count = 0;
    LineReader reader(text);
    while (reader.skip()) ++count;
    return count;
}

}  // namespace quarv
