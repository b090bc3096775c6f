// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quarv {

class RecordSet;

// Buffered output to a file descriptor; write errors are kept, not thrown, and
// reported by ok().
class OutputBuffer {
public:
    explicit OutputBuffer(int fd);
    ~OutputBuffer();
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    void append(std::string_view bytes) {
        if (buf_.size() + bytes.size() > kFlushAt) flush();
        if (bytes.size() > kFlushAt) {
            writeAll(bytes);
        } else {
            buf_.append(bytes);
        }
    }
    void put(char c) {
        if (buf_.size() + 1 > kFlushAt) flush();
        buf_.push_back(c);
    }
    void flush();
    bool ok() const noexcept { return ok_; }

private:
    static constexpr std::size_t kFlushAt = std::size_t{1} << 20;
    void writeAll(std::string_view bytes);
    int fd_;
    std::string buf_;
    bool ok_ = true;
};

enum class OutputFormat { JsonLines, Csv, None };

// Writes every row of `rs` (rows not deleted, in order).
// JSON Lines: one object per row, keys the field names in order, values the
// texts or null. CSV: a header of the field names, then one line per row;
// a value is quoted when it holds a comma, a quotation mark, CR or LF, or is
// the empty text (so that "" and a missing value, written as nothing, differ).
void writeRecords(const RecordSet& rs, OutputFormat format, OutputBuffer& out);

// Appends `text` as a JSON string (quotes included); the text is UTF-8.
void appendJsonString(OutputBuffer& out, std::string_view text);
// Appends `text` as a CSV field.
void appendCsvField(OutputBuffer& out, std::string_view text);

}  // namespace quarv
