// SPDX-License-Identifier: MIT
// XML Spreadsheet 2003 (SpreadsheetML, an .xml workbook): one XML document
// whose <Worksheet> elements are the sheets; the first one's <Table> holds
// rows and cells. A row or cell may jump ahead (ss:Index), a cell may span
// the columns after it (ss:MergeAcross) and a row the rows after it (ss:Span);
// the value is the <Data> element, typed by ss:Type. Whether a number is a
// date is said by the number format of the cell's style.
#include <cstring>
#include <string>
#include <unordered_map>

#include "Readers.h"
#include "XmlStream.h"

namespace quarv::sheet {

namespace {

// A positive whole number attribute, 0 when absent or not one.
std::uint64_t whole(const char* v) noexcept {
    // Any character other than a digit, a sign or a space included, makes the whole value 0, which
    // callers treat as if the attribute were absent.
    if (v == nullptr) return 0;
    std::uint64_t n = 0;
    for (const char* p = v; *p != 0; ++p) {
        if (*p < '0' || *p > '9') return 0;
        n = n * 10 + static_cast<std::uint64_t>(*p - '0');
        // Capping at 2^40 keeps the later sums such as row_ + 1 + Span far from overflow, while a
        // capped value still fails the sheet-size checks: "99999999999999" reads as 1099511627776.
        if (n > (1ull << 40)) return 1ull << 40;
    }
    return n;
}

// The named number formats of the format, and codes as in .xls/.xlsx.
bool isDateNumberFormat(std::string_view format) noexcept {
    // The named formats must match exactly, case included; anything else is judged as a format
    // code.
    for (std::string_view named :
         {"General Date", "Long Date", "Medium Date", "Short Date", "Long Time", "Medium Time", "Short Time"}) {
        if (format == named) return true;
    }
    return isDateFormatCode(format);
}

class Handler : public XmlHandler {
public:
    explicit Handler(SheetGrid& grid, std::size_t maxStyles) : grid_(grid), maxStyles_(maxStyles) {}

    bool isWorkbook() const noexcept { return sawWorkbook_; }
    bool sawSheet() const noexcept { return sawSheet_; }

    void startElement(const char* name, const char** attrs) override {
        const char* ln = localName(name);
        // Only the root element is tested here: a root other than Workbook calls finish(), so
        // sawWorkbook_ stays false and readSpreadsheetMl raises the not-a-workbook error.
        if (depth_++ == 0) {
            sawWorkbook_ = same(ln, "Workbook");
            if (!sawWorkbook_) finish();
            return;
        }
        if (inData_) {
            // dataDepth_ counts the open nested elements, so that endElement can tell the end of
            // <Data> from the end of a formatting element inside it.
            ++dataDepth_;  // formatting inside a text (<B>, <Font>): its characters count
            return;
        }
        // Everything inside a Comment, however deeply nested, is counted in skipDepth_ and ignored
        // until the Comment closes.
        if (skipDepth_ > 0 || same(ln, "Comment")) {
            ++skipDepth_;  // a comment attached to the cell is not its value
            return;
        }
        if (same(ln, "Date1904")) {
            grid_.setDateSystem(DateSystem::Excel1904);
        } else if (same(ln, "Style")) {
            const char* id = attributeLocal(attrs, "ID");
            const char* parent = attributeLocal(attrs, "Parent");
            styleId_ = id != nullptr ? id : "";
            // A style past maxStyles_ is not kept, so cells naming it read as not dates; a
            // repeated ID replaces the earlier entry.
            if (!styleId_.empty() && styles_.size() < maxStyles_)
                styles_[styleId_] = {parent ? parent : "", false, false};
        } else if (same(ln, "NumberFormat") && !styleId_.empty()) {
            auto it = styles_.find(styleId_);
            const char* format = attributeLocal(attrs, "Format");
            if (it != styles_.end()) {
                it->second.hasFormat = true;
                it->second.isDate = format != nullptr && isDateNumberFormat(format);
            }
        } else if (same(ln, "Worksheet")) {
            sawSheet_ = true;
            inSheet_ = true;
        } else if (!inSheet_) {
            return;
        } else if (same(ln, "Row")) {
            const std::uint64_t index = whole(attributeLocal(attrs, "Index"));
            // With ss:Index="5" ss:Span="2", row_ is 5, and nextRow_ is 8 for a following Row
            // without an Index.
            row_ = index > 0 ? index : nextRow_;
            nextRow_ = row_ + 1 + whole(attributeLocal(attrs, "Span"));
            // Each row starts its cells again at column 1 unless a Cell gives an Index.
            nextColumn_ = 1;
            if (row_ > kMaxSheetRows) failBeyondSheet("row " + std::to_string(row_));
        } else if (same(ln, "Cell")) {
            const std::uint64_t index = whole(attributeLocal(attrs, "Index"));
            column_ = index > 0 ? index : nextColumn_;
            // A cell at column 3 with MergeAcross="2" sends the next Cell without an Index to
            // column 6.
            nextColumn_ = column_ + 1 + whole(attributeLocal(attrs, "MergeAcross"));
            if (column_ > kMaxSheetColumns) failBeyondSheet("column " + std::to_string(column_));
            const char* style = attributeLocal(attrs, "StyleID");
            cellStyle_ = style != nullptr ? style : "";
        } else if (same(ln, "Data") && row_ > 0 && column_ > 0 && column_ <= grid_.columns()) {
            const char* type = attributeLocal(attrs, "Type");
            type_ = type != nullptr ? type : "";
            inData_ = true;
            dataDepth_ = 0;
            text_.clear();
        }
    }

