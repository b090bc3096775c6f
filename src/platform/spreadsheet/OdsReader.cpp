// SPDX-License-Identifier: MIT
// .ods: content.xml holds every sheet; the first table element is sheet 1.
// Rows and cells may stand for many (number-rows-repeated,
// number-columns-repeated): a repeated row is stored once per row only when
// it holds something in the columns kept, so the million empty rows a
// spreadsheet program writes at the end of a sheet cost nothing.
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "PlainXml.h"
#include "Readers.h"
#include "XmlStream.h"
#include "ZipArchive.h"

namespace quarv::sheet {

namespace {

std::uint64_t repeatCount(const char* v) noexcept {
    if (v == nullptr) return 1;
    std::uint64_t n = 0;
    for (const char* p = v; *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + static_cast<std::uint64_t>(*p - '0');
        if (n > kMaxSheetRows) return kMaxSheetRows + 1;  // more than any sheet holds
    }
    return n == 0 ? 1 : n;
}

// "PT13H45M00S" (an ISO 8601 duration) as a fraction of a day.
bool parseDuration(std::string_view s, double& days) noexcept {
    bool negative = false;
    if (!s.empty() && s[0] == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    if (s.size() < 3 || s[0] != 'P') return false;
    double seconds = 0;
    double number = 0;
    double scale = 0;
    bool inTime = false;
    bool any = false;
    for (std::size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            if (scale > 0) {
                number += (c - '0') * scale;
                scale /= 10;
            } else {
                number = number * 10 + (c - '0');
            }
            any = true;
        } else if (c == '.' || c == ',') {
            scale = 0.1;
        } else {
            if (c == 'T') inTime = true;
            else if (c == 'D') seconds += number * 86400;
            else if (c == 'H' && inTime) seconds += number * 3600;
            else if (c == 'M' && inTime) seconds += number * 60;
            else if (c == 'S' && inTime) seconds += number;
            else return false;
            number = 0;
            scale = 0;
        }
        if (number > 1e12) return false;
    }
    if (!any) return false;
    days = (negative ? -seconds : seconds) / 86400.0;
    return true;
}

// Whether a formula ("of:=A1>2", "of:=AND([.A1];[.B1])") gives a logical
// value: a comparison at its top level, or a whole call of a logical
// function. Formulas keep their English function names whatever the
// language of the program that wrote them, unlike the text shown for them.
bool formulaIsLogical(std::string_view f) {
    const std::size_t eq = f.find('=');
    if (eq == std::string_view::npos) return false;
    f.remove_prefix(eq + 1);
    while (!f.empty() && f.front() == ' ') f.remove_prefix(1);
    while (!f.empty() && f.back() == ' ') f.remove_suffix(1);
    int depth = 0;
    std::size_t firstOpen = std::string_view::npos;
    std::size_t firstCloseToTop = std::string_view::npos;
    for (std::size_t i = 0; i < f.size(); ++i) {
        const char c = f[i];
        if (c == '"') {  // a text literal, "" inside it being a quote
            for (++i; i < f.size(); ++i) {
                if (f[i] == '"' && (i + 1 >= f.size() || f[i + 1] != '"')) break;
                if (f[i] == '"') ++i;
            }
        } else if (c == '[') {  // a reference such as [.A1] or ['Sheet x'.B2]
            while (i < f.size() && f[i] != ']') ++i;
        } else if (c == '(') {
            if (depth++ == 0 && firstOpen == std::string_view::npos) firstOpen = i;
        } else if (c == ')') {
            if (--depth == 0 && firstCloseToTop == std::string_view::npos) firstCloseToTop = i;
        } else if (depth == 0 && (c == '=' || c == '<' || c == '>')) {
            return true;
        }
    }
    if (firstOpen == std::string_view::npos || firstCloseToTop != f.size() - 1) return false;
    std::string name;
    for (char c : f.substr(0, firstOpen)) name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    static constexpr std::string_view kLogical[] = {
        "TRUE",   "FALSE",     "AND",      "OR",        "XOR",   "NOT",    "ISBLANK", "ISERR",     "ISERROR", "ISNA",
        "ISTEXT", "ISNONTEXT", "ISNUMBER", "ISLOGICAL", "ISREF", "ISEVEN", "ISODD",   "ISFORMULA", "EXACT"};
    for (std::string_view known : kLogical) {
        if (name == known) return true;
    }
    return false;
}

// Cell styles, and which of them show numbers as logical values: a cell
// style whose data style (its own or its parent's) is a boolean-style.
class CellStyles {
public:
    // Takes the style definitions among the elements of styles.xml or of
    // content.xml's automatic styles; those read later take precedence.
    void element(const char* ln, const char** attrs) {
        if (same(ln, "boolean-style")) {
            if (const char* name = attributeLocal(attrs, "name"); name != nullptr && booleanData_.size() < kMaxStyles) {
                booleanData_.insert(name);
            }
        } else if (same(ln, "style") && styles_.size() < kMaxStyles) {
            const char* name = attributeLocal(attrs, "name");
            const char* family = attributeLocal(attrs, "family");
            if (name == nullptr || family == nullptr || !same(family, "table-cell")) return;
            const char* data = attributeLocal(attrs, "data-style-name");
            const char* parent = attributeLocal(attrs, "parent-style-name");
            styles_[name] = Style{data ? data : "", parent ? parent : ""};
        }
    }

