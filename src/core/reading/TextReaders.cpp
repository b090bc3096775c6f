// SPDX-License-Identifier: MIT
#include "reading/TextReaders.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "definitions/ReadingState.h"
#include "errors/VbError.h"
#include "reading/ReadingContext.h"
#include "text/Decode.h"
#include "text/Lines.h"
#include "text/Scan.h"
#include "text/Spaces.h"
#include "text/StreamDecode.h"

namespace quarv {

namespace {

// The cutting plan of a "TEXTO" definition, checked once per reading. A field
// whose positions are invalid carries the error it raises when a line reaches it.
class FixedCutter {
public:
    FixedCutter(const ReadingState& state, std::int32_t count) {
        fields_.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
        for (std::int32_t k = 1; k <= count; ++k) {
            Field f{};
            if (k > ReadingState::kMaxPositions) {
                f.error = vberr::SubscriptOutOfRange;
            } else {
                const auto& pos = state.FieldPositions[static_cast<std::size_t>(k)];
                const std::int64_t width = std::int64_t{pos[1]} - pos[0] + 1;
                if (width < INT32_MIN || width > INT32_MAX) {
                    f.error = vberr::Overflow;
                } else if (pos[0] < 1 || width < 0) {
                    f.error = vberr::InvalidArgument;
                } else {
                    f.start = static_cast<std::size_t>(pos[0] - 1);
                    f.width = static_cast<std::size_t>(width);
                }
            }
            fields_.push_back(f);
        }
        // The character positions where pieces begin or end, in order, so that
        // a line with multibyte characters is walked once to find them all.
        for (const Field& f : fields_) {
            if (f.error != 0) break;
            boundaries_.push_back(f.start);
            boundaries_.push_back(f.start + f.width);
        }
        std::sort(boundaries_.begin(), boundaries_.end());
        boundaries_.erase(std::unique(boundaries_.begin(), boundaries_.end()), boundaries_.end());
        allValid_ = std::none_of(fields_.begin(), fields_.end(), [](const Field& f) { return f.error != 0; });
        for (Field& f : fields_) {
            if (f.error != 0) break;
            f.startIndex = indexOf(f.start);
            f.endIndex = indexOf(f.start + f.width);
        }
        byteAt_.resize(boundaries_.size());
    }

    void operator()(ReadingContext& ctx, std::string_view line) {
        if (line.empty() && allValid_ && !fields_.empty()) {
            // A blank line: every field is the empty text, stored at once.
            ctx.storeFirstField(line);
            ctx.storeEmptyFields(2, static_cast<std::int32_t>(fields_.size()));
            return;
        }
        const std::size_t firstHigh = firstNonAscii(line);
        const bool ascii = firstHigh == line.size();
        if (!ascii) mapBoundaries(line, firstHigh);
        std::int32_t k = 1;
        for (const Field& f : fields_) {
            if (f.error != 0) {
                failedField_ = k;
                throw VbError(f.error);
            }
            const std::string_view piece =
                ascii ? bytePiece(line, f)
                      : line.substr(byteAt_[f.startIndex], byteAt_[f.endIndex] - byteAt_[f.startIndex]);
            if (k == 1) {
                ctx.storeFirstField(piece);
            } else {
                ctx.storeField(k, TrimSpaces(piece));
            }
            ++k;
        }
        if (fields_.empty()) ctx.addItemWithoutValue();
    }

    // The field whose positions made the last line fail (1-based), or 0.
    std::int32_t failedField() const noexcept { return failedField_; }

private:
    struct Field {
        std::size_t start = 0;  // 0-based first character
        std::size_t width = 0;
        std::size_t startIndex = 0;  // of start in boundaries_
        std::size_t endIndex = 0;    // of start + width in boundaries_
        std::int32_t error = 0;
    };

    bool allValid_ = false;  // no field's positions raise an error

    std::size_t indexOf(std::size_t boundary) const {
        return static_cast<std::size_t>(std::lower_bound(boundaries_.begin(), boundaries_.end(), boundary) -
                                        boundaries_.begin());
    }

