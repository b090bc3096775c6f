// SPDX-License-Identifier: MIT
#include "reading/Workbook.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "errors/VbError.h"

namespace quarv {

// The text reference must take the same 8 bytes as the double it shares a Slot's union with, which
// keeps each cell at the 16 bytes that maxCells and the raw byte exchange are sized for.
static_assert(sizeof(SheetGrid::TextRef) == 8);

// Only the bounds are stored here. Rows and the text arena start empty, so lastRow() is 0 and
// every cell() reads blank until a setter or fromRawParts fills them.
SheetGrid::SheetGrid(std::uint32_t columns, std::uint64_t maxCells, std::uint64_t maxTextBytes)
    : columns_(columns), maxCells_(maxCells), maxTextBytes_(maxTextBytes) {}

// Each rowSlot_ entry holds 1 plus the index of the row's first slot, so 0 can mean "not stored".
// For example, with 4 columns, rowSlot_[5] == 9 puts row 5, column 2 at slots_[9 - 1 + 1] =
// slots_[9].
Cell SheetGrid::cell(std::uint32_t row, std::uint32_t column) const noexcept {
    Cell out;
    // A row past the table, column 0, a column past columns_ or a row never stored yields the
    // default Cell, whose kind is Blank, without touching any slot.
    if (row >= rowSlot_.size() || column == 0 || column > columns_ || rowSlot_[row] == 0) return out;
    const Slot& s = slots_[rowSlot_[row] - 1 + (column - 1)];
    out.kind = s.kind;
    switch (s.kind) {
    case CellKind::Blank: break;
    case CellKind::Text:
    // Read this only once filling is over: the view points into the arena string, which any later
    // addText may reallocate.
    case CellKind::Error: out.text = textOf(s.text); break;
    case CellKind::Number:
    case CellKind::Boolean:
        // Number and Boolean share the double. A Boolean holds 0 or 1, and setBoolean keeps its
        // isDate false.
        out.number = s.number;
        out.isDate = s.isDate;
        break;
    }
    return out;
}

// The scan runs forward from row + 1 and skips entries of 0. The zero tail left by slotFor's
// growth simply runs out to the result 0, which serves as "none", and a walk that starts from 0
// begins at the first stored row.
std::uint32_t SheetGrid::nextStoredRow(std::uint32_t row) const noexcept {
    for (std::size_t r = static_cast<std::size_t>(row) + 1; r < rowSlot_.size(); ++r) {
        if (rowSlot_[r] != 0) return static_cast<std::uint32_t>(r);
    }
    return 0;
}

SheetGrid::RawParts SheetGrid::rawParts() const noexcept {
    // Only entries 0..lastRow_ are exported, which drops the zero tail that slotFor's doubling
    // leaves. For example, a table grown to 200 entries whose last stored row is 120 gives 121
    // entries, or 484 bytes.
    const std::size_t rows = rowSlot_.empty() ? 0 : static_cast<std::size_t>(lastRow_) + 1;
    // The three views alias the grid's own vectors and arena without copying, which is why they go
    // stale once the grid changes. The slot bytes include the union and any padding exactly as
    // laid out in memory.
    return RawParts{std::string_view(reinterpret_cast<const char*>(rowSlot_.data()), rows * sizeof(std::uint32_t)),
                    std::string_view(reinterpret_cast<const char*>(slots_.data()), slots_.size() * sizeof(Slot)),
                    *arena_};
}

std::size_t SheetGrid::rawCellBytes() noexcept { return sizeof(Slot); }

// The sizes are checked first, then every row entry, then every slot field by field, and the texts
// are copied last. A throw at any point frees the half-built grid through the unique_ptr.
std::unique_ptr<SheetGrid> SheetGrid::fromRawParts(std::uint32_t columns, DateSystem dates, const RawParts& parts,
                                                   std::uint64_t maxCells, std::uint64_t maxTextBytes) {
    // Every rejection below goes through this lambda, which raises the bad-file-format VbError
    // with the short reason appended.
    auto fail = [](const std::string& what) {
        throw VbError(vberr::BadFileFormat, "The grid handed over is damaged: " + what + ".");
    };
    if (columns == 0 || columns > kMaxSheetColumns) fail("bad column count");
    // The row table must consist of whole 32-bit entries, with at most one entry per row number
    // from 0 to kMaxSheetRows.
    if (parts.rowIndex.size() % sizeof(std::uint32_t) != 0 || parts.rowIndex.size() / 4 > kMaxSheetRows + 1u) {
        fail("bad row table");
    }
    const std::size_t cellCount = parts.cells.size() / sizeof(Slot);
    // The cell bytes must split into whole slots, the slots into whole rows of `columns`, and the
    // slot count must stay within maxCells.
    if (parts.cells.size() % sizeof(Slot) != 0 || cellCount % columns != 0 || cellCount > maxCells) fail("bad cells");
    // Keeping the texts within UINT32_MAX bytes lets every offset and length fit the 32-bit
    // TextRef fields.
    if (parts.texts.size() > maxTextBytes || parts.texts.size() > UINT32_MAX) fail("too much text");

    auto grid = std::make_unique<SheetGrid>(columns, maxCells, maxTextBytes);
    grid->dateSystem_ = dates;
    grid->rowSlot_.resize(parts.rowIndex.size() / 4);
    if (!parts.rowIndex.empty()) std::memcpy(grid->rowSlot_.data(), parts.rowIndex.data(), parts.rowIndex.size());
    for (std::size_t row = 0; row < grid->rowSlot_.size(); ++row) {
        const std::uint32_t first = grid->rowSlot_[row];
        if (first == 0) continue;
        // A stored row must start on a row boundary inside the cell array. With 3 columns and 6
        // cells, the entries 1 and 4 are valid, while 2 (off a boundary) and 7 (past the end)
        // fail. Row 0 is refused because rows are 1-based.
        if (row == 0 || (first - 1) % columns != 0 || first - 1 >= cellCount) fail("bad row " + std::to_string(row));
        // Rows are visited in ascending order, so lastRow_ ends as the highest stored row.
        grid->lastRow_ = static_cast<std::uint32_t>(row);
    }
    // Every byte of a cell is checked before the cell is read as one: a kind
    // and a flag out of their ranges would be undefined values.
    Slot blank{};
    blank.kind = CellKind::Blank;
    blank.isDate = false;
    // The vector is sized once with blanks; the loop then overwrites each slot in place from its
    // checked bytes.
    grid->slots_.resize(cellCount, blank);
    const auto* raw = reinterpret_cast<const unsigned char*>(parts.cells.data());
    for (std::size_t i = 0; i < cellCount; ++i, raw += sizeof(Slot)) {
        // The fields are read as single bytes at their offsetof positions instead of casting the
        // buffer to Slot, so a byte out of range never becomes a CellKind or a bool value.
        const unsigned char kind = raw[offsetof(Slot, kind)];
        const unsigned char isDate = raw[offsetof(Slot, isDate)];
        // Error is the last CellKind, so any byte above it names no kind, and isDate must be
        // exactly 0 or 1.
        if (kind > static_cast<unsigned char>(CellKind::Error) || isDate > 1) fail("bad cell " + std::to_string(i));
        Slot& s = grid->slots_[i];
        s.kind = static_cast<CellKind>(kind);
        s.isDate = isDate == 1;
        // Only the union member that the kind selects is copied. A Blank cell copies the number
        // bytes, which cell() never reads for it.
        if (s.kind == CellKind::Text || s.kind == CellKind::Error) {
            std::memcpy(&s.text, raw + offsetof(Slot, text), sizeof s.text);
            // The sum is taken in 64 bits so that an offset and length near UINT32_MAX cannot wrap
            // round and pass. For example, offset 10 with length 5 needs at least 15 text bytes.
            if (static_cast<std::uint64_t>(s.text.offset) + s.text.length > parts.texts.size()) {
                fail("a text out of place in cell " + std::to_string(i));
            }
        } else {
            std::memcpy(&s.number, raw + offsetof(Slot, number), sizeof s.number);
        }
    }
    // The arena is filled only after every cell has passed, and it takes a copy, so the grid no
    // longer depends on the caller's buffers.
    grid->arena_->assign(parts.texts);
    return grid;
}

// The text is appended to the shared arena and its position returned. For example, with 40 bytes
// held, adding "abc" returns {40, 3} and the arena grows to 43. An empty text gives a zero-length
// reference at the current end. The limit is tested before anything is appended, so a refused text
// leaves the arena unchanged.
SheetGrid::TextRef SheetGrid::addText(std::string_view text) {
    std::string& arena = *arena_;
    if (arena.size() + text.size() > maxTextBytes_ || arena.size() + text.size() > UINT32_MAX) {
        // The limit is shown in whole megabytes, rounded down, so 256 << 20 bytes reads as "256".
        throw VbError(vberr::BadFileFormat, "The workbook holds more text than can be read (over " +
                                                std::to_string(maxTextBytes_ >> 20) + " MB).");
    }
    TextRef ref{static_cast<std::uint32_t>(arena.size()), static_cast<std::uint32_t>(text.size())};
    arena.append(text);
    return ref;
}

// The reference must come from this grid's arena, and the view stays valid only until the arena
// grows again.
std::string_view SheetGrid::textOf(TextRef ref) const noexcept {
    return std::string_view(*arena_).substr(ref.offset, ref.length);
}

// The whole row of blank slots is created on the first use of any of its cells. The returned
// reference lasts only until the next row is created, because inserting into slots_ may reallocate
// it, so each setter writes through it at once. The column is not checked here; callers keep 1 <=
// column <= columns().
SheetGrid::Slot& SheetGrid::slotFor(std::uint32_t row, std::uint32_t column) {
    if (row >= rowSlot_.size()) {
        // Rows arrive mostly in order; grow geometrically, bounded by the sheet size.
        std::size_t want = std::max<std::size_t>(row + 1, rowSlot_.size() * 2);
        // For example, a 100-entry table asked for row 100 grows to 200 entries, and asked for row
        // 500 grows to 501. The cap holds the table at kMaxSheetRows + 1 entries, which is why row
        // must not exceed kMaxSheetRows.
        rowSlot_.resize(std::min<std::size_t>(want, kMaxSheetRows + 1), 0);
    }
    if (rowSlot_[row] == 0) {
        // A new row costs a full columns_ slots, and this is counted before the row is added. With
        // maxCells 1000 and 4 columns, the 250th row fits and the 251st throws.
        if (slots_.size() + columns_ > maxCells_) {
            throw VbError(vberr::BadFileFormat,
                          "The sheet holds more cells than can be read (over " + std::to_string(maxCells_) + ").");
        }
        Slot blank{};
        blank.kind = CellKind::Blank;
        blank.isDate = false;
        // Storing 1 plus the current end keeps 0 free for "no row". With 3 columns the first new
        // row gets 1, the next 4, then 7.
        rowSlot_[row] = static_cast<std::uint32_t>(slots_.size() + 1);
        lastRow_ = std::max(lastRow_, row);
        slots_.insert(slots_.end(), columns_, blank);
    }
    return slots_[rowSlot_[row] - 1 + (column - 1)];
}

// isDate is left as the slot held it, and cell() ignores it for texts.
void SheetGrid::setText(std::uint32_t row, std::uint32_t column, TextRef text) {
    Slot& s = slotFor(row, column);
    s.kind = CellKind::Text;
    s.text = text;
}

void SheetGrid::setNumber(std::uint32_t row, std::uint32_t column, double value, bool isDate) {
    Slot& s = slotFor(row, column);
    s.kind = CellKind::Number;
    s.number = value;
    s.isDate = isDate;
}

void SheetGrid::setBoolean(std::uint32_t row, std::uint32_t column, bool value) {
    Slot& s = slotFor(row, column);
    s.kind = CellKind::Boolean;
    s.number = value ? 1 : 0;
    s.isDate = false;
}

// Error names are kept in the arena like texts and are read back through the same view.
void SheetGrid::setError(std::uint32_t row, std::uint32_t column, TextRef name) {
    Slot& s = slotFor(row, column);
    s.kind = CellKind::Error;
    s.text = name;
}

namespace {
// Marks a slot whose text offset is a shared string index still to resolve.
constexpr std::uint32_t kSharedIndexMark = UINT32_MAX;
}  // namespace

// Until resolveShared runs, the offset field carries the table index and the length holds
// kSharedIndexMark, which tells these cells apart from ordinary texts. hasSharedIndex_ lets
// resolveShared skip its scan when no such cell exists.
void SheetGrid::setSharedIndex(std::uint32_t row, std::uint32_t column, std::uint32_t index) {
    Slot& s = slotFor(row, column);
    s.kind = CellKind::Text;
    s.text = TextRef{index, kSharedIndexMark};
    hasSharedIndex_ = true;
}

// The whole table is appended once, so it counts against maxTextBytes even for entries no cell
// uses. Each marked cell is then repointed by adding the table's arena offset to its entry's
// offset. For example, a table appended at offset 100 with refs[2] = {7, 5} gives the cell text
// {107, 5}.
void SheetGrid::resolveShared(std::string_view texts, const std::vector<TextRef>& refs) {
    if (!hasSharedIndex_) return;
    const TextRef all = addText(texts);
    // Rows are scanned in ascending order and columns left to right, so the cell named in an error
    // is the first bad one in that order.
    for (std::size_t row = 0; row < rowSlot_.size(); ++row) {
        if (rowSlot_[row] == 0) continue;
        for (std::uint32_t c = 0; c < columns_; ++c) {
            Slot& s = slots_[rowSlot_[row] - 1 + c];
            if (s.kind != CellKind::Text || s.text.length != kSharedIndexMark) continue;
            const std::uint32_t index = s.text.offset;
            if (index >= refs.size()) {
                // cellName takes 1-based columns, hence c + 1.
                throw VbError(vberr::BadFileFormat, "Cell " + cellName(static_cast<std::uint32_t>(row), c + 1) +
                                                        " refers to shared string " + std::to_string(index) +
                                                        ", which the workbook does not hold (" +
                                                        std::to_string(refs.size()) + " strings).");
            }
            s.text = TextRef{all.offset + refs[index].offset, refs[index].length};
        }
    }
    // The flag is cleared only once every cell has resolved; a refused index throws with the flag
    // still set and the table text already appended.
    hasSharedIndex_ = false;
}

// --- text of values

std::string numberText(double value) {
    // 0 == -0 in floating point, so both print "0" and never "-0".
    if (value == 0) return "0";  // also -0
    // NaN and the infinities get fixed words rather than digits.
    if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity");
    char buf[40];
    // Whole numbers below 10^15 are most of a sheet's numbers: print them directly.
    if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(value));
        return std::string(buf, end);
    }
    // Between 1E-4 and 1E+15 the shortest fixed notation that reads back as
    // the value is the layout below, when it has at most 15 digits.
    if (std::fabs(value) >= 1e-4 && std::fabs(value) < 1e15) {
        // Without a precision, std::to_chars in fixed format gives the shortest fixed text that
        // reads back as the value.
        char* end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed).ptr;
        int digits = 0;
        bool leading = true;
        // This counts significant digits: zeros before the first non-zero digit are skipped, and
        // '-' and '.' never count. "0.0012" counts 2 and "1200.5" counts 5.
        for (const char* p = buf; p != end; ++p) {
            if (*p >= '1' && *p <= '9') leading = false;
            if (*p >= '0' && *p <= '9' && !leading) ++digits;
        }
        // For example, 0.1 + 0.2 prints as "0.30000000000000004" with 17 digits, so it falls
        // through and ends as "0.3" at the general-format fallback.
        if (digits <= 15) return std::string(buf, static_cast<std::size_t>(end - buf));
    }
    // The shortest digits that read back as the value are what "%.15g" prints
    // whenever there are at most 15 of them; they are laid out here by its
    // rules. Otherwise round to 15 digits. Both print as the C locale does,
    // whatever the process locale.
    const auto sci = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    // This gives the shortest scientific text, e.g. "1.5e-05" for 0.000015 or "1e+15" for 1e15.
    const std::string_view text(buf, static_cast<std::size_t>(sci.ptr - buf));
    const std::size_t e = text.find('e');
    std::string digits;
    // Only the mantissa's digit characters are kept, dropping the sign and the point, so "1.5e-05"
    // gives "15".
    for (char ch : text.substr(0, e)) {
        if (ch >= '0' && ch <= '9') digits += ch;
    }
    if (digits.size() <= 15) {
        int exponent = 0;
        // A '+' sign is stepped over because from_chars does not accept it, while a '-' is left
        // for from_chars to read, so "e-05" parses as -5.
        std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
        std::string out = value < 0 ? "-" : "";
        // This is the %g layout with at least two exponent digits: 0.000015 becomes "1.5E-05" and
        // 1e15 becomes "1E+15".
        if (exponent < -4 || exponent >= 15) {
            out += digits[0];
            if (digits.size() > 1) out.append(".").append(digits, 1);
            out += exponent < 0 ? "E-" : "E+";
            const int magnitude = exponent < 0 ? -exponent : exponent;
            if (magnitude < 10) out += '0';
            out += std::to_string(magnitude);
        } else if (exponent < 0) {
            // For example, the digits "12" with exponent -3 give "0.0012".
            out.append("0.").append(static_cast<std::size_t>(-exponent - 1), '0').append(digits);
        } else {
            // The digits before the point number exponent + 1. For example, "12345" with exponent
            // 2 gives "123.45", and "12" with exponent 4 gives "12000".
            const auto whole = static_cast<std::size_t>(exponent) + 1;
            if (digits.size() <= whole) {
                out.append(digits).append(whole - digits.size(), '0');
            } else {
                out.append(digits, 0, whole).append(".").append(digits, whole);
            }
        }
        return out;
    }
    // With more than 15 shortest digits, the value is rounded to 15 significant digits in general
    // format, which also drops trailing zeros. Only the exponent letter still needs upper-casing.
    const char* end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15).ptr;
    std::string out(buf, static_cast<std::size_t>(end - buf));
    for (char& c : out) {
        if (c == 'e') c = 'E';
    }
    return out;
}

