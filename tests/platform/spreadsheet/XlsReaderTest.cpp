// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <openssl/evp.h>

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

// Builds the six bytes that start each cell record: row, column and XF index, each a little-endian
// 16-bit value. Rows and columns count from 0, and XF 0 is the general format set up in formats().
std::string at(std::uint16_t row, std::uint16_t col, std::uint16_t xf = 0) { return le16(row) + le16(col) + le16(xf); }
// A BIFF8 string: a 16-bit character count, a flags byte of 0 meaning one byte per character, then
// the characters. Lengths above 65535 are cut by the cast.
std::string narrow(const std::string& s) {
    return le16(static_cast<std::uint16_t>(s.size())) + std::string(1, '\0') + s;
}
// The caller puts the RK flags in the low two bits: (v << 2) | 2 is the integer v, and | 3 also
// divides it by 100.
std::string rk(std::uint32_t v) { return le32(v); }

// Globals: XF 0 general, XF 1 built-in date 14, XF 2 custom format 164 (a date and time), XF 3 custom 165 (a number).
std::string formats() {
    std::string g;
    // FORMAT records give the two custom codes 164 and 165. XF records then refer to those codes
    // by number.
    g += biffRecord(0x041E, le16(164) + narrow("dd/mm/yyyy hh:mm"));
    g += biffRecord(0x041E, le16(165) + narrow("#,##0.00 \"EUR\""));
    // Each XF has its format code at data offset 2, followed by padding to 20 bytes. The loop
    // order makes XF i use the i-th code: XF 1 is 14, XF 2 is 164 and XF 3 is 165.
    for (const std::uint16_t fmt : {std::uint16_t{0}, std::uint16_t{14}, std::uint16_t{164}, std::uint16_t{165}})
        g += biffRecord(0x00E0, le16(0) + le16(fmt) + std::string(16, '\0'));
    return g;
}

// An SST whose second string is split by a CONTINUE record that switches
// its characters from one byte to two.
std::string sharedStrings() {
    std::string first = narrow("shared");
    std::string secondHead = le16(6) + std::string(1, '\0') + "mar";
    // Both counts are 2. The second string declares 6 characters, but only "mar" fits in the SST,
    // so the reader must take the other 3 from the CONTINUE record, now two bytes each.
    std::string sst = biffRecord(0x00FC, le32(2) + le32(2) + first + secondHead);
    std::string cont = std::string(1, '\x01') + std::string("\xE7\x00\xE3\x00o\x00", 6);  // "ção" in UTF-16
    return sst + biffRecord(0x003C, cont);
}

