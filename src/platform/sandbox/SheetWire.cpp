// SPDX-License-Identifier: MIT
#include "SheetWire.h"

#include <algorithm>
#include <cstring>

#include "errors/VbError.h"

namespace quarv::sandbox {

namespace {

constexpr char kMagic[4] = {'Q', 'S', 'R', '1'};
constexpr char kEnd[4] = {'Q', 'E', 'N', 'D'};
constexpr std::size_t kHeaderBytes = 4 + 1 + 8;
constexpr std::size_t kTrailerBytes = 4;
constexpr std::size_t kGridHeaderBytes = 4 + 1 + 4 + 8;
// Descriptions longer than this are cut: they only have to say what went wrong.
constexpr std::size_t kMaxDescriptionBytes = 4096;
constexpr std::uint8_t kDateBit = 0x80;

static_assert(sizeof(double) == 8);

class Writer {
public:
    explicit Writer(std::size_t reserve) { out_.reserve(reserve); }
    void bytes(const void* data, std::size_t size) { out_.append(static_cast<const char*>(data), size); }
    void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void u32(std::uint32_t v) {
        char b[4];
        for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        bytes(b, 4);
    }
    void u64(std::uint64_t v) {
        u32(static_cast<std::uint32_t>(v));
        u32(static_cast<std::uint32_t>(v >> 32));
    }
    void f64(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        u64(bits);
    }
    std::string& text() { return out_; }

private:
    std::string out_;
};

class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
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
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(b[static_cast<std::size_t>(i)]);
        return true;
    }
    bool u64(std::uint64_t& v) {
        std::uint32_t lo = 0, hi = 0;
        if (!u32(lo) || !u32(hi)) return false;
        v = (static_cast<std::uint64_t>(hi) << 32) | lo;
        return true;
    }
    bool f64(double& v) {
        std::uint64_t bits = 0;
        if (!u64(bits)) return false;
        std::memcpy(&v, &bits, 8);
        return true;
    }
    bool atEnd() const { return pos_ == in_.size(); }

private:
    std::string_view in_;
    std::size_t pos_ = 0;
};

std::string frame(FrameKind kind, Writer& payload) {
    std::string& body = payload.text();
    Writer out(kHeaderBytes + body.size() + kTrailerBytes);
    out.bytes(kMagic, 4);
    out.u8(static_cast<std::uint8_t>(kind));
    out.u64(body.size());
    out.text() += body;
    out.bytes(kEnd, 4);
    return std::move(out.text());
}

void putCell(Writer& w, const Cell& cell, const char* arena) {
    switch (cell.kind) {
    case CellKind::Blank:
        w.u8(static_cast<std::uint8_t>(CellKind::Blank));
        break;
    case CellKind::Number:
        w.u8(static_cast<std::uint8_t>(static_cast<std::uint8_t>(CellKind::Number) | (cell.isDate ? kDateBit : 0)));
        w.f64(cell.number);
        break;
    case CellKind::Boolean:
        w.u8(static_cast<std::uint8_t>(CellKind::Boolean));
        w.u8(cell.number != 0 ? 1 : 0);
        break;
    case CellKind::Text:
    case CellKind::Error:
        // The text lies in the grid's arena: its place there is all that travels.
        w.u8(static_cast<std::uint8_t>(cell.kind));
        w.u32(cell.text.empty() ? 0 : static_cast<std::uint32_t>(cell.text.data() - arena));
        w.u32(static_cast<std::uint32_t>(cell.text.size()));
        break;
    }
}

DamagedFrame damaged(std::string reason) { return DamagedFrame{std::move(reason)}; }

Frame decodeGrid(std::string_view payload, std::uint32_t columns, const WorkbookLimits& limits) {
    Reader r(payload);
    std::uint32_t gridColumns = 0, storedRows = 0;
    std::uint8_t dates = 0;
    std::uint64_t textBytes = 0;
    if (!r.u32(gridColumns) || !r.u8(dates) || !r.u32(storedRows) || !r.u64(textBytes)) {
        return damaged("the grid's header is cut short");
    }
    if (gridColumns != columns) return damaged("the grid has " + std::to_string(gridColumns) + " columns, not " + std::to_string(columns));
    if (dates > static_cast<std::uint8_t>(DateSystem::Plain1899)) return damaged("unknown date system");
    if (textBytes > limits.maxTextBytes) return damaged("the grid holds more text than allowed");
    std::string_view texts;
    if (!r.take(static_cast<std::size_t>(textBytes), texts)) return damaged("the grid's texts are cut short");

    auto grid = std::make_unique<SheetGrid>(columns, limits.maxCells, limits.maxTextBytes);
    grid->setDateSystem(static_cast<DateSystem>(dates));
    try {
        const SheetGrid::TextRef base = texts.empty() ? SheetGrid::TextRef{} : grid->addText(texts);
        std::uint32_t previous = 0;
        for (std::uint32_t i = 0; i < storedRows; ++i) {
            std::uint32_t row = 0;
            if (!r.u32(row)) return damaged("a row is cut short");
            if (row <= previous || row > kMaxSheetRows) return damaged("row " + std::to_string(row) + " out of order");
            previous = row;
            for (std::uint32_t c = 1; c <= columns; ++c) {
                std::uint8_t tag = 0;
                if (!r.u8(tag)) return damaged("a cell is cut short");
                const auto kind = static_cast<CellKind>(tag & ~kDateBit);
                if ((tag & kDateBit) != 0 && kind != CellKind::Number) return damaged("a date mark on a cell that is no number");
                switch (kind) {
                case CellKind::Blank:
                    break;
                case CellKind::Number: {
                    double v = 0;
                    if (!r.f64(v)) return damaged("a number is cut short");
                    grid->setNumber(row, c, v, (tag & kDateBit) != 0);
                    break;
                }
                case CellKind::Boolean: {
                    std::uint8_t v = 0;
                    if (!r.u8(v) || v > 1) return damaged("a logical value is damaged");
                    grid->setBoolean(row, c, v == 1);
                    break;
                }
                case CellKind::Text:
                case CellKind::Error: {
                    std::uint32_t offset = 0, length = 0;
                    if (!r.u32(offset) || !r.u32(length)) return damaged("a text reference is cut short");
                    if (static_cast<std::uint64_t>(offset) + length > texts.size()) return damaged("a text lies outside the texts");
                    const SheetGrid::TextRef ref{base.offset + offset, length};
                    if (kind == CellKind::Text) {
                        grid->setText(row, c, ref);
                    } else {
                        grid->setError(row, c, ref);
                    }
                    break;
                }
                default:
                    return damaged("unknown cell kind " + std::to_string(tag));
                }
            }
        }
    } catch (const VbError& e) {
        return damaged(e.description());
    }
    if (!r.atEnd()) return damaged("bytes after the last row");
    return grid;
}

}  // namespace

