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

// Inserts the attributes as written, so callers supply the quotes and entities such as &quot;
// themselves.
std::string cell(const std::string& attributes, const std::string& inside = {}) {
    return "<table:table-cell " + attributes + ">" + inside + "</table:table-cell>";
}
// With no attributes the tag keeps a trailing space, as "<table:table-row >".
std::string row(const std::string& cells, const std::string& attributes = {}) {
    return "<table:table-row " + attributes + ">" + cells + "</table:table-row>";
}

TEST(OdsReader, ReadsEachValueType) {
    // The first column element covers all 16384 columns. A date with a time loses its T, and
    // PT13H45M00S becomes 13:45:00. In a string cell, text:s c=3 gives three spaces, span text is
    // kept, text:tab gives a tab, paragraphs join with a newline and the annotation is dropped. A
    // string formula yields office:string-value, and an error result keeps its shown #DIV/0!.
    const std::string rows =
        "<table:table-column table:number-columns-repeated=\"16384\"/>" +
        row(cell("office:value-type=\"float\" office:value=\"1234.5\"", "<text:p>1,234.50</text:p>") +
            cell("office:value-type=\"percentage\" office:value=\"0.25\"", "<text:p>25%</text:p>") +
            cell("office:value-type=\"currency\" office:currency=\"EUR\" office:value=\"-7\"",
                 "<text:p>-7 €</text:p>")) +
        row(cell("office:value-type=\"date\" office:date-value=\"2024-12-31\"") +
            cell("office:value-type=\"date\" office:date-value=\"2024-06-01T13:45:00\"") +
            cell("office:value-type=\"time\" office:time-value=\"PT13H45M00S\"")) +
        row(cell("office:value-type=\"boolean\" office:boolean-value=\"true\"") +
            cell("office:value-type=\"boolean\" office:boolean-value=\"false\"") +
            // A logical formula result kept as a number shown as TRUE.
            cell("table:formula=\"of:=TRUE()\" office:value-type=\"float\" office:value=\"1\"",
                 "<text:p>TRUE</text:p>")) +
        row(cell("office:value-type=\"string\"",
                 "<text:p>a<text:s text:c=\"3\"/>b<text:span text:style-name=\"T1\">c</text:span><text:tab/>d</text:p>"
                 "<text:p>second</text:p><office:annotation><text:p>a comment</text:p></office:annotation>") +
            cell(
                "table:formula=\"of:=&quot;x&quot;\" office:value-type=\"string\" office:string-value=\"from formula\"",
                "<text:p>shown</text:p>") +
            cell("table:formula=\"of:=1/0\" office:value-type=\"float\" office:value=\"\" calcext:value-type=\"error\"",
                 "<text:p>#DIV/0!</text:p>"));
    // Three columns match the widest row.
    auto grid = openWorkbookBytes(makeOds(rows), 3);
    const std::vector<std::string> expected = {
        "1234.5|0.25|-7",
        "2024-12-31|2024-06-01 13:45:00|13:45:00",
        "True|False|True",
        "a   bc\td\nsecond|from formula|#DIV/0!",
    };
    // Logical values print as True and False whatever the shown text.
    EXPECT_EQ(gridRows(*grid), expected);
    // The TRUE() formula, stored as the float 1, becomes a Boolean rather than a Number.
    EXPECT_EQ(grid->cell(3, 3).kind, CellKind::Boolean);
    // The error result is of Error kind even though its office:value is empty.
    EXPECT_EQ(grid->cell(4, 3).kind, CellKind::Error);
}

