// SPDX-License-Identifier: MIT
// .xlsx / .xlsm: the workbook part gives the first sheet's relationship id,
// its relationships give the sheet's part; the shared strings and the number
// formats of the styles are read before the sheet is streamed.
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "BoundedPipeline.h"
#include "PlainXml.h"
#include "Readers.h"
#include "XmlStream.h"
#include "ZipArchive.h"
#include "text/Unicode.h"

namespace quarv::sheet {

namespace {

bool truthy(const char* v) noexcept { return v != nullptr && (same(v, "1") || same(v, "true")); }

// Texts may carry characters XML cannot hold written as _xHHHH_.
void decodeEscapes(std::string& s) {
    if (s.find("_x") == std::string::npos) return;
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_') {
            unsigned code = 0;
            bool hex = true;
            for (std::size_t k = i + 2; k < i + 6; ++k) {
                const char c = s[k];
                code <<= 4;
                if (c >= '0' && c <= '9') code |= static_cast<unsigned>(c - '0');
                else if (c >= 'a' && c <= 'f') code |= static_cast<unsigned>(c - 'a' + 10);
                else if (c >= 'A' && c <= 'F') code |= static_cast<unsigned>(c - 'A' + 10);
                else hex = false;
            }
            if (hex && !(code >= 0xD800 && code <= 0xDFFF)) {
                appendUtf8(out, static_cast<char32_t>(code));
                i += 6;
                continue;
            }
        }
        out += s[i];
    }
    s.swap(out);
}

struct Relationship {
    std::string id, type, target;
    bool external = false;
};

class RelsHandler : public XmlHandler {
public:
    std::vector<Relationship> rels;
    void startElement(const char* name, const char** attrs) override {
        if (!same(localName(name), "Relationship") || rels.size() >= 100000) return;
        Relationship r;
        if (const char* v = attribute(attrs, "Id")) r.id = v;
        if (const char* v = attribute(attrs, "Type")) r.type = v;
        if (const char* v = attribute(attrs, "Target")) r.target = v;
        if (const char* v = attribute(attrs, "TargetMode")) r.external = same(v, "External");
        rels.push_back(std::move(r));
    }
    void endElement(const char*) override {}
};

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// A relationship target resolved against the folder of the part that holds it.
std::string resolve(const std::string& baseFolder, const std::string& target) {
    std::string joined = !target.empty() && target[0] == '/' ? target.substr(1) : baseFolder + target;
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= joined.size()) {
        std::size_t slash = joined.find('/', start);
        if (slash == std::string::npos) slash = joined.size();
        std::string piece = joined.substr(start, slash - start);
        if (piece == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!piece.empty() && piece != ".") {
            parts.push_back(piece);
        }
        start = slash + 1;
    }
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += '/';
        out += p;
    }
    return out;
}

std::vector<Relationship> readRels(ZipArchive& zip, const std::string& part) {
    RelsHandler h;
    if (zip.has(part)) parseXmlPart(zip, part, h);
    return std::move(h.rels);
}

class WorkbookHandler : public XmlHandler {
public:
    bool date1904 = false;
    std::string firstSheetId;
    bool sawSheet = false;
    bool isWorkbook = false;  // the root element is a workbook
    void startElement(const char* name, const char** attrs) override {
        const char* ln = localName(name);
        if (!sawRoot_) {
            sawRoot_ = true;
            isWorkbook = same(ln, "workbook");
            if (!isWorkbook) finish();
        } else if (same(ln, "workbookPr")) {
            date1904 = truthy(attribute(attrs, "date1904"));
        } else if (same(ln, "sheet")) {
            sawSheet = true;
            if (const char* id = attributeLocal(attrs, "id")) firstSheetId = id;
            finish();
        }
    }
    void endElement(const char*) override {}

private:
    bool sawRoot_ = false;
};

