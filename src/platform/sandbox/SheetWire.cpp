// SPDX-License-Identifier: MIT
#include "SheetWire.h"

#include <algorithm>
#include <cstring>

#include "errors/VbError.h"

namespace quarv::sandbox {

namespace {

// The opening and closing marks every frame carries; decodeFrame checks both.
constexpr char kMagic[4] = {'Q', 'S', 'R', '1'};
constexpr char kEnd[4] = {'Q', 'E', 'N', 'D'};
constexpr std::size_t kHeaderBytes = kFrameHeaderBytes;
constexpr std::size_t kTrailerBytes = 4;
// Columns (4), date system (1), cell bytes (4) and the three part sizes (8 each): 33 bytes ahead
// of the grid's parts.
constexpr std::size_t kGridHeaderBytes = 4 + 1 + 4 + 3 * 8;
// Descriptions longer than this are cut: they only have to say what went wrong.
constexpr std::size_t kMaxDescriptionBytes = 4096;

// Appends numbers little-endian to one growing string.
class Writer {
public:
    explicit Writer(std::size_t reserve) { out_.reserve(reserve); }
    void bytes(const void* data, std::size_t size) { out_.append(static_cast<const char*>(data), size); }
    void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void u32(std::uint32_t v) {
        char b[4];
        // Lowest byte first: 0x01020304 is written as 04 03 02 01.
        for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        bytes(b, 4);
    }
    void u64(std::uint64_t v) {
        u32(static_cast<std::uint32_t>(v));
        u32(static_cast<std::uint32_t>(v >> 32));
    }
    std::string& text() { return out_; }

private:
    std::string out_;
};

class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    // Fails without moving when fewer than size bytes remain; pos_ never passes the end, so the
    // subtraction cannot wrap.
    bool take(std::size_t size, std::string_view& out) {
        if (in_.size() - pos_ < size) return false;
        out = in_.substr(pos_, size);
        pos_ += size;
        return true;
    }
    bool u8(std::uint8_t& v) {
        std::string_view b;
        if (!take(1, b)) return false;
        v = static_cast<std::uint8_t>(b[0]);
        return true;
    }
    bool u32(std::uint32_t& v) {
        std::string_view b;
        if (!take(4, b)) return false;
        v = 0;
        // Rebuilds the value from the last byte down, undoing Writer::u32.
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(b[static_cast<std::size_t>(i)]);
        return true;
    }
    bool u64(std::uint64_t& v) {
        std::uint32_t lo = 0, hi = 0;
        if (!u32(lo) || !u32(hi)) return false;
        v = (static_cast<std::uint64_t>(hi) << 32) | lo;
        return true;
    }
    bool atEnd() const { return pos_ == in_.size(); }

private:
    std::string_view in_;
    std::size_t pos_ = 0;
};

// A frame is written in one piece: the header first, its length filled in
// once the payload is there.
class FrameWriter : public Writer {
public:
    // Reserves the whole frame up front; the header's 8-byte length starts at zero and is patched
    // by finish.
    FrameWriter(FrameKind kind, std::size_t payloadBytes) : Writer(kHeaderBytes + payloadBytes + kTrailerBytes) {
        bytes(kMagic, 4);
        u8(static_cast<std::uint8_t>(kind));
        u64(0);
    }
    std::string finish() {
        std::string& out = text();
        // Taken before the trailer is appended, so it counts the payload alone.
        const std::uint64_t length = out.size() - kHeaderBytes;
        for (int i = 0; i < 8; ++i)
            out[5 + static_cast<std::size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xFF);
        bytes(kEnd, 4);
        return std::move(out);
    }
};

DamagedFrame damaged(std::string reason) { return DamagedFrame{std::move(reason)}; }

// Checks the payload against what this side expects before any cell is built: the same column
// count, a known date system, this build's cell size, and three parts that fill the payload
// exactly.
Frame decodeGrid(std::string_view payload, std::uint32_t columns, const WorkbookLimits& limits) {
    Reader r(payload);
    std::uint32_t gridColumns = 0, cellBytes = 0;
    std::uint8_t dates = 0;
    std::uint64_t sizes[3] = {};
    if (!r.u32(gridColumns) || !r.u8(dates) || !r.u32(cellBytes) || !r.u64(sizes[0]) || !r.u64(sizes[1]) ||
        !r.u64(sizes[2])) {
        return damaged("the grid's header is cut short");
    }
    if (gridColumns != columns)
        return damaged("the grid has " + std::to_string(gridColumns) + " columns, not " + std::to_string(columns));
    // Only values up to Plain1899 are accepted.
    if (dates > static_cast<std::uint8_t>(DateSystem::Plain1899)) return damaged("unknown date system");
    if (cellBytes != SheetGrid::rawCellBytes()) return damaged("cells of another layout");
    SheetGrid::RawParts parts;
    for (auto [size, part] :
         {std::pair{sizes[0], &parts.rowIndex}, {sizes[1], &parts.cells}, {sizes[2], &parts.texts}}) {
        // Compared with the payload size first, so a 64-bit size too big for size_t is rejected
        // before the cast could shorten it.
        if (size > payload.size() || !r.take(static_cast<std::size_t>(size), *part))
            return damaged("the grid is cut short");
    }
    if (!r.atEnd()) return damaged("bytes after the grid");
    try {
        // fromRawParts applies the cell and text limits; a VbError it raises becomes a
        // DamagedFrame carrying its description.
        return SheetGrid::fromRawParts(columns, static_cast<DateSystem>(dates), parts, limits.maxCells,
                                       limits.maxTextBytes);
    } catch (const VbError& e) {
        return damaged(e.description());
    }
}

}  // namespace

