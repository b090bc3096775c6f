// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"
#include "errors/VbError.h"
#include "text/Decode.h"
#include "text/Lines.h"
#include "text/Scan.h"
#include "text/Spaces.h"

using namespace quarv;

TEST(Spaces, TrimsOnlyTheSpaceCharacter) {
    // TrimSpaces strips only the space byte from both ends; a tab counts as content, so a text
    // framed by tabs comes back whole and a tab after a leading space stays at the front.
    EXPECT_EQ(TrimSpaces("  a b  "), "a b");
    EXPECT_EQ(TrimSpaces("\ta\t"), "\ta\t");
    EXPECT_EQ(TrimSpaces(" \ta "), "\ta");
    EXPECT_EQ(TrimSpaces("    "), "");
    EXPECT_EQ(TrimSpaces(""), "");
    // IsBlankOfSpaces follows the same rule: a text of spaces is blank, a lone tab is not.
    EXPECT_TRUE(IsBlankOfSpaces("   "));
    EXPECT_FALSE(IsBlankOfSpaces("\t"));
}

TEST(Spaces, TrimMatchesACharacterByCharacterTrimOnLongTexts) {
    // Runs of spaces of every length up to 40 at both ends, around middles
    // that hold spaces, tabs and bytes from 0x80 on, each against a plain trim.
    const std::vector<std::string> middles = {
        "", "a", "a b", "\t", "x  \t  y", "\xC3\xA3 ", std::string(20, 'z'), "a" + std::string(17, ' ') + "b"};
    for (const std::string& middle : middles) {
        // 41 lead lengths times 41 trail lengths times eight middles make 13448 texts, each
        // checked against the plain loop below.
        for (std::size_t lead = 0; lead <= 40; ++lead) {
            for (std::size_t trail = 0; trail <= 40; ++trail) {
                const std::string text = std::string(lead, ' ') + middle + std::string(trail, ' ');
                // The reference trim: first moves past the leading spaces and last moves back over
                // the trailing ones, never crossing first, so an all-space text gives an empty
                // range.
                std::size_t first = 0;
                std::size_t last = text.size();
                while (first < last && text[first] == ' ') ++first;
                while (last > first && text[last - 1] == ' ') --last;
                const std::string_view trimmed = TrimSpaces(text);
                ASSERT_EQ(trimmed, std::string_view(text).substr(first, last - first)) << lead << " " << trail;
                // Equal data pointers prove that TrimSpaces returns a view into its argument: for
                // lead 3 the view must start at text.data() + 3.
                ASSERT_EQ(trimmed.data(), text.data() + first);
            }
        }
    }
}

namespace {

struct LineCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};

// Gathers the lines LineReader yields, in order, until more() turns false; the tests compare this
// split with countLines.
std::vector<std::string> splitAll(std::string_view text) {
    std::vector<std::string> out;
    LineReader reader(text);
    while (reader.more()) out.emplace_back(reader.next());
    return out;
}

}  // namespace

TEST(Lines, EveryTerminatorEndsALineAndATrailingOneAddsNone) {
    // A CR followed by LF is one terminator, but LF followed by CR is two, and in CR CR LF the
    // first CR ends an empty line.
    const std::vector<LineCase> cases = {
        {"empty text", "", {}},
        {"one line without terminator", "abc", {"abc"}},
        {"CRLF", "a\r\nb\r\n", {"a", "b"}},
        {"lone LF", "a\nb\n", {"a", "b"}},
        {"lone CR", "a\rb\r", {"a", "b"}},
        {"last line without terminator", "a\r\nb", {"a", "b"}},
        {"mixed terminators", "a\rb\nc\r\nd", {"a", "b", "c", "d"}},
        {"LF CR is two terminators", "a\n\rb", {"a", "", "b"}},
        {"blank lines", "\r\n\r\n", {"", ""}},
        {"CR CR LF: an empty line between", "a\r\r\nb", {"a", "", "b"}},
        {"a lone terminator", "\n", {""}},
        {"NUL bytes stay in the line", std::string("a\0b\nc", 5), {std::string("a\0b", 3), "c"}},
    };
    // Each case checks the reader and countLines against the same expected lines, so the two must
    // agree.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(splitAll(c.text), c.lines);
        EXPECT_EQ(countLines(c.text), c.lines.size());
    }
}

