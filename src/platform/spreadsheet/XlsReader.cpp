// SPDX-License-Identifier: MIT
// .xls (Excel 97 and later, BIFF8; Excel 5.0/95, BIFF5): the compound file
// holds the "Workbook" (BIFF8) or "Book" (BIFF5) stream, whose records are
// read here. The globals part gives the shared strings, the cell formats and
// the position of the first sheet, whose cell records are then read. BIFF5
// has no shared strings: its texts are 8-bit, in the code page the globals
// name, inside the cell records.
#include <string>
#include <unordered_map>
#include <vector>

#include "BiffValues.h"
#include "CodePage.h"
#include "CompoundFile.h"
#include "LittleEndian.h"
#include "Readers.h"
#include "XlsDecrypt.h"
#include "text/Unicode.h"

namespace quarv::sheet {

namespace {

// Reads the first worksheet of an .xls file into a SheetGrid. readXls takes the workbook stream
// out of the compound file and decrypts it in place when FILEPASS allows. BiffReader then reads it
// in two passes. readGlobals checks the BOF version, collects the date mode, the code page, FORMAT
// and XF records, the first BOUNDSHEET's offset and the SST, and builds the per-XF date table at
// the globals' EOF. readSheet then walks the cell records from that offset. The order matters:
// cells need strings_, dateXf_, biff5_ and codePage_ from the globals. Segments joins a record
// with its CONTINUE records so texts can be read across them.
constexpr std::uint16_t kFormula = 0x0006;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kDateMode = 0x0022;
constexpr std::uint16_t kFilePass = 0x002F;
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kCodePage = 0x0042;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kMulRk = 0x00BD;
constexpr std::uint16_t kRString = 0x00D6;
constexpr std::uint16_t kXf = 0x00E0;
constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kLabelSst = 0x00FD;
constexpr std::uint16_t kNumber = 0x0203;
constexpr std::uint16_t kLabel = 0x0204;
constexpr std::uint16_t kBoolErr = 0x0205;
constexpr std::uint16_t kString = 0x0207;
constexpr std::uint16_t kRk = 0x027E;
constexpr std::uint16_t kFormat = 0x041E;
constexpr std::uint16_t kBof = 0x0809;

// Every damage report uses the same prefix and ends in failFormat; it is declared noreturn so
// callers need no value after it.
[[noreturn]] void damaged(const std::string& what) { failFormat("The .xls workbook is damaged: " + what + "."); }

// Bytes of one record followed by its CONTINUE records, read as one stream
// except that a text's characters resume after a CONTINUE boundary with a
// new flags byte saying whether they are one or two bytes wide.
class Segments {
public:
    void add(const unsigned char* data, std::size_t size) { parts_.push_back({data, size}); }
    // Empty parts are skipped first, so a zero-length CONTINUE does not count as data left.
    bool atEnd() {
        skipEmpty();
        return part_ >= parts_.size();
    }
    // Reads across part boundaries without the caller noticing. Reading past the last part is
    // reported as damage rather than read out of bounds.
    unsigned char byte() {
        skipEmpty();
        if (part_ >= parts_.size()) damaged("a text runs past its record");
        return parts_[part_].data[offset_++];
    }
    std::uint16_t word() {
        // The low byte is read in its own statement because the order in which the operands of `|`
        // are evaluated is unspecified; both byte() calls in one expression could swap them.
        const unsigned lo = byte();
        return static_cast<std::uint16_t>(lo | (static_cast<unsigned>(byte()) << 8));
    }
    std::uint32_t dword() {
        const std::uint32_t lo = word();
        return lo | (static_cast<std::uint32_t>(word()) << 16);
    }
    void skip(std::uint64_t n) {
        while (n > 0) {
            skipEmpty();
            if (part_ >= parts_.size()) damaged("a text runs past its record");
            // Each step is clamped to what is left of the current part, so one skip can cross any
            // number of CONTINUE boundaries.
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, parts_[part_].size - offset_));
            offset_ += take;
            n -= take;
        }
    }
    // An XLUnicodeRichExtendedString (the SST form) or, with `rich` false, the
    // plain form: count, flags, characters.
    std::string text(bool extended) {
        // The count is in characters, not bytes. The run count and the extension size are read
        // before the characters and skipped after them.
        const std::uint16_t count = word();
        const unsigned char flags = byte();
        bool wide = flags & 0x01;
        std::uint16_t runs = 0;
        std::uint32_t extra = 0;
        if (extended && (flags & 0x08)) runs = word();
        if (extended && (flags & 0x04)) extra = dword();
        std::string out;
        out.reserve(count);
        Utf16ToUtf8 decoder(out);
        // Remembers the part where the characters start. Whenever a character would come from a
        // later part, that part's first byte is taken as a new flags byte. Example: 5 wide
        // characters with 6 bytes left in the first part gives 3 characters, then a CONTINUE whose
        // leading 0x00 makes the last 2 one byte each.
        std::size_t partOfCharacters = part_;
        for (std::uint32_t i = 0; i < count; ++i) {
            skipEmpty();
            if (part_ >= parts_.size()) damaged("a text runs past its record");
            if (part_ != partOfCharacters) {
                // Characters split by a CONTINUE resume with a new flags byte.
                partOfCharacters = part_;
                wide = parts_[part_].data[offset_++] & 0x01;
                skipEmpty();
                if (part_ >= parts_.size()) damaged("a text runs past its record");
            }
            // A one-byte character is passed on as the UTF-16 unit of the same value, which reads
            // Latin-1 as is. Wide characters are little-endian.
            std::uint32_t unit = byte();
            if (wide) unit |= static_cast<std::uint32_t>(byte()) << 8;
            decoder.unit(unit);
        }
        decoder.finish();
        // Formatting runs are 4 bytes each. The sum is taken in 64 bits so that up to 65535 runs
        // plus a 32-bit extension size cannot wrap.
        skip(static_cast<std::uint64_t>(runs) * 4 + extra);
        return out;
    }

