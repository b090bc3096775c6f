// SPDX-License-Identifier: MIT
#include "RecordWriter.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "reading/RecordSet.h"

namespace quarv {

// The 1 MiB buffer is allocated without zero-filling, because bytes are only read back up to
// used_.
OutputBuffer::OutputBuffer(int fd) : fd_(fd), buf_(std::make_unique_for_overwrite<char[]>(kCapacity)) {}

// Flushing here means bytes still buffered reach the descriptor even when no caller flushes, but
// ok() can no longer be checked afterwards.
OutputBuffer::~OutputBuffer() { flush(); }

void OutputBuffer::flush() {
    if (used_ == 0) return;
    writeAll(std::string_view(buf_.get(), used_));
    used_ = 0;
}

// Loops because write may accept only part of the bytes. EINTR is retried; any other error clears
// ok_ and stops this and every later write. written_ counts only the bytes the kernel accepted.
void OutputBuffer::writeAll(std::string_view bytes) {
    while (ok_ && !bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            ok_ = false;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        written_ += static_cast<std::uint64_t>(n);
    }
}

namespace {

// Characters a JSON string cannot hold as they are: controls, '"' and '\'.
constexpr bool needsJsonEscape(unsigned char c) noexcept { return c < 0x20 || c == '"' || c == '\\'; }

// The body of a JSON string (no quotes) into any sink with append(string_view).
template <class Sink>
void escapeJson(Sink& out, std::string_view text) {
    // Bytes that need no escape are gathered into runs from runStart and appended in one call,
    // rather than one append per byte.
    static constexpr char kHex[] = "0123456789abcdef";
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!needsJsonEscape(c)) continue;
        out.append(text.substr(runStart, i - runStart));
        runStart = i + 1;
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default: {
            const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            out.append(std::string_view(esc, 6));
        }
        }
    }
    out.append(text.substr(runStart));
}

// Lets escapeJson build a std::string, as for the JSON keys made once in begin.
struct StringSink {
    std::string& s;
    void append(std::string_view bytes) { s.append(bytes); }
};

}  // namespace

void appendJsonString(OutputBuffer& out, std::string_view text) {
    // Most values need no escape: they are checked without branching and copied whole.
    unsigned char needs = 0;
    // ORs a flag over every byte instead of stopping at the first hit, so the loop has no early
    // exit.
    for (const char c : text) needs |= static_cast<unsigned char>(needsJsonEscape(static_cast<unsigned char>(c)));
    // The size check keeps reserveTail's rule that n is at most kCapacity. An unescaped value is
    // then written in one memcpy between its quotes.
    if (needs == 0 && text.size() + 2 <= OutputBuffer::kCapacity) {
        char* d = out.reserveTail(text.size() + 2);
        *d++ = '"';
        std::memcpy(d, text.data(), text.size());
        d += text.size();
        *d++ = '"';
        out.commit(d);
        return;
    }
    out.put('"');
    // OutputBuffer has append(string_view), so it serves directly as escapeJson's sink.
    escapeJson(out, text);
    out.put('"');
}

void appendCsvField(OutputBuffer& out, std::string_view text) {
    // The empty text is quoted as "" on purpose, because a missing value is written as nothing
    // between the commas.
    if (!text.empty() && text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(text);
        return;
    }
    out.put('"');
    std::size_t runStart = 0;
    // Each quotation mark is copied and then doubled: a"b is written as "a""b".
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '"') continue;
        out.append(text.substr(runStart, i + 1 - runStart));
        out.put('"');
        runStart = i + 1;
    }
    out.append(text.substr(runStart));
    out.put('"');
}

void RecordStreamWriter::begin(const RecordSet& rs) {
    begun_ = true;
    const std::size_t fields = rs.FieldCount();
    // values_ is sized once to the first set's field count and reused for every row, so rows need
    // no new allocation.
    values_.resize(fields);
    if (format_ == OutputFormat::Csv) {
        for (std::size_t k = 0; k < fields; ++k) {
            if (k) out_.put(',');
            appendCsvField(out_, rs.FieldName(k));
        }
        out_.put('\n');
    } else if (format_ == OutputFormat::JsonLines) {
        // The key parts are the same on every line, so they are made once.
        keys_.resize(fields);
        for (std::size_t k = 0; k < fields; ++k) {
            // Each key already holds its separator and colon: the first begins with {" and the
            // rest with ,". A row is then just each key followed by its value.
            std::string key = k == 0 ? "{\"" : ",\"";
            StringSink sink{key};
            escapeJson(sink, rs.FieldName(k));
            key += "\":";
            keys_[k] = std::move(key);
        }
    }
}

void RecordStreamWriter::write(const RecordSet& rs) {
    // The header and keys come from the first set handed over, even if that set has no rows, and
    // the header is written even when the limit allows no rows.
    if (!begun_) begin(rs);
    std::size_t rows = rs.RecordCount();
    // With a limit, only the rows still allowed are taken: limit 10, 8 already written, a set of 5
    // gives min(5, 2) = 2. Once rows_ reaches the limit, every later set gives 0.
    if (limit_ != 0) rows = static_cast<std::size_t>(std::min<std::uint64_t>(rows, limit_ - rows_));
    rows_ += rows;
    // For None, rows are still counted so that rows() reports how many were read, but nothing is
    // written.
    if (format_ == OutputFormat::None) return;
    // A set handed later has the same fields; the count is checked so that a
    // set with fewer never reads past its own.
    const std::size_t fields = std::min(rs.FieldCount(), values_.size());
    if (format_ == OutputFormat::Csv) {
        for (std::size_t r = 0; r < rows; ++r) {
            rs.RowValues(r, values_.data());
            for (std::size_t k = 0; k < fields; ++k) {
                if (k) out_.put(',');
                // A null value leaves the field empty, e.g. "a,,c".
                if (values_[k]) appendCsvField(out_, *values_[k]);
            }
            out_.put('\n');
        }
        return;
    }
    for (std::size_t r = 0; r < rows; ++r) {
        // With no fields there is no key to open the object, so "{" is written here and each row
        // becomes "{}".
        if (fields == 0) out_.put('{');
        rs.RowValues(r, values_.data());
        for (std::size_t k = 0; k < fields; ++k) {
            out_.append(keys_[k]);
            if (const auto& v = values_[k]) {
                appendJsonString(out_, *v);
            } else {
                out_.append("null");
            }
        }
        out_.append("}\n");
    }
}

// A one-off writer with no limit, so the header is written and every row of `rs` follows.
void writeRecords(const RecordSet& rs, OutputFormat format, OutputBuffer& out) {
    RecordStreamWriter writer(format, out);
    writer.write(rs);
}

}  // namespace quarv
