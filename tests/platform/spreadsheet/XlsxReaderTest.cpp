// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "OpenWorkbook.h"
#include "ReaderErrors.h"
#include "TestFiles.h"

namespace quarv {
namespace {

using test::expectBadFormat;
using test::gridRows;
using test::makeXlsx;
using test::makeZip;

// This opens a shared strings table in the main namespace; each case appends its <si> items and
// the closing tag.
const std::string kSst = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
// The cell XFs by index are 0 general, 1 built-in date 14, 2 the custom format 164 with escaped
// dashes and space, and 3 built-in format 4. A cell's s attribute picks one of them.
const std::string kStyles =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy\\-mm\\-dd\\ hh:mm\"/></numFmts>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"
    "<cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"4\"/></cellXfs>"
    "</styleSheet>";

TEST(XlsxReader, ReadsEachKindOfCell) {
    // The second item's runs join as "rich ", keeping the preserved trailing space and dropping
    // the phonetic run. In the third item, _x000D_ becomes a carriage return.
    const std::string strings = kSst +
                                "<si><t>plain</t></si>"
                                "<si><r><t>ri</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\">ch </t></r>"
                                "<rPh sb=\"0\" eb=\"1\"><t>PHONETIC</t></rPh></si>"
                                "<si><t>a_x000D_b</t></si></sst>";
    // Style 1 turns 45657 into 2024-12-31, and style 2 turns 45444.5729166667 into 2024-06-01
    // 13:45:00. Style 3 leaves 1234.5 as it is, and t="d" gives back its ISO text as a date and
    // time. The first unnumbered row becomes row 5, with its cell in A5; in the next row the empty
    // <c/> takes A6, so the 2 lands in B6.
    const std::string data =
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" "
        "t=\"s\"><v>2</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><r><t>in</t></r><r><t>line</t></r></is></c>"
        "<c r=\"B2\" t=\"str\"><f>A1&amp;\"\"</f><v>formula text</v></c><c r=\"C2\" t=\"b\"><v>1</v></c></row>"
        "<row r=\"3\"><c r=\"A3\" t=\"e\"><f>NA()</f><v>#N/A</v></c><c r=\"B3\" s=\"1\"><v>45657</v></c>"
        "<c r=\"C3\" s=\"2\"><v>45444.5729166667</v></c></row>"
        "<row r=\"4\"><c r=\"A4\" s=\"3\"><v>1234.5</v></c><c r=\"B4\" t=\"d\"><v>2024-12-31T13:45:00</v></c>"
        "<c r=\"C4\"><f>1+1</f></c></row>"
        // Cells and rows without a reference follow the one before.
        "<row><c><v>1</v></c><c r=\"C5\"><v>3</v></c></row><row><c/><c><v>2</v></c></row>";
    // Three columns are kept, which is exactly the widest row, up to C.
    auto grid = openWorkbookBytes(makeXlsx(data, strings, kStyles), 3);
    const std::vector<std::string> expected = {
        "plain|rich |a\rb",
        "inline|formula text|True",
        "#N/A|2024-12-31|2024-06-01 13:45:00",
        "1234.5|2024-12-31 13:45:00|",  // a formula never calculated is blank
        "1||3",
        "|2|",
    };
    EXPECT_EQ(gridRows(*grid), expected);
    // Positions are one-based. (3, 1) is A3, kept as an error rather than text. (4, 3) is C4, a
    // formula with no value.
    EXPECT_EQ(grid->cell(3, 1).kind, CellKind::Error);
    EXPECT_EQ(grid->cell(4, 3).kind, CellKind::Blank);
}

TEST(XlsxReader, ReadsPartsThatWriteTheirNamespaceWithAPrefix) {
    // Some writers put every element of the main namespace under a prefix (x:row, x:c).
    const std::string ns = "xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    // The package has no [Content_Types].xml or _rels/.rels, and its relationship types have only
    // a short prefix before worksheet and sharedStrings, yet all three cells still read.
    const std::string bytes = makeZip({
        {"xl/workbook.xml", "<x:workbook " + ns +
                                " xmlns:r=\"r\"><x:sheets><x:sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
                                "</x:sheets></x:workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"rId1\" Type=\"t/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"t/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
        {"xl/sharedStrings.xml", "<x:sst " + ns + "><x:si><x:t>shared</x:t></x:si></x:sst>"},
        {"xl/worksheets/sheet1.xml",
         "<x:worksheet " + ns +
             "><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"s\"><x:v>0</x:v></x:c>"
             "<x:c r=\"B1\"><x:v>7</x:v></x:c><x:c r=\"C1\" t=\"inlineStr\"><x:is><x:t>in</x:t></x:is></x:c>"
             "</x:row></x:sheetData></x:worksheet>"},
    });
    auto grid = openWorkbookBytes(bytes, 3);
    EXPECT_EQ(gridRows(*grid), std::vector<std::string>{"shared|7|in"});
}

TEST(XlsxReader, ReadsDatesOfThe1904System) {
    // Under date1904, 44195 with date style 1 gives 2024-12-31. The same date in the 1900 system
    // is 45657, as in ReadsEachKindOfCell, a gap of 1462 days.
    auto grid = openWorkbookBytes(
        makeXlsx("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>44195</v></c></row>", {}, kStyles, "date1904=\"1\""), 1);
    EXPECT_EQ(gridRows(*grid), std::vector<std::string>{"2024-12-31"});
}

TEST(XlsxReader, DropsCellsBeyondTheColumnsKept) {
    std::string row = "<row r=\"1\">";
    // None of the 2000 cells has a reference, so each one follows the one before. With two columns
    // kept, only 1 and 2 remain.
    for (int c = 1; c <= 2000; ++c) row += "<c><v>" + std::to_string(c) + "</v></c>";
    row += "</row>";
    auto grid = openWorkbookBytes(makeXlsx(row), 2);
    EXPECT_EQ(gridRows(*grid), std::vector<std::string>{"1|2"});
}

TEST(XlsxReader, RefusesBadSheets) {
    struct Case {
        const char* name;
        std::string sheetData;
        std::string strings;
        const char* fragment;
    };
    // Index 1 is past a one-string table. -1 and 0.5 must be quoted as written. XFE is one column
    // past XFD, and 1048577 is one row past the last. The twenty-digit row number exceeds even an
    // unsigned 64-bit value. After XFD1, an unreferenced cell counts on to XFE1. 1A puts digits
    // before letters, 12abc is only partly a number, and </c> closes a <v> that is still open.
    const std::vector<Case> cases = {
        {"shared string index past the table", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row>",
         kSst + "<si><t>only</t></si></sst>", "shared string 1, which the workbook does not hold (1 strings)"},
        {"shared string index without a table", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", "",
         "shared string"},
        {"negative shared string index", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>-1</v></c></row>",
         kSst + "<si><t>only</t></si></sst>", "shared string \"-1\""},
        {"shared string index that is no whole number", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0.5</v></c></row>",
         kSst + "<si><t>only</t></si></sst>", "shared string \"0.5\""},
        {"column beyond XFD", "<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>", "", "XFD1048576"},
        {"row beyond 1048576", "<row r=\"1048577\"><c r=\"A1048577\"><v>1</v></c></row>", "", "XFD1048576"},
        {"huge row number", "<row r=\"99999999999999999999\"/>", "", "row"},
        {"cell past XFD by counting", "<row r=\"1\"><c r=\"XFD1\"><v>1</v></c><c><v>2</v></c></row>", "", "XFD1048576"},
        {"bad cell name", "<row r=\"1\"><c r=\"1A\"><v>1</v></c></row>", "", "cell named"},
        {"number that is not one", "<row r=\"1\"><c r=\"A1\"><v>12abc</v></c></row>", "", "number"},
        {"not well-formed", "<row r=\"1\"><c r=\"A1\"><v>1</c></row>", "", "not well-formed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectBadFormat(makeXlsx(c.sheetData, c.strings), c.fragment);
    }
}

TEST(XlsxReader, RefusesDoctypeAndEntities) {
    // The nested entities would expand &b; into eight copies of &a;, which is 80 letters. The test
    // expects a refusal naming DOCTYPE instead of that text.
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE sst [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>" +
        kSst + "<si><t>&b;</t></si></sst>";
    expectBadFormat(makeXlsx("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", laughs), "DOCTYPE");
    // A DOCTYPE that points at an external system id must meet the same DOCTYPE refusal.
    const std::string external =
        "<?xml version=\"1.0\"?><!DOCTYPE sst SYSTEM \"file:///etc/passwd\">" + kSst + "<si><t>x</t></si></sst>";
    expectBadFormat(makeXlsx("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", external), "DOCTYPE");
}

TEST(XlsxReader, RefusesAZipBombOnceTheLimitIsMet) {
    // 64 MB of one repeated row deflates to a few hundred kilobytes.
    std::string rows;
    const std::string row = "<row><c><v>1</v></c></row>";
    // 64u << 20 is 67,108,864 bytes of one repeated row. It deflates so well that the package
    // stays under 1 MiB, as the next assertion checks.
    rows.reserve(64u << 20);
    while (rows.size() < (64u << 20)) rows += row;
    const std::string bytes = makeXlsx(rows);
    ASSERT_LT(bytes.size(), 1u << 20);
    WorkbookLimits limits;
    // First the 8 MiB per-part limit must trip. Then the part limit is raised to 1 GiB and the 16
    // MiB total limit must trip instead, so each limit is shown to act alone.
    limits.maxPartBytes = 8u << 20;
    expectBadFormat(bytes, "zip bomb", 1, limits);
    limits.maxPartBytes = 1u << 30;
    limits.maxTotalBytes = 16u << 20;
    expectBadFormat(bytes, "zip bomb", 1, limits);
}

TEST(XlsxReader, RefusesMoreCellsThanTheLimit) {
    std::string rows;
    for (int r = 0; r < 100; ++r) rows += "<row><c><v>1</v></c></row>";
    WorkbookLimits limits;
    // 100 rows of one cell each exceed a limit of 50 cells.
    limits.maxCells = 50;
    expectBadFormat(makeXlsx(rows), "more cells", 1, limits);
}

TEST(XlsxReader, RefusesBrokenArchives) {
    const std::string good = test::fixtureBytes("clientes.xlsx");
    // Cutting the file in half removes the zip directory at its end.
    expectBadFormat(good.substr(0, good.size() / 2), "damaged zip");
    // Damage the deflated data of every part but keep the directory.
    std::string corrupt = good;
    // XORing every seventh byte with 0x5A, from offset 200 up to the middle, spoils the deflated
    // data while the directory at the end stays whole.
    for (std::size_t i = 200; i < corrupt.size() / 2; i += 7) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
    expectBadFormat(corrupt, "");
    // A zip without a workbook, a package whose mimetype names an OpenDocument text, and bytes
    // that are no zip each get their own message.
    expectBadFormat(makeZip({{"hello.txt", "hello"}}), "holds no workbook");
    expectBadFormat(makeZip({{"mimetype", "application/vnd.oasis.opendocument.text"}}), "not a spreadsheet");
    expectBadFormat("just some text that is no workbook", "not a workbook");
    expectBadFormat("", "not a workbook");
}

TEST(XlsxReader, RefusesAWorkbookWithoutItsFirstSheet) {
    const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const std::string wb = "<workbook " + ns +
                           " xmlns:r=\"r\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    // Without workbook relationships, the sheet's rId1 leads nowhere. An external target is
    // refused as outside the file, and an empty <sheets/> has no sheet to read.
    expectBadFormat(makeZip({{"xl/workbook.xml", wb}}), "does not say where its first sheet is");
    const std::string rels =
        "<Relationships><Relationship Id=\"rId1\" Type=\"t/worksheet\" Target=\"http://example.com/s.xml\" "
        "TargetMode=\"External\"/></Relationships>";
    expectBadFormat(makeZip({{"xl/workbook.xml", wb}, {"xl/_rels/workbook.xml.rels", rels}}), "outside the file");
    expectBadFormat(makeZip({{"xl/workbook.xml", "<workbook " + ns + "><sheets/></workbook>"}}), "no sheet");
    // Here the root relationships lead to a word-processing document rather than a workbook.
    const std::string docx =
        makeZip({{"_rels/.rels",
                  "<Relationships><Relationship Id=\"rId1\" Type=\"t/officeDocument\" Target=\"word/document.xml\"/>"
                  "</Relationships>"},
                 {"word/document.xml", "<w:document xmlns:w=\"w\"><w:body/></w:document>"}});
    expectBadFormat(docx, "not a workbook");
}

// An .xlsx whose first sheet part is `sheet` as it stands.
std::string xlsxWithSheet(const std::string& sheet) {
    // Only the workbook, its relationships and the sheet are packed, which the prefix test already
    // shows is enough to read a grid.
    return makeZip({
        {"xl/workbook.xml",
         "<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"rId1\" Type=\"t/worksheet\" "
         "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", sheet},
    });
}

// Sheets of several MB are parsed in pieces on two threads; whatever falls
// where a piece is cut, the cells must be those of reading the part in one.
TEST(XlsxReader, ReadsALargeSheetAsReadInOnePiece) {
    constexpr int kRows = 60000;  // about 5 MB of XML: pieces of 2 MB
    const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    // Row i holds i and the text `text(i)`; `before` is written before each row.
    auto rows = [](const std::string& before, bool numbered, const std::string& prefix,
                   const std::function<std::string(int)>& text) {
        std::string out;
        // Each row puts i in column A and inline text in B. With numbered false, both r attributes
        // are dropped, so rows and cells are placed by counting. prefix puts every tag of the row
        // under that prefix.
        for (int i = 1; i <= kRows; ++i) {
            const std::string n = std::to_string(i);
            out += before + "<" + prefix + "row" + (numbered ? " r=\"" + n + "\"" : "") + "><" + prefix + "c" +
                   (numbered ? " r=\"A" + n + "\"" : "") + "><" + prefix + "v>" + n + "</" + prefix + "v></" + prefix +
                   "c><" + prefix + "c t=\"inlineStr\"><" + prefix + "is><" + prefix + "t>" + text(i) + "</" + prefix +
                   "t></" + prefix + "is></" + prefix + "c></" + prefix + "row>";
        }
        return out;
    };
    auto plain = [](int i) { return "t" + std::to_string(i); };
    // The expected lines are "i|text(i)" for every row, in order.
    auto expected = [](const std::function<std::string(int)>& text) {
        std::vector<std::string> out;
        for (int i = 1; i <= kRows; ++i) out.push_back(std::to_string(i) + "|" + text(i));
        return out;
    };
    // A text long enough that most cuts fall inside it, holding row tags.
    const std::string cdata = [] {
        std::string t;
        // Each copy is a full row with r=1 and the value -1, so any cell taken from this text
        // would change A1 or show -1.
        for (int k = 0; k < 20; ++k) t += "<row r=\"1\"><c r=\"A1\"><v>-1</v></c></row>";
        return t;
    }();
    // Rows after the sheet's data are no cells of it.
    std::string after;
    while (after.size() < (3u << 20)) after += "<row r=\"1\"><c r=\"A1\"><v>-1</v></c></row>";

    struct Case {
        std::string name;
        std::string sheet;
        std::vector<std::string> rows;
    };
    std::vector<Case> cases;
    cases.push_back({"plain",
                     "<worksheet " + ns + "><sheetData>" + rows("", true, "", plain) + "</sheetData></worksheet>",
                     expected(plain)});
    {
        // A cell met again further on replaces the first one.
        Case c{"cell met twice",
               "<worksheet " + ns + "><sheetData>" + rows("", true, "", plain) +
                   "<row r=\"1\"><c r=\"A1\"><v>100</v></c></row></sheetData></worksheet>",
               expected(plain)};
        // The closing row r=1 sets A1 to 100, so only the first expected line changes.
        c.rows[0] = "100|t1";
        cases.push_back(c);
    }
    // Rows carry no r, and a line end stands before each one; text between rows must not move the
    // count.
    cases.push_back({"rows without numbers",
                     "<worksheet " + ns + "><sheetData>" + rows("\n", false, "", plain) + "</sheetData></worksheet>",
                     expected(plain)});
    {
        // The five entities, character references and UTF-8 beyond ASCII.
        auto text = [](int i) {
            // é is written three ways and the emoji twice, as references and as raw UTF-8. shown
            // gives the text the parser must produce.
            return "a &amp; b &lt;&gt;&quot;&apos; &#233;&#xE9;\xC3\xA9 \xF0\x9F\x98\x80&#x1F600; " + std::to_string(i);
        };
        auto shown = [](int i) {
            return "a & b <>\"' \xC3\xA9\xC3\xA9\xC3\xA9 \xF0\x9F\x98\x80\xF0\x9F\x98\x80 " + std::to_string(i);
        };
        cases.push_back({"references and characters beyond ASCII",
                         "<worksheet " + ns + "><sheetData>" + rows("", true, "", text) + "</sheetData></worksheet>",
                         expected(shown)});
    }
    {
        // Tags written loosely: spaces and line ends inside, single quotes, empty elements.
        std::string sheet = "<worksheet " + ns + "><sheetData >";
        for (int i = 1; i <= kRows; ++i) {
            const std::string n = std::to_string(i);
            // The tags use single-quoted values, spaces around =, tabs and line ends before >, and
            // an empty C cell. With two columns kept, C never appears.
            sheet += "<row r='" + n + "' spans = \"1:3\"\n><c r = \"A" + n + "\"\t><v>" + n + "</v ></c><c r=\"B" + n +
                     "\" t='inlineStr' ><is><t>t" + n + "</t></is></c\n><c r=\"C" + n + "\"/></row >\n";
        }
        cases.push_back({"tags written loosely", sheet + "</sheetData ></worksheet>", expected(plain)});
    }
    {
        // Rows numbered now and then, each numbered one a row further on than
        // counting gives: the rows after it follow it.
        std::string sheet = "<worksheet " + ns + "><sheetData>";
        std::vector<std::string> shown;
        for (int i = 1; i <= kRows; ++i) {
            const std::string n = std::to_string(i);
            // Every thousandth row carries an r one past counting: row 1000 says 1001, row 2000
            // says 2002, and the unnumbered rows after it continue from there. resize fills each
            // skipped row, such as 1000 and 2001, with "|".
            const bool numbered = i % 1000 == 0;
            const int at = i + i / 1000;
            sheet += numbered ? "<row r=\"" + std::to_string(at) + "\">" : std::string("<row>");
            sheet += "<c><v>" + n + "</v></c><c t=\"inlineStr\"><is><t>t" + n + "</t></is></c></row>";
            shown.resize(static_cast<std::size_t>(at), "|");
            shown.back() = n + "|t" + n;
        }
        cases.push_back({"rows numbered now and then", sheet + "</sheetData></worksheet>", shown});
    }
    // A comment full of row tags precedes every row, and none of those tags may count.
    cases.push_back({"row tags in comments",
                     "<worksheet " + ns + "><sheetData>" +
                         rows("<!-- <row r=\"1\"> <row r=\"2\"> -->", true, "", plain) + "</sheetData></worksheet>",
                     expected(plain)});
    {
        // Each inline text wraps the long cdata text, so most cuts between pieces land inside a
        // CDATA section; its row tags must come out as text.
        auto text = [&](int) { return "<![CDATA[" + cdata + "]]>"; };
        auto shown = [&](int) { return cdata; };
        cases.push_back({"row tags in CDATA",
                         "<worksheet " + ns + "><sheetData>" + rows("", true, "", text) + "</sheetData></worksheet>",
                         expected(shown)});
    }
    // Here prefix x is bound to a namespace other than the main one, and the rows must still read.
    cases.push_back(
        {"prefixed names",
         "<x:worksheet xmlns:x=\"m\"><x:sheetData>" + rows("", true, "x:", plain) + "</x:sheetData></x:worksheet>",
         expected(plain)});
    {
        auto latin1 = [](int i) { return "A\xE7\xE3o " + std::to_string(i); };
        auto utf8 = [](int i) { return "A\xC3\xA7\xC3\xA3o " + std::to_string(i); };
        // The declared encoding turns each single-byte character into its two-byte UTF-8 form in
        // the grid.
        cases.push_back({"ISO-8859-1",
                         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><worksheet " + ns + "><sheetData>" +
                             rows("", true, "", latin1) + "</sheetData></worksheet>",
                         expected(utf8)});
    }
    // Over 3 MiB of row tags inside extLst, after </sheetData>, must not reach the grid.
    cases.push_back({"row tags after the sheet's data",
                     "<worksheet " + ns + "><sheetData>" + rows("", true, "", plain) + "</sheetData><extLst>" + after +
                         "</extLst></worksheet>",
                     expected(plain)});
    // The data ends early in the first piece, so the later pieces hold only rows that lie after
    // it.
    cases.push_back({"sheet's data ending in the first piece",
                     "<worksheet " + ns +
                         "><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\" t=\"inlineStr\">"
                         "<is><t>t1</t></is></c></row></sheetData><extLst>" +
                         after + "</extLst></worksheet>",
                     {"1|t1"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every sheet must exceed 3 MiB, so it is cut into at least two 2 MB pieces.
        ASSERT_GT(c.sheet.size(), 3u << 20);
        auto grid = openWorkbookBytes(xlsxWithSheet(c.sheet), 2);
        EXPECT_EQ(gridRows(*grid), c.rows);
    }

    // Errors far into the sheet are those of reading it in one piece.
    const std::string body = rows("", true, "", plain);
    expectBadFormat(xlsxWithSheet("<worksheet><sheetData>" + body +
                                  "<row r=\"9\"><c r=\"A9\"><v>1</v></c>"
                                  "</sheetData></worksheet>"),
                    "not well-formed XML (mismatched tag at line 1)", 2);
    // Column XFE appears only after 60000 valid rows, well into the later pieces.
    expectBadFormat(xlsxWithSheet("<worksheet><sheetData>" + body +
                                  "<row r=\"9\"><c r=\"XFE9\"><v>1</v></c></row>"
                                  "</sheetData></worksheet>"),
                    "beyond the last cell", 2);
    // The sheet stops after its rows, with no closing tags at all.
    expectBadFormat(xlsxWithSheet("<worksheet><sheetData>" + body), "not well-formed XML (no element found", 2);
    // Whatever a piece holds that XML does not allow is an error, as in one
    // piece; in inline text, which would otherwise be taken as it is.
    const std::vector<std::pair<std::string, std::string>> damaged = {
        {"<c r=\"A9\" t=\"inlineStr\"><is><t>1\xFF</t></is></c>",
         "not well-formed XML (not well-formed (invalid token)"},
        {"<c r=\"A9\" t=\"inlineStr\"><is><t>1\xC0\x80</t></is></c>",
         "not well-formed XML (not well-formed (invalid token)"},
        {"<c r=\"A9\" t=\"inlineStr\"><is><t>1\xED\xA0\x80</t></is></c>",
         "not well-formed XML (not well-formed (invalid token)"},
        {"<c r=\"A9\" t=\"inlineStr\"><is><t>1\xEF\xBF\xBF</t></is></c>",
         "not well-formed XML (not well-formed (invalid token)"},
        {"<c r=\"A9\" t=\"inlineStr\"><is><t>1\x01</t></is></c>",
         "not well-formed XML (not well-formed (invalid token)"},
        {"<c r=\"A9\" t=\"inlineStr\"><is><t>1]]>2</t></is></c>",
         "not well-formed XML (not well-formed (invalid token)"},
        {"<c r=\"A9\" t=\"inlineStr\"><is><t>1&bogus;</t></is></c>", "not well-formed XML (undefined entity"},
        {"<c r=\"A9\" t=\"inlineStr\"><is><t>1&#0;</t></is></c>",
         "not well-formed XML (reference to invalid character number"},
        {"<c r=\"A9\" t=\"inlineStr\"><is><t>1&amp</t></is></c>",
         "not well-formed XML (not well-formed (invalid token)"},
        {"<c r=\"A9\" r=\"A9\" t=\"inlineStr\"><is><t>1</t></is></c>", "not well-formed XML (duplicate attribute"},
        {"<c r=\"A9\"t=\"inlineStr\"><is><t>1</t></is></c>", "not well-formed XML (not well-formed (invalid token)"},
        {"<c r=A9 t=\"inlineStr\"><is><t>1</t></is></c>", "not well-formed XML (not well-formed (invalid token)"},
        {"<c r=\"A9\" x=\"a<b\" t=\"inlineStr\"><is><t>1</t></is></c>",
         "not well-formed XML (not well-formed (invalid token)"},
        {"<c r=\"A9\" t=\"inlineStr\"><is><t>1</is></t></c>", "not well-formed XML (mismatched tag"},
        {"<c r=\"A9\" t=\"inlineStr\"><is><t>1</t></is></c></sheetData>", "not well-formed XML (mismatched tag"},
    };
    // Half the rows still make a second piece.
    const std::string half = body.substr(0, body.find("<row r=\"" + std::to_string(kRows / 2) + "\""));
    // 5u << 19 is 2.5 MiB, so the damaged row comes after the first 2 MB piece.
    ASSERT_GT(half.size(), 5u << 19);
    // The damaged cells hold bytes that no XML character allows, a stray ]]>, undefined and
    // invalid references, an unterminated entity, duplicate, unquoted or unspaced attributes, a <
    // inside an attribute value, and crossed or extra end tags.
    for (const auto& [cell, error] : damaged) {
        SCOPED_TRACE(cell);
        // Each damaged cell sits in a row r=9 placed after half the rows, so the fault falls in a
        // later piece and its message must match the one-piece message.
        expectBadFormat(
            xlsxWithSheet("<worksheet><sheetData>" + half + "<row r=\"9\">" + cell + "</row></sheetData></worksheet>"),
            error, 2);
    }
}

}  // namespace
}  // namespace quarv
