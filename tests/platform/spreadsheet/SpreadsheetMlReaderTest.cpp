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

// An XML Spreadsheet 2003 workbook as Excel writes it: `styles` (the inside
// of <Styles>), then a first worksheet whose table holds `rows`, then a
// second worksheet.
std::string xmlWorkbook(const std::string& rows, const std::string& styles = {}, const std::string& settings = {}) {
    // `settings` lands inside ExcelWorkbook, as "<Date1904/>" does below, and `rows` follows a
    // single Column element. The second sheet, "Segunda", holds "other", which no expected grid
    // contains, so these tests require that only the first sheet is read.
    return "<?xml version=\"1.0\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
           "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\n"
           " xmlns:o=\"urn:schemas-microsoft-com:office:office\" xmlns:x=\"urn:schemas-microsoft-com:office:excel\"\n"
           " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\" "
           "xmlns:html=\"http://www.w3.org/TR/REC-html40\">\n"
           " <ExcelWorkbook xmlns=\"urn:schemas-microsoft-com:office:excel\">" +
           settings +
           "</ExcelWorkbook>\n"
           " <Styles>\n  <Style ss:ID=\"Default\" ss:Name=\"Normal\"><Alignment ss:Vertical=\"Bottom\"/></Style>\n" +
           styles + " </Styles>\n <Worksheet ss:Name=\"Primeira\">\n  <Table ss:ExpandedColumnCount=\"4\">\n" +
           "   <Column ss:Width=\"60\"/>\n" + rows +
           "  </Table>\n  <WorksheetOptions xmlns=\"urn:schemas-microsoft-com:office:excel\"/>\n </Worksheet>\n"
           " <Worksheet ss:Name=\"Segunda\"><Table><Row><Cell><Data ss:Type=\"String\">other</Data></Cell></Row>"
           "</Table></Worksheet>\n</Workbook>\n";
}

// Positions follow the XML rather than the order of the cells. MergeAcross="1" puts its text in B
// and leaves C empty, so 1234.5 lands in D. Row Index="3" leaves row 2 as "|||", and Cell
// Index="2" starts at B. Span="1" makes the fourth row stand for rows 4 and 5, so the next Row
// becomes row 6. In row 6, only the Data element gives the value: HTML markup inside it is dropped
// to "rich text", spaces are kept, and Comment data is ignored.
TEST(SpreadsheetMlReader, ReadsTypedCellsAtTheirPositions) {
    // Styles decide how numbers are shown. s21 gives a bare date, and s22 gives date and time, as
    // in "2024-06-01 13:45:00". s23's currency format still shows "-7". s24 sets no number format
    // of its own but inherits Short Date through ss:Parent, so 45658 reads as 2025-01-01.
    const std::string styles =
        "  <Style ss:ID=\"s21\"><NumberFormat ss:Format=\"Short Date\"/></Style>\n"
        "  <Style ss:ID=\"s22\"><NumberFormat ss:Format=\"yyyy\\-mm\\-dd\\ hh:mm\"/></Style>\n"
        "  <Style ss:ID=\"s23\"><NumberFormat ss:Format=\"#,##0.00\\ &quot;€&quot;\"/></Style>\n"
        "  <Style ss:ID=\"s24\" ss:Parent=\"s21\"><Font ss:Bold=\"1\"/></Style>\n";
    const std::string rows =
        "   <Row>\n    <Cell><Data ss:Type=\"String\">Código</Data></Cell>\n"
        "    <Cell ss:MergeAcross=\"1\"><Data ss:Type=\"String\">spans B and C</Data></Cell>\n"
        "    <Cell><Data ss:Type=\"Number\">1234.5</Data></Cell>\n   </Row>\n"
        // Row 2 is left out; row 3 starts at column 2.
        "   <Row ss:Index=\"3\">\n    <Cell ss:Index=\"2\" ss:StyleID=\"s21\"><Data ss:Type=\"DateTime\">"
        "2024-12-31T00:00:00.000</Data></Cell>\n"
        "    <Cell ss:StyleID=\"s22\"><Data ss:Type=\"Number\">45444.5729166667</Data></Cell>\n"
        "    <Cell ss:StyleID=\"s23\"><Data ss:Type=\"Number\">-7</Data></Cell>\n   </Row>\n"
        // Row 4 stands for itself and the row after it.
        "   <Row ss:Span=\"1\"><Cell ss:Formula=\"=TRUE()\"><Data ss:Type=\"Boolean\">1</Data></Cell>"
        "<Cell><Data ss:Type=\"Boolean\">0</Data></Cell><Cell ss:Formula=\"=1/0\"><Data ss:Type=\"Error\">#DIV/0!"
        "</Data></Cell><Cell ss:StyleID=\"s24\"><Data ss:Type=\"Number\">45658</Data></Cell></Row>\n"
        "   <Row><Cell><ss:Data ss:Type=\"String\" xmlns=\"http://www.w3.org/TR/REC-html40\"><B>rich</B> "
        "<Font html:Color=\"#FF0000\">text</Font></ss:Data></Cell>"
        "<Cell><Data ss:Type=\"String\">  spaces  </Data><Comment><Data>not the value</Data></Comment></Cell>"
        "<Cell><Data ss:Type=\"DateTime\">1900-01-01T12:00:00.000</Data></Cell></Row>\n";
    auto grid = openWorkbookBytes(xmlWorkbook(rows, styles), 4);
    const std::vector<std::string> expected = {
        "Código|spans B and C||1234.5",  "|||", "|2024-12-31|2024-06-01 13:45:00|-7",
        "True|False|#DIV/0!|2025-01-01", "|||", "rich text|  spaces  |1900-01-01 12:00:00|",
    };
    EXPECT_EQ(gridRows(*grid), expected);
    // cell takes a 1-based row and column. (4, 3) is the #DIV/0! cell, kept as an Error, and (3,
    // 4) is -7, still a Number under its currency style.
    EXPECT_EQ(grid->cell(4, 3).kind, CellKind::Error);
    EXPECT_EQ(grid->cell(3, 4).kind, CellKind::Number);
}