    bool isBoolean(const std::string& style) const {
        const std::string* current = &style;
        for (int hops = 0; hops < 8 && !current->empty(); ++hops) {
            const auto it = styles_.find(*current);
            if (it == styles_.end()) return false;
            if (!it->second.data.empty()) return booleanData_.count(it->second.data) != 0;
            current = &it->second.parent;
        }
        return false;
    }

private:
    static constexpr std::size_t kMaxStyles = 1u << 16;
    struct Style {
        std::string data, parent;
    };
    std::unordered_map<std::string, Style> styles_;
    std::unordered_set<std::string> booleanData_;
};

// Collects the common cell styles of styles.xml.
class StylesHandler : public XmlHandler {
public:
    explicit StylesHandler(CellStyles& styles) : styles_(styles) {}
    void startElement(const char* name, const char** attrs) override {
        const char* ln = localName(name);
        if (same(ln, "styles")) inStyles_ = true;
        else if (inStyles_) styles_.element(ln, attrs);
    }
    void endElement(const char* name) override {
        if (same(localName(name), "styles")) {
            inStyles_ = false;
            finish();
        }
    }

private:
    CellStyles& styles_;
    bool inStyles_ = false;
};

class ContentHandler : public XmlHandler {
public:
    ContentHandler(SheetGrid& grid, CellStyles& styles, std::uint64_t maxText)
        : grid_(grid), styles_(styles), pending_(grid.columns()), columnStyles_(grid.columns()),
          maxTextTotal_(maxText) {}

    bool sawTable() const noexcept { return tableDepth_ > 0 || tableDone_; }

    void startElement(const char* name, const char** attrs) override {
        const char* ln = localName(name);
        if (tableDepth_ == 0) {
            // Only the tables of a spreadsheet's body are sheets (a text
            // document holds tables too).
            if (same(ln, "automatic-styles")) inAutomaticStyles_ = true;
            else if (inAutomaticStyles_) styles_.element(ln, attrs);
            else if (same(ln, "spreadsheet")) ++spreadsheetDepth_;
            else if (same(ln, "table") && spreadsheetDepth_ > 0) ++tableDepth_;
            return;
        }
        if (same(ln, "table")) {
            ++tableDepth_;
            return;
        }
        if (tableDepth_ != 1) return;
        if (inCell_) {
            if (ignoreDepth_ > 0 || same(ln, "annotation") || same(ln, "frame")) {
                ++ignoreDepth_;  // a comment attached to the cell is not its value
            } else if (same(ln, "p") || same(ln, "h")) {
                if (paragraphs_++ > 0) appendText("\n", 1);
                inParagraph_ = 1;
                spaceDue_ = false;
                atParagraphStart_ = true;
            } else if (inParagraph_ > 0) {
                ++inParagraph_;
                if (same(ln, "s")) {
                    appendSpaces(repeatCount(attributeLocal(attrs, "c")));
                } else if (same(ln, "tab")) {
                    appendText("\t", 1);
                } else if (same(ln, "line-break")) {
                    appendText("\n", 1);
                }
            }
            return;
        }
        if (same(ln, "table-row")) {
            rowRepeat_ = repeatCount(attributeLocal(attrs, "number-rows-repeated"));
            const char* style = attributeLocal(attrs, "default-cell-style-name");
            rowStyle_ = style != nullptr ? style : "";
            column_ = 0;
            rowHasValue_ = false;
            for (auto& p : pending_) p.kind = CellKind::Blank;
            rowTexts_.clear();
        } else if (same(ln, "table-cell") || same(ln, "covered-table-cell")) {
            startCell(attrs);
        } else if (same(ln, "table-column")) {
            const char* style = attributeLocal(attrs, "default-cell-style-name");
            const std::uint64_t repeat = repeatCount(attributeLocal(attrs, "number-columns-repeated"));
            for (std::uint64_t i = 0; i < repeat && columnsSeen_ < columnStyles_.size(); ++i) {
                columnStyles_[columnsSeen_++] = style != nullptr ? style : "";
            }
        }
    }

