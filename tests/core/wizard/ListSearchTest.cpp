// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "wizard/ListSearch.h"

using namespace quarv;

namespace {

TEST(CaseInsensitiveNeedle, Table) {
    struct Case {
        const char* needle;
        const char* text;
        bool found;
    };
    // Case folding reaches accented Latin and Cyrillic letters, but an accented letter never
    // matches its plain form in either direction; aab in aaab needs the search to resume after a
    // partial match at the first byte.
    const std::vector<Case> cases = {
        {"abc", "xxABCyy", true},    {"ABC", "xxabcyy", true}, {"abc", "ab", false}, {"abc", "", false},
        {"ção", "INFORMAÇÃO", true}, {"ÉVORA", "évora", true}, {"ÿ", "Ÿ", true},     {"ł", "ŁÓDŹ", true},
        {"москва", "МОСКВА", true},  {"a", "ã", false},  // an accent is a different letter
        {"aab", "aaab", true},       {"1.5", "x1.5y", true},   {"é", "e", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.needle) + " in " + c.text);
        EXPECT_EQ(CaseInsensitiveNeedle(c.needle).foundIn(c.text), c.found);
    }
}

}  // namespace