// Years are counted from March, so that February 29 falls at a year's end, and era counting keeps
// the division right for negative years. For example, 1899-12-30 gives 0 and 1900-01-01 gives 2.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) noexcept {
    // Days since 1970-01-01 (H. Hinnant's algorithm), shifted to 1899-12-30.
    y -= m <= 2;
    // This is floor division by 400 years: for a negative y, subtracting 399 first rounds down
    // instead of toward zero.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468 + 25569;
}

namespace {

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// This is the inverse of daysFromCivil: 0 gives 1899-12-30 and 1462 gives 1904-01-01.
Civil civilFromDays(std::int64_t days1899) noexcept {
    std::int64_t z = days1899 - 25569 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // The year was counted from March, so January and February belong to the following calendar
    // year.
    return {y + (m <= 2), m, d};
}

}  // namespace

// The serial is split into whole days and seconds of the day. Each date system maps the day to a
// calendar date, and anything that cannot be laid out as a four-digit-year date falls back to
// numberText.
std::string dateText(double serial, DateSystem system) {
    // Past ±1e7 days the year would exceed 9999 anyway, and the bound keeps serial * 86400 far
    // inside int64 before llround.
    if (!std::isfinite(serial) || std::fabs(serial) > 1e7) return numberText(serial);
    // Rounding to whole seconds happens before the split, so 0.99999999 becomes day 1 at 00:00:00
    // rather than showing a 24th hour.
    const auto totalSeconds = static_cast<std::int64_t>(std::llround(serial * 86400.0));
    std::int64_t days = totalSeconds / 86400;
    std::int64_t seconds = totalSeconds % 86400;
    // C++ division truncates toward zero, so a negative serial is moved down one day with a
    // non-negative time. For example, -0.25 gives -21600 seconds, which becomes day -1 at
    // 18:00:00.
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    // Only Plain1899 has dates before its day 0; the Excel systems print negative serials as
    // numbers.
    if (system != DateSystem::Plain1899 && days < 0) return numberText(serial);

    char timePart[9];
    {
        const auto h = static_cast<int>(seconds / 3600), m = static_cast<int>(seconds / 60 % 60),
                   sec = static_cast<int>(seconds % 60);
        const int parts[3] = {h, m, sec};
        for (int i = 0; i < 3; ++i) {
            // Each field gets two digits with ':' between them, eight characters in all; 49500
            // seconds gives "13:45:00".
            timePart[i * 3] = static_cast<char>('0' + parts[i] / 10);
            timePart[i * 3 + 1] = static_cast<char>('0' + parts[i] % 10);
            if (i < 2) timePart[i * 3 + 2] = ':';
        }
    }
    // A serial with a day part of 0 prints only its time, even "00:00:00" for serial 0.
    if (days == 0) return std::string(timePart, 8);  // a time of day alone

    Civil c{};
    if (system == DateSystem::Excel1900) {
        if (days == 60) {
            c = {1900, 2, 29};  // the day Excel counts although it never was
        } else {
            // Because Excel counts the day that never was, serials below 60 sit one day off the
            // real calendar and are shifted: serial 1 maps to civilFromDays(2) = 1900-01-01, while
            // 61 maps directly to 1900-03-01.
            c = civilFromDays(days < 60 ? days + 1 : days);
        }
    } else if (system == DateSystem::Excel1904) {
        // Day 0 of the 1904 system lies 1462 days after 1899-12-30, which is 1904-01-01.
        c = civilFromDays(days + 1462);
    } else {
        c = civilFromDays(days);
    }
    // The year must fit the four digits written below.
    if (c.year < 1 || c.year > 9999) return numberText(serial);
    char out[20];
    const auto y = static_cast<int>(c.year);
    out[0] = static_cast<char>('0' + y / 1000);
    out[1] = static_cast<char>('0' + y / 100 % 10);
    out[2] = static_cast<char>('0' + y / 10 % 10);
    out[3] = static_cast<char>('0' + y % 10);
    out[4] = '-';
    out[5] = static_cast<char>('0' + c.month / 10);
    out[6] = static_cast<char>('0' + c.month % 10);
    out[7] = '-';
    out[8] = static_cast<char>('0' + c.day / 10);
    out[9] = static_cast<char>('0' + c.day % 10);
    // A time of exactly midnight prints the date alone. For example, serial 61.5 under Excel1900
    // gives "1900-03-01 12:00:00".
    if (seconds == 0) return std::string(out, 10);
    out[10] = ' ';
    std::memcpy(out + 11, timePart, 8);
    return std::string(out, 19);
}

