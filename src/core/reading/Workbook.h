// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quarv {

// Largest cell reference a workbook may hold (XFD1048576).
inline constexpr std::uint32_t kMaxSheetRows = 1048576;
inline constexpr std::uint32_t kMaxSheetColumns = 16384;

enum class CellKind : std::uint8_t {
    Blank,
    Text,
    Number,
    Boolean,
    Error,  // an error value such as #DIV/0!; its text is the error's name
};

// How a workbook counts its date serial numbers.
enum class DateSystem : std::uint8_t {
    Excel1900,  // day 1 is 1900-01-01 and day 60 the 1900-02-29 that never was
    Excel1904,  // day 0 is 1904-01-01
    Plain1899,  // day 0 is 1899-12-30 with no missing leap day (OpenDocument)
};

// One cell's value as the grid hands it out. `text` points into the grid and
// stays valid as long as the grid.
struct Cell {
    CellKind kind = CellKind::Blank;
    bool isDate = false;    // a number whose format shows a date or a time
    double number = 0;      // Number (a date serial when isDate); Boolean: 0 or 1
    std::string_view text;  // Text and Error
};

// The first sheet's cells of columns 1..columns(), kept compactly: 16 bytes a
// cell for the rows that hold anything in those columns, texts in one arena.
// Back-ends fill it while they stream the sheet; readers only query it.
class SheetGrid {
public:
    // `columns` is how many columns from A are kept; cells further right are
    // dropped by the back-ends before they reach the grid. `maxCells` bounds
    // what the grid may hold (rows kept x columns).
    SheetGrid(std::uint32_t columns, std::uint64_t maxCells, std::uint64_t maxTextBytes);

    std::uint32_t columns() const noexcept { return columns_; }
    DateSystem dateSystem() const noexcept { return dateSystem_; }
    void setDateSystem(DateSystem system) noexcept { dateSystem_ = system; }

    // The last row holding a kept cell (0 when none).
    std::uint32_t lastRow() const noexcept { return lastRow_; }

    // Cell at 1-based (row, column); anything outside what was stored is blank.
    Cell cell(std::uint32_t row, std::uint32_t column) const noexcept;

    // The first row after `row` that has cells stored (0 when none), so that a
    // sparse sheet can be walked without visiting its empty rows.
    std::uint32_t nextStoredRow(std::uint32_t row) const noexcept;

    // --- the grid's storage as bytes, to hand a grid to another process of
    // the same build (the confined workbook reader answers with them)
    struct RawParts {
        std::string_view rowIndex;  // row number -> 1 + index of its first cell; 0 = none
        std::string_view cells;     // `columns` cells a stored row, rawCellBytes() each
        std::string_view texts;
    };
    // Valid until the grid changes. Only for a grid whose shared strings are resolved.
    RawParts rawParts() const noexcept;
    static std::size_t rawCellBytes() noexcept;
    // A grid of `columns` columns over a copy of `parts`, checked cell by cell:
    // raises VbError 321 when they are not a sound grid within the bounds.
    static std::unique_ptr<SheetGrid> fromRawParts(std::uint32_t columns, DateSystem dates, const RawParts& parts,
                                                   std::uint64_t maxCells, std::uint64_t maxTextBytes);

    // --- filling (row <= kMaxSheetRows, 1 <= column <= columns())
    // Texts are copied into the arena; a reference can be stored for many cells.
    struct TextRef {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };
    TextRef addText(std::string_view text);
    std::string_view textOf(TextRef ref) const noexcept;
    // Every text of the grid in one string, which the texts of cells point
    // into: a record set adopts it to refer to the texts instead of copying
    // them. Nothing may be added to the grid afterwards.
    std::shared_ptr<const std::string> textStore() const noexcept { return arena_; }