    // A BIFF5 text: count (one byte, or two with `wideCount`), then 8-bit
    // characters in the workbook's code page.
    std::string byteText(bool wideCount, CodePageText& codePage) {
        // LABEL and STRING records have a two-byte count and FORMAT a one-byte one. The raw bytes
        // are gathered and converted by the code page in one call.
        const std::uint16_t count = wideCount ? word() : byte();
        std::string bytes;
        bytes.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) bytes += static_cast<char>(byte());
        std::string out;
        codePage.append(bytes, out);
        return out;
    }

private:
    struct Part {
        const unsigned char* data;
        std::size_t size;
    };
    // Moves past every exhausted or zero-size part and resets the offset, so part_ either indexes
    // a part with bytes left or equals parts_.size().
    void skipEmpty() {
        while (part_ < parts_.size() && offset_ >= parts_[part_].size) {
            ++part_;
            offset_ = 0;
        }
    }
    std::vector<Part> parts_;
    std::size_t part_ = 0;
    std::size_t offset_ = 0;
};

// data points into the stream string, so a Record is valid only while that string lives.
struct Record {
    std::uint16_t type = 0;
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

class RecordReader {
public:
    RecordReader(const std::string& stream, std::size_t pos)
        : base_(reinterpret_cast<const unsigned char*>(stream.data())), size_(stream.size()), pos_(pos) {}
    bool next(Record& r) {
        // Fewer than 4 bytes left ends the walk quietly. A header promising more data than remains
        // is damage. The position always moves past the whole record.
        if (pos_ + 4 > size_) return false;
        r.type = u16(base_ + pos_);
        r.size = u16(base_ + pos_ + 2);
        if (pos_ + 4 + r.size > size_) damaged("a record runs past the end of the stream");
        r.data = base_ + pos_ + 4;
        pos_ += 4 + r.size;
        return true;
    }
    // The record after the current one, if it is a CONTINUE, without consuming anything else.
    bool nextIsContinue() const { return pos_ + 4 <= size_ && u16(base_ + pos_) == kContinue; }

private:
    const unsigned char* base_;
    std::size_t size_;
    std::size_t pos_;
};

// Holds references to the stream, the grid and the limits; all of them must outlive read().
class BiffReader {
public:
    // `decrypted`: the stream was encrypted and its records are decrypted now.
    BiffReader(const std::string& stream, SheetGrid& grid, const WorkbookLimits& limits, bool decrypted)
        : stream_(stream), grid_(grid), limits_(limits), decrypted_(decrypted) {}

    void read() {
        std::size_t sheetPos = readGlobals();
        readSheet(sheetPos);
    }

private:
    void need(const Record& r, std::size_t n, const char* what) {
        if (r.size < n) damaged(std::string("a ") + what + " record is too short");
    }