    void endElement(const char* name) override {
        const char* ln = localName(name);
        if (tableDepth_ == 0) {
            if (same(ln, "automatic-styles")) inAutomaticStyles_ = false;
            else if (same(ln, "spreadsheet")) --spreadsheetDepth_;
            return;
        }
        if (same(ln, "table")) {
            if (--tableDepth_ == 0) {
                tableDone_ = true;
                finish();
            }
            return;
        }
        if (tableDepth_ != 1) return;
        if (inCell_) {
            if (ignoreDepth_ > 0) {
                --ignoreDepth_;
            } else if (inParagraph_ > 0) {
                --inParagraph_;
            } else if (same(ln, "table-cell") || same(ln, "covered-table-cell")) {
                endCell();
            }
            return;
        }
        if (same(ln, "table-row")) endRow();
    }

    // Text counts only inside a paragraph; there, as in any OpenDocument
    // text, a run of white space (the indentation of a pretty-printed file)
    // stands for one space, and none at the start or end of the paragraph.
    // Spaces that count are written as <text:s/>.
    void characters(const char* data, int length) override {
        if (!inCell_ || ignoreDepth_ != 0 || inParagraph_ == 0 || !collect_ || !wantText_) return;
        const char* end = data + length;
        while (data < end) {
            const char* run = data;
            while (data < end && *data != ' ' && *data != '\t' && *data != '\n' && *data != '\r') ++data;
            if (data > run) appendText(run, static_cast<std::size_t>(data - run));
            if (data < end) {
                if (!atParagraphStart_) spaceDue_ = true;
                while (data < end && (*data == ' ' || *data == '\t' || *data == '\n' || *data == '\r')) ++data;
            }
        }
    }

private:
    // A cell waiting for the end of its row. A repeated cell stands for many
    // columns: its text is kept once in rowTexts_ and every column refers to it.
    struct Pending {
        CellKind kind = CellKind::Blank;
        bool isDate = false;
        double number = 0;
        std::uint32_t text = 0;  // index into rowTexts_ (Text and Error)
    };

    void account(std::size_t n) {
        checkCellText(text_.size(), n);
        textTotal_ += n;
        if (textTotal_ > maxTextTotal_) {
            failFormat("The sheet holds more text than can be read (over " + std::to_string(maxTextTotal_ >> 20) +
                       " MB).");
        }
    }
    void flushSpace() {
        atParagraphStart_ = false;
        if (!spaceDue_) return;
        spaceDue_ = false;
        account(1);
        text_ += ' ';
    }
    void appendText(const char* data, std::size_t n) {
        if (!collect_ || !wantText_) return;
        flushSpace();
        account(n);
        text_.append(data, n);
    }
    void appendSpaces(std::uint64_t n) {
        if (!collect_ || !wantText_) return;
        flushSpace();
        account(static_cast<std::size_t>(n));
        text_.append(static_cast<std::size_t>(n), ' ');
    }