// Row 1 holds two cells of 5, a covered cell read as empty, z, then 16380 empty cells, 16384 in
// all. Row 2 repeated three times fills rows 2 to 4. The group adds 1048000 empty rows, 5 to
// 1048004, so "last" lands on row 1048005. The final 1048576 empty rows would reach past the last
// sheet row but, holding nothing, leave lastRow at 1048005.
TEST(OdsReader, ExpandsRepeatedRowsAndColumnsWithinBounds) {
    const std::string rows =
        row(cell("table:number-columns-repeated=\"2\" office:value-type=\"float\" office:value=\"5\"") +
            "<table:covered-table-cell/>" + cell("office:value-type=\"string\"", "<text:p>z</text:p>") +
            cell("table:number-columns-repeated=\"16380\"")) +
        row(cell("office:value-type=\"string\"", "<text:p>r</text:p>"), "table:number-rows-repeated=\"3\"") +
        "<table:table-row-group>" +
        row(cell("table:number-columns-repeated=\"1024\""), "table:number-rows-repeated=\"1048000\"") +
        "</table:table-row-group>" + row(cell("office:value-type=\"string\"", "<text:p>last</text:p>")) +
        row(cell("table:number-columns-repeated=\"16384\""), "table:number-rows-repeated=\"1048576\"");
    // Four columns reach the z in row 1.
    auto grid = openWorkbookBytes(makeOds(rows), 4);
    // ASSERT stops the test before the lookups below if the rows were not counted as traced.
    ASSERT_EQ(grid->lastRow(), 1048005u);
    auto text = [&](std::uint32_t r, std::uint32_t c) { return cellText(grid->cell(r, c), grid->dateSystem()); };
    EXPECT_EQ(text(1, 1) + "|" + text(1, 2) + "|" + text(1, 3) + "|" + text(1, 4), "5|5||z");
    EXPECT_EQ(text(2, 1), "r");
    EXPECT_EQ(text(4, 1), "r");
    // Row 5 is the first of the grouped empty rows, so its cell is Blank, not empty text.
    EXPECT_EQ(grid->cell(5, 1).kind, CellKind::Blank);
    EXPECT_EQ(text(1048005, 1), "last");
}

TEST(OdsReader, RefusesRepeatedCellsBeyondTheCellLimit) {
    // One value repeated over 1000000 rows is at least 1000000 cells, far above the limit of 1000,
    // so the file is refused rather than expanded.
    WorkbookLimits limits;
    limits.maxCells = 1000;
    expectBadFormat(
        makeOds(row(cell("office:value-type=\"float\" office:value=\"1\""), "table:number-rows-repeated=\"1000000\"")),
        "more cells", 2, limits);
}

TEST(OdsReader, RefusesBadContent) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* fragment;
    };
    // Each case pairs bytes with a fragment the error must contain. The cases cover a float or
    // date attribute that does not parse, a package without content.xml, content whose DOCTYPE
    // declares an external entity, and content with no table.
    const std::vector<Case> cases = {
        {"number that is not one", makeOds(row(cell("office:value-type=\"float\" office:value=\"abc\""))), "number"},
        {"date that is not one", makeOds(row(cell("office:value-type=\"date\" office:date-value=\"31/12/2024\""))),
         "date"},
        {"huge spaces",
         makeOds(
             row(cell("office:value-type=\"string\"",
                      std::string("<text:p>") + "<text:s text:c=\"1000000\"/><text:s text:c=\"1000000\"/></text:p>"))),
         "more text"},
        {"no content", test::makeZip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}}), "content.xml"},
        {"doctype",
         test::makeZip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                        {"content.xml", "<!DOCTYPE x [<!ENTITY e SYSTEM \"/etc/passwd\">]><x>&e;</x>"}}),
         "DOCTYPE"},
        {"no table",
         test::makeZip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                        {"content.xml", "<office:document-content/>"}}),
         "no sheet"},
    };
    // The text limit is 1048576 bytes. One text:s of 1000000 spaces fits, but the two together
    // make 2000000, so the "huge spaces" cell is refused on their sum.
    WorkbookLimits limits;
    limits.maxTextBytes = 1u << 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectBadFormat(c.bytes, c.fragment, 3, limits);
    }
}

