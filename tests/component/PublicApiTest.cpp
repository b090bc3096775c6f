// SPDX-License-Identifier: MIT
// The public interface as a host sees it: this test links the shared library
// alone and includes nothing but the installed headers.
#include <gtest/gtest.h>

#include <iterator>
#include <ranges>
#include <stdexcept>
#include <string>
#include <vector>

#include <quarv/EncriptSerial.h>
#include <quarv/RecordSet.h>
#include <quarv/Version.h>

namespace {

static_assert(std::ranges::forward_range<const quarv::RecordSet&>);

// A set with fields A, b and C; rows given as texts, "~" for a null value.
void fill(quarv::RecordSet& rs, const std::vector<std::vector<std::string>>& rows) {
    for (const char* name : {"A", "b", "C"}) rs.AppendField(name);
    rs.Open();
    for (const auto& row : rows) {
        rs.AddNew();
        for (std::size_t f = 0; f < row.size(); ++f) {
            if (row[f] != "~") rs.SetValue(f, row[f]);
        }
        rs.Update();
    }
}

std::string text(std::optional<std::string_view> v) { return v ? std::string(*v) : std::string("~"); }

// Every row a range-for visits, fields joined with '|'.
std::vector<std::string> visited(const quarv::RecordSet& rs) {
    std::vector<std::string> out;
    for (const quarv::RecordSet::Row row : rs) {
        std::string line = std::to_string(row.Index()) + ":";
        for (std::size_t f = 0; f < row.FieldCount(); ++f) line += (f ? "|" : "") + text(row.Value(f));
        out.push_back(line);
    }
    return out;
}

}  // namespace

TEST(PublicApi, ScramblingWorksBeforeAnyGeneralExists) {
    // The library installs the machine's key source when it is loaded.
    ASSERT_NE(quarv::currentMachineKeySource(), nullptr);
    for (const std::string plain : {"segredo", "Pass 123!", "a"}) {
        SCOPED_TRACE(plain);
        const std::string scrambled = quarv::EncriptSerial(plain);
        ASSERT_FALSE(scrambled.empty());
        EXPECT_NE(scrambled, plain);
        EXPECT_EQ(quarv::DencriptSerial(scrambled), plain);
    }
}

TEST(PublicApi, TheLibraryReportsTheVersionOfItsHeaders) {
    EXPECT_EQ(quarv::libraryVersion(), QUARV_MAKEIMPORT_VERSION);
    EXPECT_STREQ(quarv::libraryVersionString(), QUARV_MAKEIMPORT_VERSION_STRING);
    EXPECT_EQ(std::to_string(QUARV_MAKEIMPORT_VERSION_MAJOR) + "." + std::to_string(QUARV_MAKEIMPORT_VERSION_MINOR) +
                  "." + std::to_string(QUARV_MAKEIMPORT_VERSION_PATCH),
              QUARV_MAKEIMPORT_VERSION_STRING);
}

TEST(PublicApi, RangeForVisitsTheRowsNotDeletedWithoutMovingTheCursor) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> rows;
        std::vector<std::size_t> deleteRows;  // 0-based among all rows, deleted in this order
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"no rows", {}, {}, {}},
        {"nulls and empty texts kept apart", {{"1", "", "~"}, {"2", "x", "y"}}, {}, {"0:1||~", "1:2|x|y"}},
        {"first and middle deleted", {{"1"}, {"2"}, {"3"}, {"4"}}, {0, 2}, {"0:2|~|~", "1:4|~|~"}},
        {"every row deleted", {{"1"}, {"2"}}, {0, 1}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quarv::RecordSet rs;
        fill(rs, c.rows);
        for (std::size_t r : c.deleteRows) {
            rs.MoveFirst();
            // Deleted rows are skipped by the cursor: find row r by its first value.
            while (!rs.IsEOF() && text(rs.Value(std::size_t{0})) != c.rows[r][0]) rs.MoveNext();
            rs.Delete();
        }
        if (rs.RecordCount() > 1) {
            rs.MoveFirst();
            rs.MoveNext();
        }
        const auto before = rs.CurrentPosition();
        EXPECT_EQ(visited(rs), c.expected);
        EXPECT_EQ(rs.CurrentPosition(), before);
        EXPECT_EQ(static_cast<std::size_t>(std::ranges::distance(rs)), rs.RecordCount());
    }
}

TEST(PublicApi, ASetNeverOpenedHasNoRowsToVisit) {
    // What the cancel call hands over: a range-for over it visits nothing,
    // where the cursor would raise "closed".
    quarv::RecordSet rs;
    EXPECT_TRUE(visited(rs).empty());
    EXPECT_THROW(rs.MoveFirst(), std::runtime_error);
}

TEST(PublicApi, ValuesByFieldNameIgnoreLetterCase) {
    quarv::RecordSet rs;
    fill(rs, {{"1", "um", "~"}, {"2", "dois", "z"}});
    std::vector<std::string> byName;
    for (const auto row : rs) byName.push_back(text(row.Value("B")) + "/" + text(row.Value("c")));
    EXPECT_EQ(byName, (std::vector<std::string>{"um/~", "dois/z"}));

    rs.MoveLast();
    EXPECT_EQ(text(rs.Value("a")), "2");
    EXPECT_EQ(text(rs.Value("b")), "dois");
    try {
        (void)rs.Value("D");
        ADD_FAILURE() << "an unknown field name was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("cannot be found"), std::string::npos) << e.what();
    }
    EXPECT_THROW((void)(*rs.begin()).Value("nome"), std::runtime_error);
    rs.MoveNext();  // EOF: no current row for a value by name either
    EXPECT_THROW((void)rs.Value("A"), std::runtime_error);
}
