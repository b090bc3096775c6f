// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "OpenWorkbook.h"
#include "ReaderErrors.h"
#include "TestFiles.h"

namespace quarv {
namespace {

using test::biffRecord;
using test::expectBadFormat;
using test::gridRows;
using test::le16;
using test::le32;
using test::leDouble;
using test::makeXls;

// Writes the header shared by cell records: row, column and XF index as little-endian 16-bit
// values. Rows and columns here are 0-based, while grid->cell is 1-based, so at(5, 0) is read back
// as cell(6, 1).
std::string at(std::uint16_t row, std::uint16_t col, std::uint16_t xf = 0) { return le16(row) + le16(col) + le16(xf); }
// Writes a 16-bit character count, a flag byte of 0 for one-byte characters, then the characters;
// the wide LABEL below uses flag 1 instead.
std::string narrow(const std::string& s) { return le16(static_cast<std::uint16_t>(s.size())) + std::string(1, '\0') + s; }
// Passes the 32-bit RK value through unchanged; callers set the low two flag bits themselves. For
// example, (1234 << 2) | 3 marks an integer divided by 100 and reads as 12.34.
std::string rk(std::uint32_t v) { return le32(v); }

// Globals: XF 0 general, XF 1 built-in date 14, XF 2 custom format 164 (a date and time), XF 3 custom 165 (a number).
std::string formats() {
    // FORMAT records for 164 and 165 come first, then four XF records. An XF's index is its
    // position in this sequence, which is what the third argument of `at` selects.
    std::string g;
    g += biffRecord(0x041E, le16(164) + narrow("dd/mm/yyyy hh:mm"));
    g += biffRecord(0x041E, le16(165) + narrow("#,##0.00 \"EUR\""));
    for (const std::uint16_t fmt : {std::uint16_t{0}, std::uint16_t{14}, std::uint16_t{164}, std::uint16_t{165}}) g += biffRecord(0x00E0, le16(0) + le16(fmt) + std::string(16, '\0'));
    return g;
}

// An SST whose second string is split by a CONTINUE record that switches
// its characters from one byte to two.
std::string sharedStrings() {
    std::string first = narrow("shared");
    // The header claims 6 characters, but this record carries only "mar"; the remaining three must
    // be taken from the CONTINUE record, whose first byte switches to two-byte characters. The
    // result reads "março"-style text: "mar" followed by the UTF-16 "ção".
    std::string secondHead = le16(6) + std::string(1, '\0') + "mar";
    // Both the total and the unique string counts are 2.
    std::string sst = biffRecord(0x00FC, le32(2) + le32(2) + first + secondHead);
    std::string cont = std::string(1, '\x01') + std::string("\xE7\x00\xE3\x00o\x00", 6);  // "ção" in UTF-16
    return sst + biffRecord(0x003C, cont);
}

TEST(XlsReader, ReadsEachKindOfCellRecord) {
    std::string cells;
    cells += biffRecord(0x00FD, at(0, 0) + le32(0));                       // LABELSST
    cells += biffRecord(0x00FD, at(0, 1) + le32(1));                       // split shared string
    cells += biffRecord(0x0204, at(0, 2) + le16(2) + std::string(1, '\x01') + std::string("\xC7\x00\xE1\x00", 4));  // LABEL, wide
    // XF 3 points at custom format 165, a plain number format, so the value shows unformatted as
    // 1234.5.
    cells += biffRecord(0x0203, at(1, 0, 3) + leDouble(1234.5));           // NUMBER with a number format
    // (1001 << 2) | 2 marks an integer with no scaling, read as 1001.
    cells += biffRecord(0x027E, at(1, 1) + rk((1001u << 2) | 2u));        // RK integer
    cells += biffRecord(0x027E, at(1, 2) + rk((1234u << 2) | 3u));        // RK integer / 100
    // MULRK: 45657 as a date, 0.25 as an IEEE RK, 9, and a fourth column beyond those kept.
    std::uint64_t bits;
    const double quarter = 0.25;
    std::memcpy(&bits, &quarter, 8);
    // An IEEE RK keeps only the high 32 bits of a double. The low 32 bits of 0.25 are zero, so
    // nothing is lost, and the low two bits of the high word are clear, so no flag is set.
    const auto quarterRk = static_cast<std::uint32_t>(bits >> 32);
    // After the row and first column come (XF, RK) pairs, with the last column at the end. The
    // first pair uses XF 1 (built-in format 14), so 45657 reads as 2024-12-31.
    cells += biffRecord(0x00BD, le16(2) + le16(0) + le16(1) + rk((45657u << 2) | 2u) + le16(0) + rk(quarterRk) +
                                    le16(0) + rk((9u << 2) | 2u) + le16(0) + rk((77u << 2) | 2u) + le16(3));
    cells += biffRecord(0x0205, at(3, 0) + std::string("\x01\x00", 2));   // BOOLERR true
    cells += biffRecord(0x0205, at(3, 1) + std::string("\x00\x00", 2));   // BOOLERR false
    // XF 2 uses custom format 164 (date and time), and 45444.5729166667 rounds to 2024-06-01
    // 13:45:00.
    cells += biffRecord(0x0203, at(3, 2, 2) + leDouble(45444.5729166667)); // date and time
    // FORMULA results: text (in the STRING record that follows), logical, number, empty text.
    const std::string formulaTail = le16(0) + le32(0) + le16(0);
    // An 8-byte result ending in FF FF is not a double; its first byte selects the kind. A text
    // result takes its characters from the STRING record that must come right after it.
    cells += biffRecord(0x0006, at(4, 0) + std::string("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8) + formulaTail);
    cells += biffRecord(0x0207, narrow("from formula"));
    cells += biffRecord(0x0006, at(4, 1) + std::string("\x01\x00\x01\x00\x00\x00\xFF\xFF", 8) + formulaTail);
    // A plain double result with no FF FF marker reads as the number 2012.
    cells += biffRecord(0x0006, at(4, 2) + leDouble(2012) + formulaTail);
    cells += biffRecord(0x0006, at(5, 0) + std::string("\x03\x00\x00\x00\x00\x00\xFF\xFF", 8) + formulaTail);
    // This result is expected to read as #DIV/0! at cell (6, 2).
    cells += biffRecord(0x0006, at(5, 1) + std::string("\x02\x00\x07\x00\x00\x00\xFF\xFF", 8) + formulaTail);
    cells += biffRecord(0x0205, at(5, 2) + std::string("\x2A\x01", 2));   // BOOLERR error #N/A
    // An embedded chart's records are not cells of the sheet.
    cells += biffRecord(0x0809, le16(0x0600) + le16(0x0020) + std::string(12, '\0'));
    // This NUMBER sits inside the embedded chart, so it must not produce a row: gridRows yields
    // only six rows.
    cells += biffRecord(0x0203, at(9, 0) + leDouble(99));
    cells += biffRecord(0x000A, "");

    auto grid = openWorkbookBytes(makeXls(formats() + sharedStrings(), cells), 3);
    const std::vector<std::string> expected = {
        "shared|mar\xC3\xA7\xC3\xA3o|\xC3\x87\xC3\xA1",
        "1234.5|1001|12.34",
        "2024-12-31|0.25|9",
        "True|False|2024-06-01 13:45:00",
        "from formula|True|2012",
        "|#DIV/0!|#N/A",
    };
    EXPECT_EQ(gridRows(*grid), expected);
    // An empty-text formula result shows as "" but stays Text, not Blank.
    EXPECT_EQ(grid->cell(6, 1).kind, CellKind::Text);
    // The formula error and the BOOLERR error must both be Error kind.
    EXPECT_EQ(grid->cell(6, 2).kind, CellKind::Error);
    EXPECT_EQ(grid->cell(6, 3).kind, CellKind::Error);
}

// The record holding 1 selects the 1904 system, so 44195 with XF 1 gives 2024-12-31. That is the
// same day as 45657 in the other system, 1462 days apart.
TEST(XlsReader, ReadsDatesOfThe1904System) {
    auto grid = openWorkbookBytes(
        makeXls(biffRecord(0x0022, le16(1)) + formats(), biffRecord(0x0203, at(0, 0, 1) + leDouble(44195))), 1);
    EXPECT_EQ(gridRows(*grid), std::vector<std::string>{"2024-12-31"});
}

TEST(XlsReader, RefusesBadWorkbooks) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* fragment;
    };
    // The header claims 200 bytes where only 6 follow. The short NUMBER record lacks its double.
    // The LABEL claims 50 characters but holds 2. The truncated case keeps only the first 1000
    // bytes of a real workbook.
    const std::vector<Case> cases = {
        {"encrypted", makeXls(biffRecord(0x002F, std::string(54, '\x01')), ""), "password-protected"},
        {"shared string out of range", makeXls(sharedStrings(), biffRecord(0x00FD, at(0, 0) + le32(7))),
         "shared string 7"},
        {"record past the end", makeXls("", le16(0x0203) + le16(200) + at(0, 0)), "past the end"},
        {"short cell record", makeXls("", biffRecord(0x0203, at(0, 0) + "ab")), "too short"},
        {"text past its record", makeXls("", biffRecord(0x0204, at(0, 0) + le16(50) + std::string(1, '\0') + "ab")),
         "past its record"},
        {"older BIFF",
         test::makeCompoundFile({{"Book", biffRecord(0x0809, le16(0x0500) + le16(0x0005) + std::string(4, '\0'))}}),
         "older than Excel 97"},
        {"no workbook stream", test::makeCompoundFile({{"Other", "abc"}}), "without a workbook stream"},
        {"encrypted package", test::makeCompoundFile({{"EncryptionInfo", "x"}, {"EncryptedPackage", "y"}}),
         "password-protected"},
        {"not BIFF", test::makeCompoundFile({{"Workbook", "hello world"}}), "no BIFF header"},
        {"truncated container", test::fixtureBytes("clientes.xls").substr(0, 1000), "damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectBadFormat(c.bytes, c.fragment);
    }
}

// The compound document's header and directory, changed in place. The
// workbook stream is made large enough to live in regular sectors, whose
// chain is kept in the sector allocation table.
class BrokenContainer : public ::testing::Test {
protected:
    // Each NUMBER record is 4 + 6 + 8 = 18 bytes, so 600 of them make about 10800 bytes, above the
    // 4096-byte mini cutoff. The workbook stream therefore lands in regular sectors.
    void SetUp() override {
        std::string cells;
        for (std::uint16_t r = 0; r < 600; ++r) cells += biffRecord(0x0203, at(r, 0) + leDouble(r));
        bytes = makeXls("", cells);
        // Checks that the untouched file opens, so a later failure can come only from the single
        // change each test makes.
        ASSERT_NO_THROW(openWorkbookBytes(bytes, 1));
    }
    std::string bytes;
    // Reads the four bytes at `at` as a little-endian value.
    std::uint32_t get32(std::size_t at) const {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        return v;
    }
    void put32(std::size_t at, std::uint32_t v) { bytes.replace(at, 4, le32(v)); }
    // Finds the workbook's UTF-16LE name in the directory. writeCompoundFile puts an entry's start
    // sector at +0x74 and its size at +0x78, relative to this offset.
    std::size_t workbookEntry() const {
        const std::string name("W\0o\0r\0k\0b\0o\0o\0k\0", 16);
        const std::size_t at = bytes.find(name);
        EXPECT_NE(at, std::string::npos);
        return at;
    }
};

TEST_F(BrokenContainer, StreamClaimingTwoGigabytes) {
    // Sets the workbook's size field to just under 2 GiB.
    put32(workbookEntry() + 0x78, 0x7FFFFFF0u);
    expectBadFormat(bytes, "more than can be read");
}

TEST_F(BrokenContainer, StreamStartingPastTheEnd) {
    // Points the workbook's first sector far beyond the file's end.
    put32(workbookEntry() + 0x74, 0x00FFFFF0u);
    expectBadFormat(bytes, "damaged");
}

TEST_F(BrokenContainer, SectorChainThatLoops) {
    const std::uint32_t start = get32(workbookEntry() + 0x74);
    // Reads the first FAT sector number listed in the header at 0x4C.
    const std::uint32_t fatSector = get32(0x4C);
    // Sector n starts at (n + 1) * 512, and each FAT entry is 4 bytes, so this is the FAT entry
    // for the stream's first sector. It must fall inside that first FAT sector, as the assertion
    // checks.
    const std::size_t entry = 512 + static_cast<std::size_t>(fatSector) * 512 + static_cast<std::size_t>(start) * 4;
    ASSERT_LT(entry + 4, bytes.size());
    const std::uint32_t second = get32(entry);
    // The second sector must be a real sector number, not one of the end or free markers at
    // 0xFFFFFFF0 and above.
    ASSERT_LT(second, 0xFFFFFFF0u);
    // Linking the second sector back to the first makes a two-sector loop the reader must detect
    // instead of following forever.
    put32(512 + static_cast<std::size_t>(fatSector) * 512 + static_cast<std::size_t>(second) * 4, start);  // back to the first
    expectBadFormat(bytes, "damaged");
}

TEST_F(BrokenContainer, DirectoryPastTheEnd) {
    // 0x30 holds the directory's first sector, the one writeCompoundFile stores there.
    put32(0x30, 0x0FFFFFF0u);
    expectBadFormat(bytes, "container is damaged");
}

}  // namespace
}  // namespace quarv
