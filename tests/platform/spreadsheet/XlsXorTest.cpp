// SPDX-License-Identifier: MIT
// Workbooks obfuscated with XOR, written here step by step as the published
// description of the method gives it (and checked against figures taken from
// a workbook the spreadsheet program wrote), and read by the reader.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "OpenWorkbook.h"
#include "ReaderErrors.h"
#include "TestFiles.h"
#include "XlsDecrypt.h"

namespace quarv {
namespace {

using test::biffRecord;
using test::le16;
using test::leDouble;

// --- the method, as published

std::uint16_t publishedVerifier(const std::string& password) {
    // The bytes are the password's length followed by its characters, processed from the last
    // character back to the length byte.
    std::vector<unsigned char> bytes{static_cast<unsigned char>(password.size())};
    bytes.insert(bytes.end(), password.begin(), password.end());
    std::uint16_t verifier = 0;
    for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) {
        // Shifts the 15-bit verifier left by one, carrying bit 14 round to bit 0, then XORs in the
        // next byte.
        const std::uint16_t intermediate1 = (verifier & 0x4000) == 0 ? 0 : 1;
        const std::uint16_t intermediate2 = static_cast<std::uint16_t>((verifier * 2) & 0x7FFF);
        verifier = static_cast<std::uint16_t>((intermediate1 | intermediate2) ^ *it);
    }
    return static_cast<std::uint16_t>(verifier ^ 0xCE4B);
}

std::uint16_t publishedKey(const std::string& password) {
    static const std::uint16_t initialCode[] = {0xE1F0, 0x1D0F, 0xCC9C, 0x84C0, 0x110C, 0x0E10, 0xF1CE, 0x313E,
                                                0x1872, 0xE139, 0xD40F, 0x84F9, 0x280C, 0xA96A, 0x4EC3};
    static const std::uint16_t matrix[] = {
        0xAEFC, 0x4DD9, 0x9BB2, 0x2745, 0x4E8A, 0x9D14, 0x2A09, 0x7B61, 0xF6C2, 0xFDA5, 0xEB6B, 0xC6F7, 0x9DCF, 0x2BBF,
        0x4563, 0x8AC6, 0x05AD, 0x0B5A, 0x16B4, 0x2D68, 0x5AD0, 0x0375, 0x06EA, 0x0DD4, 0x1BA8, 0x3750, 0x6EA0, 0xDD40,
        0xD849, 0xA0B3, 0x5147, 0xA28E, 0x553D, 0xAA7A, 0x44D5, 0x6F45, 0xDE8A, 0xAD35, 0x4A4B, 0x9496, 0x390D, 0x721A,
        0xEB23, 0xC667, 0x9CEF, 0x29FF, 0x53FE, 0xA7FC, 0x5FD9, 0x47D3, 0x8FA6, 0x0F6D, 0x1EDA, 0x3DB4, 0x7B68, 0xF6D0,
        0xB861, 0x60E3, 0xC1C6, 0x93AD, 0x377B, 0x6EF6, 0xDDEC, 0x45A0, 0x8B40, 0x06A1, 0x0D42, 0x1A84, 0x3508, 0x6A10,
        0xAA51, 0x4483, 0x8906, 0x022D, 0x045A, 0x08B4, 0x1168, 0x76B4, 0xED68, 0xCAF1, 0x85C3, 0x1BA7, 0x374E, 0x6E9C,
        0x3730, 0x6E60, 0xDCC0, 0xA9A1, 0x4363, 0x86C6, 0x1DAD, 0x3331, 0x6662, 0xCCC4, 0x89A9, 0x0373, 0x06E6, 0x0DCC,
        0x1021, 0x2042, 0x4084, 0x8108, 0x1231, 0x2462, 0x48C4};
    // The starting key is chosen by length, so the password must have 1 to 15 characters. An empty
    // one would index before the table.
    std::uint16_t key = initialCode[password.size() - 1];
    // 0x68 (104) is the last of the matrix's 105 entries. Each character uses seven of them going
    // down, testing bits 6 to 0 in turn, so 15 characters use all 105.
    int current = 0x68;
    for (auto it = password.rbegin(); it != password.rend(); ++it) {
        unsigned ch = static_cast<unsigned char>(*it);
        for (int i = 0; i < 7; ++i) {
            if ((ch & 0x40) != 0) key ^= matrix[current];
            ch *= 2;
            --current;
        }
    }
    return key;
}

// XORs the two bytes, then rotates the result right by one within a byte. For example, a ^ b =
// 0x03 gives 0x01 | 0x80 = 0x81.
unsigned char xorRor(unsigned char a, unsigned char b) {
    const unsigned v = static_cast<unsigned char>(a ^ b);
    return static_cast<unsigned char>(((v / 2) | (v * 128)) % 0x100);
}

// Characters at even positions are combined with the key's low byte and those at odd positions
// with its high byte. For an odd length, out[len] first takes pad[0] with the high byte, and the
// last character takes the low byte.
std::array<unsigned char, 16> publishedArray(const std::string& password) {
    static const unsigned char pad[] = {0xBB, 0xFF, 0xFF, 0xBA, 0xFF, 0xFF, 0xB9, 0x80,
                                        0x00, 0xBE, 0x0F, 0x00, 0xBF, 0x0F, 0x00};
    const std::uint16_t key = publishedKey(password);
    const auto high = static_cast<unsigned char>(key >> 8);
    const auto low = static_cast<unsigned char>(key & 0xFF);
    std::array<unsigned char, 16> out{};
    int index = static_cast<int>(password.size());
    if (index % 2 == 1) {
        out[static_cast<std::size_t>(index)] = xorRor(pad[0], high);
        --index;
        out[static_cast<std::size_t>(index)] = xorRor(static_cast<unsigned char>(password.back()), low);
    }
    while (index > 0) {
        --index;
        out[static_cast<std::size_t>(index)] =
            xorRor(static_cast<unsigned char>(password[static_cast<std::size_t>(index)]), high);
        --index;
        out[static_cast<std::size_t>(index)] =
            xorRor(static_cast<unsigned char>(password[static_cast<std::size_t>(index)]), low);
    }
    // Pad bytes fill from position 15 down, always in high and low pairs. For length 3, padIndex
    // starts at 12 and fills out[15] down to out[4]. For length 15 nothing is padded.
    index = 15;
    int padIndex = 15 - static_cast<int>(password.size());
    while (padIndex > 0) {
        out[static_cast<std::size_t>(index)] = xorRor(pad[padIndex], high);
        --index;
        --padIndex;
        out[static_cast<std::size_t>(index)] = xorRor(pad[padIndex], low);
        --index;
        --padIndex;
    }
    return out;
}

// Rotate left by 5, then XOR with the array at `index` (which goes round).
std::string obfuscate(const std::string& data, const std::array<unsigned char, 16>& array, std::size_t index) {
    std::string out;
    for (char c : data) {
        const auto v = static_cast<unsigned char>(c);
        out += static_cast<char>(static_cast<unsigned char>((v << 5) | (v >> 3)) ^ array[index % 16]);
        ++index;
    }
    return out;
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

// Figures from a workbook the spreadsheet program obfuscated with the
// password "123456789012345": its FILEPASS key and verifier, and the data of
// its BOUNDSHEET after the sheet position (flags, a name of 3 characters,
// "420") at stream offset 1378, in a record of 11 bytes.
constexpr const char* kKnownPassword = "123456789012345";
constexpr std::uint16_t kKnownKey = 0x8265;
constexpr std::uint16_t kKnownVerifier = 0x9EB1;
const std::string kKnownPlain = std::string("\0\0\3\0", 4) + "420";
constexpr const char* kKnownObfuscated = "5b28fc2ade6d5d";
constexpr std::size_t kKnownIndex = 1378 + 11;

// A workbook stream obfuscated with `password`: FILEPASS first in the
// globals, then the data of every record but BOF (and the sheet position of
// BOUNDSHEET) obfuscated, each byte at index (its offset + its record's size).
std::string xorXls(const std::string& password, const std::string& cells, std::uint16_t version) {
    // The key, then the verifier, each as a little-endian 16-bit word.
    const std::string keyAndVerifier = le16(publishedKey(password)) + le16(publishedVerifier(password));
    // Excel 5.0/95's FILEPASS is the key and the verifier alone.
    const std::string filePass = version == 0x0500 ? keyAndVerifier : le16(0) + keyAndVerifier;
    std::string stream = test::makeBiffStream(biffRecord(0x002F, filePass), cells, version);
    const auto array = publishedArray(password);
    std::size_t pos = 0;
    bool after = false;
    while (pos + 4 <= stream.size()) {
        const auto type = static_cast<std::uint16_t>(static_cast<unsigned char>(stream[pos]) |
                                                     (static_cast<unsigned char>(stream[pos + 1]) << 8));
        const auto size = static_cast<std::size_t>(static_cast<unsigned char>(stream[pos + 2]) |
                                                   (static_cast<unsigned char>(stream[pos + 3]) << 8));
        if (after && type != 0x0809) {
            // Skips the record header and, for BOUNDSHEET, the sheet position. The array index
            // starts at `from + size`, where size is the record's full data size. For example, a
            // 14-byte NUMBER at pos 100 has from = 104 and starts at 118, that is array[6].
            const std::size_t from = pos + 4 + (type == 0x0085 ? 4 : 0);
            stream.replace(from, pos + 4 + size - from,
                           obfuscate(stream.substr(from, pos + 4 + size - from), array, from + size));
        }
        after = after || type == 0x002F;
        pos += 4 + size;
    }
    // An Excel 5.0 stream is stored as "Book", a later one as "Workbook".
    return test::makeCompoundFile({{version == 0x0500 ? "Book" : "Workbook", stream}});
}

// The XF is always 0 here, so every value shows in the general format.
std::string at(std::uint16_t row, std::uint16_t col) { return le16(row) + le16(col) + le16(0); }

}  // namespace

TEST(XlsXor, TheWriterMatchesAWorkbookTheSpreadsheetProgramWrote) {
    EXPECT_EQ(publishedKey(kKnownPassword), kKnownKey);
    EXPECT_EQ(publishedVerifier(kKnownPassword), kKnownVerifier);
    EXPECT_EQ(hex(obfuscate(kKnownPlain, publishedArray(kKnownPassword), kKnownIndex)), kKnownObfuscated);
}

TEST(XlsXor, TheReaderDerivesTheSameKeyVerifierAndData) {
    EXPECT_EQ(sheet::xorObfuscationKey(kKnownPassword), kKnownKey);
    EXPECT_EQ(sheet::xorObfuscationVerifier(kKnownPassword), kKnownVerifier);
    const auto array = sheet::xorObfuscationArray(kKnownPassword);
    const std::string obfuscated = obfuscate(kKnownPlain, publishedArray(kKnownPassword), kKnownIndex);
    std::string plain;
    for (std::size_t i = 0; i < obfuscated.size(); ++i) {
        plain +=
            static_cast<char>(sheet::xorDeobfuscate(static_cast<unsigned char>(obfuscated[i]), array, kKnownIndex + i));
    }
    EXPECT_EQ(plain, kKnownPlain);
    // Passwords of every length reach every branch of the array's making.
    for (const std::string password : {"a", "ab", "abc", "VelvetSweatshop", "Test1234", "senha1"}) {
        SCOPED_TRACE(password);
        EXPECT_EQ(sheet::xorObfuscationKey(password), publishedKey(password));
        EXPECT_EQ(sheet::xorObfuscationVerifier(password), publishedVerifier(password));
        EXPECT_EQ(sheet::xorObfuscationArray(password), publishedArray(password));
    }
}

TEST(XlsXor, ReadsWorkbooksObfuscatedWithTheDefaultPassword) {
    struct Case {
        const char* name;
        std::uint16_t version;
    };
    for (const Case c : {Case{"Excel 97 and later", 0x0600}, Case{"Excel 5.0/95", 0x0500}}) {
        SCOPED_TRACE(c.name);
        // Records of many sizes, so that every index of the array starts one.
        std::string cells;
        std::vector<std::string> expected;
        for (std::uint16_t r = 0; r < 40; ++r) {
            // Between 0 and 16 'x's change each LABEL's size, so records start at many different
            // array indices.
            const std::string name = "linha " + std::string(r % 17, 'x') + std::to_string(r);
            // A BIFF5 label has no flags byte; a BIFF8 label has flags byte 0 for one byte per
            // character.
            const std::string label = c.version == 0x0500
                                          ? le16(static_cast<std::uint16_t>(name.size())) + name
                                          : le16(static_cast<std::uint16_t>(name.size())) + std::string(1, '\0') + name;
            cells += biffRecord(0x0203, at(r, 0) + leDouble(r * 2 + 0.25));
            cells += biffRecord(0x0204, at(r, 1) + label);
            expected.push_back(std::to_string(r * 2) + ".25|" + name);
        }
        auto grid = openWorkbookBytes(xorXls("VelvetSweatshop", cells, c.version), 2);
        EXPECT_EQ(test::gridRows(*grid), expected);
        // Any other password is a clear refusal, whatever it is.
        test::expectBadFormat(xorXls("segredo", cells, c.version), "XOR obfuscation and a password");
    }
}

}  // namespace quarv