    void setText(std::uint32_t row, std::uint32_t column, TextRef text);
    void setNumber(std::uint32_t row, std::uint32_t column, double value, bool isDate);
    void setBoolean(std::uint32_t row, std::uint32_t column, bool value);
    void setError(std::uint32_t row, std::uint32_t column, TextRef name);

    // A cell whose text is entry `index` of a shared string table that is
    // still being read; resolveShared() gives it its text.
    void setSharedIndex(std::uint32_t row, std::uint32_t column, std::uint32_t index);
    // Copies the shared texts (`texts`, cut by `refs`) into the grid and points
    // every cell set by setSharedIndex at its entry. Raises VbError 321 naming
    // the first cell whose index lies past the table.
    void resolveShared(std::string_view texts, const std::vector<TextRef>& refs);

private:
    struct Slot {
        union {
            double number;
            TextRef text;
        };
        CellKind kind;
        bool isDate;
    };
    Slot& slotFor(std::uint32_t row, std::uint32_t column);

    std::uint32_t columns_;
    std::uint64_t maxCells_;
    std::uint64_t maxTextBytes_;
    DateSystem dateSystem_ = DateSystem::Excel1900;
    std::uint32_t lastRow_ = 0;
    bool hasSharedIndex_ = false;
    std::vector<std::uint32_t> rowSlot_;  // row number -> 1 + index of its first slot; 0 = none
    std::vector<Slot> slots_;
    std::shared_ptr<std::string> arena_ = std::make_shared<std::string>();
};

// What reading one workbook may cost at most. Exceeding a limit is an error
// (number 321), never a silent cut.
struct WorkbookLimits {
    std::uint64_t maxFileBytes = 1ull << 30;    // the workbook file itself
    std::uint64_t maxPartBytes = 1ull << 30;    // one inflated part (sheet, strings...)
    std::uint64_t maxTotalBytes = 2ull << 30;   // every part inflated, together
    std::uint64_t maxCells = 16ull << 20;       // cells kept in the grid (16 bytes each)
    std::uint64_t maxTextBytes = 256ull << 20;  // texts kept (shared strings and their references included)
    std::uint32_t maxStyles = 1u << 20;         // cell formats of the style table
};

// Opens a workbook file and reads its first sheet's columns 1..columns into a
// grid; raises VbError when it cannot. The spreadsheet platform library
// provides the real one (openWorkbook); tests may pass their own.
using WorkbookOpener = std::function<std::unique_ptr<SheetGrid>(const std::string& path, std::uint32_t columns)>;

// --- values to text

// A number as a spreadsheet shows it in General format: 15 significant
// digits, no trailing zeros, '.' as separator, no thousands separator
// (1234.5, 0.3 for 0.1+0.2, 123456789012345, -7, 1E+20).
std::string numberText(double value);

// A date serial as ISO 8601: "2024-12-31", "2024-12-31 13:45:00", or "13:45:00"
// for a time of day alone (a serial below 1). Serials that are no date (negative, beyond
// 9999-12-31) give the number's text.
std::string dateText(double serial, DateSystem system);

// The text stored for a cell: texts as they are, numbers and dates as above,
// "True"/"False", blank as the empty text. An error cell has no text (the
// caller reports it); this returns its name.
std::string cellText(const Cell& cell, DateSystem system);

// A cell that compares equal to the empty value: blank, empty text, the
// number 0 or false. Error cells are never empty (callers reject them first).
bool isEmptyValue(const Cell& cell) noexcept;

// "A1"-style name of a cell, for messages.
std::string cellName(std::uint32_t row, std::uint32_t column);

// Whether a number format code shows a date or a time (d, m, y, h, s outside
// quotes, escapes and bracketed sections; [h], [m], [s] elapsed times count).
bool isDateFormatCode(std::string_view code) noexcept;
// Whether a built-in number format id (Excel's table) is a date or time one.
bool isBuiltinDateFormat(std::uint32_t id) noexcept;

// Days since 1899-12-30 for a proleptic Gregorian date, and back.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) noexcept;

}  // namespace quarv
