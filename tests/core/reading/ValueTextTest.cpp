// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "errors/VbError.h"
#include "reading/Workbook.h"

namespace quarv {
namespace {

TEST(NumberText, ShowsFifteenSignificantDigitsWithoutTrailingZeros) {
    struct Case {
        double value;
        const char* text;
    };
    const std::vector<Case> cases = {
        {1234.5, "1234.5"},
        {0.1 + 0.2, "0.3"},  // binary noise beyond the 15th digit is not shown
        {123456789012345.0, "123456789012345"},
        {-7, "-7"},
        {0, "0"},
        {-0.0, "0"},
        {1000000, "1000000"},
        {0.25, "0.25"},
        {3.14159, "3.14159"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {1e20, "1E+20"},
        {1.5e-7, "1.5E-07"},
        {45444.5729166667, "45444.5729166667"},
        {-1234567.125, "-1234567.125"},
        {0.0001, "0.0001"},
        {0.000123, "0.000123"},
        {0.00001, "1E-05"},
        {1e15, "1E+15"},
        {1.5e16, "1.5E+16"},
        {-0.5, "-0.5"},
        {2e-310, "2E-310"},
        {1.7976931348623157e308, "1.79769313486232E+308"},
        {123456789012345.6, "123456789012346"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(numberText(c.value), c.text);
    }
}

TEST(NumberText, MatchesPrintfWithFifteenDigitsOverManyValues) {
    // numberText lays out the shortest digits itself; it must agree with
    // "%.15g" (exponent in capitals) for every kind of double.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int i = 0; i < 200000; ++i) {
        double v;
        const std::uint64_t bits = next();
        // Three sources of values take turns. Raw bit patterns cover subnormals and extreme
        // exponents. Thousandths cover ordinary decimals. Up to six digits scaled by a power of
        // ten cover both notations.
        if (i % 3 == 0) {
            std::memcpy(&v, &bits, sizeof v);  // any bit pattern
        } else if (i % 3 == 1) {
            // bits % 2000000001 gives 0 to 2000000000. Subtracting 1000000000 and dividing by 1000
            // gives -1000000 to 1000000 in steps of 0.001.
            v = static_cast<double>(static_cast<std::int64_t>(bits % 2000000001) - 1000000000) / 1000.0;
        } else {
            // bits % 41 - 20 gives a power from -20 to 20. For example, 4.5e-6 lands in the
            // exponent form and 450000 stays plain.
            v = static_cast<double>(bits % 1000000) * std::pow(10.0, static_cast<int>(bits % 41) - 20);
        }
        // Zero is skipped because printf writes "-0" for negative zero, while numberText gives "0"
        // (see the case list above). Infinities and NaN are skipped as well.
        if (!std::isfinite(v) || v == 0) continue;
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.15g", v);
        std::string expected(buf);
        // printf writes a lowercase 'e', and numberText uses 'E'.
        for (char& c : expected) {
            if (c == 'e') c = 'E';
        }
        ASSERT_EQ(numberText(v), expected) << "bits " << bits;
    }
}

// Excel1900 counts a 29 February 1900, so serial 60 is that day and 61 is 1 March. Plain1899 has
// no such day, so its 60 is 28 February and its -1 is 1899-12-29. In Excel1904, serial 1 is
// 1904-01-02. The fraction is the time of day, and a serial below 1 shows only the time.
// 45657.99999999 rounds to the next midnight and then shows no time. Serials past 2958465, or
// negative in Excel1900, come back as plain numbers.
TEST(DateText, ConvertsSerialsOfEachDateSystem) {
    struct Case {
        double serial;
        DateSystem system;
        const char* text;
    };
    const std::vector<Case> cases = {
        {45657, DateSystem::Excel1900, "2024-12-31"},
        {45444.5729166667, DateSystem::Excel1900, "2024-06-01 13:45:00"},
        {36585, DateSystem::Excel1900, "2000-02-29"},
        {1, DateSystem::Excel1900, "1900-01-01"},
        {59, DateSystem::Excel1900, "1900-02-28"},
        {60, DateSystem::Excel1900, "1900-02-29"},  // the leap day Excel counts in 1900
        {61, DateSystem::Excel1900, "1900-03-01"},
        {0.5, DateSystem::Excel1900, "12:00:00"},               // a time alone
        {45657.99999999, DateSystem::Excel1900, "2025-01-01"},  // rounds to the nearest second
        {2958465, DateSystem::Excel1900, "9999-12-31"},
        {2958466, DateSystem::Excel1900, "2958466"},  // beyond the last date: the number
        {-1, DateSystem::Excel1900, "-1"},
        {44195, DateSystem::Excel1904, "2024-12-31"},
        {1, DateSystem::Excel1904, "1904-01-02"},
        {45657, DateSystem::Plain1899, "2024-12-31"},
        {-1, DateSystem::Plain1899, "1899-12-29"},
        {60, DateSystem::Plain1899, "1900-02-28"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dateText(c.serial, c.system), c.text);
    }
}

// A Number cell with the date flag goes through dateText, and without the flag through numberText.
// The same serial 45657 reads 2029-01-01 under Excel1904. Text keeps its spaces, and booleans read
// "True" or "False".
TEST(CellText, GivesEachKindItsText) {
    Cell blank;
    EXPECT_EQ(cellText(blank, DateSystem::Excel1900), "");
    Cell t{CellKind::Text, false, 0, "  espaços  "};
    EXPECT_EQ(cellText(t, DateSystem::Excel1900), "  espaços  ");
    Cell yes{CellKind::Boolean, false, 1, {}};
    Cell no{CellKind::Boolean, false, 0, {}};
    EXPECT_EQ(cellText(yes, DateSystem::Excel1900), "True");
    EXPECT_EQ(cellText(no, DateSystem::Excel1900), "False");
    Cell date{CellKind::Number, true, 45657, {}};
    EXPECT_EQ(cellText(date, DateSystem::Excel1900), "2024-12-31");
    EXPECT_EQ(cellText(date, DateSystem::Excel1904), "2029-01-01");
    Cell number{CellKind::Number, false, 45657, {}};
    EXPECT_EQ(cellText(number, DateSystem::Excel1900), "45657");
}

// Only blank, empty text, numeric zero (even with the date flag) and false count as empty. Text
// "0", text of spaces, a tiny nonzero number, true and errors do not.
TEST(EmptyValue, MatchesBlankEmptyTextZeroAndFalseOnly) {
    struct Case {
        const char* name;
        Cell cell;
        bool empty;
    };
    const std::vector<Case> cases = {
        {"blank", Cell{}, true},
        {"empty text", Cell{CellKind::Text, false, 0, ""}, true},
        {"number 0", Cell{CellKind::Number, false, 0, {}}, true},
        {"date serial 0", Cell{CellKind::Number, true, 0, {}}, true},
        {"false", Cell{CellKind::Boolean, false, 0, {}}, true},
        {"text 0", Cell{CellKind::Text, false, 0, "0"}, false},
        {"text of spaces", Cell{CellKind::Text, false, 0, "  "}, false},
        {"true", Cell{CellKind::Boolean, false, 1, {}}, false},
        {"tiny number", Cell{CellKind::Number, false, 1e-300, {}}, false},
        {"error", Cell{CellKind::Error, false, 0, "#N/A"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isEmptyValue(c.cell), c.empty);
    }
}

// The cases require the following. Date letters inside quotes, after a backslash or inside a
// bracketed color or currency tag do not count. "[h]" counts. A "[$-F800]" prefix followed by date
// codes counts. The 'E' of a scientific format does not count, and only the first ';' section is
// read.
TEST(DateFormat, TellsDateAndTimeCodesFromOthers) {
    struct Case {
        const char* code;
        bool date;
    };
    const std::vector<Case> cases = {
        {"dd/mm/yyyy", true},
        {"dd/mm/yyyy\\ hh:mm:ss", true},
        {"yyyy-mm-dd", true},
        {"hh:mm AM/PM", true},
        {"[h]:mm", true},
        {"[$-F800]dddd\\,\\ mmmm\\ dd\\,\\ yyyy", true},
        {"General", false},
        {"#,##0.00\" €\"", false},
        {"#,##0.00 [$€-816];[RED]-#,##0.00 [$€-816]", false},
        {"0.00E+00", false},
        {"\"dias:\" 0", false},
        {"[Red]0.00", false},
        {"0;[Red]\"dm\"", false},  // only the first section counts
        {"@", false},
        {"\\d0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(isDateFormatCode(c.code), c.date);
    }
    // Built-in ids are checked by number alone; the neighbours 13, 23, 44, 48 and 49 must not be
    // dates.
    for (std::uint32_t id : {14u, 15u, 18u, 22u, 45u, 47u}) EXPECT_TRUE(isBuiltinDateFormat(id)) << id;
    for (std::uint32_t id : {0u, 1u, 4u, 13u, 23u, 44u, 48u, 49u}) EXPECT_FALSE(isBuiltinDateFormat(id)) << id;
}

// cellName takes the row first, then the column. Letters count in base 26 with no zero digit:
// column 26 is Z, 27 is AA and 16384 is XFD.
TEST(CellName, NamesColumnsLikeTheSheet) {
    EXPECT_EQ(cellName(3, 2), "B3");
    EXPECT_EQ(cellName(1, 26), "Z1");
    EXPECT_EQ(cellName(1, 27), "AA1");
    EXPECT_EQ(cellName(1048576, 16384), "XFD1048576");
}

// The constructor takes the column count, a cell limit and a text limit (compare the next test).
// Cells never set, a column past 3 and a row far beyond lastRow all read as Blank. lastRow is the
// highest row written (7).
TEST(SheetGrid, KeepsCellsAndAnswersBlankOutside) {
    SheetGrid grid(3, 100, 1000);
    grid.setText(2, 1, grid.addText("abc"));
    grid.setNumber(2, 3, 4.5, false);
    grid.setBoolean(5, 2, true);
    grid.setError(7, 1, grid.addText("#N/A"));
    EXPECT_EQ(grid.lastRow(), 7u);
    EXPECT_EQ(grid.cell(2, 1).text, "abc");
    EXPECT_EQ(grid.cell(2, 2).kind, CellKind::Blank);
    EXPECT_EQ(grid.cell(2, 3).number, 4.5);
    EXPECT_EQ(grid.cell(5, 2).kind, CellKind::Boolean);
    EXPECT_EQ(grid.cell(7, 1).kind, CellKind::Error);
    EXPECT_EQ(grid.cell(3, 1).kind, CellKind::Blank);
    EXPECT_EQ(grid.cell(2, 4).kind, CellKind::Blank);
    EXPECT_EQ(grid.cell(9999999, 1).kind, CellKind::Blank);
}

// Cells count by whole rows of four columns. Two rows use all 8 cells, so a third row throws
// BadFileFormat even though each row holds one cell. The text limit counts the total added: ten
// characters fit, and one more throws.
TEST(SheetGrid, RefusesMoreCellsOrTextThanItsLimits) {
    SheetGrid grid(4, 8, 10);
    grid.setNumber(1, 1, 1, false);
    grid.setNumber(2, 1, 1, false);
    try {
        grid.setNumber(3, 1, 1, false);
        FAIL() << "a third row of four cells exceeds eight cells";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), vberr::BadFileFormat);
    }
    grid.addText("0123456789");
    EXPECT_THROW(grid.addText("x"), VbError);
}

}  // namespace
}  // namespace quarv
