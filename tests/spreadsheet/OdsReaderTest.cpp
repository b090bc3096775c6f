// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OpenWorkbook.h"
#include "ReaderErrors.h"
#include "TestFiles.h"

namespace quarv {
namespace {

using test::expectBadFormat;
using test::gridRows;
using test::makeOds;

// Splices `attributes` and `inside` into the element as raw text, so callers must pass XML that is
// already escaped (for example `&quot;` inside an attribute value).
std::string cell(const std::string& attributes, const std::string& inside = {}) {
    return "<table:table-cell " + attributes + ">" + inside + "</table:table-cell>";
}
// Row attributes such as `table:number-rows-repeated` go in `attributes`; `cells` is the
// concatenated output of `cell`.
std::string row(const std::string& cells, const std::string& attributes = {}) {
    return "<table:table-row " + attributes + ">" + cells + "</table:table-row>";
}

TEST(OdsReader, ReadsEachValueType) {
    // The leading column declaration repeats 16384 times but holds no cell, so it must not widen
    // the rows: each expected row still has exactly three values.
    const std::string rows =
        "<table:table-column table:number-columns-repeated=\"16384\"/>" +
        row(cell("office:value-type=\"float\" office:value=\"1234.5\"", "<text:p>1,234.50</text:p>") +
            cell("office:value-type=\"percentage\" office:value=\"0.25\"", "<text:p>25%</text:p>") +
            cell("office:value-type=\"currency\" office:currency=\"EUR\" office:value=\"-7\"", "<text:p>-7 €</text:p>")) +
        row(cell("office:value-type=\"date\" office:date-value=\"2024-12-31\"") +
            cell("office:value-type=\"date\" office:date-value=\"2024-06-01T13:45:00\"") +
            cell("office:value-type=\"time\" office:time-value=\"PT13H45M00S\"")) +
        row(cell("office:value-type=\"boolean\" office:boolean-value=\"true\"") +
            cell("office:value-type=\"boolean\" office:boolean-value=\"false\"") +
            // A logical formula result kept as a number shown as TRUE.
            cell("table:formula=\"of:=TRUE()\" office:value-type=\"float\" office:value=\"1\"", "<text:p>TRUE</text:p>")) +
        row(cell("office:value-type=\"string\"",
                 "<text:p>a<text:s text:c=\"3\"/>b<text:span text:style-name=\"T1\">c</text:span><text:tab/>d</text:p>"
                 "<text:p>second</text:p><office:annotation><text:p>a comment</text:p></office:annotation>") +
            cell("table:formula=\"of:=&quot;x&quot;\" office:value-type=\"string\" office:string-value=\"from formula\"",
                 "<text:p>shown</text:p>") +
            cell("table:formula=\"of:=1/0\" office:value-type=\"float\" office:value=\"\" calcext:value-type=\"error\"",
                 "<text:p>#DIV/0!</text:p>"));
    auto grid = openWorkbookBytes(makeOds(rows), 3);
    // Rows are joined with '|'. Where a cell has both a value attribute and displayed text, the
    // attribute wins, so "1,234.50" reads as 1234.5. In the string cell, `text:s c=3` becomes
    // three spaces, span text stays inline, `text:tab` becomes a tab, a second paragraph follows a
    // newline and the annotation is dropped. The string formula yields its string-value rather
    // than "shown". The error cell keeps its displayed "#DIV/0!".
    const std::vector<std::string> expected = {
        "1234.5|0.25|-7",
        "2024-12-31|2024-06-01 13:45:00|13:45:00",
        "True|False|True",
        "a   bc\td\nsecond|from formula|#DIV/0!",
    };
    EXPECT_EQ(gridRows(*grid), expected);
    // Cell indices here are 1-based. Row 3, column 3 is the TRUE() formula stored as float 1,
    // which must still report Boolean.
    EXPECT_EQ(grid->cell(3, 3).kind, CellKind::Boolean);
    // Row 4, column 3 has an empty office:value and calcext error type. It must come out as Error,
    // not fail as a bad number.
    EXPECT_EQ(grid->cell(4, 3).kind, CellKind::Error);
}

// Row 1 holds 5 in columns 1–2, a covered cell left blank in column 3 and "z" in column 4. Rows
// 2–4 hold "r". The grouped block makes rows 5 to 1048004 blank, "last" lands on 1 + 3 + 1048000 +
// 1 = 1048005, and a final blank block follows.
TEST(OdsReader, ExpandsRepeatedRowsAndColumnsWithinBounds) {
    const std::string rows =
        row(cell("table:number-columns-repeated=\"2\" office:value-type=\"float\" office:value=\"5\"") +
            "<table:covered-table-cell/>" + cell("office:value-type=\"string\"", "<text:p>z</text:p>") +
            cell("table:number-columns-repeated=\"16380\"")) +
        row(cell("office:value-type=\"string\"", "<text:p>r</text:p>"), "table:number-rows-repeated=\"3\"") +
        "<table:table-row-group>" + row(cell("table:number-columns-repeated=\"1024\""), "table:number-rows-repeated=\"1048000\"") +
        "</table:table-row-group>" +
        row(cell("office:value-type=\"string\"", "<text:p>last</text:p>")) +
        row(cell("table:number-columns-repeated=\"16384\""), "table:number-rows-repeated=\"1048576\"");
    auto grid = openWorkbookBytes(makeOds(rows), 4);
    // The trailing 1048576 blank rows raise neither lastRow nor an error, even though with them
    // the sheet would run past row 1048576.
    ASSERT_EQ(grid->lastRow(), 1048005u);
    // Dates render through the grid's own date system, so the helper passes it along with each
    // cell.
    auto text = [&](std::uint32_t r, std::uint32_t c) { return cellText(grid->cell(r, c), grid->dateSystem()); };
    EXPECT_EQ(text(1, 1) + "|" + text(1, 2) + "|" + text(1, 3) + "|" + text(1, 4), "5|5||z");
    EXPECT_EQ(text(2, 1), "r");
    EXPECT_EQ(text(4, 1), "r");
    // Row 5 is the first row of the grouped blank block.
    EXPECT_EQ(grid->cell(5, 1).kind, CellKind::Blank);
    EXPECT_EQ(text(1048005, 1), "last");
}

// One cell repeated over 1000000 rows would give 1000000 cells against a limit of 1000. It must be
// refused by count with "more cells", not expanded.
TEST(OdsReader, RefusesRepeatedCellsBeyondTheCellLimit) {
    WorkbookLimits limits;
    limits.maxCells = 1000;
    expectBadFormat(makeOds(row(cell("office:value-type=\"float\" office:value=\"1\""),
                                "table:number-rows-repeated=\"1000000\"")),
                    "more cells", 2, limits);
}

TEST(OdsReader, RefusesBadContent) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* fragment;
    };
    // Each case must fail with its fragment in the message. Two text:s runs of 1000000 spaces make
    // 2000000 bytes, over the limit set below. The DOCTYPE case must be refused before its entity
    // is expanded. A content.xml with no table yields "no sheet".
    const std::vector<Case> cases = {
        {"number that is not one", makeOds(row(cell("office:value-type=\"float\" office:value=\"abc\""))), "number"},
        {"date that is not one", makeOds(row(cell("office:value-type=\"date\" office:date-value=\"31/12/2024\""))),
         "date"},
        {"huge spaces", makeOds(row(cell("office:value-type=\"string\"", std::string("<text:p>") + "<text:s text:c=\"1000000\"/><text:s text:c=\"1000000\"/></text:p>"))),
         "more text"},
        {"no content", test::makeZip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}}),
         "content.xml"},
        {"doctype", test::makeZip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                    {"content.xml", "<!DOCTYPE x [<!ENTITY e SYSTEM \"/etc/passwd\">]><x>&e;</x>"}}),
         "DOCTYPE"},
        {"no table", test::makeZip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                     {"content.xml", "<office:document-content/>"}}),
         "no sheet"},
    };
    WorkbookLimits limits;
    // 1u << 20 is 1048576 bytes, under the 2000000 spaces of the "huge spaces" case.
    limits.maxTextBytes = 1u << 20;
    for (const auto& c : cases) {
        // The case name appears in any failure raised inside this iteration.
        SCOPED_TRACE(c.name);
        expectBadFormat(c.bytes, c.fragment, 3, limits);
    }
}

}  // namespace
}  // namespace quarv