    std::size_t readGlobals() {
        const auto* head = reinterpret_cast<const unsigned char*>(stream_.data());
        // Requires a BOF header at offset 0 whose data has at least the 2-byte version, so the
        // next call and u16(r.data) stay inside the stream.
        if (stream_.size() < 8 || u16(head) != kBof || u16(head + 2) < 4) {
            failFormat("The file is not an Excel workbook (no BIFF header).");
        }
        RecordReader in(stream_, 0);
        Record r;
        in.next(r);
        const std::uint16_t version = u16(r.data);
        if (version == 0x0500) {
            biff5_ = true;
        } else if (version != 0x0600) {
            // Only the major byte is shown; for example version 0x0400 reports "4".
            failFormat("The .xls workbook was saved in a format older than Excel 5.0 (BIFF version " +
                       std::to_string(version >> 8) + "), which is not read; save it as .xlsx.");
        }
        bool haveSheet = false;
        std::size_t sheetPos = 0;
        // customDate maps a FORMAT id to whether its code is a date code. xfFormats keeps each
        // XF's format id in record order, so an XF's index is its position.
        std::unordered_map<std::uint32_t, bool> customDate;
        std::vector<std::uint16_t> xfFormats;
        while (in.next(r)) {
            switch (r.type) {
            case kEof:
                if (!haveSheet) failFormat("The .xls workbook has no sheet.");
                // Built only at EOF, because an XF may come before the FORMAT it names. A custom
                // FORMAT overrides a built-in id of the same number.
                for (std::uint16_t id : xfFormats) {
                    auto it = customDate.find(id);
                    dateXf_.push_back(it != customDate.end() ? it->second : isBuiltinDateFormat(id));
                }
                return sheetPos;
            case kFilePass:
                // FILEPASS is accepted only if decryptWithDefaultPassword already decrypted the
                // records after it; otherwise the workbook is refused here.
                if (!decrypted_)
                    failPasswordProtected("The workbook is password-protected (encrypted); it cannot be read.");
                break;
            case kDateMode:
                need(r, 2, "DATEMODE");
                if (u16(r.data) == 1) grid_.setDateSystem(DateSystem::Excel1904);
                break;
            case kCodePage:
                // BIFF8 texts are Latin-1 or UTF-16 whatever the code page says.
                need(r, 2, "CODEPAGE");
                // Only BIFF5 texts are 8-bit, so only then does the workbook's code page replace
                // the default 1252.
                if (biff5_) codePage_ = std::make_unique<CodePageText>(u16(r.data));
                break;
            case kFormat: {
                need(r, 2, "FORMAT");
                const std::uint16_t id = u16(r.data);
                Segments s;
                s.add(r.data + 2, r.size - 2);
                // FORMATs beyond the style limit are ignored, and their XFs fall back to the
                // built-in check. Too many XFs, by contrast, fails the read.
                if (customDate.size() < limits_.maxStyles) customDate[id] = isDateFormatCode(text(s, false));
                break;
            }
            case kXf:
                need(r, 4, "XF");
                if (xfFormats.size() >= limits_.maxStyles) failFormat("The .xls workbook holds too many cell formats.");
                xfFormats.push_back(u16(r.data + 2));
                break;
            case kBoundSheet:
                need(r, 6, "BOUNDSHEET");
                // Only the first BOUNDSHEET counts. Its first 4 bytes are the absolute stream
                // offset of that sheet's BOF, and byte 5 is the sheet kind, where 0 is a
                // worksheet.
                if (!haveSheet) {
                    haveSheet = true;
                    sheetPos = u32(r.data);
                    switch (r.data[5]) {
                    case 0: break;
                    case 1: failFirstSheetNotWorksheet("a macro sheet", "uma folha de macros");
                    case 2: failFirstSheetNotWorksheet("a chart sheet", "uma folha de gráfico");
                    case 6: failFirstSheetNotWorksheet("a Visual Basic module", "um módulo de Visual Basic");
                    default: failFirstSheetNotWorksheet("a sheet of an unknown kind", "uma folha de tipo desconhecido");
                    }
                }
                break;
            case kSst: readSst(in, r); break;
            default: break;
            }
        }
        // The records ran out before the globals' EOF.
        damaged("the workbook globals do not end");
    }