    static std::string_view bytePiece(std::string_view line, const Field& f) noexcept {
        if (f.start >= line.size()) return line.substr(line.size());
        return line.substr(f.start, f.width);
    }

    // Byte offset of every boundary in a UTF-8 line (the line's end for those
    // beyond it). The line is ASCII before byte `firstHigh`, so a boundary
    // there is its own byte offset; from there characters are counted by their
    // lead bytes, eight bytes at a time while the boundary is further away.
    void mapBoundaries(std::string_view line, std::size_t firstHigh) noexcept {
        constexpr std::uint64_t kHigh = 0x8080808080808080ull;
        const std::size_t n = line.size();
        const char* p = line.data();
        std::size_t i = 0;
        for (; i < boundaries_.size() && boundaries_[i] < firstHigh; ++i) byteAt_[i] = boundaries_[i];
        std::size_t byte = firstHigh;
        std::size_t leads = firstHigh;  // characters that begin before `byte`
        const auto isLead = [&](std::size_t b) { return (static_cast<unsigned char>(p[b]) & 0xC0) != 0x80; };
        for (; i < boundaries_.size(); ++i) {
            const std::size_t target = boundaries_[i];
            while (byte < n) {
                if (leads == target && isLead(byte)) break;
                if (byte + 8 <= n) {
                    std::uint64_t w;
                    std::memcpy(&w, p + byte, 8);
                    std::uint64_t leadBits = ~continuationMask(w) & kHigh;  // high bit of each lead byte
                    const std::size_t inWord = bitCount(leadBits);
                    if (leads + inWord <= target) {
                        leads += inWord;
                        byte += 8;
                        continue;
                    }
                    // The wanted character begins in this word: drop the leads before it.
                    for (std::size_t r = target - leads; r > 0; --r) leadBits &= leadBits - 1;
                    byte += static_cast<std::size_t>(__builtin_ctzll(leadBits)) / 8;
                    leads = target;
                    break;
                }
                leads += isLead(byte);
                ++byte;
            }
            byteAt_[i] = byte;
        }
    }

    // High bit set in each byte of the form 10xxxxxx.
    static std::uint64_t continuationMask(std::uint64_t w) noexcept {
        constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
        const std::uint64_t x = (w & 0xC0C0C0C0C0C0C0C0ull) ^ 0x8080808080808080ull;  // zero where continuation
        return ~(((x & kLow7) + kLow7) | x | kLow7);
    }
    // Bytes whose high bit is set.
    static std::size_t bitCount(std::uint64_t highBits) noexcept {
        return static_cast<std::size_t>(((highBits >> 7) * 0x0101010101010101ull) >> 56);
    }

    std::vector<Field> fields_;
    std::vector<std::size_t> boundaries_;
    std::vector<std::size_t> byteAt_;
    std::int32_t failedField_ = 0;
};

// Runs `read`, which cuts lines with `cut`; an error of a field's positions is
// raised again naming the field and its positions.
template <class Read>
void cutFixed(ReadingContext& ctx, FixedCutter& cut, Read&& read) {
    try {
        read();
    } catch (const VbError& e) {
        const std::int32_t k = cut.failedField();
        if (k == 0) throw;
        std::string detail = "field " + std::to_string(k);
        std::string userDetail = "o campo " + std::to_string(k);
        const RecordSet& rs = ctx.recordSet();
        if (static_cast<std::size_t>(k) <= rs.FieldCount()) {
            const std::string name = " (" + rs.FieldName(static_cast<std::size_t>(k) - 1) + ")";
            detail += name;
            userDetail += name;
        }
        if (k > ReadingState::kMaxPositions) {
            const std::string most = std::to_string(ReadingState::kMaxPositions);
            detail += ": a fixed-position definition holds at most " + most + " fields";
            userDetail += ": uma definição de posições fixas tem no máximo " + most + " campos";
        } else {
            const auto& pos = ctx.state().FieldPositions[static_cast<std::size_t>(k)];
            const std::string from = std::to_string(pos[0]), to = std::to_string(pos[1]);
            detail += " runs from position " + from + " to position " + to;
            userDetail += " vai da posição " + from + " à posição " + to;
        }
        throw detailedError(e.number(), detail, userDetail);
    }
}

// Finds a delimiter in linear time whatever its length and the text: a byte
// search jumps to its first character, and a Knuth-Morris-Pratt table carries partial
// matches over, so no byte is examined more than a bounded number of times.
class DelimiterFinder {
public:
    explicit DelimiterFinder(std::string_view delimiter) : d_(delimiter), fail_(delimiter.size(), 0) {
        for (std::size_t i = 1, k = 0; i < d_.size(); ++i) {
            while (k > 0 && d_[i] != d_[k]) k = fail_[k - 1];
            if (d_[i] == d_[k]) ++k;
            fail_[i] = k;
        }
    }