TEST(Lines, TheCountBySixteenBytesAgreesWithTheSplitWhereverATerminatorFalls) {
    // Terminators at every position of a 16-byte block, CR LF pairs split
    // across two blocks among them: the counting loop and the line reader
    // must agree on every text.
    std::uint32_t seed = 12345;
    // A fixed-seed linear congruential step, so every run builds the same 3000 texts; the result
    // keeps bits 16 to 30 of the state, 0 to 32767.
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFFu; };
    for (int round = 0; round < 3000; ++round) {
        // Lengths of 0 to 69 bytes spread terminators over up to five 16-byte blocks.
        std::string text(next() % 70, 'x');
        for (char& c : text) {
            // Picks 0 and 1 out of six make CR and LF, so about a third of the bytes are
            // terminators and CR LF pairs fall at random offsets, block edges among them.
            const unsigned pick = next() % 6;
            c = pick == 0 ? '\r' : pick == 1 ? '\n' : 'x';
        }
        SCOPED_TRACE(text.size());
        ASSERT_EQ(countLines(text), splitAll(text).size());
    }
    // A CR ending one block and an LF starting the next are one terminator.
    const std::string straddling = std::string(15, 'a') + "\r\n" + std::string(20, 'b');
    // Two lines, the a-run and the b-run; counting the CR and the LF apart would give three.
    EXPECT_EQ(countLines(straddling), 2u);
}

TEST(Scan, TheMarkedBytesOfAWordAreCountedFromItsFirstByteInMemory) {
    // One byte with its top bit set sits at memory offset k; the mask keeps only the top bit of
    // each byte.
    for (std::size_t k = 0; k < 8; ++k) {
        std::string bytes(8, 'a');
        bytes[k] = '\x80';
        const std::uint64_t high = loadWord(bytes.data()) & 0x8080808080808080ull;
        // Both functions count from the lowest address: for k = 2 the first marked byte is 2, and
        // 5 bytes follow the last one.
        EXPECT_EQ(firstMarkedByte(high), k);
        EXPECT_EQ(bytesAfterLastMarked(high), 7 - k);
    }
    std::string two(8, 'a');
    // Marks at offsets 1 and 6: the first is 1, and 8 - 1 - 6 = 1 byte follows the last.
    two[1] = two[6] = '\xC3';
    const std::uint64_t high = loadWord(two.data()) & 0x8080808080808080ull;
    EXPECT_EQ(firstMarkedByte(high), 1u);
    EXPECT_EQ(bytesAfterLastMarked(high), 1u);
    EXPECT_EQ(bitCount16(0xFFFFu), 16u);
    EXPECT_EQ(bitCount16(0x8001u), 2u);
    // 0x5A5A is 0101 1010 0101 1010, which has eight set bits.
    EXPECT_EQ(bitCount16(0x5A5Au), 8u);
}

TEST(Lines, SkipStopsAtTheEnd) {
    // Two lines, so two skips succeed; the third finds nothing and leaves more() false.
    LineReader reader("a\nb");
    EXPECT_TRUE(reader.skip());
    EXPECT_TRUE(reader.skip());
    EXPECT_FALSE(reader.skip());
    EXPECT_FALSE(reader.more());
}

namespace {

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::string utf8;
    TextEncoding encoding;
};

}  // namespace