TEST(XlsReader, ReadsEachKindOfCellRecord) {
    std::string cells;
    cells += biffRecord(0x00FD, at(0, 0) + le32(0));  // LABELSST
    cells += biffRecord(0x00FD, at(0, 1) + le32(1));  // split shared string
    cells += biffRecord(
        0x0204, at(0, 2) + le16(2) + std::string(1, '\x01') + std::string("\xC7\x00\xE1\x00", 4));  // LABEL, wide
    cells += biffRecord(0x0203, at(1, 0, 3) + leDouble(1234.5));    // NUMBER with a number format
    cells += biffRecord(0x027E, at(1, 1) + rk((1001u << 2) | 2u));  // RK integer
    // 1234 / 100 gives the 12.34 expected at row 1, column 2.
    cells += biffRecord(0x027E, at(1, 2) + rk((1234u << 2) | 3u));  // RK integer / 100
    // MULRK: 45657 as a date, 0.25 as an IEEE RK, 9, and a fourth column beyond those kept.
    std::uint64_t bits;
    // An IEEE RK keeps only the upper 32 bits of the double. For 0.25 the lower half and the low
    // two bits of the upper half are zero, so the value survives exactly and the flag bits read as
    // 0.
    const double quarter = 0.25;
    std::memcpy(&bits, &quarter, 8);
    const auto quarterRk = static_cast<std::uint32_t>(bits >> 32);
    // MULRK for row 2, starting at column 0 and ending at column 3 (the final word). Each entry is
    // an XF and an RK. XF 1 makes 45657 show as 2024-12-31. The 77 lands in column 3, past the
    // three columns requested, and must not appear.
    cells += biffRecord(0x00BD, le16(2) + le16(0) + le16(1) + rk((45657u << 2) | 2u) + le16(0) + rk(quarterRk) +
                                    le16(0) + rk((9u << 2) | 2u) + le16(0) + rk((77u << 2) | 2u) + le16(3));
    cells += biffRecord(0x0205, at(3, 0) + std::string("\x01\x00", 2));     // BOOLERR true
    cells += biffRecord(0x0205, at(3, 1) + std::string("\x00\x00", 2));     // BOOLERR false
    // XF 2 uses "dd/mm/yyyy hh:mm". The fraction 0.5729166667 of a day is 13.75 hours, so the
    // value shows as 2024-06-01 13:45:00 in the reader's ISO form, whatever the custom pattern.
    cells += biffRecord(0x0203, at(3, 2, 2) + leDouble(45444.5729166667));  // date and time
    // FORMULA results: text (in the STRING record that follows), logical, number, empty text.
    const std::string formulaTail = le16(0) + le32(0) + le16(0);
    // The eight result bytes end in 0xFFFF to mark a result that is not a number. The first byte
    // picks the kind: 0 is text (taken from the following STRING record), 1 is logical (value in
    // the third byte), 3 is empty text and 2 is an error (code 7 shows as #DIV/0!).
    cells += biffRecord(0x0006, at(4, 0) + std::string("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8) + formulaTail);
    cells += biffRecord(0x0207, narrow("from formula"));
    cells += biffRecord(0x0006, at(4, 1) + std::string("\x01\x00\x01\x00\x00\x00\xFF\xFF", 8) + formulaTail);
    // A numeric result is stored as the double itself, with no 0xFFFF marker.
    cells += biffRecord(0x0006, at(4, 2) + leDouble(2012) + formulaTail);
    cells += biffRecord(0x0006, at(5, 0) + std::string("\x03\x00\x00\x00\x00\x00\xFF\xFF", 8) + formulaTail);
    cells += biffRecord(0x0006, at(5, 1) + std::string("\x02\x00\x07\x00\x00\x00\xFF\xFF", 8) + formulaTail);
    cells += biffRecord(0x0205, at(5, 2) + std::string("\x2A\x01", 2));  // BOOLERR error #N/A
    // An embedded chart's records are not cells of the sheet.
    cells += biffRecord(0x0809, le16(0x0600) + le16(0x0020) + std::string(12, '\0'));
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
    // The grid's cell() counts from 1 here: row 6 is the last expected row, whose first cell shows
    // nothing. The empty formula text must still be a Text cell, not a blank one.
    EXPECT_EQ(grid->cell(6, 1).kind, CellKind::Text);
    EXPECT_EQ(grid->cell(6, 2).kind, CellKind::Error);
    EXPECT_EQ(grid->cell(6, 3).kind, CellKind::Error);
}

TEST(XlsReader, ReadsDatesOfThe1904System) {
    // Record 0x0022 with value 1 turns on the 1904 system. 44195 + 1462 days is 45657, the same
    // 2024-12-31 that the 1900 system gives in the previous test.
    auto grid = openWorkbookBytes(
        makeXls(biffRecord(0x0022, le16(1)) + formats(), biffRecord(0x0203, at(0, 0, 1) + leDouble(44195))), 1);
    EXPECT_EQ(gridRows(*grid), std::vector<std::string>{"2024-12-31"});
}

// A BIFF5 text: its length in two bytes, then its 8-bit characters.
std::string bytes8(const std::string& s) { return le16(static_cast<std::uint16_t>(s.size())) + s; }

// Code page 0 writes no CODEPAGE record, and the reader must then behave as for 1252, as the first
// two cases show. The last case checks that plain ASCII passes through unchanged.
TEST(XlsReader, ReadsExcel95WorkbooksInTheirCodePage) {
    struct Case {
        std::uint16_t codePage;  // 0: no CODEPAGE record
        std::string text;
        const char* utf8;
    };
    const std::vector<Case> cases = {
        {0, "Ol\xE1 Concei\xE7\xE3o", "Olá Conceição"},
        {1252, "Ol\xE1 Concei\xE7\xE3o", "Olá Conceição"},
        {1251, "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
        {10000, "Caf\x8E \x96", "Café ñ"},
        {32768, "Caf\x8E", "Café"},
        {10029,
         "\xFC\x97"
         "d\x90 \xCE\xF5",
         "Łódź őű"},
        {932, "\x93\xFA\x96\x7B", "日本"},
        {1252, "plain", "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        // In this BIFF5 form the FORMAT length is a single byte (0x0A, for the ten characters of
        // "dd/mm/yyyy") and each XF has 16 bytes of data. With the 1904 system, 43000 + 1462 =
        // 44462 shows as 2021-09-23.
        const std::string globals = (c.codePage != 0 ? biffRecord(0x0042, le16(c.codePage)) : "") +
                                    // A custom date format written as BIFF5 does (one-byte length).
                                    biffRecord(0x041E, le16(164) + std::string(1, '\x0A') + "dd/mm/yyyy") +
                                    biffRecord(0x00E0, le16(0) + le16(0) + std::string(12, '\0')) +
                                    biffRecord(0x00E0, le16(0) + le16(164) + std::string(12, '\0')) +
                                    biffRecord(0x0022, le16(1));  // the 1904 date system
        std::string cells;
        cells += biffRecord(0x0204, at(0, 0) + bytes8(c.text));                                        // LABEL
        // The RSTRING carries the same text followed by formatting-run data, which the reader must
        // skip so that only the text remains.
        cells += biffRecord(0x00D6, at(0, 1) + bytes8(c.text) + std::string(1, '\x01') + "\x01\x00");  // RSTRING
        cells += biffRecord(0x0203, at(0, 2, 1) + leDouble(43000));                                    // a date
        const std::string formulaTail = le16(0) + le32(0) + le16(0);
        cells += biffRecord(0x0006, at(1, 0) + std::string("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8) + formulaTail);
        cells += biffRecord(0x0207, bytes8(c.text));  // its text result
        cells += biffRecord(0x027E, at(1, 1) + le32((7u << 2) | 2u));
        cells += biffRecord(0x0205, at(1, 2) + std::string("\x01\x00", 2));
        auto grid = openWorkbookBytes(test::makeXls5(globals, cells), 3);
        const std::string t = c.utf8;
        // The same bytes reach the reader through LABEL, RSTRING and the formula's STRING record,
        // so each of those paths must convert through the code page.
        EXPECT_EQ(gridRows(*grid), (std::vector<std::string>{t + "|" + t + "|2021-09-23", t + "|7|True"}));
    }
}

// --- encryption with RC4 CryptoAPI, as Excel 2002 and later write it

std::string sha1(const std::string& data) {
    // Uses OpenSSL's one-shot EVP_Digest with SHA-1. The result is 20 bytes.
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), out, &size, EVP_sha1(), nullptr);
    return std::string(reinterpret_cast<char*>(out), size);
}

// The RC4 key stream of `key`, `n` bytes.
std::string rc4Stream(const std::string& key, std::size_t n) {
    unsigned char s[256];
    for (int k = 0; k < 256; ++k) s[k] = static_cast<unsigned char>(k);
    for (unsigned k = 0, j = 0; k < 256; ++k) {
        j = (j + s[k] + static_cast<unsigned char>(key[k % key.size()])) & 0xFF;
        std::swap(s[k], s[j]);
    }
    std::string out;
    for (unsigned i = 0, j = 0; out.size() < n;) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        out += static_cast<char>(s[(s[i] + s[j]) & 0xFF]);
    }
    return out;
}

// A workbook stream encrypted with `password` (ASCII) and keys of `keyBits`:
// FILEPASS first in the globals, then every record's data encrypted by its
// stream offset, in blocks of 1024 bytes, but for BOF and the sheet
// position of BOUNDSHEET.
std::string encryptedXls(const std::string& password, std::uint32_t keyBits, const std::string& cells) {
    const std::string salt = "0123456789abcdef";
    const std::string verifier = "fedcba9876543210";
    std::string utf16;
    // Turns the ASCII password into UTF-16LE by adding a zero byte after each character, and
    // hashes it after the salt to get h0.
    for (char c : password) utf16 += std::string{c, '\0'};
    const std::string h0 = sha1(salt + utf16);
    // Each 1024-byte block gets its own key: the SHA-1 of h0 and the block number, cut to keyBits
    // / 8 bytes. A 40-bit key keeps 5 bytes and is padded with zeros to 16.
    auto blockKey = [&](std::uint32_t block) {
        std::string key = sha1(h0 + le32(block)).substr(0, keyBits / 8);
        if (keyBits == 40) key.resize(16, '\0');
        return key;
    };
    // The first 36 bytes of block 0's key stream encrypt the 16-byte verifier and then its 20-byte
    // SHA-1, one after the other.
    const std::string first = rc4Stream(blockKey(0), 36);
    std::string encVerifier = verifier, encHash = sha1(verifier);
    for (std::size_t i = 0; i < 16; ++i) encVerifier[i] ^= first[i];
    for (std::size_t i = 0; i < 20; ++i) encHash[i] ^= first[16 + i];
    const std::string csp = std::string("X\0\0\0", 4);
    // The header carries keyBits, among other fields. It ends with a UTF-16 name of one character
    // and its zero terminator.
    const std::string header =
        le32(0x04) + le32(0) + le32(0x6801) + le32(0x8004) + le32(keyBits) + le32(1) + le32(0) + le32(0) + csp;
    const std::string filePass = le16(1) + le16(4) + le16(2) + le32(0x04) +
                                 le32(static_cast<std::uint32_t>(header.size())) + header + le32(16) + salt +
                                 encVerifier + le32(20) + encHash;
    std::string stream = test::makeBiffStream(biffRecord(0x002F, filePass) + formats(), cells);
    std::size_t pos = 0;
    bool afterFilePass = false;
    // Walks the stream one record at a time, using the little-endian type and size in each 4-byte
    // header. Headers are never encrypted, and FILEPASS stays plain because `afterFilePass` is set
    // only after its own check.
    while (pos + 4 <= stream.size()) {
        const auto type = static_cast<std::uint16_t>(static_cast<unsigned char>(stream[pos]) |
                                                     (static_cast<unsigned char>(stream[pos + 1]) << 8));
        const auto size = static_cast<std::size_t>(static_cast<unsigned char>(stream[pos + 2]) |
                                                   (static_cast<unsigned char>(stream[pos + 3]) << 8));
        if (afterFilePass && type != 0x0809) {
            // Each data byte at stream offset p uses block p / 1024, at position p % 1024 in that
            // block's key stream. For example, p = 2050 uses block 2, byte 2. BOUNDSHEET's first
            // four bytes are left plain.
            for (std::size_t p = pos + 4 + (type == 0x0085 ? 4 : 0); p < pos + 4 + size; ++p) {
                stream[p] ^= rc4Stream(blockKey(static_cast<std::uint32_t>(p / 1024)), p % 1024 + 1)[p % 1024];
            }
        }
        afterFilePass = afterFilePass || type == 0x002F;
        pos += 4 + size;
    }
    return test::makeCompoundFile({{"Workbook", stream}});
}

TEST(XlsReader, ReadsWorkbooksEncryptedWithTheDefaultPassword) {
    // Records across several blocks of the key stream, some across their edges.
    std::string cells;
    std::vector<std::string> expected;
    // 150 NUMBER and LABEL pairs fill several kilobytes, so some records cross a 1024-byte block
    // boundary and must be decrypted with two keys.
    for (std::uint16_t r = 0; r < 150; ++r) {
        cells += biffRecord(0x0203, at(r, 0) + leDouble(r * 2 + 0.5));
        cells += biffRecord(0x0204, at(r, 1) + narrow("linha " + std::to_string(r)));
        expected.push_back(std::to_string(r * 2) + ".5|linha " + std::to_string(r));
    }
    for (std::uint32_t bits : {128u, 40u}) {
        SCOPED_TRACE(bits);
        // The 128-bit and 40-bit key paths must both recover every row. Any other password,
        // checked next, must be refused.
        auto grid = openWorkbookBytes(encryptedXls("VelvetSweatshop", bits, cells), 2);
        EXPECT_EQ(gridRows(*grid), expected);
    }
    expectBadFormat(encryptedXls("segredo", 128, cells), "password-protected");
}

TEST(XlsReader, RefusesBadWorkbooks) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* fragment;
    };
    // Each case breaks one rule. The record past the end claims 200 bytes with 6 present. The
    // short NUMBER has 8 of its 14 data bytes. The LABEL claims 50 characters and holds 2. The
    // truncated fixture keeps only its first 1000 bytes.
    const std::vector<Case> cases = {
        {"encrypted", makeXls(biffRecord(0x002F, le16(1) + le16(1) + le16(1) + std::string(48, '\x01')), ""),
         "password-protected"},
        {"XOR obfuscation", makeXls(biffRecord(0x002F, le16(0) + le16(0x1234) + le16(0x5678)), ""), "XOR obfuscation"},
        {"shared string out of range", makeXls(sharedStrings(), biffRecord(0x00FD, at(0, 0) + le32(7))),
         "shared string 7"},
        {"record past the end", makeXls("", le16(0x0203) + le16(200) + at(0, 0)), "past the end"},
        {"short cell record", makeXls("", biffRecord(0x0203, at(0, 0) + "ab")), "too short"},
        {"text past its record", makeXls("", biffRecord(0x0204, at(0, 0) + le16(50) + std::string(1, '\0') + "ab")),
         "past its record"},
        {"older BIFF",
         test::makeCompoundFile({{"Book", biffRecord(0x0809, le16(0x0400) + le16(0x0005) + std::string(4, '\0'))}}),
         "older than Excel 5.0"},
        {"BIFF5 text in a code page no converter knows",
         test::makeXls5(biffRecord(0x0042, le16(10006)), biffRecord(0x0204, at(0, 0) + bytes8("\xE1"))),
         "code page 10006"},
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
    void SetUp() override {
        std::string cells;
        // 600 NUMBER records of 18 bytes each make a stream of 10800 bytes. SetUp then checks that
        // the unchanged bytes open, so each failure below comes from the single edit that test
        // makes.
        for (std::uint16_t r = 0; r < 600; ++r) cells += biffRecord(0x0203, at(r, 0) + leDouble(r));
        bytes = makeXls("", cells);
        ASSERT_NO_THROW(openWorkbookBytes(bytes, 1));
    }
    std::string bytes;
    // Reads a little-endian 32-bit value at byte offset `at`. put32 writes one back in the same
    // layout.
    std::uint32_t get32(std::size_t at) const {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        return v;
    }
    void put32(std::size_t at, std::uint32_t v) { bytes.replace(at, 4, le32(v)); }
    // Finds the directory entry by its UTF-16LE name. The name starts the entry, so the fields
    // read at fixed offsets from it: start sector at 0x74 and size at 0x78. If the name is
    // missing, the test fails but npos is still returned.
    std::size_t workbookEntry() const {
        const std::string name("W\0o\0r\0k\0b\0o\0o\0k\0", 16);
        const std::size_t at = bytes.find(name);
        EXPECT_NE(at, std::string::npos);
        return at;
    }
};

TEST_F(BrokenContainer, StreamClaimingTwoGigabytes) {
    // A size of 0x7FFFFFF0 bytes, close to two gigabytes, must be refused before any reading.
    put32(workbookEntry() + 0x78, 0x7FFFFFF0u);
    expectBadFormat(bytes, "more than can be read");
}

TEST_F(BrokenContainer, StreamStartingPastTheEnd) {
    put32(workbookEntry() + 0x74, 0x00FFFFF0u);
    expectBadFormat(bytes, "damaged");
}

TEST_F(BrokenContainer, SectorChainThatLoops) {
    const std::uint32_t start = get32(workbookEntry() + 0x74);
    // Header offset 0x4C holds the first FAT sector. With 512-byte sectors after a 512-byte
    // header, sector n begins at 512 + n * 512, and the FAT entry of sector s lies s * 4 bytes
    // into it.
    const std::uint32_t fatSector = get32(0x4C);
    const std::size_t entry = 512 + static_cast<std::size_t>(fatSector) * 512 + static_cast<std::size_t>(start) * 4;
    ASSERT_LT(entry + 4, bytes.size());
    const std::uint32_t second = get32(entry);
    // The value must be a real sector, not an end or free marker, or there would be no second link
    // to redirect.
    ASSERT_LT(second, 0xFFFFFFF0u);
    // Points the second sector's FAT entry back at the first, so the chain runs start, second,
    // start, and so on without end.
    put32(512 + static_cast<std::size_t>(fatSector) * 512 + static_cast<std::size_t>(second) * 4,
          start);  // back to the first
    expectBadFormat(bytes, "damaged");
}

TEST_F(BrokenContainer, DirectoryPastTheEnd) {
    // Offset 0x30 gives the first directory sector. Moving it far past the file must be refused as
    // a damaged container.
    put32(0x30, 0x0FFFFFF0u);
    expectBadFormat(bytes, "container is damaged");
}

}  // namespace
}  // namespace quarv