class StylesHandler : public XmlHandler {
public:
    explicit StylesHandler(std::uint32_t maxStyles) : maxStyles_(maxStyles) {}
    std::unordered_map<std::uint32_t, bool> customIsDate;
    std::vector<std::uint32_t> xfFormats;
    void startElement(const char* name, const char** attrs) override {
        const char* ln = localName(name);
        if (same(ln, "numFmt")) {
            const char* id = attribute(attrs, "numFmtId");
            const char* code = attribute(attrs, "formatCode");
            if (id != nullptr && code != nullptr && customIsDate.size() < maxStyles_) {
                customIsDate[static_cast<std::uint32_t>(std::strtoul(id, nullptr, 10))] = isDateFormatCode(code);
            }
        } else if (same(ln, "cellXfs")) {
            inCellXfs_ = true;
        } else if (inCellXfs_ && same(ln, "xf")) {
            if (xfFormats.size() >= maxStyles_) failFormat("The workbook's style table holds too many cell formats.");
            const char* id = attribute(attrs, "numFmtId");
            xfFormats.push_back(id ? static_cast<std::uint32_t>(std::strtoul(id, nullptr, 10)) : 0);
        }
    }
    void endElement(const char* name) override {
        if (same(localName(name), "cellXfs")) {
            inCellXfs_ = false;
            finish();
        }
    }

private:
    std::uint32_t maxStyles_;
    bool inCellXfs_ = false;
};

// Reads the shared string table into a text pool of its own, so that it can
// run on another thread while the sheet is read.
class SharedStringsHandler : public XmlHandler {
public:
    SharedStringsHandler(std::uint64_t maxTextBytes, const std::atomic<bool>& cancel)
        : maxTextBytes_(maxTextBytes), cancel_(cancel) {}
    std::string pool;
    std::vector<SheetGrid::TextRef> strings;
    void startElement(const char* name, const char** /*attrs*/) override {
        const char* ln = localName(name);
        if (ln[0] == 't' && ln[1] == 0) {
            collect_ = inSi_ && phonetic_ == 0;
        } else if (same(ln, "si")) {
            if (cancel_.load(std::memory_order_relaxed)) finish();
            inSi_ = true;
            text_.clear();
        } else if (same(ln, "rPh")) {
            ++phonetic_;  // reading aids for East Asian text, not part of the value
        }
    }
    void endElement(const char* name) override {
        const char* ln = localName(name);
        if (ln[0] == 't' && ln[1] == 0) {
            collect_ = false;
        } else if (same(ln, "si")) {
            inSi_ = false;
            decodeEscapes(text_);
            // The table of references counts as it is allocated, so that
            // millions of empty strings are bounded like a few long ones.
            std::size_t capacity = strings.capacity();
            if (strings.size() == capacity) capacity = capacity < 1024 ? 1024 : 2 * capacity;
            if (pool.size() + text_.size() + capacity * sizeof(SheetGrid::TextRef) > maxTextBytes_) {
                failFormat("The workbook holds more text than can be read (over " +
                           std::to_string(maxTextBytes_ >> 20) + " MB).");
            }
            strings.reserve(capacity);
            strings.push_back({static_cast<std::uint32_t>(pool.size()), static_cast<std::uint32_t>(text_.size())});
            pool += text_;
        } else if (same(ln, "rPh")) {
            --phonetic_;
        }
    }
    void characters(const char* data, int length) override {
        if (!collect_) return;
        checkCellText(text_.size(), static_cast<std::size_t>(length));
        text_.append(data, static_cast<std::size_t>(length));
    }

private:
    std::uint64_t maxTextBytes_;
    const std::atomic<bool>& cancel_;
    std::string text_;
    bool inSi_ = false;
    bool collect_ = false;
    int phonetic_ = 0;
};

// The cells of one piece of a sheet, read on a worker thread, kept in document
// order to be written into the grid afterwards. Offers the grid's setters.
class CellLog {
public:
    CellLog(std::uint32_t columns, DateSystem system) : columns_(columns), system_(system) {}
    std::uint32_t columns() const noexcept { return columns_; }
    DateSystem dateSystem() const noexcept { return system_; }

    // Whether the rows of the cells set next are counted from the piece's
    // start (the piece's rows carry no numbers yet) rather than numbered.
    void rowsFromPieceStart(bool on) noexcept { relative_ = on; }
    // The row the piece ended in, for the next piece's rows without numbers.
    void setEndRow(std::uint32_t row, bool fromPieceStart) noexcept {
        endRow_ = row;
        endRelative_ = fromPieceStart;
    }

