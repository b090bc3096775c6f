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
using test::le16;
using test::le32;
using test::leDouble;

// One record: type and size in 7-bit groups, then the data.
std::string rec(std::uint32_t type, const std::string& data = {}) {
    // Each value is written seven bits at a time, lowest bits first, with the high bit set on
    // every byte except the last. The caps allow types below 2^14 and sizes below 2^28. For
    // example, a size of 300 gives 0xAC then 0x02: 300 & 0x7F is 0x2C, and 2 remains after the
    // shift.
    std::string out;
    auto groups = [&out](std::uint32_t v, int most) {
        for (int i = 0; i < most; ++i) {
            const auto b = static_cast<unsigned char>(v & 0x7F);
            v >>= 7;
            out += static_cast<char>(v != 0 ? b | 0x80 : b);
            if (v == 0) break;
        }
    };
    groups(type, 2);
    groups(static_cast<std::uint32_t>(data.size()), 4);
    return out + data;
}

// An XLWideString of ASCII (or already UTF-16LE with `utf16`) text.
std::string wide(const std::string& s, bool utf16 = false) {
    // The result is a 32-bit count of UTF-16 code units followed by the units. ASCII input is
    // widened with a zero high byte, so "rId5" gives a count of 4 and 8 bytes of text.
    std::string units;
    if (utf16) units = s;
    else
        for (char c : s) units += std::string{c, '\0'};
    return le32(static_cast<std::uint32_t>(units.size() / 2)) + units;
}

// Every cell record opens with its zero-based column and a cell style index, both little-endian
// 32-bit. The style picks one of the four cell XFs built in makeXlsb.
std::string cellHead(std::uint32_t col, std::uint32_t style = 0) { return le32(col) + le32(style); }

// These are the settings the tests vary: the relationship type of the sheet listed first, the
// workbook's 1904 flag, and that sheet's records.
struct Xlsb {
    std::string firstSheetType = "worksheet";
    bool date1904 = false;
    std::string sheetData;  // the records of the first sheet, between its BrtBeginSheetData and BrtEndSheetData
};

std::string makeXlsb(const Xlsb& x) {
    const std::string rt = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::string relsOpen =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // The workbook lists the sheet of rId5 first, though its part comes second.
    const std::string workbook = rec(131) + rec(153, le32(x.date1904 ? 1 : 0)) + rec(143) +
                                 rec(156, le32(0) + le32(1) + wide("rId5") + wide("Primeira")) +
                                 rec(156, le32(0) + le32(2) + wide("rId1") + wide("Segunda")) + rec(144) + rec(132);
    // The table declares two strings. The first is plain. The second has its first byte set to 1,
    // UTF-16LE text given as it stands, and four more bytes after the text that the reader must
    // pass over; it is expected to read as Cção.
    const std::string sst =
        rec(159, le32(2) + le32(2)) + rec(19, std::string(1, '\0') + wide("shared")) +
        rec(19, std::string(1, '\x01') + wide(std::string("C\0\xE7\0\xE3\0o\0", 8), true) + le32(0)) + rec(160);
    // Formats: 164 a custom date; cell XFs 0 general, 1 built-in date 14, 2 custom 164, 3 custom number 165.
    auto xf = [](std::uint16_t fmt) { return rec(47, le16(0xFFFF) + le16(fmt) + std::string(12, '\0')); };
    // The cell XFs come in this order so that style indices 1, 2 and 3 reach formats 14, 164 and
    // 165.
    const std::string styles = rec(278) + rec(615, le32(2)) + rec(44, le16(164) + wide("dd/mm/yyyy hh:mm")) +
                               rec(44, le16(165) + wide("#,##0.00")) + rec(616) + rec(626, le32(1)) + xf(0) + rec(627) +
                               rec(617, le32(4)) + xf(0) + xf(14) + xf(164) + xf(165) + rec(618) + rec(279);
    // The records under test are wrapped in the fixed begin and end records. This part is stored
    // as sheet2.bin and reached only through rId5.
    const std::string sheet = rec(129) + rec(145) + x.sheetData + rec(146) + rec(130);
    // The part listed second holds a single inline text, "other". If it showed up in a grid, the
    // reader would have followed part order instead of rId5.
    const std::string other = rec(129) + rec(145) + rec(0, le32(0) + std::string(13, '\0')) +
                              rec(6, cellHead(0) + wide("other")) + rec(146) + rec(130);
    return test::makeZip({
        {"[Content_Types].xml", "<Types/>"},
        {"_rels/.rels", relsOpen + "<Relationship Id=\"rId1\" Type=\"" + rt +
                            "officeDocument\" Target=\"xl/workbook.bin\"/></Relationships>"},
        {"xl/workbook.bin", workbook},
        {"xl/_rels/workbook.bin.rels",
         relsOpen + "<Relationship Id=\"rId1\" Type=\"" + rt + "worksheet\" Target=\"worksheets/sheet1.bin\"/>" +
             "<Relationship Id=\"rId5\" Type=\"" + rt + x.firstSheetType + "\" Target=\"worksheets/sheet2.bin\"/>" +
             "<Relationship Id=\"rId6\" Type=\"" + rt + "sharedStrings\" Target=\"sharedStrings.bin\"/>" +
             "<Relationship Id=\"rId7\" Type=\"" + rt + "styles\" Target=\"styles.bin\"/></Relationships>"},
        {"xl/sharedStrings.bin", sst},
        {"xl/styles.bin", styles},
        {"xl/worksheets/sheet1.bin", other},
        {"xl/worksheets/sheet2.bin", sheet},
    });
}

// A row record holds its zero-based row index and 13 zero bytes. The cell records after it, up to
// the next row record, fill that row.
std::string row(std::uint32_t r) { return rec(0, le32(r) + std::string(13, '\0')); }