// With <Date1904/>, a DateTime literal is still read as written, while the Number 1 under a date
// style becomes 1904-01-02.
TEST(SpreadsheetMlReader, ReadsDatesOfThe1904System) {
    auto grid = openWorkbookBytes(
        xmlWorkbook("<Row><Cell><Data ss:Type=\"DateTime\">2024-12-31T00:00:00.000</Data></Cell>"
                    "<Cell ss:StyleID=\"d\"><Data ss:Type=\"Number\">1</Data></Cell></Row>",
                    "<Style ss:ID=\"d\"><NumberFormat ss:Format=\"General Date\"/></Style>", "<Date1904/>"),
        2);
    EXPECT_EQ(gridRows(*grid), std::vector<std::string>{"2024-12-31|1904-01-02"});
}

// Every case must fail with error 321 and a description holding the fragment. The row and column
// cases are each one past 1048576 rows and 16384 columns. The DOCTYPE case declares an external
// entity and must be refused by name. The not well-formed case is the workbook cut off after 700
// characters.
TEST(SpreadsheetMlReader, RefusesBadDocuments) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* fragment;
    };
    const std::vector<Case> cases = {
        {"number that is not one", xmlWorkbook("<Row><Cell><Data ss:Type=\"Number\">abc</Data></Cell></Row>"),
         "number"},
        {"date that is not one", xmlWorkbook("<Row><Cell><Data ss:Type=\"DateTime\">31/12</Data></Cell></Row>"),
         "date"},
        {"row beyond the sheet", xmlWorkbook("<Row ss:Index=\"1048577\"/>"), "beyond the last cell"},
        {"column beyond the sheet", xmlWorkbook("<Row><Cell ss:Index=\"16385\"/></Row>"), "beyond the last cell"},
        {"doctype",
         "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
         "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\">&e;</Workbook>",
         "DOCTYPE"},
        {"not well-formed", xmlWorkbook("<Row><Cell>").substr(0, 700), "not well-formed"},
        {"no sheet", "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"/>", "no sheet"},
        {"other root", "<Document xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"/>", "not an XML Spreadsheet"},
        {"other XML", "<?xml version=\"1.0\"?><html><body/></html>", "not a workbook"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The defaults apply here: three columns, default limits and no user fragment, so only the
        // error number and the description are checked.
        expectBadFormat(c.bytes, c.fragment);
    }
}

}  // namespace
}  // namespace quarv
