// SPDX-License-Identifier: MIT
// What every kind of workbook shares: how the file is recognised, and what a
// first sheet that holds no cells gives.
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
using test::makeZip;

// Namespace attribute added to the workbook, shared-strings and worksheet roots, so each part is
// read as SpreadsheetML.
const std::string kMain = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
const std::string kRelsOpen = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
const std::string kRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// The parts of an .xlsx whose first sheet is of relationship type `sheetType`,
// named with `sep` between folders and in the letter case given.
std::vector<test::Part> xlsxParts(char sep, const std::string& sheetType = "worksheet") {
    // Replaces each '/' in a part name with `sep`. With '/' the names stay unchanged; with '\\'
    // every folder boundary becomes a backslash, as some zip writers store them.
    auto name = [sep](std::string n) {
        for (char& c : n) {
            if (c == '/') c = sep;
        }
        return n;
    };
    // The relationship targets "Worksheets/Sheet1.xml" but the part is stored as
    // "XL/WORKSHEETS/SHEET1.XML", so the first sheet is found only if part names match regardless
    // of case. Its A1 refers to shared string 0 ("shared") and B1 holds 7. Sheet B has no cells
    // and must not be read, since it comes second.
    return {
        {name("_rels/.rels"), kRelsOpen + "<Relationship Id=\"rId1\" Type=\"" + kRelType +
                                  "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {name("xl/workbook.xml"), "<workbook " + kMain + " xmlns:r=\"" + kRelType.substr(0, kRelType.size() - 15) +
                                      "relationships\"><sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/>"
                                      "<sheet name=\"B\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>"},
        {name("xl/_rels/workbook.xml.rels"),
         kRelsOpen + "<Relationship Id=\"rId1\" Type=\"" + kRelType + sheetType +
             "\" Target=\"Worksheets/Sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + kRelType +
             "worksheet\" Target=\"worksheets/sheet2.xml\"/><Relationship Id=\"rId3\" Type=\"" + kRelType +
             "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
        {name("xl/sharedStrings.xml"), "<sst " + kMain + "><si><t>shared</t></si></sst>"},
        {name("XL/WORKSHEETS/SHEET1.XML"), "<worksheet " + kMain +
                                               "><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
                                               "<c r=\"B1\"><v>7</v></c></row></sheetData></worksheet>"},
        {name("xl/worksheets/sheet2.xml"), "<worksheet " + kMain + "><sheetData/></worksheet>"},
    };
}

// Both separators must give the same single row, built from the shared string and the number of
// the first sheet.
TEST(WorkbookKinds, FindsPartsNamedWithBackslashesAndAnyLetterCase) {
    for (char sep : {'/', '\\'}) {
        SCOPED_TRACE(std::string("separator ") + sep);
        auto grid = openWorkbookBytes(makeZip(xlsxParts(sep)), 2);
        EXPECT_EQ(gridRows(*grid), std::vector<std::string>{"shared|7"});
    }
    // An .ods repacked the same way.
    auto ods = openWorkbookBytes(
        makeZip({{"META-INF\\manifest.xml",
                  "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
                  "<manifest:file-entry manifest:full-path=\"/\" "
                  "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/></manifest:manifest>"},
                 {"Content.xml",
                  "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                  "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                  "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
                  "<table:table><table:table-row><table:table-cell office:value-type=\"string\"><text:p>ods</text:p>"
                  "</table:table-cell></table:table-row></table:table></office:spreadsheet></office:body>"
                  "</office:document-content>"}}),
        1);
    // The .ods also uses a backslash in "META-INF\\manifest.xml" and a capital in "Content.xml".
    // Its only cell is the string "ods".
    EXPECT_EQ(gridRows(*ods), std::vector<std::string>{"ods"});
}

TEST(WorkbookKinds, RefusesAFirstSheetThatIsNoWorksheetTheSameWayInEachFormat) {
    std::string biff = test::makeBiffStream("", "");
    // Takes the first pair of bytes 0x85 0x00 as the BOUNDSHEET record's type. If none is found,
    // ASSERT_NE stops the test before it writes outside the stream.
    const std::size_t boundSheet = biff.find(std::string("\x85\x00", 2));
    ASSERT_NE(boundSheet, std::string::npos);
    // Skips the four-byte record header, the four-byte sheet position and one byte more, then
    // overwrites the byte that gives the sheet's type. Each case then gets its own compound file.
    auto xlsWithSheetType = [&](char type) {
        std::string b = biff;
        b[boundSheet + 4 + 5] = type;
        return test::makeCompoundFile({{"Workbook", b}});
    };
    // `kind` is the English fragment the refusal must contain, and `userKind` is the Portuguese
    // text shown to the user.
    struct Case {
        const char* what;
        std::string bytes;
        const char* kind;
        const char* userKind;
    };
    // The xlsx cases change only the relationship type of rId1, and the xls cases change only the
    // BOUNDSHEET type byte. Both routes must lead to the same pair of messages.
    const std::vector<Case> cases = {
        {"xlsx chart sheet", makeZip(xlsxParts('/', "chartsheet")), "is a chart sheet, not a worksheet",
         "é uma folha de gráfico, sem células"},
        {"xls chart sheet", xlsWithSheetType(2), "is a chart sheet, not a worksheet",
         "é uma folha de gráfico, sem células"},
        {"xlsx dialog sheet", makeZip(xlsxParts('/', "dialogsheet")), "is a dialog sheet",
         "é uma folha de caixa de diálogo"},
        {"xlsx macro sheet", makeZip(xlsxParts('/', "macrosheet")), "is a macro sheet", "é uma folha de macros"},
        {"xls macro sheet", xlsWithSheetType(1), "is a macro sheet", "é uma folha de macros"},
        {"xls module", xlsWithSheetType(6), "is a Visual Basic module", "é um módulo de Visual Basic"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::expectRefusalToldInPortuguese(c.bytes, c.kind, c.userKind);
    }
}

TEST(WorkbookKinds, NamesTheSpreadsheetFormatsThatAreNotRead) {
    using test::le16;
    // The first record of each, as its program writes it, and a little more.
    auto record = [](std::uint16_t type, const std::string& data) {
        return test::biffRecord(type, data) + std::string(32, '\0');
    };
    struct Case {
        std::string bytes;
        const char* named;
        const char* userNamed;
    };
    // The first three cases differ in record type and version word, and the Lotus and Quattro
    // cases share record type 0 but carry different words. Numbers is recognised from a zip that
    // holds "Index/Document.iwa".
    const std::vector<Case> cases = {
        {record(0x0009, le16(0x0002) + le16(0x0010)), "Excel 2.x worksheet (BIFF2)", "uma folha do Excel 2.x (BIFF2)"},
        {record(0x0209, le16(0x0000) + le16(0x0010)), "Excel 3.0 worksheet (BIFF3)", "uma folha do Excel 3.0 (BIFF3)"},
        {record(0x0409, le16(0x0000) + le16(0x0010)), "Excel 4.0 worksheet (BIFF4)", "uma folha do Excel 4.0 (BIFF4)"},
        {record(0x0000, le16(0x0406)), "Lotus 1-2-3 worksheet", "uma folha do Lotus 1-2-3"},
        {record(0x0000, le16(0x1004) + std::string(24, '\0')), "Lotus 1-2-3 workbook", "um livro do Lotus 1-2-3"},
        {record(0x0000, le16(0x5120)), "Quattro Pro worksheet", "uma folha do Quattro Pro"},
        {record(0x0000, le16(0x1002)), "Quattro Pro for Windows", "um bloco do Quattro Pro para Windows"},
        {makeZip({{"Index/Document.iwa", "x"}}), "Apple Numbers", "um documento do Apple Numbers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        // Picks the article from the name's first letter: "Apple ..." and "Excel ..." get "an", so
        // the message reads "The file is an Excel 2.x worksheet (BIFF2)", while the others read
        // "The file is a Lotus 1-2-3 worksheet".
        test::expectRefusalToldInPortuguese(
            c.bytes, std::string("The file is a") + (c.named[0] == 'A' || c.named[0] == 'E' ? "n " : " ") + c.named,
            std::string("o ficheiro é ") + c.userNamed);
    }
    // Text that merely starts with zeros is no workbook.
    expectBadFormat(std::string(64, '\0'), "not a workbook");
}

TEST(WorkbookKinds, TellsTheUserInPortugueseWhyAFileIsNoWorkbookToRead) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* fragment;
        const char* userFragment;
    };
    // Four ways of not being a workbook: semicolon-separated text, a zip with unrelated files, an
    // OpenDocument whose mimetype is text, and a compound file holding only EncryptedPackage.
    const std::vector<Case> cases = {
        {"text", "Codigo;Nome\n1;um\n", "not a workbook", "o ficheiro não é um livro de folha de cálculo"},
        {"zip of other files", makeZip({{"leia-me.txt", "x"}}), "holds no workbook", "arquivo zip que não contém"},
        {"OpenDocument text", makeZip({{"mimetype", "application/vnd.oasis.opendocument.text"}}), "not a spreadsheet",
         "documento OpenDocument, mas não uma folha de cálculo"},
        {"encrypted .xlsx", test::makeCompoundFile({{"EncryptedPackage", std::string(64, 'x')}}), "password-protected",
         "protegido por uma palavra-passe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::expectRefusalToldInPortuguese(c.bytes, c.fragment, c.userFragment);
    }
}

}  // namespace
}  // namespace quarv