// Indentation around Name is dropped, and a line break with indentation before a span gives one
// space. A text:s adds a space to the single one before it, so "x <text:s/>y" gives two.
// Paragraphs holding only spaces, or nothing, give no text.
TEST(OdsReader, KeepsOnlyTheTextOfParagraphsWithWhiteSpaceCollapsed) {
    // As a pretty-printing tool writes it: indentation between every element.
    const std::string rows =
        "\n    <table:table-row>\n      "
        "<table:table-cell office:value-type=\"string\">\n        <text:p>\n          Name\n        </text:p>\n      "
        "</table:table-cell>\n      "
        "<table:table-cell>\n        <text:p>a\n   <text:span>b</text:span>\n </text:p>\n      </table:table-cell>\n   "
        "   "
        "<table:table-cell office:value-type=\"string\"><text:p>x <text:s/>y</text:p><text:p>  second </text:p>"
        "</table:table-cell>\n    </table:table-row>\n    "
        "<table:table-row>\n      <table:table-cell>\n        <text:p/>\n      </table:table-cell>\n      "
        "<table:table-cell><text:p/><text:p>  </text:p></table:table-cell>\n    </table:table-row>\n    "
        "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"3\">\n  <text:p>3</text:p>\n"
        "</table:table-cell></table:table-row>\n";
    // Row 3 has its float 3 in column 1, so the empty row before it stays in the grid as "||".
    auto grid = openWorkbookBytes(makeOds(rows), 3);
    const std::vector<std::string> expected = {"Name|a b|x  y\nsecond", "||", "3||"};
    EXPECT_EQ(gridRows(*grid), expected);
    // The row of empty paragraphs is empty: it ends the data.
    EXPECT_EQ(grid->cell(2, 1).kind, CellKind::Blank);
    EXPECT_EQ(grid->cell(2, 2).kind, CellKind::Blank);
}

TEST(OdsReader, TellsLogicalValuesByDataStyleOrFormulaNotByShownText) {
    // N98 is a boolean data style among the common styles, reached by ce2 through its parent
    // Logisch. N99 is a boolean style set on ce1 directly, and ce3 uses the number style N2.
    test::OdsExtras extras;
    extras.commonStyles =
        "<number:boolean-style style:name=\"N98\"><number:boolean/></number:boolean-style>"
        "<style:style style:name=\"Default\" style:family=\"table-cell\"/>"
        "<style:style style:name=\"Logisch\" style:family=\"table-cell\" style:data-style-name=\"N98\"/>";
    extras.automaticStyles =
        "<number:boolean-style style:name=\"N99\"><number:boolean/></number:boolean-style>"
        "<number:number-style style:name=\"N2\"><number:number/></number:number-style>"
        "<style:style style:name=\"ce1\" style:family=\"table-cell\" style:parent-style-name=\"Default\" "
        "style:data-style-name=\"N99\"/>"
        "<style:style style:name=\"ce2\" style:family=\"table-cell\" style:parent-style-name=\"Logisch\"/>"
        "<style:style style:name=\"ce3\" style:family=\"table-cell\" style:data-style-name=\"N2\"/>";
    struct Case {
        const char* what;
        std::string cell;
        const char* expected;
    };
    // Builds a float cell whose shown text differs from its value, so only a style or a formula
    // can make it logical.
    auto number = [](const std::string& value, const std::string& more, const std::string& shown) {
        return cell("office:value-type=\"float\" office:value=\"" + value + "\" " + more,
                    "<text:p>" + shown + "</text:p>");
    };
    // A float 1 or 0 becomes True or False through a boolean data style or a formula with a
    // logical result: a comparison, NOT, or AND in any case. It stays a number with no such style,
    // with a number style, when "=" sits inside a text literal, when a logical function feeds
    // arithmetic, or when a boolean style is on the value 2.
    const std::vector<Case> cases = {
        {"boolean data style of the cell's own style", number("1", "table:style-name=\"ce1\"", "WAHR"), "True"},
        {"the column's default style", cell("") + number("0", "", "FAUX"), "|False"},
        {"a data style inherited from a common style", number("1", "table:style-name=\"ce2\"", "VERO"), "True"},
        {"a comparison", number("1", "table:formula=\"of:=[.A1]&gt;0\"", "VRAI"), "True"},
        {"a logical function", number("0", "table:formula=\"of:=NOT([.A1])\"", "FALSCH"), "False"},
        {"logical function spelled in lower case", number("1", "table:formula=\"of:=and(1;1)\"", "x"), "True"},
        {"a number shown as TRUE", number("1", "", "TRUE"), "1"},
        {"a number style", number("1", "table:style-name=\"ce3\"", "VERDADEIRO"), "1"},
        {"an equals sign inside a text literal", number("1", "table:formula=\"of:=LEN(&quot;a=b&quot;)-2\"", "1"), "1"},
        {"a logical function inside arithmetic", number("1", "table:formula=\"of:=TRUE()+0\"", "1"), "1"},
        {"a boolean style on another number", number("2", "table:style-name=\"ce1\"", "2"), "2"},
        {"a boolean value type",
         cell("office:value-type=\"boolean\" office:boolean-value=\"false\"", "<text:p>FALSO</text:p>"), "False"},
    };
    // Column 1 defaults to Default, column 2 to the boolean style ce1, and the other 16382 to
    // Default, 16384 in all.
    const std::string columns =
        "<table:table-column table:default-cell-style-name=\"Default\"/>"
        "<table:table-column table:default-cell-style-name=\"ce1\"/>"
        "<table:table-column table:number-columns-repeated=\"16382\" table:default-cell-style-name=\"Default\"/>";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the column-default case starts its expected text with '|', because of the empty
        // cell before its value, so it asks for two columns while every other case asks for one.
        auto grid = openWorkbookBytes(makeOds(columns + row(c.cell), extras), 1 + (c.expected[0] == '|'));
        EXPECT_EQ(gridRows(*grid).at(0), c.expected);
    }
    // A cell's own style wins over its column's (column 2 shows logical values).
    auto grid =
        openWorkbookBytes(makeOds(columns + row(cell("") + number("1", "table:style-name=\"ce3\"", "1")), extras), 2);
    EXPECT_EQ(grid->cell(1, 2).kind, CellKind::Number);
}

