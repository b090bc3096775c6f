// SPDX-License-Identifier: MIT
// .xlsb (Excel binary workbook): the package of an .xlsx whose parts are
// records instead of XML. A record is its type and its size, each written in
// 7-bit groups (the high bit says another byte follows), then its data.
// The workbook part lists the sheets in order (the first BrtBundleSh is
// sheet 1, with the relationship that leads to its part); the shared
// strings and the cell formats of the styles are read before the sheet.
#include <string>
#include <unordered_map>
#include <vector>

#include "BiffValues.h"
#include "LittleEndian.h"
#include "Readers.h"
#include "ZipArchive.h"
#include "text/Unicode.h"

namespace quarv::sheet {

namespace {

// Record types.
constexpr std::uint32_t kRowHeader = 0;
constexpr std::uint32_t kCellBlank = 1;
constexpr std::uint32_t kCellRk = 2;
constexpr std::uint32_t kCellError = 3;
constexpr std::uint32_t kCellBool = 4;
constexpr std::uint32_t kCellReal = 5;
constexpr std::uint32_t kCellSt = 6;
constexpr std::uint32_t kCellIsst = 7;
constexpr std::uint32_t kFmlaString = 8;
constexpr std::uint32_t kFmlaNum = 9;
constexpr std::uint32_t kFmlaBool = 10;
constexpr std::uint32_t kFmlaError = 11;
constexpr std::uint32_t kSstItem = 19;
constexpr std::uint32_t kFmt = 44;
constexpr std::uint32_t kXf = 47;
constexpr std::uint32_t kEndSheetData = 146;
constexpr std::uint32_t kWbProp = 153;
constexpr std::uint32_t kBundleSh = 156;
constexpr std::uint32_t kBeginCellXfs = 617;
constexpr std::uint32_t kEndCellXfs = 618;

// Every structural complaint gets the same opening sentence, so callers pass only the part that
// differs, e.g. "a record is shorter than its fields".
[[noreturn]] void damaged(const std::string& what) { failFormat("The .xlsb workbook is damaged: " + what + "."); }

// Reads the fields of one record's data.
class Fields {
public:
    Fields(const unsigned char* data, std::size_t size) : p_(data), end_(data + size) {}
    std::size_t left() const noexcept { return static_cast<std::size_t>(end_ - p_); }
    // Each getter calls this before touching the bytes and advances only afterwards, so a record
    // too short for its fields fails here instead of reading past end_; a u32() with three bytes
    // left fails.
    void need(std::size_t n) const {
        if (left() < n) damaged("a record is shorter than its fields");
    }
    std::uint8_t u8() {
        need(1);
        return *p_++;
    }
    std::uint16_t u16() {
        need(2);
        const std::uint16_t v = sheet::u16(p_);
        p_ += 2;
        return v;
    }
    std::uint32_t u32() {
        need(4);
        const std::uint32_t v = sheet::u32(p_);
        p_ += 4;
        return v;
    }
    double f64() {
        need(8);
        const double d = sheet::f64(p_);
        p_ += 8;
        return d;
    }
    // An XLWideString: a count of UTF-16 units, then the units. `nullable`:
    // a count of 0xFFFFFFFF stands for no string.
    std::string wide() {
        const std::uint32_t count = u32();
        // The null string comes back empty, the same as a string of zero units.
        if (count == 0xFFFFFFFFu) return {};
        // Comparing with left() / 2 rather than count * 2 keeps the check from overflowing for
        // huge counts; with 5 bytes left, at most 2 units pass.
        if (count > left() / 2) damaged("a text runs past its record");
        std::string out;
        // One byte per unit suits ASCII text; other characters grow the string as they are
        // decoded.
        out.reserve(count);
        Utf16ToUtf8 decoder(out);
        for (std::uint32_t i = 0; i < count; ++i) decoder.unit(u16());
        decoder.finish();
        return out;
    }

private:
    const unsigned char* p_;
    const unsigned char* end_;
};

// Cuts a part into records as it is inflated; `onRecord(type, fields)`
// returns false to stop.
template <class OnRecord>
void readRecords(ZipArchive& zip, const std::string& part, OnRecord onRecord) {
    // Holds the bytes not yet cut into records, since a record may span two inflated chunks; the
    // consumed prefix is erased after each chunk.
    std::string pending;
    bool stopped = false;
    zip.read(part, [&](char* data, std::size_t size) {
        pending.append(data, size);
        // Taken again for every chunk, because append may have moved the buffer.
        const auto* base = reinterpret_cast<const unsigned char*>(pending.data());
        std::size_t pos = 0;
        while (!stopped) {
            // Each attempt starts again at pos, so a header cut by the chunk's end is simply read
            // again once more bytes arrive.
            std::size_t at = pos;
            // A number in 7-bit groups, at most `most` bytes; false when the
            // bytes so far end before it does.
            auto groups = [&](int most, std::uint32_t& value, const char* what) {
                value = 0;
                for (int i = 0; i < most && at < pending.size(); ++i) {
                    const unsigned char b = base[at++];
                    // Groups are little-endian, seven bits each: the bytes 0x93 0x01 give 0x13 |
                    // (0x01 << 7) = 147.
                    value |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
                    if ((b & 0x80) == 0) return true;
                    // A byte that still has its high bit at the last allowed position would need a
                    // further group, which the format does not allow.
                    if (i == most - 1) damaged(std::string("a record ") + what + " is longer than it may be");
                }
                return false;
            };
            std::uint32_t type = 0;
            std::uint32_t length = 0;
            // The type takes at most two groups (14 bits), the size at most four (28 bits).
            const bool complete = groups(2, type, "type") && groups(4, length, "size");
            // at never exceeds pending.size(), so the subtraction cannot wrap; a record whose data
            // is not all inflated yet waits for the next chunk.
            if (!complete || pending.size() - at < length) break;
            // Fields points into pending and is valid only during the callback; the next append
            // may move the buffer.
            Fields fields(base + at, length);
            pos = at + length;
            // Ends this loop, and returning false below ends the zip read as well.
            if (!onRecord(type, fields)) stopped = true;
        }
        pending.erase(0, pos);
        return !stopped;
    });
    // A stopped read may leave a partial record behind legitimately; only a read that ran to the
    // end must consume every byte.
    if (!stopped && !pending.empty()) damaged("the part " + part + " ends inside a record");
}

// Matches by the end of the type URI; the first internal relationship wins and external ones are
// skipped.
const PartRelation* byType(const std::vector<PartRelation>& rels, std::string_view tail) {
    for (const auto& r : rels) {
        if (!r.external && r.type.size() >= tail.size() &&
            r.type.compare(r.type.size() - tail.size(), tail.size(), tail) == 0) {
            return &r;
        }
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<SheetGrid> readXlsb(ZipArchive& zip, const std::string& workbookPart,
                                    const std::vector<PartRelation>& rels, std::uint32_t columns,
                                    const WorkbookLimits& limits) {
    // The workbook: the date system and the first sheet's relationship.
    bool date1904 = false;
    bool sawSheet = false;
    std::string firstSheetId;
    // Reading stops at the first sheet, so properties written after it are not seen and the 1900
    // system stays.
    readRecords(zip, workbookPart, [&](std::uint32_t type, Fields& f) {
        if (type == kWbProp) {
            date1904 = (f.u32() & 1) != 0;
        } else if (type == kBundleSh) {
            // Skipped only to reach the relationship id that follows them.
            f.u32();  // visibility
            f.u32();  // sheet id
            firstSheetId = f.wide();
            sawSheet = true;
            return false;
        }
        return true;
    });
    if (!sawSheet) failFormat("The workbook has no sheet.");
    std::string sheetPart;
    // The loop does not break, so with duplicate ids the last match names the part.
    for (const auto& r : rels) {
        if (r.id != firstSheetId) continue;
        if (r.external) failFormat("The workbook's first sheet lies outside the file; it is not read.");
        checkFirstSheetRelation(r.type);
        sheetPart = r.part;
    }
    if (sheetPart.empty()) failFormat("The workbook does not say where its first sheet is.");
    // The name is cut to 80 bytes so a hostile path cannot swell the message.
    if (!zip.has(sheetPart)) failFormat("The workbook lacks its first sheet (" + sheetPart.substr(0, 80) + ").");

    auto grid = std::make_unique<SheetGrid>(columns, limits.maxCells, limits.maxTextBytes);
    grid->setDateSystem(date1904 ? DateSystem::Excel1904 : DateSystem::Excel1900);

    // The styles: which cell formats show dates.
    std::vector<bool> dateXf;
    // Without a styles part dateXf stays empty, and no number is then marked as a date.
    if (const PartRelation* styles = byType(rels, "/styles"); styles != nullptr && zip.has(styles->part)) {
        std::unordered_map<std::uint32_t, bool> customDate;
        std::vector<std::uint16_t> xfFormats;
        // Only kXf records between the cellXfs bounds are counted, so a cell's style number
        // indexes xfFormats directly.
        bool inCellXfs = false;
        readRecords(zip, styles->part, [&](std::uint32_t type, Fields& f) {
            if (type == kFmt) {
                const std::uint16_t id = f.u16();
                // Once maxStyles ids are held, further kFmt records are ignored, even for ids
                // already present.
                if (customDate.size() < limits.maxStyles) customDate[id] = isDateFormatCode(f.wide());
            } else if (type == kBeginCellXfs) {
                inCellXfs = true;
            } else if (type == kEndCellXfs) {
                inCellXfs = false;
            } else if (type == kXf && inCellXfs) {
                if (xfFormats.size() >= limits.maxStyles) failFormat("The .xlsb workbook holds too many cell formats.");
                f.u16();  // parent
                // The second u16 is the number format id.
                xfFormats.push_back(f.u16());
            }
            return true;
        });
        for (std::uint16_t id : xfFormats) {
            auto it = customDate.find(id);
            // A custom format overrides a built-in one of the same id; id 14 with no kFmt record
            // goes to isBuiltinDateFormat(14).
            dateXf.push_back(it != customDate.end() ? it->second : isBuiltinDateFormat(id));
        }
    }

    // The shared strings.
    std::vector<SheetGrid::TextRef> strings;
    if (const PartRelation* sst = byType(rels, "/sharedStrings"); sst != nullptr && zip.has(sst->part)) {
        readRecords(zip, sst->part, [&](std::uint32_t type, Fields& f) {
            if (type == kSstItem) {
                // The runs after the text are left unread; Fields ignores the bytes left over.
                f.u8();  // flags: rich text and phonetic runs follow the text
                // Pushed in record order, so a kCellIsst index is the item's position here.
                strings.push_back(grid->addText(f.wide()));
            }
            return true;
        });
    }

    // The sheet's cells.
    std::uint32_t row = 0;
    readRecords(zip, sheetPart, [&](std::uint32_t type, Fields& f) {
        if (type == kRowHeader) {
            const std::uint32_t r = f.u32();
            // Checked before adding one, so r + 1 cannot overflow; the file's r = 0 is row 1.
            if (r >= kMaxSheetRows) failBeyondSheet("row " + std::to_string(static_cast<std::uint64_t>(r) + 1));
            row = r + 1;
            return true;
        }
        // Ends the read; the rest of the part is not inflated.
        if (type == kEndSheetData) return false;
        // Only types 0 to 11 are cells; blanks and all other records pass through.
        if (type > kFmlaError || type == kCellBlank) return true;
        const std::uint32_t c = f.u32();
        if (c >= kMaxSheetColumns) failBeyondSheet("column " + std::to_string(static_cast<std::uint64_t>(c) + 1));
        // Every cell record starts with its column and a style field, of which the low 24 bits are
        // the style index.
        const std::uint32_t style = f.u32() & 0xFFFFFF;
        const std::uint32_t col = c + 1;
        if (row == 0) damaged("a cell comes before its row");
        // Cells beyond the grid's width are dropped after the column and row checks, so a far
        // column still fails.
        if (col > grid->columns()) return true;
        const bool isDate = style < dateXf.size() && dateXf[style];
        switch (type) {
        case kCellRk: grid->setNumber(row, col, rkValue(f.u32()), isDate); break;
        case kCellReal:
        case kFmlaNum: grid->setNumber(row, col, f.f64(), isDate); break;
        case kCellError:
        // The error byte becomes its name as text in the grid's pool.
        case kFmlaError: grid->setError(row, col, grid->addText(biffErrorName(f.u8()))); break;
        case kCellBool:
        case kFmlaBool: grid->setBoolean(row, col, f.u8() != 0); break;
        case kCellSt:
        case kFmlaString: grid->setText(row, col, grid->addText(f.wide())); break;
        case kCellIsst: {
            const std::uint32_t index = f.u32();
            // An index past the table fails the whole read rather than leaving the cell empty.
            if (index >= strings.size()) {
                failFormat("Cell " + cellName(row, col) + " refers to shared string " + std::to_string(index) +
                           ", which the workbook does not hold (" + std::to_string(strings.size()) + " strings).");
            }
            grid->setText(row, col, strings[index]);
            break;
        }
        default: break;
        }
        return true;
    });
    return grid;
}

}  // namespace quarv::sheet
