// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "reading/FormatReader.h"

namespace quarv {

class ReadingContext;
class RecordSet;

// How a streamed reading hands its records on and what it reads.
struct TextStream {
    // Receives the record set holding the records read since its last call,
    // in order; they are dropped from the set when it returns. Records not
    // handed on when an error or the limit ends the reading stay in the set.
    std::function<void(const RecordSet&)> rows;
    // The data file's encoding, any name iconv knows; empty: found from the bytes.
    std::string encoding;
    // Reading stops after this many records; 0: no limit.
    std::uint64_t limit = 0;
    // Bytes read at a time.
    std::size_t pieceBytes = std::size_t{1} << 20;
};

// The longest line a streamed reading accepts (VbError 7 beyond it), so that
// its memory stays bounded whatever the file.
inline constexpr std::size_t kMaxStreamedLineBytes = std::size_t{256} << 20;

// The reader of a text data file, one record per line: a format's reader
// differs only in how it cuts a line into fields.
class TextReader : public FormatReader {
public:
    // Without a TextStream in the context: starts the progress display, opens
    // the record set, reads and decodes the data file whole, counts its lines
    // for the progress total, skips the lines before the start line (raising
    // VbError 62 when that skipping runs past the end) and makes one record per
    // further line; ends the progress display when the file has been read.
    // With one: reads the data file front to back in pieces instead, so that
    // it may be a pipe, a FIFO or "-" (standard input) and of any size, with
    // memory bounded by a few pieces and the longest line; the records are
    // the same, in the same order, handed on as they are read; the progress
    // total is not known beforehand and is set to 0.
    void read(ReadingContext& ctx) const final;

    // The same over a text already decoded (valid UTF-8 from `begin`) instead
    // of the data file; the record set adopts `text`. For tests and fuzzing.
    void readDecoded(ReadingContext& ctx, std::shared_ptr<const std::string> text, std::size_t begin = 0) const;

protected:
    // From the progress total on, over the decoded text: the lines after the start line, one record each.
    virtual void cutLines(ReadingContext& ctx, std::string_view text) const = 0;
    // The data file read in pieces, their lines after the start line cut into records.
    virtual void cutStreamedLines(ReadingContext& ctx, const TextStream& stream) const = 0;

private:
    void readText(ReadingContext& ctx, std::shared_ptr<const std::string> text, std::size_t begin,
                  std::optional<std::size_t> lineCount) const;
};

// "TEXTO": the positions of the definitions cut characters of the line (cutFixedLine).
std::shared_ptr<const TextReader> fixedPositionReader();
// "DCSV": ";" separates the fields.
std::shared_ptr<const TextReader> semicolonReader();
// "SpecialCharSeparatedValue": the definitions' delimiter separates the
// fields, their quotes cleaned (cutDelimitedLine).
std::shared_ptr<const TextReader> specialCharReader();

// One line of a "TEXTO" file: field 1 untrimmed, the others trimmed of spaces,
// every field stored (empty pieces as empty texts). Positions count characters.
// Raises VbError 5 for a first position below 1 or a negative width, 6 when the
// width overflows 32 bits, 9 for a field beyond row 255 of the positions.
void cutFixedLine(ReadingContext& ctx, std::string_view line);

// One line of a delimited file: pieces separated by `delimiter` (matched
// exactly), only the first ctx.fieldCount() used; an empty piece stores nothing;
// field 1 untrimmed, the others trimmed of spaces; with `clearQuotes` every
// stored value goes through ClearText (after the trim). The delimiter must be
// valid UTF-8 (VbError 5 otherwise), so that it never splits a character.
void cutDelimitedLine(ReadingContext& ctx, std::string_view line, std::string_view delimiter, bool clearQuotes);

// The quote clean-up: while at least 2 characters long and starting with '"',
// drop the first character; then while at least 2 long and ending with '"',
// drop the last. The result is a view into `text`.
inline std::string_view ClearText(std::string_view text) noexcept {
    while (text.size() >= 2 && text.front() == '"') text.remove_prefix(1);
    while (text.size() >= 2 && text.back() == '"') text.remove_suffix(1);
    return text;
}
// In place, returning the same text.
std::string& ClearText(std::string& text);

}  // namespace quarv