    void endElement(const char* name) override {
        --depth_;
        if (inData_) {
            // A nonzero count means a nested formatting element is closing; a count of zero means
            // this is the end of <Data>.
            if (dataDepth_-- > 0) return;
            inData_ = false;
            endData();
            return;
        }
        if (skipDepth_ > 0) {
            --skipDepth_;
            return;
        }
        const char* ln = localName(name);
        if (same(ln, "Style")) {
            styleId_.clear();
        } else if (same(ln, "Worksheet")) {
            finish();  // only the first sheet is read
        }
    }

    void characters(const char* data, int length) override {
        if (inData_) text_.append(data, static_cast<std::size_t>(length));
    }

private:
    struct Style {
        std::string parent;
        bool hasFormat = false;
        bool isDate = false;
    };

    bool styleIsDate(const std::string& id) const {
        const std::string* current = &id;
        // The walk follows Parent links for at most 8 hops, so a cycle of parents ends as not a
        // date; the first style with a NumberFormat decides.
        for (int hops = 0; hops < 8 && !current->empty(); ++hops) {
            const auto it = styles_.find(*current);
            if (it == styles_.end()) return false;
            if (it->second.hasFormat) return it->second.isDate;
            current = &it->second.parent;
        }
        return false;
    }

    // Days since 1899-12-30 as the workbook's date serial number.
    double serialOf(double days1899) const noexcept {
        // 1462 is the number of days from 1899-12-30 to 1904-01-01, so 1904-01-02 (1463) becomes
        // serial 1.
        if (grid_.dateSystem() == DateSystem::Excel1904) return days1899 - 1462;
        // 1900-02-28 (60) becomes serial 59, while 1900-03-01 (61) stays 61, leaving 60 for the
        // fictitious leap day.
        return days1899 < 61 ? days1899 - 1 : days1899;  // before the 1900-02-29 that never was
    }

    void endData() {
        // Both values were checked against the sheet's limits when their Row and Cell started.
        const auto row = static_cast<std::uint32_t>(row_);
        const auto column = static_cast<std::uint32_t>(column_);
        auto where = [&] { return cellName(row, column); };
        double number = 0;
        if (type_ == "Number") {
            if (!parseNumber(text_, number))
                failFormat("The sheet has a number that cannot be read in cell " + where() + ".");
            grid_.setNumber(row, column, number, styleIsDate(cellStyle_));
        } else if (type_ == "DateTime") {
            if (!parseIsoDate(text_, number))
                failFormat("The sheet has a date that cannot be read in cell " + where() + ".");
            // A DateTime value is always marked as a date, whatever its style says.
            grid_.setNumber(row, column, serialOf(number), true);
        } else if (type_ == "Boolean") {
            // "1" gives true; "0" or text that is not a number gives false.
            grid_.setBoolean(row, column, parseNumber(text_, number) && number != 0);
        } else if (type_ == "Error") {
            grid_.setError(row, column, grid_.addText(text_));
        } else if (!text_.empty()) {
            grid_.setText(row, column, grid_.addText(text_));
        }
    }

    SheetGrid& grid_;
    std::size_t maxStyles_;
    int depth_ = 0;
    bool sawWorkbook_ = false;
    bool sawSheet_ = false;
    bool inSheet_ = false;
    std::unordered_map<std::string, Style> styles_;
    std::string styleId_;  // the style being defined
    std::uint64_t row_ = 0, nextRow_ = 1;
    std::uint64_t column_ = 0, nextColumn_ = 1;
    std::string cellStyle_;
    bool inData_ = false;
    int dataDepth_ = 0;
    int skipDepth_ = 0;
    std::string type_;
    std::string text_;
};

}  // namespace

std::unique_ptr<SheetGrid> readSpreadsheetMl(std::string_view bytes, std::uint32_t columns,
                                             const WorkbookLimits& limits) {
    auto grid = std::make_unique<SheetGrid>(columns, limits.maxCells, limits.maxTextBytes);
    // The grid starts in the 1900 system; a Date1904 element switches it.
    grid->setDateSystem(DateSystem::Excel1900);
    Handler handler(*grid, limits.maxStyles);
    XmlParser parser(handler, "(the XML document)");
    // The whole document goes in one piece; the closing call is made only when the first call
    // returned true.
    if (parser.feed(bytes.data(), bytes.size(), false)) parser.feed(nullptr, 0, true);
    // The not-a-workbook check comes first, so a foreign XML root is never reported as a workbook
    // with no sheet.
    if (!handler.isWorkbook()) failFormat("The file is an XML document but not an XML Spreadsheet workbook.");
    if (!handler.sawSheet()) failFormat("The workbook has no sheet.");
    return grid;
}

}  // namespace quarv::sheet