    void startCell(const char** attrs) {
        inCell_ = true;
        cellRepeat_ = repeatCount(attributeLocal(attrs, "number-columns-repeated"));
        paragraphs_ = 0;
        ignoreDepth_ = 0;
        inParagraph_ = 0;
        spaceDue_ = false;
        text_.clear();
        collect_ = column_ < grid_.columns();
        wantText_ = false;
        hasType_ = hasString_ = false;
        calcError_ = false;
        for (std::string* v :
             {&type_, &value_, &dateValue_, &timeValue_, &boolValue_, &stringValue_, &style_, &formula_}) {
            v->clear();
        }
        if (!collect_) return;
        for (const char** a = attrs; a[0] != nullptr; a += 2) {
            const char* full = a[0];
            const char* ln = localName(full);
            const bool calcext = std::strncmp(full, "calcext:", 8) == 0;
            if (same(ln, "value-type")) {
                if (calcext) {
                    calcError_ = same(a[1], "error");
                } else {
                    type_ = a[1];
                    hasType_ = true;
                }
            } else if (same(ln, "value")) {
                value_ = a[1];
            } else if (same(ln, "date-value")) {
                dateValue_ = a[1];
            } else if (same(ln, "time-value")) {
                timeValue_ = a[1];
            } else if (same(ln, "boolean-value")) {
                boolValue_ = a[1];
            } else if (same(ln, "string-value")) {
                stringValue_ = a[1];
                hasString_ = true;
            } else if (same(ln, "style-name")) {
                style_ = a[1];
            } else if (same(ln, "formula")) {
                formula_ = a[1];
            }
        }
        // The shown text matters for texts and errors only.
        const bool numeric = type_ == "float" || type_ == "percentage" || type_ == "currency";
        wantText_ = !hasType_ || calcError_ ||
                    (!numeric && type_ != "date" && type_ != "time" && type_ != "boolean" && !hasString_);
    }

    void endCell() {
        inCell_ = false;
        const std::uint64_t first = column_ + 1;
        column_ = first + cellRepeat_ - 1 > kMaxSheetColumns ? kMaxSheetColumns + 1
                                                             : static_cast<std::uint32_t>(first + cellRepeat_ - 1);
        if (!collect_) return;
        Pending cell;
        std::string cellText;
        auto where = [&] {
            return "cell " +
                   cellName(std::min<std::uint32_t>(row_ + 1, kMaxSheetRows), static_cast<std::uint32_t>(first));
        };
        if (calcError_) {
            cell.kind = CellKind::Error;
            cellText = text_.empty() ? std::string("#VALUE!") : std::move(text_);
        } else if (!hasType_) {
            // Empty paragraphs alone leave the cell empty.
            if (text_.find_first_not_of('\n') != std::string::npos) {
                cell.kind = CellKind::Text;
                cellText = std::move(text_);
            }
        } else if (type_ == "float" || type_ == "percentage" || type_ == "currency") {
            if (!parseNumber(value_, cell.number)) {
                failFormat("The sheet has a number that cannot be read in " + where() + ".");
            }
            // Logical values are kept as the numbers 0 and 1: a boolean data
            // style, or a formula that gives a logical value, tells them apart.
            if ((cell.number == 0 || cell.number == 1) && (type_ == "float" || type_ == "percentage") &&
                (styles_.isBoolean(cellStyle(first)) || formulaIsLogical(formula_))) {
                cell.kind = CellKind::Boolean;
            } else {
                cell.kind = CellKind::Number;
            }
        } else if (type_ == "date") {
            if (!parseIsoDate(dateValue_, cell.number)) {
                failFormat("The sheet has a date that cannot be read in " + where() + ".");
            }
            cell.kind = CellKind::Number;
            cell.isDate = true;
        } else if (type_ == "time") {
            if (!parseDuration(timeValue_, cell.number)) {
                failFormat("The sheet has a time that cannot be read in " + where() + ".");
            }
            cell.kind = CellKind::Number;
            cell.isDate = true;
        } else if (type_ == "boolean") {
            cell.kind = CellKind::Boolean;
            cell.number = boolValue_ == "true" || boolValue_ == "1" ? 1 : 0;
        } else {
            cell.kind = CellKind::Text;
            cellText = hasString_ ? std::move(stringValue_) : std::move(text_);
        }
        if (cell.kind == CellKind::Blank) return;
        rowHasValue_ = true;
        if (cell.kind == CellKind::Text || cell.kind == CellKind::Error) {
            cell.text = static_cast<std::uint32_t>(rowTexts_.size());
            rowTexts_.push_back(std::move(cellText));
        }
        const std::uint64_t last = std::min<std::uint64_t>(first + cellRepeat_ - 1, grid_.columns());
        for (std::uint64_t c = first; c <= last; ++c) pending_[c - 1] = cell;
    }

    // The cell's own style, else the row's default, else its column's.
    const std::string& cellStyle(std::uint64_t column) const {
        if (!style_.empty()) return style_;
        if (!rowStyle_.empty()) return rowStyle_;
        return columnStyles_[column - 1];
    }