std::string cellText(const Cell& cell, DateSystem system) {
    switch (cell.kind) {
    case CellKind::Blank: return {};
    case CellKind::Text:
    case CellKind::Error: return std::string(cell.text);
    // Any non-zero number reads as True, though setBoolean stores only 0 or 1.
    case CellKind::Boolean: return cell.number != 0 ? "True" : "False";
    case CellKind::Number: return cell.isDate ? dateText(cell.number, system) : numberText(cell.number);
    }
    return {};
}

// A Boolean false, the number 0 and a date serial of 0 all hold 0, so each counts as empty.
bool isEmptyValue(const Cell& cell) noexcept {
    switch (cell.kind) {
    case CellKind::Blank: return true;
    case CellKind::Text: return cell.text.empty();
    case CellKind::Number:
    case CellKind::Boolean: return cell.number == 0;
    case CellKind::Error: return false;
    }
    return false;
}

// Columns count in bijective base 26, which has no zero digit, hence the -1 before each step: 26
// gives "Z", 27 gives "AA" and 28 gives "AB". Column 0 yields no letters.
std::string cellName(std::uint32_t row, std::uint32_t column) {
    std::string letters;
    for (std::uint32_t c = column; c > 0; c = (c - 1) / 26) {
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    }
    return letters + std::to_string(row);
}