TEST(XlsbReader, ReadsEachKindOfCellRecord) {
    Xlsb x;
    // Record 2 keeps its value shifted left by two, with flags in the low bits. (1001 << 2) | 2
    // reads as 1001, and (1234 << 2) | 3 reads as 12.34, so the low bit divides by 100. Serial
    // 45657 under built-in format 14 reads as 2024-12-31.
    x.sheetData = row(0) + rec(7, cellHead(0) + le32(0)) + rec(7, cellHead(1) + le32(1)) +
                  rec(6, cellHead(2) + wide("inline")) +
                  // Row 2 left out; row 3.
                  row(2) + rec(5, cellHead(0, 3) + leDouble(1234.5)) + rec(2, cellHead(1) + le32((1001u << 2) | 2u)) +
                  rec(2, cellHead(2) + le32((1234u << 2) | 3u)) + rec(1, cellHead(3)) + row(3) +
                  rec(5, cellHead(0, 1) + leDouble(45657)) + rec(5, cellHead(1, 2) + leDouble(45444.5729166667)) +
                  rec(4, cellHead(2) + std::string(1, '\x01')) + row(4) +
                  rec(9, cellHead(0) + leDouble(2012) + std::string(4, '\0')) +
                  rec(8, cellHead(1) + wide("from formula") + std::string(4, '\0')) +
                  rec(10, cellHead(2) + std::string(1, '\0') + std::string(4, '\0')) + row(5) +
                  rec(3, cellHead(0) + std::string(1, '\x07')) + rec(11, cellHead(1) + std::string(1, '\x2A')) +
                  // A cell beyond the columns kept.
                  rec(5, cellHead(3) + leDouble(99));
    // Three columns are kept, so both records at column 3 leave no trace. The skipped row index 1
    // still yields the empty line "||".
    auto grid = openWorkbookBytes(makeXlsb(x), 3);
    const std::vector<std::string> expected = {
        "shared|Cção|inline",      "||",
        "1234.5|1001|12.34",       "2024-12-31|2024-06-01 13:45:00|True",
        "2012|from formula|False", "#DIV/0!|#N/A|",
    };
    EXPECT_EQ(gridRows(*grid), expected);
    // cell() is one-based. (6, 1) is the #DIV/0! of row index 5, and (3, 1) is 1234.5, which stays
    // a number under style 3.
    EXPECT_EQ(grid->cell(6, 1).kind, CellKind::Error);
    EXPECT_EQ(grid->cell(3, 1).kind, CellKind::Number);
}

TEST(XlsbReader, ReadsDatesOfThe1904SystemAndRecordsCutAcrossInflatedChunks) {
    Xlsb x;
    x.date1904 = true;
    // Far more than one inflated chunk of records: some fall across the cut.
    constexpr std::uint32_t kRows = 40000;
    // Each row takes roughly 60 bytes of records, so the 40000 rows give a sheet of a few
    // megabytes.
    for (std::uint32_t r = 0; r < kRows; ++r) {
        x.sheetData +=
            row(r) + rec(5, cellHead(0) + leDouble(r + 0.5)) + rec(6, cellHead(1) + wide("t" + std::to_string(r)));
    }
    // The last row holds serial 1 under date style 1. With the 1904 flag it reads 1904-01-02, and
    // its column 1 stays blank.
    x.sheetData += row(kRows) + rec(5, cellHead(0, 1) + leDouble(1));
    auto grid = openWorkbookBytes(makeXlsb(x), 2);
    // Rows run from index 0 to kRows, so the one-based last row is kRows + 1.
    ASSERT_EQ(grid->lastRow(), kRows + 1);
    for (std::uint32_t r : {1u, 9999u, 23456u, kRows}) {
        // Grid line r - 1 holds row index r - 1, with the number (r - 1) + 0.5 and the text t
        // followed by r - 1.
        EXPECT_EQ(gridRows(*grid)[r - 1], std::to_string(r - 1) + ".5|t" + std::to_string(r - 1));
    }
    EXPECT_EQ(gridRows(*grid).back(), "1904-01-02|");
}

TEST(XlsbReader, RefusesBadWorkbooks) {
    // what labels the case in failure traces, and fragment goes to expectBadFormat with the built
    // bytes.
    struct Case {
        const char* what;
        Xlsb xlsb;
        const char* fragment;
    };
    // Each case breaks one thing: the chart sheet case only changes rId5's type; index 9 exceeds
    // the two shared strings; row 1048576 and column 16384 are one past the last zero-based
    // indices; three data bytes fall short of a double; a text claiming 100 units holds two bytes;
    // and bytes 05 7F 00 open a 127-byte number record with one byte present.
    const std::vector<Case> cases = {
        {"chart sheet first", {"chartsheet", false, ""}, "is a chart sheet, not a worksheet"},
        {"shared string out of range", {"worksheet", false, row(0) + rec(7, cellHead(0) + le32(9))}, "shared string 9"},
        {"row beyond the sheet", {"worksheet", false, row(1048576)}, "beyond the last cell"},
        {"column beyond the sheet",
         {"worksheet", false, row(0) + rec(5, cellHead(16384) + leDouble(1))},
         "beyond the last cell"},
        {"short record", {"worksheet", false, row(0) + rec(5, cellHead(0) + "abc")}, "shorter than its fields"},
        {"text past its record",
         {"worksheet", false, row(0) + rec(6, cellHead(0) + le32(100) + "ab")},
         "past its record"},
        {"part ends inside a record",
         {"worksheet", false, row(0) + std::string("\x05\x7F\x00", 3)},
         "ends inside a record"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectBadFormat(makeXlsb(c.xlsb), c.fragment);
    }
}

}  // namespace
}  // namespace quarv
