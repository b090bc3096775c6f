// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <vector>

#include "text/Unicode.h"

using namespace quarv;

TEST(Utf16ToUtf8, PairsSurrogatesAndReplacesTheUnpaired) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> units;
        std::string utf8;
    };
    const std::vector<Case> cases = {
        {"ascii and Latin-1", {'a', 0xE7, 0xE3}, "a\xC3\xA7\xC3\xA3"},
        {"euro sign, three bytes", {0x20AC}, "\xE2\x82\xAC"},
        {"a pair makes one character", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {"a lone low surrogate", {'x', 0xDC00, 'y'}, "x\xEF\xBF\xBDy"},
        // The unit after a lone high surrogate is still a character of its own.
        {"a high surrogate before a plain unit", {0xD800, 'z'}, "\xEF\xBF\xBDz"},
        {"a high surrogate at the end", {'a', 0xDBFF}, "a\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        Utf16ToUtf8 decoder(out);
        // Units go in one at a time as 32-bit values, and each malformed surrogate becomes one
        // replacement character.
        for (std::uint32_t u : c.units) decoder.unit(u);
        // finish() ends the stream, the point at which a high surrogate left at the end, as in the
        // last case, has no later unit to pair with.
        decoder.finish();
        EXPECT_EQ(out, c.utf8);
    }
}

TEST(Windows1252, UndefinedCodesAreTheirControlCharactersAndTheRestIsLatin1) {
    // 0x81 has no Windows-1252 character and comes back as U+0081; 0xE7 and 0x41 show that bytes
    // outside 0x80..0x9F map to the same code point.
    EXPECT_EQ(windows1252Character(0x80), U'\u20AC');
    EXPECT_EQ(windows1252Character(0x81), U'\u0081');
    EXPECT_EQ(windows1252Character(0x9F), U'\u0178');
    EXPECT_EQ(windows1252Character(0xE7), U'\u00E7');
    EXPECT_EQ(windows1252Character(0x41), U'A');
}