    SheetGrid::TextRef addText(std::string_view text) {
        SheetGrid::TextRef ref{static_cast<std::uint32_t>(texts_.size()), static_cast<std::uint32_t>(text.size())};
        texts_.append(text);
        return ref;
    }
    void setText(std::uint32_t row, std::uint32_t column, SheetGrid::TextRef text) {
        entries_.push_back({row, column, Kind::Text, relative_, false, {.text = text}});
    }
    void setNumber(std::uint32_t row, std::uint32_t column, double value, bool isDate) {
        entries_.push_back({row, column, Kind::Number, relative_, isDate, {.number = value}});
    }
    void setBoolean(std::uint32_t row, std::uint32_t column, bool value) {
        entries_.push_back({row, column, Kind::Boolean, relative_, false, {.number = value ? 1.0 : 0.0}});
    }
    void setError(std::uint32_t row, std::uint32_t column, SheetGrid::TextRef name) {
        entries_.push_back({row, column, Kind::Error, relative_, false, {.text = name}});
    }
    void setSharedIndex(std::uint32_t row, std::uint32_t column, std::uint32_t index) {
        entries_.push_back({row, column, Kind::Shared, relative_, false, {.text = {index, 0}}});
    }

    // Writes the cells into the grid as if they had been set there directly.
    // `row` is the row the piece before ended in; it becomes this one's.
    void replay(SheetGrid& grid, std::uint32_t& row) const {
        const std::uint64_t base = row;
        for (const Entry& e : entries_) {
            const std::uint64_t r = e.relative ? base + e.row : e.row;
            if (r > kMaxSheetRows) failBeyondSheet("row " + std::to_string(r));
            const auto at = static_cast<std::uint32_t>(r);
            switch (e.kind) {
            case Kind::Text: grid.setText(at, e.column, grid.addText(textOf(e.value.text))); break;
            case Kind::Number: grid.setNumber(at, e.column, e.value.number, e.isDate); break;
            case Kind::Boolean: grid.setBoolean(at, e.column, e.value.number != 0); break;
            case Kind::Error: grid.setError(at, e.column, grid.addText(textOf(e.value.text))); break;
            case Kind::Shared: grid.setSharedIndex(at, e.column, e.value.text.offset); break;
            }
        }
        const std::uint64_t end = endRelative_ ? base + endRow_ : endRow_;
        if (end > kMaxSheetRows) failBeyondSheet("row " + std::to_string(end));
        row = static_cast<std::uint32_t>(end);
    }

private:
    enum class Kind : std::uint8_t { Text, Number, Boolean, Error, Shared };
    struct Entry {
        std::uint32_t row;
        std::uint32_t column;
        Kind kind;
        bool relative;  // row counted from the piece's start
        bool isDate;
        union {
            double number;
            SheetGrid::TextRef text;
        } value;
    };
    std::string_view textOf(SheetGrid::TextRef ref) const noexcept {
        return std::string_view(texts_).substr(ref.offset, ref.length);
    }

    std::uint32_t columns_;
    DateSystem system_;
    std::vector<Entry> entries_;
    std::string texts_;
    bool relative_ = false;
    std::uint32_t endRow_ = 0;
    bool endRelative_ = false;
};

// Reads the cells of a worksheet part into `Out` (the grid, or a CellLog for
// a piece of the part). A piece cannot know which row it starts after: with
// `pieceStart`, rows without their number are counted from the piece's start
// until a numbered one, and the log places them once the piece before is known.
template <class Out>
class SheetHandler : public XmlHandler {
public:
    SheetHandler(Out& grid, const std::vector<bool>& dateStyles, bool pieceStart = false)
        : grid_(grid), dateStyles_(dateStyles), columns_(grid.columns()), relative_(pieceStart) {}

    // The row the cells ended in, and whether it is counted from the piece's start.
    std::uint32_t row() const noexcept { return row_; }
    bool rowFromPieceStart() const noexcept { return relative_; }

    void startElement(const char* name, const char** attrs) override {
        const char* ln = localName(name);
        switch (ln[0]) {
        case 'c':
            if (ln[1] == 0 && inData_) startCell(attrs);
            break;
        case 'v':
            if (ln[1] == 0 && inCell_ && !skip_) collect_ = true;
            break;
        case 't':
            if (ln[1] == 0 && inInline_ && phonetic_ == 0 && !skip_) collect_ = true;
            break;
        case 'i':
            if (same(ln, "is") && inCell_) {
                inInline_ = true;
                hasValue_ = true;
            }
            break;
        case 'r':
            if (same(ln, "row") && inData_) startRow(attrs);
            else if (same(ln, "rPh")) ++phonetic_;
            break;
        case 's':
            if (same(ln, "sheetData")) inData_ = true;
            break;
        default: break;
        }
    }

