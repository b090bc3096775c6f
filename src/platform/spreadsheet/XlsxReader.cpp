// SPDX-License-Identifier: MIT
// .xlsx / .xlsm: the workbook part gives the first sheet's relationship id,
// its relationships give the sheet's part; the shared strings and the number
// formats of the styles are read before the sheet is streamed.
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "Readers.h"
#include "XmlStream.h"
#include "ZipArchive.h"

namespace quarv::sheet {

namespace {

bool same(const char* a, const char* b) noexcept { return std::strcmp(a, b) == 0; }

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
                if (code < 0x80) {
                    out += static_cast<char>(code);
                } else if (code < 0x800) {
                    out += static_cast<char>(0xC0 | (code >> 6));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                } else {
                    out += static_cast<char>(0xE0 | (code >> 12));
                    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                }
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
    void startElement(const char* name, const char** attrs) override {
        const char* ln = localName(name);
        if (same(ln, "workbookPr")) {
            date1904 = truthy(attribute(attrs, "date1904"));
        } else if (same(ln, "sheet")) {
            sawSheet = true;
            if (const char* id = attributeLocal(attrs, "id")) firstSheetId = id;
            finish();
        }
    }
    void endElement(const char*) override {}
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

class SharedStringsHandler : public XmlHandler {
public:
    explicit SharedStringsHandler(SheetGrid& grid) : grid_(grid) {}
    std::vector<SheetGrid::TextRef> strings;
    void startElement(const char* name, const char** /*attrs*/) override {
        const char* ln = localName(name);
        if (ln[0] == 't' && ln[1] == 0) {
            collect_ = inSi_ && phonetic_ == 0;
        } else if (same(ln, "si")) {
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
            strings.push_back(grid_.addText(text_));
        } else if (same(ln, "rPh")) {
            --phonetic_;
        }
    }
    void characters(const char* data, int length) override {
        if (collect_) text_.append(data, static_cast<std::size_t>(length));
    }

private:
    SheetGrid& grid_;
    std::string text_;
    bool inSi_ = false;
    bool collect_ = false;
    int phonetic_ = 0;
};

class SheetHandler : public XmlHandler {
public:
    SheetHandler(SheetGrid& grid, const std::vector<SheetGrid::TextRef>& strings,
                 const std::vector<bool>& dateStyles)
        : grid_(grid), strings_(strings), dateStyles_(dateStyles), columns_(grid.columns()) {}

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
        default:
            break;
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
        default:
            break;
        }
    }

    void characters(const char* data, int length) override {
        if (collect_) value_.append(data, static_cast<std::size_t>(length));
    }

private:
    void startRow(const char** attrs) {
        const char* r = attribute(attrs, "r");
        std::uint64_t n = row_ + 1;
        if (r != nullptr) {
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
        std::uint64_t row = row_ == 0 ? 1 : row_;
        std::uint64_t column = column_ + 1;
        if (ref != nullptr) {
            if (!parseCellReference(ref, row, column)) {
                failFormat("The workbook's sheet has a cell named \"" + std::string(ref).substr(0, 40) + "\".");
            }
            if (row > kMaxSheetRows || column > kMaxSheetColumns || row == 0) failBeyondSheet("cell " + std::string(ref));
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
        if (style != nullptr && !skip_) style_ = static_cast<std::uint32_t>(std::strtoul(style, nullptr, 10));
    }

    void endCell() {
        inCell_ = false;
        collect_ = false;
        if (skip_ || !hasValue_) return;
        const std::uint32_t r = cellRow_;
        const std::uint32_t c = column_;
        switch (type_) {
        case 's': {
            double index = -1;
            if (!parseNumber(value_, index) || index < 0 || index >= static_cast<double>(strings_.size())) {
                failFormat("Cell " + cellName(r, c) + " refers to shared string \"" + value_.substr(0, 20) +
                           "\", which the workbook does not hold (" + std::to_string(strings_.size()) +
                           " strings).");
            }
            grid_.setText(r, c, strings_[static_cast<std::size_t>(index)]);
            break;
        }
        case 'i':
        case 'f':
            decodeEscapes(value_);
            grid_.setText(r, c, grid_.addText(value_));
            break;
        case 'b':
            grid_.setBoolean(r, c, value_ == "1" || value_ == "true");
            break;
        case 'e':
            grid_.setError(r, c, grid_.addText(value_.empty() ? "#VALUE!" : value_));
            break;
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
                failFormat("Cell " + cellName(r, c) + " holds a number that cannot be read (\"" +
                           value_.substr(0, 20) + "\").");
            }
            const bool isDate = style_ < dateStyles_.size() && dateStyles_[style_];
            grid_.setNumber(r, c, v, isDate);
        }
        }
    }

    SheetGrid& grid_;
    const std::vector<SheetGrid::TextRef>& strings_;
    const std::vector<bool>& dateStyles_;
    std::uint32_t columns_;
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
    if (!zip.has(workbookPart)) failFormat("The file is a zip archive that holds no workbook.");
    if (zip.has("EncryptedPackage")) failFormat("The workbook is password-protected.");

    WorkbookHandler wb;
    parseXmlPart(zip, workbookPart, wb);
    if (!wb.sawSheet) failFormat("The workbook has no sheet.");

    const std::string folder = folderOf(workbookPart);
    const std::string relsPart = folder + "_rels/" + workbookPart.substr(folder.size()) + ".rels";
    const auto rels = readRels(zip, relsPart);

    std::string sheetPart;
    for (const auto& r : rels) {
        if (r.id == wb.firstSheetId) {
            if (r.external) failFormat("The workbook's first sheet lies outside the file; it is not read.");
            sheetPart = resolve(folder, r.target);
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

    SharedStringsHandler sst(*grid);
    {
        const Relationship* s = findByType(rels, "/sharedStrings");
        const std::string sstPart = s ? resolve(folder, s->target) : folder + "sharedStrings.xml";
        if (zip.has(sstPart)) parseXmlPart(zip, sstPart, sst);
    }

    SheetHandler sheetHandler(*grid, sst.strings, dateStyles);
    parseXmlPart(zip, sheetPart, sheetHandler);
    return grid;
}

}  // namespace quarv::sheet