TEST(Decode, ChoosesTheEncodingFromTheBytes) {
    // A single byte that breaks UTF-8, as in the overlong pair, sends the whole text through
    // Windows-1252, valid multibyte sequences included; the UTF-16 cases begin with a byte-order
    // mark for their byte order.
    const std::vector<DecodeCase> cases = {
        {"ASCII", "abc", "abc", TextEncoding::Utf8},
        {"UTF-8 stays as it is", "Jo\xC3\xA3o", "Jo\xC3\xA3o", TextEncoding::Utf8},
        {"UTF-8 byte-order mark dropped", "\xEF\xBB\xBFok", "ok", TextEncoding::Utf8},
        {"Windows-1252 accents", "Jo\xE3o Concei\xE7\xE3o", "Jo\xC3\xA3o Concei\xC3\xA7\xC3\xA3o",
         TextEncoding::Windows1252},
        {"Windows-1252 euro and quotes", "\x80 \x93x\x94", "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D",
         TextEncoding::Windows1252},
        {"undefined 1252 byte becomes its control character", "a\x81", "a\xC2\x81", TextEncoding::Windows1252},
        {"one bad byte makes the whole file 1252", "\xC3\xA3 \xE3", "\xC3\x83\xC2\xA3 \xC3\xA3",
         TextEncoding::Windows1252},
        {"overlong UTF-8 is not UTF-8", "\xC0\xAF", "\xC3\x80\xC2\xAF", TextEncoding::Windows1252},
        {"UTF-16LE",
         std::string("\xFF\xFE"
                     "a\0\xE3\0",
                     6),
         "a\xC3\xA3", TextEncoding::Utf16LE},
        {"UTF-16BE", std::string("\xFE\xFF\0a\0\xE3", 6), "a\xC3\xA3", TextEncoding::Utf16BE},
        {"UTF-16 surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80",
         TextEncoding::Utf16LE},
        {"UTF-16 lone surrogate and odd byte",
         std::string("\xFF\xFE\x3D\xD8"
                     "a\0"
                     "b",
                     7),
         "\xEF\xBF\xBD"
         "a\xEF\xBF\xBD",
         TextEncoding::Utf16LE},
        {"NUL bytes kept", std::string("a\0b", 3), std::string("a\0b", 3), TextEncoding::Utf8},
        {"a byte-order mark alone", "\xEF\xBB\xBF", "", TextEncoding::Utf8},
        {"CR LF split across 16-byte blocks", std::string(15, 'x') + "\r\n" + std::string(14, 'y') + "\r\r\nz\n",
         std::string(15, 'x') + "\r\n" + std::string(14, 'y') + "\r\r\nz\n", TextEncoding::Utf8},
        {"Windows-1252 lines across blocks", std::string(15, 'x') + "\r\n\xE9\x80" + std::string(20, 'y') + "\r",
         std::string(15, 'x') + "\r\n\xC3\xA9\xE2\x82\xAC" + std::string(20, 'y') + "\r", TextEncoding::Windows1252},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedText d = decodeText(c.bytes);
        EXPECT_EQ(std::string(d.view()), c.utf8);
        EXPECT_EQ(d.encoding, c.encoding);
        // Whatever encoding was found, the result must be valid UTF-8, replacement characters
        // included.
        EXPECT_TRUE(isValidUtf8(d.view()));
        // The line count made while decoding is the one the reader would find.
        if (d.lineCount) {
            EXPECT_EQ(*d.lineCount, countLines(d.view()));
        }
    }
}

TEST(Decode, Windows1252InPlaceAcrossLongAsciiRuns) {
    // Accents at word boundaries and after runs longer than 8 bytes, as in real files.
    std::string bytes, expected;
    for (int i = 0; i < 500; ++i) {
        // i % 23 gives ASCII runs of 0 to 22 bytes, so the accent falls at every offset within an
        // 8-byte word, after runs both shorter and longer than 8.
        const std::string ascii(static_cast<std::size_t>(i % 23), 'x');
        bytes += ascii + "\xE9" + ";";
        // Byte 0xE9 is at or above 0xA0, so it stays code point 0xE9 and becomes the two bytes
        // 0xC3 0xA9; the output grows by one byte per accent, 500 in all.
        expected += ascii + "\xC3\xA9" + ";";
    }
    const DecodedText d = decodeText(bytes);
    EXPECT_EQ(d.encoding, TextEncoding::Windows1252);
    EXPECT_EQ(d.text, expected);
}

namespace {

// Windows-1252 to UTF-8 one byte at a time: the reference for the fast decoder.
std::string reference1252(const std::string& bytes) {
    // Indexed by byte - 0x80 for bytes 0x80..0x9F; every other byte is its own code point.
    static const std::uint16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        const unsigned cp = (b >= 0x80 && b < 0xA0) ? high[b - 0x80] : b;
        // Encodes the code point as one byte below 0x80, two below 0x800, else three; every table
        // value is below 0x10000, so no four-byte form arises.
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            // For example, code point 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

}  // namespace

TEST(Decode, Windows1252MatchesAByteByByteDecoder) {
    // Random texts with accents at every position of a word, alone or several
    // together, and the 0x80..0x9F bytes: each against the reference.
    std::uint32_t seed = 12345;
    // The same fixed-seed step as in the line-count test, here returning the whole state.
    const auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::string bytes = "x\xFF";  // never valid UTF-8, and no byte-order mark
        const std::size_t length = next() % 200;
        // With density 1 to 12, a byte is high with a chance of 1 in density, so some texts are
        // all high bytes and others are mostly letters.
        const unsigned density = 1 + next() % 12;
        for (std::size_t i = 0; i < length; ++i) {
            const std::uint32_t r = next() >> 8;
            // High bytes span 0x80..0xFF, so both the 0x80..0x9F table and the plain Latin range
            // are exercised.
            bytes += (r % density == 0) ? static_cast<char>(0x80 + (r >> 4) % 128) : static_cast<char>('a' + r % 26);
        }
        EXPECT_EQ(decodeText(bytes).text, reference1252(bytes));
    }
}