    void endElement(const char* name) override {
        const char* ln = localName(name);
        switch (ln[0]) {
        case 'c':
            if (ln[1] == 0 && inCell_) endCell();
            break;
        case 'v':
            if (ln[1] == 0 && inCell_) {
                collect_ = false;
                hasValue_ = true;
            }
            break;
        case 't':
            if (ln[1] == 0) collect_ = false;
            break;
        case 'i':
            if (same(ln, "is")) inInline_ = false;
            break;
        case 'r':
            if (same(ln, "rPh")) --phonetic_;
            break;
        case 's':
            if (same(ln, "sheetData")) finish();
            break;
        default: break;
        }
    }

    void characters(const char* data, int length) override {
        if (!collect_) return;
        checkCellText(value_.size(), static_cast<std::size_t>(length));
        value_.append(data, static_cast<std::size_t>(length));
    }

private:
    void startRow(const char** attrs) {
        const char* r = nullptr;
        for (const char** a = attrs; a[0] != nullptr; a += 2) {
            if (a[0][0] == 'r' && a[0][1] == 0) r = a[1];
        }
        std::uint64_t n = row_ + 1;
        if (r != nullptr) {
            relative_ = false;
            double v = 0;
            if (!parseNumber(r, v) || !(v >= 1) || v != std::floor(v)) {
                failFormat("The workbook's sheet has a row numbered \"" + std::string(r).substr(0, 40) + "\".");
            }
            if (v > kMaxSheetRows) failBeyondSheet("row " + std::string(r).substr(0, 40));
            n = static_cast<std::uint64_t>(v);
        }
        if (n > kMaxSheetRows) failBeyondSheet("row " + std::to_string(n));
        row_ = static_cast<std::uint32_t>(n);
        column_ = 0;
    }

    void startCell(const char** attrs) {
        const char* ref = nullptr;
        const char* type = nullptr;
        const char* style = nullptr;
        for (const char** a = attrs; a[0] != nullptr; a += 2) {
            const char* an = a[0];
            if (an[1] != 0) continue;
            if (an[0] == 'r') ref = a[1];
            else if (an[0] == 't') type = a[1];
            else if (an[0] == 's') style = a[1];
        }
        std::uint64_t row = row_ == 0 && !relative_ ? 1 : row_;
        std::uint64_t column = column_ + 1;
        cellRelative_ = relative_ && ref == nullptr;
        if (ref != nullptr) {
            if (!parseCellReference(ref, row, column)) {
                failFormat("The workbook's sheet has a cell named \"" + std::string(ref).substr(0, 40) + "\".");
            }
            if (row > kMaxSheetRows || column > kMaxSheetColumns || row == 0)
                failBeyondSheet("cell " + std::string(ref));
        } else if (column > kMaxSheetColumns) {
            failBeyondSheet("column " + std::to_string(column));
        }
        cellRow_ = static_cast<std::uint32_t>(row);
        column_ = static_cast<std::uint32_t>(column);
        inCell_ = true;
        skip_ = column_ > columns_;
        hasValue_ = false;
        value_.clear();
        type_ = 'n';
        if (type != nullptr) {
            if (same(type, "s")) type_ = 's';
            else if (same(type, "str")) type_ = 'f';
            else if (same(type, "inlineStr")) type_ = 'i';
            else if (same(type, "b")) type_ = 'b';
            else if (same(type, "e")) type_ = 'e';
            else if (same(type, "d")) type_ = 'd';
        }
        style_ = 0;
        if (style != nullptr && !skip_) {
            std::uint64_t n = 0;
            for (const char* p = style; *p >= '0' && *p <= '9' && n <= UINT32_MAX; ++p)
                n = n * 10 + static_cast<std::uint64_t>(*p - '0');
            style_ = n <= UINT32_MAX ? static_cast<std::uint32_t>(n) : UINT32_MAX;
        }
    }