    void readSst(RecordReader& in, const Record& sst) {
        // The first 8 bytes are two counts; the one at offset 4 bounds the loop. The CONTINUE
        // records that follow are consumed here, so the globals loop never sees them.
        need(sst, 8, "SST");
        Segments s;
        s.add(sst.data + 8, sst.size - 8);
        Record c;
        while (in.nextIsContinue()) {
            in.next(c);
            s.add(c.data, c.size);
        }
        const std::uint32_t declared = u32(sst.data + 4);
        // The declared count only bounds the loop; the data decides what exists.
        for (std::uint32_t i = 0; i < declared && !s.atEnd(); ++i) {
            strings_.push_back(grid_.addText(s.text(true)));
        }
    }

    // A text of a cell, FORMAT or STRING record: UTF-16 or Latin-1 in
    // BIFF8, the code page's 8 bits in BIFF5.
    std::string text(Segments& s, bool wideCount) { return biff5_ ? s.byteText(wideCount, *codePage_) : s.text(false); }

    // An XF index outside the table is treated as not a date.
    bool isDateXf(std::uint16_t xf) const noexcept { return xf < dateXf_.size() && dateXf_[xf]; }

    bool cellAt(const Record& r, std::uint32_t& row, std::uint32_t& col) {
        need(r, 6, "cell");
        // Rows and columns become 1-based. A column beyond the grid width makes the caller drop
        // the cell; rows are not checked here.
        row = static_cast<std::uint32_t>(u16(r.data)) + 1;
        col = static_cast<std::uint32_t>(u16(r.data + 2)) + 1;
        return col <= grid_.columns();
    }

    void readSheet(std::size_t pos) {
        if (pos >= stream_.size()) damaged("the first sheet lies past the end of the stream");
        RecordReader in(stream_, pos);
        Record r;
        if (!in.next(r) || r.type != kBof) damaged("the first sheet does not start where the workbook says");
        // depth counts nested BOF/EOF pairs. Only records at depth 1 are cells of the sheet. For
        // example, sheet BOF gives 1, chart BOF 2, chart EOF 1, and sheet EOF 0, which ends the
        // read.
        int depth = 1;
        std::uint32_t row = 0, col = 0;
        bool formulaString = false;  // a FORMULA whose text result follows in a STRING record
        std::uint32_t formulaRow = 0, formulaCol = 0;
        while (in.next(r)) {
            if (r.type == kBof) {
                ++depth;  // an embedded chart: its records are not cells of the sheet
                continue;
            }
            if (r.type == kEof) {
                if (--depth == 0) return;
                continue;
            }
            if (depth != 1) continue;
            switch (r.type) {
            case kLabelSst:
                if (cellAt(r, row, col)) {
                    need(r, 10, "LABELSST");
                    // LABELSST holds row, column and XF, then the 4-byte index into the SST.
                    const std::uint32_t index = u32(r.data + 6);
                    if (index >= strings_.size()) {
                        failFormat("Cell " + cellName(row, col) + " refers to shared string " + std::to_string(index) +
                                   ", which the workbook does not hold (" + std::to_string(strings_.size()) +
                                   " strings).");
                    }
                    grid_.setText(row, col, strings_[index]);
                }
                break;
            case kLabel:
            case kRString:
                if (cellAt(r, row, col)) {
                    Segments s;
                    // cellAt has checked at least 6 bytes, so r.size - 6 cannot wrap.
                    s.add(r.data + 6, r.size - 6);
                    grid_.setText(row, col, grid_.addText(text(s, true)));
                }
                break;
            case kNumber:
                if (cellAt(r, row, col)) {
                    need(r, 14, "NUMBER");
                    grid_.setNumber(row, col, f64(r.data + 6), isDateXf(u16(r.data + 4)));
                }
                break;
            case kRk:
                if (cellAt(r, row, col)) {
                    need(r, 10, "RK");
                    grid_.setNumber(row, col, rkValue(u32(r.data + 6)), isDateXf(u16(r.data + 4)));
                }
                break;
            case kMulRk: {
                need(r, 6, "MULRK");
                row = static_cast<std::uint32_t>(u16(r.data)) + 1;
                const std::uint32_t first = static_cast<std::uint32_t>(u16(r.data + 2)) + 1;
                // The pairs are 6 bytes each (XF, RK) starting at offset 4; the trailing 2-byte
                // last column is not read. For example, size 18 gives (18-6)/6 = 2 cells. The
                // first column past the grid width ends the row.
                const std::size_t count = (r.size - 6) / 6;
                for (std::size_t i = 0; i < count; ++i) {
                    const auto c = static_cast<std::uint32_t>(first + i);
                    if (c > grid_.columns()) break;
                    const unsigned char* p = r.data + 4 + i * 6;
                    grid_.setNumber(row, c, rkValue(u32(p + 2)), isDateXf(u16(p)));
                }
                break;
            }
            case kBoolErr:
                if (cellAt(r, row, col)) {
                    need(r, 8, "BOOLERR");
                    // Byte 6 is the value and byte 7 says whether it is an error code or a
                    // boolean.
                    if (r.data[7] != 0) grid_.setError(row, col, grid_.addText(biffErrorName(r.data[6])));
                    else grid_.setBoolean(row, col, r.data[6] != 0);
                }
                break;
            case kFormula:
                // Cleared by every FORMULA, so a STRING only fills the latest formula whose result
                // is text.
                formulaString = false;
                if (cellAt(r, row, col)) {
                    need(r, 14, "FORMULA");
                    const unsigned char* v = r.data + 6;
                    // The 8-byte result at offset 6 is a double unless its top two bytes are
                    // 0xFFFF. In that case v[0] gives the kind: a text result in the next STRING,
                    // a boolean, an error, or an empty text.
                    if (v[6] == 0xFF && v[7] == 0xFF) {
                        switch (v[0]) {
                        case 0:
                            formulaString = true;
                            formulaRow = row;
                            formulaCol = col;
                            break;
                        case 1: grid_.setBoolean(row, col, v[2] != 0); break;
                        case 2: grid_.setError(row, col, grid_.addText(biffErrorName(v[2]))); break;
                        case 3: grid_.setText(row, col, grid_.addText("")); break;
                        default: damaged("a formula result of unknown kind in cell " + cellName(row, col));
                        }
                    } else {
                        grid_.setNumber(row, col, f64(v), isDateXf(u16(r.data + 4)));
                    }
                }
                break;
            case kString:
                // A STRING with no pending text result is ignored. Its text may continue in
                // CONTINUE records.
                if (formulaString) {
                    Segments s;
                    s.add(r.data, r.size);
                    Record c;
                    while (in.nextIsContinue()) {
                        in.next(c);
                        s.add(c.data, c.size);
                    }
                    grid_.setText(formulaRow, formulaCol, grid_.addText(text(s, true)));
                    formulaString = false;
                }
                break;
            default: break;
            }
        }
        // The stream ended inside the first sheet.
        damaged("the first sheet does not end");
    }