    std::size_t size() const noexcept { return d_.size(); }

    // Position of the first whole occurrence at or after `from`, or npos.
    std::size_t find(std::string_view s, std::size_t from) const noexcept {
        const std::size_t m = d_.size();
        const std::size_t n = s.size();
        if (m == 1) {
            const std::size_t at = findByte(s.data(), from, n, d_[0]);
            return at == n ? std::string_view::npos : at;
        }
        std::size_t k = 0;  // characters of the delimiter matched so far
        std::size_t i = from;
        while (i < n) {
            if (k == 0) {
                i = findByte(s.data(), i, n, d_[0]);
                if (i == n) return std::string_view::npos;
                ++i;
                k = 1;
            } else if (s[i] == d_[k]) {
                ++i;
                ++k;
            } else {
                k = fail_[k - 1];
                continue;
            }
            if (k == m) return i - m;
        }
        return std::string_view::npos;
    }

private:
    std::string_view d_;
    std::vector<std::size_t> fail_;
};

class DelimitedCutter {
public:
    DelimitedCutter(std::string_view delimiter, bool clearQuotes, std::int32_t fieldCount)
        : finder_(delimiter), clear_(clearQuotes), fieldCount_(fieldCount) {}

    void operator()(ReadingContext& ctx, std::string_view line) const {
        const std::int32_t fieldCount = fieldCount_;
        const std::size_t n = line.size();
        const std::size_t m = finder_.size();
        std::size_t start = 0;
        for (std::int32_t k = 1; k <= fieldCount; ++k) {
            const std::size_t at = finder_.find(line, start);
            const std::size_t end = at == std::string_view::npos ? n : at;
            const std::string_view piece = line.substr(start, end - start);
            if (k == 1) {
                if (piece.empty()) {
                    ctx.addItemWithoutValue();
                } else {
                    ctx.storeFirstField(clear_ ? ClearText(piece) : piece);
                }
            } else if (!piece.empty()) {
                const std::string_view trimmed = TrimSpaces(piece);
                ctx.storeField(k, clear_ ? ClearText(trimmed) : trimmed);
            }
            if (at == std::string_view::npos || at + m >= n) return;
            start = at + m;
        }
        if (fieldCount < 1) ctx.addItemWithoutValue();
    }

private:
    DelimiterFinder finder_;
    bool clear_;
    std::int32_t fieldCount_;
};

[[noreturn]] void raiseEndsBeforeStartLine(std::int32_t start) {
    throw VbError(vberr::InputPastEnd,
                  standardDescription(vberr::InputPastEnd) + ": the data file ends before the start line " +
                      std::to_string(start),
                  "O ficheiro de dados acaba antes da linha inicial " + std::to_string(start));
}

template <class Cutter>
void readLines(ReadingContext& ctx, std::string_view text, Cutter& cut) {
    LineReader lines(text);
    const std::int32_t start = ctx.startLine();
    for (std::int32_t skipped = 1; skipped < start; ++skipped)
        if (!lines.skip()) raiseEndsBeforeStartLine(start);
    while (lines.more()) {
        const std::string_view line = lines.next();
        ctx.beginRecord();
        cut(ctx, line);
        ctx.endRecord();
    }
}

// The cutters of the three text formats: Cutting::withCutter(ctx, read) runs
// read(cut), which cuts the lines it reads with cut(ctx, line).
struct FixedCutting {
    template <class Read>
    static void withCutter(ReadingContext& ctx, Read&& read) {
        FixedCutter cut(ctx.state(), ctx.fieldCount());
        cutFixed(ctx, cut, [&] { read(cut); });
    }
};

struct SemicolonCutting {
    template <class Read>
    static void withCutter(ReadingContext& ctx, Read&& read) {
        DelimitedCutter cut(";", false, ctx.fieldCount());
        read(cut);
    }
};

struct SpecialCharCutting {
    template <class Read>
    static void withCutter(ReadingContext& ctx, Read&& read) {
        // A delimiter that is not UTF-8 could split a character of the decoded text.
        if (ctx.state().Delimiter.empty() || !isValidUtf8(ctx.state().Delimiter)) throw VbError(vberr::InvalidArgument);
        DelimitedCutter cut(ctx.state().Delimiter, true, ctx.fieldCount());
        read(cut);
    }
};

// The end of the last whole line of a decoded piece that more text follows: just
// past its last terminator, unless that is a CR at the very end, which a LF of
// the next piece may complete (then just past the terminator before it). 0 when
// the piece holds no whole line. Bytes before `from` hold no terminator (the part
// of a line carried over), so a long line is not scanned again with every piece.
std::size_t wholeLinesEnd(std::string_view text, std::size_t from) noexcept {
    std::size_t n = text.size();
    if (n > 0 && text[n - 1] == '\r') --n;
    while (n > from) {
        const char c = text[n - 1];
        if (c == '\n' || c == '\r') return n;
        --n;
    }
    return 0;
}

// Reads the data file piece by piece: decodes each, cuts the whole lines with
// `cut` and hands the records on after each piece; the part of a line a piece
// ends inside waits for the next.
template <class Cutter>
void streamLines(ReadingContext& ctx, const TextStream& stream, Cutter& cut) {
    InputFile in = openingFile("O ficheiro de dados", ctx.dataPath(), [&] { return InputFile(ctx.dataPath()); });
    StreamDecoder decoder =
        stream.encoding.empty()
            ? StreamDecoder(in.seekable()
                                ? StreamDecoder::Utf8Probe([&in](std::uint64_t at) { return in.validUtf8From(at); })
                                : StreamDecoder::Utf8Probe())
            : StreamDecoder::forEncoding(stream.encoding);
    RecordSet& rs = ctx.recordSet();
    const std::int32_t start = ctx.startLine();
    std::int64_t toSkip = std::int64_t{start} - 1;
    std::uint64_t records = 0;
    const std::size_t pieceBytes = std::max<std::size_t>(stream.pieceBytes, 1);
    const auto raw = std::make_unique_for_overwrite<char[]>(pieceBytes);
    // Two buffers take turns: the record set holds views into the one just
    // cut until its records are handed on, then it takes the next piece.
    auto text = std::make_shared<std::string>();
    auto spare = std::make_shared<std::string>();
    bool atEnd = false;
    while (!atEnd) {
        // What was carried over has no terminator, but for a CR at its very end.
        const std::size_t carried = text->empty() ? 0 : text->size() - 1;
        const std::size_t got = in.read(raw.get(), pieceBytes);
        atEnd = got == 0;
        if (atEnd) {
            decoder.finish(*text);
        } else {
            decoder.feed(std::string_view(raw.get(), got), *text);
        }
        const std::size_t end = atEnd ? text->size() : wholeLinesEnd(*text, carried);
        if (end == 0) {
            if (text->size() > kMaxStreamedLineBytes)
                throw detailedError(vberr::OutOfMemory, "a line of the data file is longer than 256 MiB",
                                    "uma linha do ficheiro de dados tem mais de 256 MiB");
            continue;
        }
        rs.AdoptText(text);
        LineReader lines(std::string_view(*text).substr(0, end));
        while (toSkip > 0 && lines.skip()) --toSkip;
        bool full = false;
        while (lines.more()) {
            const std::string_view line = lines.next();
            ctx.beginRecord();
            cut(ctx, line);
            ctx.endRecord();
            if (stream.limit != 0 && ++records == stream.limit) {
                full = true;
                break;
            }
        }
        if (full) break;
        if (stream.rows) stream.rows(rs);
        rs.ClearRows();
        ctx.list().clearItems();
        spare->assign(*text, end);
        std::swap(text, spare);
        spare->clear();
    }
    if (toSkip > 0) raiseEndsBeforeStartLine(start);
}

// The text reader of one format, its line loops made with the format's cutter.
template <class Cutting>
class CuttingReader final : public TextReader {
protected:
    void cutLines(ReadingContext& ctx, std::string_view text) const override {
        Cutting::withCutter(ctx, [&](auto& cut) { readLines(ctx, text, cut); });
    }
    void cutStreamedLines(ReadingContext& ctx, const TextStream& stream) const override {
        Cutting::withCutter(ctx, [&](auto& cut) { streamLines(ctx, stream, cut); });
    }
};

}  // namespace

void TextReader::read(ReadingContext& ctx) const {
    ctx.startProgress();
    ctx.recordSet().Open();
    if (const TextStream* stream = ctx.stream()) {
        ctx.setProgressTotal(0);
        cutStreamedLines(ctx, *stream);
        ctx.finishProgress();
        return;
    }
    DecodedText decoded =
        openingFile("O ficheiro de dados", ctx.dataPath(), [&] { return readTextFile(ctx.dataPath()); });
    const std::size_t begin = decoded.begin;
    const std::optional<std::size_t> lines = decoded.lineCount;
    readText(ctx, std::make_shared<const std::string>(std::move(decoded.text)), begin, lines);
}

void TextReader::readDecoded(ReadingContext& ctx, std::shared_ptr<const std::string> text, std::size_t begin) const {
    ctx.startProgress();
    ctx.recordSet().Open();
    readText(ctx, std::move(text), begin, std::nullopt);
}

void TextReader::readText(ReadingContext& ctx, std::shared_ptr<const std::string> text, std::size_t begin,
                          std::optional<std::size_t> lineCount) const {
    const std::string_view view = std::string_view(*text).substr(std::min(begin, text->size()));
    // The record set keeps the text alive for as long as its rows point into it.
    ctx.recordSet().AdoptText(std::move(text));
    ctx.setProgressTotal(static_cast<std::int64_t>(lineCount ? *lineCount : countLines(view)));
    cutLines(ctx, view);
    ctx.finishProgress();
}

std::shared_ptr<const TextReader> fixedPositionReader() {
    static const auto reader = std::make_shared<const CuttingReader<FixedCutting>>();
    return reader;
}

std::shared_ptr<const TextReader> semicolonReader() {
    static const auto reader = std::make_shared<const CuttingReader<SemicolonCutting>>();
    return reader;
}

std::shared_ptr<const TextReader> specialCharReader() {
    static const auto reader = std::make_shared<const CuttingReader<SpecialCharCutting>>();
    return reader;
}

void cutFixedLine(ReadingContext& ctx, std::string_view line) {
    FixedCutter cut(ctx.state(), ctx.fieldCount());
    cutFixed(ctx, cut, [&] { cut(ctx, line); });
}

void cutDelimitedLine(ReadingContext& ctx, std::string_view line, std::string_view delimiter, bool clearQuotes) {
    if (delimiter.empty() || !isValidUtf8(delimiter)) throw VbError(vberr::InvalidArgument);
    const DelimitedCutter cut(delimiter, clearQuotes, ctx.fieldCount());
    cut(ctx, line);
}

std::string& ClearText(std::string& text) {
    const std::string_view cleared = ClearText(std::string_view(text));
    const auto first = static_cast<std::size_t>(cleared.data() - text.data());
    text = text.substr(first, cleared.size());
    return text;
}

}  // namespace quarv