TEST(OdsReader, RecognisesAPackageByItsManifestOrContent) {
    const std::string rows = row(cell("office:value-type=\"string\"", "<text:p>here</text:p>"));
    // The chart entry comes before the root entry "/", so the package kind is taken from the
    // root's media type, not from the first entry listed.
    auto manifest = [](const std::string& type) {
        return "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
               "<manifest:file-entry manifest:full-path=\"Object 1/\" "
               "manifest:media-type=\"application/vnd.oasis.opendocument.chart\"/>"
               "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.3\" manifest:media-type=\"" +
               type + "\"/></manifest:manifest>";
    };
    // Both variants drop the mimetype file. byManifest declares a spreadsheet in its manifest, and
    // byContent sets no manifest of its own.
    test::OdsExtras byManifest;
    byManifest.mimetype = false;
    byManifest.manifest = manifest("application/vnd.oasis.opendocument.spreadsheet");
    test::OdsExtras byContent;
    byContent.mimetype = false;
    for (const auto* extras : {&byManifest, &byContent}) {
        auto grid = openWorkbookBytes(makeOds(rows, *extras), 1);
        EXPECT_EQ(gridRows(*grid), std::vector<std::string>{"here"});
    }
    // A text media type in the manifest is refused even though the content holds a table.
    test::OdsExtras text = byManifest;
    text.manifest = manifest("application/vnd.oasis.opendocument.text");
    text.body = "text";
    expectBadFormat(makeOds(rows, text), "not a spreadsheet");
    // Without mimetype nor manifest, the tables of a text document are no sheets.
    test::OdsExtras textByContent = byContent;
    textByContent.body = "text";
    expectBadFormat(makeOds(rows, textByContent), "no sheet");
}

}  // namespace
}  // namespace quarv
