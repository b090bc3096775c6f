// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
        if (bytes.size() > kCapacity - used_) {
            flush();
            if (bytes.size() > kCapacity) {
                writeAll(bytes);
                return;
            }
        }
        std::memcpy(buf_.get() + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
    }
    void put(char c) {
        if (used_ == kCapacity) flush();
        buf_[used_++] = c;
    }
    // Room for `n` more bytes (n at most kCapacity) at the returned place;
    // commit(end) keeps what was written up to `end`.
    char* reserveTail(std::size_t n) {
        if (n > kCapacity - used_) flush();
        return buf_.get() + used_;
    }
    void commit(const char* end) { used_ = static_cast<std::size_t>(end - buf_.get()); }

    void flush();
    bool ok() const noexcept { return ok_; }
    // Bytes handed to the file so far.
    std::uint64_t bytesWritten() const noexcept { return written_; }

    static constexpr std::size_t kCapacity = std::size_t{1} << 20;

private:
    void writeAll(std::string_view bytes);
    int fd_;
    std::unique_ptr<char[]> buf_;
    std::size_t used_ = 0;
    bool ok_ = true;
    std::uint64_t written_ = 0;
};

enum class OutputFormat { JsonLines, Csv, None };

// Writes the rows of record sets handed to it one after the other as one
// output: the CSV header (from the first set's fields) once, before the first
// rows; at most `limit` rows in all (0: no limit).
class RecordStreamWriter {
public:
    RecordStreamWriter(OutputFormat format, OutputBuffer& out, std::uint64_t limit = 0)
        : format_(format), out_(out), limit_(limit) {}
    void write(const RecordSet& rs);
    std::uint64_t rows() const noexcept { return rows_; }

private:
    void begin(const RecordSet& rs);
    OutputFormat format_;
    OutputBuffer& out_;
    std::uint64_t limit_;
    std::uint64_t rows_ = 0;
    bool begun_ = false;
    std::vector<std::string> keys_;  // JSON Lines: the key part before each value
    std::vector<std::optional<std::string_view>> values_;
};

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