    void endCell() {
        inCell_ = false;
        collect_ = false;
        if (skip_ || !hasValue_) return;
        if constexpr (std::is_same_v<Out, CellLog>) grid_.rowsFromPieceStart(cellRelative_);
        const std::uint32_t r = cellRow_;
        const std::uint32_t c = column_;
        switch (type_) {
        case 's': {
            double index = -1;
            if (!parseNumber(value_, index) || index < 0 || index >= 4294967295.0 || index != std::floor(index)) {
                failFormat("Cell " + cellName(r, c) + " refers to shared string \"" + value_.substr(0, 20) +
                           "\", which is no entry of a string table.");
            }
            grid_.setSharedIndex(r, c, static_cast<std::uint32_t>(index));
            break;
        }
        case 'i':
        case 'f':
            decodeEscapes(value_);
            grid_.setText(r, c, grid_.addText(value_));
            break;
        case 'b': grid_.setBoolean(r, c, value_ == "1" || value_ == "true"); break;
        case 'e': grid_.setError(r, c, grid_.addText(value_.empty() ? "#VALUE!" : value_)); break;
        case 'd': {
            double days = 0;
            if (!parseIsoDate(value_, days)) {
                failFormat("Cell " + cellName(r, c) + " holds a date that cannot be read.");
            }
            if (grid_.dateSystem() == DateSystem::Excel1904) days -= 1462;
            else if (days < 61) days -= 1;  // before the 1900-02-29 that Excel counts
            grid_.setNumber(r, c, days, true);
            break;
        }
        default: {
            if (value_.empty()) return;
            double v = 0;
            if (!parseNumber(value_, v)) {
                failFormat("Cell " + cellName(r, c) + " holds a number that cannot be read (\"" + value_.substr(0, 20) +
                           "\").");
            }
            const bool isDate = style_ < dateStyles_.size() && dateStyles_[style_];
            grid_.setNumber(r, c, v, isDate);
        }
        }
    }

    Out& grid_;
    const std::vector<bool>& dateStyles_;
    std::uint32_t columns_;
    bool relative_;              // row_ counts the rows since the piece's start
    bool cellRelative_ = false;  // so does the current cell's row
    std::uint32_t row_ = 0;
    std::uint32_t column_ = 0;
    std::uint32_t cellRow_ = 0;
    std::uint32_t style_ = 0;
    char type_ = 'n';
    bool inData_ = false;
    bool inCell_ = false;
    bool inInline_ = false;
    bool skip_ = false;
    bool collect_ = false;
    bool hasValue_ = false;
    int phonetic_ = 0;
    std::string value_;
};

// --- reading a large sheet in pieces on two threads
//
// Tokenizing is most of the work of a large sheet, and one parser runs on one
// core. So the inflated part is cut into pieces of a few MB, each starting at
// a row's start tag, and two workers parse the pieces at once: the first piece
// as the document's start, every other one as if inside the sheet's data. The
// cells of each piece are then written into the grid in document order; rows
// without their number are placed then, after the row the piece before ended in.
//
// The pieces after the first are read by the scanner of the plain XML that
// writers give sheet data, several times faster than expat; a piece that
// holds anything else (a comment, CDATA, an entity of its own, a name beyond
// ASCII) is parsed by expat inside a synthetic <worksheet><sheetData>.
//
// A piece counts only when the cut fell between two elements of sheetData: a
// cut inside a comment, a CDATA section, a tag or a deeper element leaves a
// construct open that the synthetic closing tags cannot close. Anything
// unusual (another encoding than UTF-8, a piece that does not parse, any
// error at all) gives up the pieces: the part is then read again in one piece
// by one parser, which gives the result, or the error, that the file deserves.

#ifndef QUARV_XLSX_PIECE_BYTES
#define QUARV_XLSX_PIECE_BYTES (2u << 20)
#endif
constexpr std::size_t kPieceBytes = QUARV_XLSX_PIECE_BYTES;
constexpr std::size_t kMaxPieceBytes = 16u << 20;  // no row start within that: read it in one piece
constexpr std::size_t kPiecesInFlight = 4;

// The names a piece is framed with: the sheet's own prefix (x:row) or none.
struct PieceFrame {
    explicit PieceFrame(const std::string& prefix)
        : rowTag("<" + prefix + "row"), sheetData(prefix + "sheetData"),
          open("<" + prefix + "worksheet><" + sheetData + ">"),
          close("</" + sheetData + "></" + prefix + "worksheet>") {}
    std::string rowTag;
    std::string sheetData;
    std::string open;
    std::string close;
};