    void endRow() {
        const std::uint64_t first = static_cast<std::uint64_t>(row_) + 1;
        const std::uint64_t last = std::min<std::uint64_t>(first + rowRepeat_ - 1, kMaxSheetRows);
        row_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(first + rowRepeat_ - 1, kMaxSheetRows));
        if (!rowHasValue_ || first > kMaxSheetRows) return;
        // Each text once into the grid, however many columns and rows repeat it.
        std::vector<SheetGrid::TextRef> texts(rowTexts_.size());
        for (std::size_t t = 0; t < rowTexts_.size(); ++t) texts[t] = grid_.addText(rowTexts_[t]);
        rowTexts_.clear();
        for (std::uint64_t r = first; r <= last; ++r) {
            const auto row = static_cast<std::uint32_t>(r);
            for (std::size_t c = 0; c < pending_.size(); ++c) {
                const Pending& p = pending_[c];
                const auto col = static_cast<std::uint32_t>(c + 1);
                switch (p.kind) {
                case CellKind::Blank: break;
                case CellKind::Text: grid_.setText(row, col, texts[p.text]); break;
                case CellKind::Error: grid_.setError(row, col, texts[p.text]); break;
                case CellKind::Number: grid_.setNumber(row, col, p.number, p.isDate); break;
                case CellKind::Boolean: grid_.setBoolean(row, col, p.number != 0); break;
                }
            }
        }
    }

    SheetGrid& grid_;
    CellStyles& styles_;
    std::vector<Pending> pending_;
    std::vector<std::string> columnStyles_;  // default cell style of the columns kept
    std::size_t columnsSeen_ = 0;
    std::string rowStyle_;
    bool inAutomaticStyles_ = false;
    int spreadsheetDepth_ = 0;
    std::vector<std::string> rowTexts_;
    std::uint64_t maxTextTotal_;
    std::uint64_t textTotal_ = 0;
    int tableDepth_ = 0;
    bool tableDone_ = false;
    std::uint32_t row_ = 0;
    std::uint32_t column_ = 0;
    std::uint64_t rowRepeat_ = 1;
    std::uint64_t cellRepeat_ = 1;
    bool rowHasValue_ = false;
    bool inCell_ = false;
    bool collect_ = false;   // the cell lies in a column kept
    bool wantText_ = false;  // and its shown text is needed
    int paragraphs_ = 0;
    int ignoreDepth_ = 0;
    int inParagraph_ = 0;            // depth within the open paragraph, 0 outside
    bool spaceDue_ = false;          // white space met, written before more text
    bool atParagraphStart_ = false;  // nothing written yet in the paragraph
    std::string text_;
    // Attribute values of the open cell (expat's copies end with the start tag).
    bool hasType_ = false;
    bool hasString_ = false;
    bool calcError_ = false;
    std::string type_, value_, dateValue_, timeValue_, boolValue_, stringValue_, style_, formula_;
};

}  // namespace

std::unique_ptr<SheetGrid> readOds(ZipArchive& zip, std::uint32_t columns, const WorkbookLimits& limits) {
    if (!zip.has("content.xml")) failFormat("The spreadsheet lacks its content part (content.xml).");
    auto grid = std::make_unique<SheetGrid>(columns, limits.maxCells, limits.maxTextBytes);
    grid->setDateSystem(DateSystem::Plain1899);
    CellStyles styles;
    if (zip.has("styles.xml")) {
        StylesHandler stylesHandler(styles);
        parseXmlPart(zip, "styles.xml", stylesHandler);
    }
    // The plain scanner reads what spreadsheet programs write; anything else
    // is read again, from the start, by expat.
    auto handler = std::make_unique<ContentHandler>(*grid, styles, limits.maxTextBytes);
    if (!parsePlainXmlPart(zip, "content.xml", *handler)) {
        grid = std::make_unique<SheetGrid>(columns, limits.maxCells, limits.maxTextBytes);
        grid->setDateSystem(DateSystem::Plain1899);
        handler = std::make_unique<ContentHandler>(*grid, styles, limits.maxTextBytes);
        parseXmlPart(zip, "content.xml", *handler);
    }
    if (!handler->sawTable()) failFormat("The spreadsheet has no sheet.");
    return grid;
}

}  // namespace quarv::sheet