std::string encodeGridFrame(const SheetGrid& grid) {
    std::uint32_t storedRows = 0;
    for (std::uint32_t r = grid.nextStoredRow(0); r != 0; r = grid.nextStoredRow(r)) ++storedRows;
    const std::string_view texts = grid.textArena();
    Writer w(kGridHeaderBytes + texts.size() + storedRows * (4 + static_cast<std::size_t>(grid.columns()) * 9));
    w.u32(grid.columns());
    w.u8(static_cast<std::uint8_t>(grid.dateSystem()));
    w.u32(storedRows);
    w.u64(texts.size());
    w.bytes(texts.data(), texts.size());
    for (std::uint32_t r = grid.nextStoredRow(0); r != 0; r = grid.nextStoredRow(r)) {
        w.u32(r);
        for (std::uint32_t c = 1; c <= grid.columns(); ++c) putCell(w, grid.cell(r, c), texts.data());
    }
    return frame(FrameKind::Grid, w);
}

std::string encodeErrorFrame(std::int32_t number, std::string_view description) {
    description = description.substr(0, kMaxDescriptionBytes);
    Writer w(8 + description.size());
    w.u32(static_cast<std::uint32_t>(number));
    w.u32(static_cast<std::uint32_t>(description.size()));
    w.bytes(description.data(), description.size());
    return frame(FrameKind::Error, w);
}

std::string encodeFailureFrame(std::string_view text) {
    text = text.substr(0, kMaxDescriptionBytes);
    Writer w(text.size());
    w.bytes(text.data(), text.size());
    return frame(FrameKind::Failure, w);
}

std::uint64_t maxFrameBytes(std::uint32_t columns, const WorkbookLimits& limits) {
    const std::uint64_t rows = std::min<std::uint64_t>(kMaxSheetRows, limits.maxCells / std::max(columns, 1u));
    const std::uint64_t grid = kGridHeaderBytes + limits.maxTextBytes + rows * 4 + limits.maxCells * 9;
    return kHeaderBytes + kTrailerBytes + std::max<std::uint64_t>(grid, 8 + kMaxDescriptionBytes);
}

Frame decodeFrame(std::string_view bytes, std::uint32_t columns, const WorkbookLimits& limits) {
    Reader r(bytes);
    std::string_view magic;
    std::uint8_t kind = 0;
    std::uint64_t length = 0;
    if (!r.take(4, magic) || std::memcmp(magic.data(), kMagic, 4) != 0) return damaged("no frame mark");
    if (!r.u8(kind) || !r.u64(length)) return damaged("the frame's header is cut short");
    if (bytes.size() < kHeaderBytes + kTrailerBytes || length != bytes.size() - kHeaderBytes - kTrailerBytes) {
        return damaged("the frame holds " + std::to_string(bytes.size()) + " bytes, its header says " +
                       std::to_string(length) + " of payload");
    }
    std::string_view payload, end;
    r.take(static_cast<std::size_t>(length), payload);
    r.take(kTrailerBytes, end);
    if (std::memcmp(end.data(), kEnd, 4) != 0) return damaged("no end mark");

    switch (static_cast<FrameKind>(kind)) {
    case FrameKind::Grid:
        return decodeGrid(payload, columns, limits);
    case FrameKind::Error: {
        Reader p(payload);
        std::uint32_t number = 0, size = 0;
        std::string_view text;
        if (!p.u32(number) || !p.u32(size) || size > kMaxDescriptionBytes || !p.take(size, text) || !p.atEnd()) {
            return damaged("the error is damaged");
        }
        return ReaderError{static_cast<std::int32_t>(number), std::string(text)};
    }
    case FrameKind::Failure:
        if (payload.size() > kMaxDescriptionBytes) return damaged("the failure text is too long");
        return ReaderFailure{std::string(payload)};
    }
    return damaged("unknown frame kind " + std::to_string(kind));
}

}  // namespace quarv::sandbox