bool isBuiltinDateFormat(std::uint32_t id) noexcept { return (id >= 14 && id <= 22) || (id >= 45 && id <= 47); }

// The scan runs left to right and answers at the first deciding character. "yyyy-mm-dd" is a date
// at its first 'y', "0.00" and "General" hold none of the letters and are not, and a quoted text
// such as "days" is skipped whole.
bool isDateFormatCode(std::string_view code) noexcept {
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char ch = code[i];
        switch (ch) {
        case ';': return false;  // only the first section (positive numbers) decides
        case '"': {
            // An unclosed quote ends the scan as no date.
            const std::size_t end = code.find('"', i + 1);
            if (end == std::string_view::npos) return false;
            i = end;
            break;
        }
        case '\\':
        case '_':
        case '*':
            ++i;  // the next character is shown as it is, or is padding
            break;
        case '[': {
            const std::size_t end = code.find(']', i + 1);
            if (end == std::string_view::npos) return false;
            // Bracket contents are skipped unless they repeat a single one of h, m or s, which
            // marks an elapsed time. "[hh]" counts, while "[Red]" and "[hm]" do not.
            std::string_view inner = code.substr(i + 1, end - i - 1);
            bool elapsed = !inner.empty();
            for (char x : inner) {
                // OR-ing with 0x20 lowers ASCII letters, so case does not matter.
                const char lx = static_cast<char>(x | 0x20);
                if (lx != (inner[0] | 0x20) || (lx != 'h' && lx != 'm' && lx != 's')) elapsed = false;
            }
            if (elapsed) return true;
            i = end;
            break;
        }
        default: {
            // The same lower-casing lets "D", "M" and "Y" count too; the 'E' of a scientific
            // format is not a trigger.
            const char lower = static_cast<char>(ch | 0x20);
            if (lower == 'd' || lower == 'm' || lower == 'y' || lower == 'h' || lower == 's') return true;
        }
        }
    }
    return false;
}

}  // namespace quarv