// The prefix the sheet writes its sheetData element with ("" or "x:"), when
// its start tag lies in `xml`.
std::optional<std::string> sheetDataPrefix(std::string_view xml) {
    constexpr std::string_view kName = "sheetData";
    for (std::size_t at = xml.find(kName); at != std::string_view::npos; at = xml.find(kName, at + 1)) {
        const std::size_t after = at + kName.size();
        if (after >= xml.size()) return std::nullopt;
        if (!isXmlSpace(xml[after]) && xml[after] != '>' && xml[after] != '/') continue;
        std::size_t start = at;
        while (start > 0 && isNameChar(xml[start - 1])) --start;
        if (start == 0 || xml[start - 1] != '<') continue;
        const std::string_view prefix = xml.substr(start, at - start);
        if (!prefix.empty() && (prefix.back() != ':' || !isNameStart(prefix.front()))) continue;
        return std::string(prefix);
    }
    return std::nullopt;
}

struct Piece {
    Piece(std::string text, bool first, std::uint32_t columns, DateSystem system)
        : xml(std::move(text)), head(first), cells(columns, system) {}
    std::string xml;
    bool head;          // the start of the part
    bool last = false;  // the end of the part
    CellLog cells;
    bool endsSheet = false;  // the sheet's own </sheetData> lies in this piece
};

// Whether the part starts as an UTF-8 document (no byte order mark of
// another encoding, no encoding declared but UTF-8).
bool startsAsUtf8(std::string_view xml) {
    if (xml.substr(0, 3) == "\xEF\xBB\xBF") xml.remove_prefix(3);
    if (xml.empty() || xml[0] != '<') return false;
    if (xml.substr(0, 5) != "<?xml") return true;
    const std::size_t end = xml.find("?>");
    if (end > 512) return false;  // npos too: a declaration that does not end
    const std::string_view decl = xml.substr(0, end);
    const std::size_t at = decl.find("encoding");
    if (at == std::string_view::npos) return true;
    std::size_t i = at + 8;
    while (i < decl.size() && (decl[i] == ' ' || decl[i] == '=' || decl[i] == '\t')) ++i;
    if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return false;
    const std::size_t close = decl.find(decl[i], i + 1);
    if (close == std::string_view::npos) return false;
    std::string name(decl.substr(i + 1, close - i - 1));
    for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return name == "UTF-8";
}

// Where the next piece may start: a row start tag at or after `from`; npos
// when there is none yet (or its next character is still to come).
std::size_t findRowStart(const std::string& xml, std::size_t from, const std::string& rowTag) {
    for (std::size_t at = xml.find(rowTag, from); at != std::string::npos; at = xml.find(rowTag, at + 1)) {
        if (at + rowTag.size() >= xml.size()) return std::string::npos;
        const char next = xml[at + rowTag.size()];
        if (isXmlSpace(next) || next == '>' || next == '/') return at;
    }
    return std::string::npos;
}

// Reads a piece after the first with the plain scanner, as inside the
// sheet's data; false when the scanner gave up on it, or when the piece did
// not end between rows (nor with the sheet's data).
bool scanPiece(Piece& piece, const std::vector<bool>& dateStyles, const PieceFrame& frame) {
    SheetHandler<CellLog> handler(piece.cells, dateStyles, true);
    const char* noAttributes[] = {nullptr};
    handler.startElement(frame.sheetData.c_str(), noAttributes);
    PlainXmlScanner scanner(handler);
    scanner.startInside(frame.sheetData);
    try {
        if (scanner.feed(piece.xml.data(), piece.xml.size(), piece.last) && (piece.last || !scanner.restsAt(1))) {
            return false;
        }
    } catch (const PlainXmlGivesUp&) {
        return false;
    }
    piece.endsSheet = handler.finished();
    piece.cells.setEndRow(handler.row(), handler.rowFromPieceStart());
    return true;
}

