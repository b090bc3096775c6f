// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <clocale>
#include <optional>

#include "errors/VbError.h"
#include "text/VbNumber.h"

using namespace quarv;

namespace {

struct NumCase {
    const char* text;
    bool numeric;
    std::optional<std::int32_t> value;  // CLng result when numeric and in range
    std::int32_t error = 0;             // CLng error otherwise
};

const std::vector<NumCase> kCases = {
    {"7", true, 7},
    {" 7", true, 7},
    {"7 ", true, 7},
    {"\t+12\t", true, 12},
    {"-3", true, -3},
    {"- 3", true, -3},
    {"0", true, 0},
    {"000123", true, 123},
    {"2.5", true, 2},  // a half goes to the even neighbour
    {"3.5", true, 4},
    {"-2.5", true, -2},
    {"-3.5", true, -4},
    {"2.51", true, 3},  // above a half goes up
    {"2.49999", true, 2},
    {"2.500000000000000000001", true, 3},  // digits beyond double precision still count
    {".5", true, 0},
    {"1.", true, 1},
    {"0.5000", true, 0},
    {"2147483647", true, 2147483647},
    {"-2147483648", true, INT32_MIN},
    {"2147483647.4", true, 2147483647},
    {"-2147483648.5", true, INT32_MIN},  // the half rounds to the even, in range
    {"2147483647.5", true, std::nullopt, 6},
    {"2147483648", true, std::nullopt, 6},
    {"-2147483649", true, std::nullopt, 6},
    {"99999999999999999999", true, std::nullopt, 6},
    {"00000000000000000000042", true, 42},  // leading zeros are not digits that count
    {"", false, std::nullopt, 13},
    {" ", false, std::nullopt, 13},
    {"abc", false, std::nullopt, 13},
    {"12a", false, std::nullopt, 13},
    {"1.2.3", false, std::nullopt, 13},
    {".", false, std::nullopt, 13},
    {"-", false, std::nullopt, 13},
    {"+-1", false, std::nullopt, 13},
    {"1e3", false, std::nullopt, 13},
    {"1 2", false, std::nullopt, 13},
    {"1,5", false, std::nullopt, 13},  // ',' is no decimal point in the C locale
};

}  // namespace

TEST(VbNumber, NumericTestAndConversionInTheCLocale) {
    std::setlocale(LC_NUMERIC, "C");
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string("text '") + c.text + "'");
        EXPECT_EQ(IsNumeric(c.text), c.numeric);
        if (c.value) {
            EXPECT_EQ(CLng(c.text), *c.value);
        } else {
            try {
                CLng(c.text);
                ADD_FAILURE() << "no error raised";
            } catch (const VbError& e) {
                EXPECT_EQ(e.number(), c.error);
            }
        }
    }
}

TEST(VbNumber, CommaIsAcceptedWhenTheLocaleWritesItAsDecimalPoint) {
    const char* found = nullptr;
    for (const char* name : {"pt_PT.UTF-8", "pt_BR.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name)) {
            found = name;
            break;
        }
    }
    if (!found) GTEST_SKIP() << "no locale with a decimal comma installed";
    EXPECT_TRUE(IsNumeric("2,5"));
    EXPECT_EQ(CLng("2,5"), 2);
    EXPECT_EQ(CLng("3,5"), 4);
    EXPECT_EQ(CLng("7.5"), 8);  // '.' stays accepted
    EXPECT_FALSE(IsNumeric("1,2,3"));
    EXPECT_FALSE(IsNumeric("1,2.3"));  // one separator only
    std::setlocale(LC_NUMERIC, "C");
}