TEST(Decode, Utf8CheckOfLongTexts) {
    // Texts longer than the pieces the check works in, with multibyte
    // characters and faults placed around the piece ends.
    const std::string euro = "\xE2\x82\xAC";
    // The offsets around 65536 and 131072 place the three bytes of the euro sign on both sides of
    // those offsets; 199997 puts it at the very end of the 200000-byte text.
    for (std::size_t at : {std::size_t{0}, std::size_t{65533}, std::size_t{65534}, std::size_t{65535},
                           std::size_t{65536}, std::size_t{65537}, std::size_t{131070}, std::size_t{199997}}) {
        SCOPED_TRACE(at);
        std::string text(200000, 'a');
        for (std::size_t k = 0; k < 3; ++k) text[at + k] = euro[k];
        EXPECT_TRUE(isValidUtf8(text));
        std::string cut = text;  // the euro sign without its last byte, followed by ASCII
        cut[at + 2] = 'a';
        EXPECT_FALSE(isValidUtf8(cut));
        std::string stray = text;  // a lone continuation byte
        stray[at] = '\x82';
        EXPECT_FALSE(isValidUtf8(stray));
        std::string latin = text;  // a Windows-1252 letter
        latin[at] = '\xE9';
        // 0xE9 is a lead byte that needs two continuation bytes, and the ASCII byte after it ends
        // its sequence early.
        latin[at + 1] = 'a';
        EXPECT_FALSE(isValidUtf8(latin));
    }
    // A long run of multibyte characters across the piece ends, valid and then cut short.
    std::string run(65000, 'a');
    while (run.size() < 140000) run += euro;
    run += "z";
    EXPECT_TRUE(isValidUtf8(run));
    // Drops the final byte of the last euro sign, leaving its first two bytes followed by z.
    run.erase(run.size() - 2, 1);
    EXPECT_FALSE(isValidUtf8(run));
}

TEST(Decode, CharacterCounting) {
    const std::string s =
        "a\xC3\xA3"
        "b\xE2\x82\xAC"
        "c";
    // Five characters in eight bytes: a, a two-byte letter, b, the three-byte euro sign and c.
    EXPECT_EQ(utf8Length(s), 5u);
    EXPECT_EQ(utf8Advance(s, 0), 0u);
    // utf8Advance returns the byte offset after n characters: two characters are 1 + 2 = 3 bytes,
    // four are 1 + 2 + 1 + 3 = 7.
    EXPECT_EQ(utf8Advance(s, 2), 3u);
    EXPECT_EQ(utf8Advance(s, 4), 7u);
    // Asking for more characters than the text holds stops at its end, byte 8.
    EXPECT_EQ(utf8Advance(s, 99), s.size());
}

namespace {

// Returns the VbError number that readFileBytes raises for the path, or 0 when the read succeeds.
std::int32_t errorOf(const std::string& path) {
    try {
        readFileBytes(path);
    } catch (const VbError& e) {
        return e.number();
    }
    return 0;
}

}  // namespace

TEST(Decode, FileErrorsHaveTheirNumbers) {
    test::TempFolder dir;
    const std::string fifo = dir.file("pipe");
    // mkfifo makes a named pipe; a plain open for reading would block on it until a writer
    // appears.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(errorOf(dir.file("missing.txt")), vberr::FileNotFound);
    // A missing parent folder gives PathNotFound, while a missing file in an existing folder gives
    // FileNotFound.
    EXPECT_EQ(errorOf(dir.file("no-folder/missing.txt")), vberr::PathNotFound);
    EXPECT_EQ(errorOf(dir.file("")), vberr::PathFileAccess);  // the folder itself
    EXPECT_EQ(errorOf(fifo), vberr::PathFileAccess);          // refused without waiting for a writer
    EXPECT_EQ(errorOf(""), vberr::PathFileAccess);
    const std::string file = dir.write("f.txt", "abc");
    // A regular file used as a folder also gives PathNotFound.
    EXPECT_EQ(errorOf(file + "/below"), vberr::PathNotFound);
    EXPECT_EQ(readFileBytes(file), "abc");
    // An effective user of root passes permission checks, so the mode-0 case runs only for other
    // users.
    if (::geteuid() != 0) {
        ::chmod(file.c_str(), 0);
        EXPECT_EQ(errorOf(file), vberr::PermissionDenied);
    }
}