void parsePiece(Piece& piece, const std::string& part, const std::vector<bool>& dateStyles, const PieceFrame& frame) {
    if (!piece.head) {
        if (scanPiece(piece, dateStyles, frame)) return;
        piece.cells = CellLog(piece.cells.columns(), piece.cells.dateSystem());  // expat starts again
    }
    SheetHandler<CellLog> handler(piece.cells, dateStyles, !piece.head);
    XmlParser parser(handler, part, piece.head ? nullptr : "UTF-8");
    if (!piece.head) parser.feed(frame.open.data(), frame.open.size(), false);
    if (!parser.feed(piece.xml.data(), piece.xml.size(), piece.last) || piece.last) {
        // The sheet's data ended here, or the part did (with no rows left open:
        // the part parsed to its end).
        piece.endsSheet = true;
        if (!handler.finished() && !piece.head) failFormat("The piece ended without closing the sheet.");
    } else if (parser.feed(frame.close.data(), frame.close.size(), true) || !handler.finished()) {
        // The synthetic </sheetData> must close the sheet data: the cut fell between rows.
        failFormat("The piece did not end between rows.");
    }
    piece.cells.setEndRow(handler.row(), handler.rowFromPieceStart());
}

// Reads the sheet into `grid` in pieces; false when the pieces were given up
// (the grid then holds part of the cells and is to be thrown away).
bool readSheetInPieces(ZipArchive& zip, const std::string& part, SheetGrid& grid, const std::vector<bool>& dateStyles) {
    std::optional<PieceFrame> frame;
    BoundedPipeline<std::unique_ptr<Piece>> parsing(
        kPiecesInFlight, 2, [&](std::unique_ptr<Piece>& piece) { parsePiece(*piece, part, dateStyles, *frame); });
    bool givenUp = false;
    bool ended = false;     // a piece written into the grid ended the sheet
    std::uint32_t row = 0;  // the row the pieces written so far ended in

    // Writes the oldest piece into the grid once parsed; false when none is left.
    auto writeOldest = [&] {
        try {
            std::optional<std::unique_ptr<Piece>> piece = parsing.take();
            if (!piece) return false;
            (*piece)->cells.replay(grid, row);
            if ((*piece)->endsSheet) ended = true;
        } catch (...) {
            givenUp = true;
        }
        return true;
    };

    std::string current;
    std::size_t searchFrom = kPieceBytes;
    bool first = true;
    auto submit = [&](std::string text, bool last) {
        auto piece = std::make_unique<Piece>(std::move(text), first, grid.columns(), grid.dateSystem());
        piece->last = last;
        first = false;
        while (!givenUp && !ended && (parsing.full() || parsing.ready())) writeOldest();
        if (givenUp || ended) return false;
        if (!parsing.put(std::move(piece))) givenUp = true;
        return !givenUp;
    };

    std::uint64_t inflated = 0;
    bool readFailed = false;
    try {
        zip.read(
            part,
            [&](char* data, std::size_t size) {
                current.append(data, size);
                for (;;) {
                    if (current.size() < kPieceBytes) return true;
                    if (!frame) {
                        if (!startsAsUtf8(current)) {
                            givenUp = true;  // the other pieces are read as UTF-8
                            return false;
                        }
                        frame.emplace(sheetDataPrefix(current).value_or(""));
                    }
                    const std::size_t at = findRowStart(current, searchFrom, frame->rowTag);
                    if (at == std::string::npos) {
                        if (current.size() > kMaxPieceBytes) {
                            givenUp = true;
                            return false;
                        }
                        searchFrom = current.size() - frame->rowTag.size();
                        return true;
                    }
                    std::string rest = current.substr(at);
                    current.resize(at);
                    current.swap(rest);
                    current.reserve(kPieceBytes + (1u << 20));
                    searchFrom = kPieceBytes;
                    if (!submit(std::move(rest), false)) return false;
                }
            },
            &inflated);
    } catch (...) {
        readFailed = true;
    }
    if (!frame) frame.emplace("");  // a part smaller than a piece: the head alone
    if (!readFailed && !givenUp && !ended) submit(std::move(current), true);
    // The pieces read so far may hold the sheet's end, after which a damaged
    // rest does not matter.
    while (!givenUp && !ended && writeOldest()) {}
    parsing.stop();
    const bool done = ended && !givenUp;
    if (!done) zip.uncount(inflated);
    return done;
}