// Sizes the frame exactly and writes the three part sizes before the parts, the order decodeGrid
// reads them in.
std::string encodeGridFrame(const SheetGrid& grid) {
    const SheetGrid::RawParts parts = grid.rawParts();
    FrameWriter w(FrameKind::Grid, kGridHeaderBytes + parts.rowIndex.size() + parts.cells.size() + parts.texts.size());
    w.u32(grid.columns());
    w.u8(static_cast<std::uint8_t>(grid.dateSystem()));
    w.u32(static_cast<std::uint32_t>(SheetGrid::rawCellBytes()));
    for (std::string_view part : {parts.rowIndex, parts.cells, parts.texts}) w.u64(part.size());
    for (std::string_view part : {parts.rowIndex, parts.cells, parts.texts}) w.bytes(part.data(), part.size());
    return w.finish();
}

std::string encodeErrorFrame(std::int32_t number, std::string_view description, std::string_view userText) {
    // Texts are cut to the same bound decodeFrame enforces, so a long description still yields a
    // frame the receiver accepts.
    description = description.substr(0, kMaxDescriptionBytes);
    userText = userText.substr(0, kMaxDescriptionBytes);
    // 12 covers the error number and the two length fields.
    FrameWriter w(FrameKind::Error, 12 + description.size() + userText.size());
    w.u32(static_cast<std::uint32_t>(number));
    for (const std::string_view text : {description, userText}) {
        w.u32(static_cast<std::uint32_t>(text.size()));
        w.bytes(text.data(), text.size());
    }
    return w.finish();
}

std::string encodeFailureFrame(std::string_view text) {
    text = text.substr(0, kMaxDescriptionBytes);
    FrameWriter w(FrameKind::Failure, text.size());
    w.bytes(text.data(), text.size());
    return w.finish();
}

std::uint64_t maxFrameBytes(const WorkbookLimits& limits) {
    // The row table is counted as 4 bytes for each possible row plus one; the error payload bound
    // (12 + 2 × 4096) is taken when larger, which also covers a failure frame.
    const std::uint64_t grid = kGridHeaderBytes + (kMaxSheetRows + 1ull) * 4 +
                               limits.maxCells * SheetGrid::rawCellBytes() + limits.maxTextBytes;
    return kHeaderBytes + kTrailerBytes + std::max<std::uint64_t>(grid, 12 + 2 * kMaxDescriptionBytes);
}

std::optional<std::uint64_t> declaredFrameBytes(std::string_view head) {
    Reader r(head);
    std::string_view magic;
    std::uint8_t kind = 0;
    std::uint64_t length = 0;
    if (!r.take(4, magic) || std::memcmp(magic.data(), kMagic, 4) != 0 || !r.u8(kind) || !r.u64(length) ||
        length > UINT64_MAX - kHeaderBytes - kTrailerBytes) {
        return std::nullopt;
    }
    return kHeaderBytes + length + kTrailerBytes;
}

Frame decodeFrame(std::string_view bytes, std::uint32_t columns, const WorkbookLimits& limits) {
    Reader r(bytes);
    std::string_view magic;
    std::uint8_t kind = 0;
    std::uint64_t length = 0;
    if (!r.take(4, magic) || std::memcmp(magic.data(), kMagic, 4) != 0) return damaged("no frame mark");
    if (!r.u8(kind) || !r.u64(length)) return damaged("the frame's header is cut short");
    // The size is tested first so that the subtraction cannot wrap on input shorter than the 17
    // framing bytes; once this passes, both takes below cannot fail.
    if (bytes.size() < kHeaderBytes + kTrailerBytes || length != bytes.size() - kHeaderBytes - kTrailerBytes) {
        return damaged("the frame holds " + std::to_string(bytes.size()) + " bytes, its header says " +
                       std::to_string(length) + " of payload");
    }
    std::string_view payload, end;
    r.take(static_cast<std::size_t>(length), payload);
    r.take(kTrailerBytes, end);
    if (std::memcmp(end.data(), kEnd, 4) != 0) return damaged("no end mark");

    switch (static_cast<FrameKind>(kind)) {
    case FrameKind::Grid: return decodeGrid(payload, columns, limits);
    case FrameKind::Error: {
        Reader p(payload);
        std::uint32_t number = 0, size = 0, userSize = 0;
        std::string_view text, userText;
        // Each text must fit the encoder's 4096-byte bound, and the two must fill the payload
        // exactly, which is at least 12 bytes.
        if (!p.u32(number) || !p.u32(size) || size > kMaxDescriptionBytes || !p.take(size, text) || !p.u32(userSize) ||
            userSize > kMaxDescriptionBytes || !p.take(userSize, userText) || !p.atEnd()) {
            return damaged("the error is damaged");
        }
        return ReaderError{static_cast<std::int32_t>(number), std::string(text), std::string(userText)};
    }
    case FrameKind::Failure:
        if (payload.size() > kMaxDescriptionBytes) return damaged("the failure text is too long");
        return ReaderFailure{std::string(payload)};
    }
    // Reached for any kind byte outside 1 to 3, since the switch returns for every named kind.
    return damaged("unknown frame kind " + std::to_string(kind));
}

}  // namespace quarv::sandbox