    const std::string& stream_;
    SheetGrid& grid_;
    const WorkbookLimits& limits_;
    std::vector<bool> dateXf_;
    std::vector<SheetGrid::TextRef> strings_;
    bool decrypted_ = false;
    bool biff5_ = false;
    std::unique_ptr<CodePageText> codePage_ = std::make_unique<CodePageText>(1252);
};

}  // namespace

std::unique_ptr<SheetGrid> readXls(std::string_view bytes, std::uint32_t columns, const WorkbookLimits& limits) {
    const CompoundFile container(bytes);
    // An encrypted package at the root is refused before any workbook stream is looked for.
    if (container.findRootEntry("EncryptedPackage") != nullptr) {
        failPasswordProtected("The workbook is password-protected (encrypted); it cannot be read.");
    }
    const CompoundFile::Entry* book = nullptr;
    // "Workbook" is tried before "Book". An entry of either name that is not a stream is passed
    // over.
    for (const char* name : {"Workbook", "Book"}) {
        book = container.findRootEntry(name);
        if (book != nullptr && book->kind == CompoundFile::Kind::Stream) break;
        book = nullptr;
    }
    if (book == nullptr)
        failFormat("The file is a compound document without a workbook stream; it is not an Excel workbook.");

    std::string stream = container.readStream(*book, limits.maxPartBytes);
    // Decryption works in place on this copy, so BiffReader sees clear records. The flag tells it
    // whether a FILEPASS it meets was handled.
    const bool decrypted = decryptWithDefaultPassword(stream);
    auto grid = std::make_unique<SheetGrid>(columns, limits.maxCells, limits.maxTextBytes);
    BiffReader(stream, *grid, limits, decrypted).read();
    return grid;
}

}  // namespace quarv::sheet