std::string folderOf(const std::string& part) {
    const std::size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

const Relationship* findByType(const std::vector<Relationship>& rels, std::string_view tail) {
    for (const auto& r : rels) {
        if (!r.external && endsWith(r.type, tail)) return &r;
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<SheetGrid> readXlsx(ZipArchive& zip, std::uint32_t columns, const WorkbookLimits& limits) {
    std::string workbookPart = "xl/workbook.xml";
    const auto packageRels = readRels(zip, "_rels/.rels");
    if (const Relationship* doc = findByType(packageRels, "/officeDocument")) {
        workbookPart = resolve("", doc->target);
    }
    if (!zip.has(workbookPart) && zip.has("xl/workbook.bin")) workbookPart = "xl/workbook.bin";
    if (!zip.has(workbookPart)) failNoWorkbookInZip();
    if (zip.has("EncryptedPackage")) failPasswordProtected("The workbook is password-protected.");
    if (endsWith(workbookPart, ".bin")) {
        const std::string folder = folderOf(workbookPart);
        std::vector<PartRelation> rels;
        for (const auto& r : readRels(zip, folder + "_rels/" + workbookPart.substr(folder.size()) + ".rels")) {
            rels.push_back({r.id, r.type, r.external ? std::string() : resolve(folder, r.target), r.external});
        }
        return readXlsb(zip, workbookPart, rels, columns, limits);
    }

    WorkbookHandler wb;
    parseXmlPart(zip, workbookPart, wb);
    if (!wb.isWorkbook) failFormat("The file is an Office document but not a workbook.");
    if (!wb.sawSheet) failFormat("The workbook has no sheet.");

    const std::string folder = folderOf(workbookPart);
    const std::string relsPart = folder + "_rels/" + workbookPart.substr(folder.size()) + ".rels";
    const auto rels = readRels(zip, relsPart);

    std::string sheetPart;
    for (const auto& r : rels) {
        if (r.id == wb.firstSheetId) {
            if (r.external) failFormat("The workbook's first sheet lies outside the file; it is not read.");
            sheetPart = resolve(folder, r.target);
            checkFirstSheetRelation(r.type);
        }
    }
    if (sheetPart.empty()) failFormat("The workbook does not say where its first sheet is.");
    if (!zip.has(sheetPart)) failFormat("The workbook lacks its first sheet (" + sheetPart.substr(0, 80) + ").");

    auto grid = std::make_unique<SheetGrid>(columns, limits.maxCells, limits.maxTextBytes);
    grid->setDateSystem(wb.date1904 ? DateSystem::Excel1904 : DateSystem::Excel1900);

    std::vector<bool> dateStyles;
    {
        const Relationship* s = findByType(rels, "/styles");
        const std::string stylesPart = s ? resolve(folder, s->target) : folder + "styles.xml";
        if (zip.has(stylesPart)) {
            StylesHandler styles(limits.maxStyles);
            parseXmlPart(zip, stylesPart, styles);
            dateStyles.reserve(styles.xfFormats.size());
            for (std::uint32_t id : styles.xfFormats) {
                auto it = styles.customIsDate.find(id);
                dateStyles.push_back(it != styles.customIsDate.end() ? it->second : isBuiltinDateFormat(id));
            }
        }
    }

    // The shared strings are read on a second thread while the sheet is read
    // here; the sheet's cells keep their string numbers until both are done.
    const Relationship* sstRel = findByType(rels, "/sharedStrings");
    const std::string sstPart = sstRel ? resolve(folder, sstRel->target) : folder + "sharedStrings.xml";
    const bool hasStrings = zip.has(sstPart);
    std::unique_ptr<ZipArchive> sstZip = hasStrings ? zip.reopen() : nullptr;
    std::unique_ptr<SharedStringsHandler> sst;
    BoundedPipeline<bool> sstReading(1, hasStrings ? 1 : 0, [&](bool&) { parseXmlPart(*sstZip, sstPart, *sst); });
    sst = std::make_unique<SharedStringsHandler>(limits.maxTextBytes, sstReading.stopping());
    if (hasStrings) sstReading.put(true);
    // Leaving early (an error in the sheet) stops the shared strings at their next entry.
    if (!readSheetInPieces(zip, sheetPart, *grid, dateStyles)) {
        grid = std::make_unique<SheetGrid>(columns, limits.maxCells, limits.maxTextBytes);
        grid->setDateSystem(wb.date1904 ? DateSystem::Excel1904 : DateSystem::Excel1900);
        SheetHandler<SheetGrid> sheetHandler(*grid, dateStyles);
        parseXmlPart(zip, sheetPart, sheetHandler);
    }
    if (hasStrings) sstReading.take();  // raises what reading them raised
    grid->resolveShared(sst->pool, sst->strings);
    return grid;
}

}  // namespace quarv::sheet
