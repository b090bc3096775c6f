// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quarv {

// Splits a text into lines. A line ends at a carriage return, at a carriage
// return followed by a line feed, or at a lone line feed; the terminator is not
// part of the line. A last line without terminator is a line; a terminator at
// the very end adds no empty line. The empty text has no line.
//
// The scan looks at 16 bytes at a time, so a long line costs one pass over it.
class LineReader {
public:
    explicit LineReader(std::string_view text) noexcept;

    // True while lines remain.
    bool more() const noexcept { return pos_ < text_.size(); }

    // The next line; `more()` must be true. Views point into the text.
    std::string_view next() noexcept;

    // Discards the next line; returns false (and discards nothing) at the end.
    bool skip() noexcept;

    // Byte offset of the next line in the text.
    std::size_t position() const noexcept { return pos_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Number of lines LineReader yields on `text`, counted without building them.
std::size_t countLines(std::string_view text) noexcept;

}  // namespace quarv
