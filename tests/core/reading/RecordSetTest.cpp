// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "errors/VbError.h"
#include "reading/RecordSet.h"

using namespace quarv;
using test::allRows;

namespace {

std::int32_t errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const VbError& e) {
        return e.number();
    }
    return 0;
}

RecordSet& threeFields(RecordSet& rs) {
    rs.AppendField("Codigo");
    rs.AppendField("Nome");
    rs.AppendField("Valor");
    return rs;
}

}  // namespace

TEST(RecordSet, DuplicateFieldNamesAreRefusedWithoutRegardToCase) {
    const std::vector<std::pair<std::string, std::string>> duplicates = {
        {"Nome", "Nome"},
        {"Nome", "NOME"},
        {"nome", "NoMe"},
        {"Município", "MUNICÍPIO"},
        {"Ação", "AÇÃO"},
        // Letters of Windows-1252 beyond Latin-1, and of other alphabets.
        {"Œuvre", "œuvre"},
        {"Ÿ", "ÿ"},
        {"Šifra", "šifra"},
        {"Łódź", "ŁÓDŹ"},
        {"ΟΝΟΜΑ", "ονομα"},
        {"Имя", "имя"}};
    for (const auto& [first, second] : duplicates) {
        SCOPED_TRACE(first + " then " + second);
        RecordSet rs;
        rs.AppendField(first);
        EXPECT_EQ(errorOf([&] { rs.AppendField(second); }), vberr::FieldExists);
        EXPECT_EQ(rs.FieldCount(), 1u);
    }
    RecordSet rs;
    rs.AppendField("Nome");
    rs.AppendField(" Nome");  // a leading space makes another name
    EXPECT_EQ(rs.FieldCount(), 2u);
    EXPECT_EQ(rs.FieldIndex("NOME"), 0u);
    EXPECT_EQ(rs.FieldIndex(" nome"), 1u);
    EXPECT_FALSE(rs.FieldIndex("Valor"));
    rs.AppendField("ß");  // letters without a one-letter upper case stay apart from others
    rs.AppendField("SS");
    rs.AppendField("ı");
    rs.AppendField("I");
    EXPECT_EQ(rs.FieldCount(), 6u);
}

TEST(RecordSet, NullIsNotTheEmptyText) {
    RecordSet rs;
    threeFields(rs).Open();
    rs.AddNew();
    rs.SetValue(0, "");
    rs.SetValue(2, "x");
    rs.Update();
    EXPECT_EQ(allRows(rs), std::vector<std::string>{"|<null>|x"});
    ASSERT_TRUE(rs.ValueAt(0, 0).has_value());
    EXPECT_EQ(*rs.ValueAt(0, 0), "");
    rs.MoveFirst();
    rs.SetNull(2);
    rs.SetNull(1);
    EXPECT_EQ(allRows(rs), std::vector<std::string>{"|<null>|<null>"});
}

TEST(RecordSet, AdoptedTextIsReferencedAndOtherTextCopied) {
    RecordSet rs;
    threeFields(rs);
    auto text = std::make_shared<const std::string>("abc;def");
    rs.AdoptText(text);
    rs.Open();
    rs.AddNew();
    std::string own = "copied";
    rs.SetValue(0, std::string_view(*text).substr(0, 3));
    rs.SetValue(1, own);
    rs.Update();
    own = "changed";                                    // the set kept its own copy
    EXPECT_EQ(rs.ValueAt(0, 0)->data(), text->data());  // no copy of the adopted text
    EXPECT_EQ(allRows(rs), std::vector<std::string>{"abc|copied|<null>"});
}

TEST(RecordSet, CursorMovesAndDeletesLikeTheOriginalRecordSet) {
    RecordSet rs;
    rs.AppendField("K");
    EXPECT_EQ(errorOf([&] { rs.AddNew(); }), 3704);  // closed
    rs.Open();
    EXPECT_EQ(errorOf([&] { rs.AppendField("L"); }), 3705);  // open
    EXPECT_TRUE(rs.IsBOF());
    EXPECT_TRUE(rs.IsEOF());
    for (const char* v : {"1", "2", "3", "4"}) {
        rs.AddNew();
        rs.SetValue(0, v);
        rs.Update();
    }
    EXPECT_EQ(rs.RecordCount(), 4u);
    EXPECT_EQ(*rs.Value(0), "4");  // the row just added is current

    // The hand-off walk: from the last row to the first, deleting some.
    rs.MoveLast();
    rs.Delete();                                           // "4"
    EXPECT_EQ(errorOf([&] { (void)rs.Value(0); }), 3021);  // a deleted current row
    rs.MovePrevious();
    EXPECT_EQ(*rs.Value(0), "3");
    rs.MovePrevious();
    rs.Delete();  // "2"
    rs.MovePrevious();
    EXPECT_EQ(*rs.Value(0), "1");
    rs.MovePrevious();
    EXPECT_TRUE(rs.IsBOF());
    EXPECT_EQ(errorOf([&] { rs.MovePrevious(); }), 3021);

    EXPECT_EQ(rs.RecordCount(), 2u);
    EXPECT_EQ(allRows(rs), (std::vector<std::string>{"1", "3"}));
    rs.MoveFirst();
    EXPECT_EQ(rs.CurrentPosition(), 0u);
    rs.MoveNext();
    EXPECT_EQ(*rs.Value(0), "3");
    EXPECT_EQ(rs.CurrentPosition(), 1u);
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_EQ(errorOf([&] { rs.MoveNext(); }), 3021);
    EXPECT_EQ(errorOf([&] { (void)rs.ValueAt(2, 0); }), vberr::SubscriptOutOfRange);
    EXPECT_EQ(errorOf([&] { (void)rs.ValueAt(0, 1); }), vberr::SubscriptOutOfRange);
}

TEST(RecordSet, EditingAnEarlierRowKeepsTheOthersIntact) {
    // Rows keep only the fields up to the last one stored; widening an earlier
    // row must not overwrite the cells of the rows after it.
    RecordSet rs;
    threeFields(rs).Open();
    for (const char* v : {"a", "b"}) {
        rs.AddNew();
        rs.SetValue(0, v);
        rs.Update();
    }
    rs.MoveFirst();
    rs.SetValue(2, "late");
    rs.Update();
    EXPECT_EQ(allRows(rs), (std::vector<std::string>{"a|<null>|late", "b|<null>|<null>"}));
}

TEST(RecordSet, CancelUpdateTakesBackTheNewRow) {
    RecordSet rs;
    threeFields(rs).Open();
    rs.AddNew();
    rs.SetValue(0, "kept");
    rs.Update();
    rs.AddNew();
    rs.SetValue(0, "dropped");
    rs.CancelUpdate();
    EXPECT_EQ(allRows(rs), std::vector<std::string>{"kept|<null>|<null>"});
    rs.AddNew();
    rs.SetValue(1, "next");
    rs.Update();
    EXPECT_EQ(allRows(rs), (std::vector<std::string>{"kept|<null>|<null>", "<null>|next|<null>"}));
}

TEST(RecordSet, ValuesBeyondOneArenaBlockAndManyRows) {
    RecordSet rs;
    rs.AppendField("Texto");
    rs.Open();
    const std::string big(3u << 20, 'z');
    for (int i = 0; i < 70000; ++i) {  // crosses the row and cell block boundaries
        rs.AddNew();
        rs.SetValue(0, i == 100 ? std::string_view(big) : std::string_view(std::to_string(i)));
        rs.Update();
    }
    EXPECT_EQ(rs.RecordCount(), 70000u);
    EXPECT_EQ(rs.ValueAt(100, 0)->size(), big.size());
    EXPECT_EQ(*rs.ValueAt(69999, 0), "69999");
    EXPECT_EQ(*rs.ValueAt(101, 0), "101");
}

TEST(RecordSet, CloseDropsTheRowsAndKeepsTheFields) {
    RecordSet rs;
    threeFields(rs).Open();
    rs.AddNew();
    rs.Update();
    rs.Close();
    EXPECT_FALSE(rs.IsOpen());
    EXPECT_EQ(rs.RecordCount(), 0u);
    EXPECT_EQ(rs.FieldCount(), 3u);
}

TEST(RecordSet, RowValuesAgreeWithValueAtInBothRowForms) {
    // Row 0 stays compact (pieces of one adopted line); row 1 turns wide (a
    // copied value); row 2 turns wide through a long value; row 3 is all null.
    RecordSet rs;
    threeFields(rs);
    auto text = std::make_shared<const std::string>("a;bb;;" + std::string(70000, 'L'));
    rs.AdoptText(text);
    rs.Open();
    const std::string_view t(*text);
    rs.AddNew();
    rs.SetValue(0, t.substr(0, 1));
    rs.SetValue(1, t.substr(2, 2));
    rs.SetValue(2, t.substr(5, 0));
    rs.AddNew();
    rs.SetValue(0, t.substr(2, 2));
    rs.SetValue(1, "copied");
    rs.AddNew();
    rs.SetValue(0, t.substr(0, 1));
    rs.SetValue(2, t.substr(6));
    rs.AddNew();
    rs.Update();
    std::optional<std::string_view> values[3];
    for (std::size_t r = 0; r < rs.RecordCount(); ++r) {
        SCOPED_TRACE(r);
        rs.RowValues(r, values);
        for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(values[k], rs.ValueAt(r, k));
    }
    EXPECT_EQ(test::rowText(rs, 0), "a|bb|");
    EXPECT_EQ(test::rowText(rs, 1), "bb|copied|<null>");
    EXPECT_EQ(rs.ValueAt(2, 2)->size(), 70000u);
    EXPECT_EQ(test::rowText(rs, 3), "<null>|<null>|<null>");
}

// Blank rows share storage and empty values after a row's last value are kept
// as a count: a random mix of adds (blank, short, full, with empty tails),
// edits of earlier rows (also inside runs of blank rows), nulls, deletes and
// cancelled adds must read back exactly as a plain table of optional texts.
TEST(RecordSet, CompactBlankRowsAndEmptyTailsReadBackAsStored) {
    using Value = std::optional<std::string>;
    constexpr std::size_t kFields = 5;
    auto text = std::make_shared<const std::string>("alfa beta gama delta epsilon zeta eta teta");
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::uint32_t state = seed * 2654435761u;
        auto next = [&](std::uint32_t n) {
            state = state * 1664525u + 1013904223u;
            return (state >> 8) % n;
        };
        auto piece = [&]() -> std::string_view {
            const std::size_t at = next(static_cast<std::uint32_t>(text->size() - 4));
            return std::string_view(*text).substr(at, 1 + next(4));
        };
        RecordSet rs;
        for (std::size_t f = 0; f < kFields; ++f) rs.AppendField("F" + std::to_string(f));
        rs.AdoptText(text);
        rs.Open();
        std::vector<std::vector<Value>> model;  // rows not deleted, in order
        std::vector<bool> gone;                 // per row ever added: deleted
        std::vector<std::vector<Value>> all;
        // Makes a random live row current; returns its index among all rows added.
        auto moveToRandomLiveRow = [&] {
            const std::size_t target = next(static_cast<std::uint32_t>(rs.RecordCount()));
            rs.MoveFirst();
            for (std::size_t k = 0; k < target; ++k) rs.MoveNext();
            std::size_t raw = 0;
            for (std::size_t seen = 0;; ++raw)
                if (!gone[raw] && seen++ == target) break;
            return raw;
        };
        for (int step = 0; step < 600; ++step) {
            const std::uint32_t op = next(10);
            if (op < 6 || all.empty()) {
                // Add a row as a reader would: values in field order.
                rs.AddNew();
                std::vector<Value> row(kFields);
                const std::uint32_t shape = next(5);
                for (std::size_t f = 0; f < kFields; ++f) {
                    if (shape == 0) break;  // blank line: no value at all
                    const bool empty = shape == 1 || (shape == 2 && f >= 2) || (shape == 3 && next(3) == 0);
                    if (shape == 4 && f >= 3) break;             // short line: the rest without value
                    if (shape == 2 && f == 2 && next(2) == 0) {  // the rest empty, in one call
                        rs.SetEmptyValues(f, kFields);
                        for (std::size_t k = f; k < kFields; ++k) row[k] = std::string();
                        break;
                    }
                    const std::string_view v = empty ? std::string_view() : piece();
                    rs.SetValue(f, v);
                    row[f] = std::string(v);
                }
                if (next(12) == 0) {
                    rs.CancelUpdate();
                    continue;
                }
                rs.Update();
                all.push_back(row);
                gone.push_back(false);
            } else if (op < 8) {
                // Edit a live row.
                if (rs.RecordCount() == 0) continue;
                const std::size_t raw = moveToRandomLiveRow();
                const std::size_t f = next(kFields);
                if (next(3) == 0) {
                    rs.SetNull(f);
                    all[raw][f] = std::nullopt;
                } else {
                    const std::string copy = "edit" + std::to_string(step);  // copied into the set
                    rs.SetValue(f, copy);
                    all[raw][f] = copy;
                }
            } else {
                if (rs.RecordCount() == 0) continue;
                const std::size_t raw = moveToRandomLiveRow();
                rs.Delete();
                gone[raw] = true;
            }
        }
        model.clear();
        for (std::size_t r = 0; r < all.size(); ++r)
            if (!gone[r]) model.push_back(all[r]);
        ASSERT_EQ(rs.RecordCount(), model.size());
        std::vector<std::optional<std::string_view>> out(kFields);
        for (std::size_t r = 0; r < model.size(); ++r) {
            rs.RowValues(r, out.data());
            for (std::size_t f = 0; f < kFields; ++f) {
                ASSERT_EQ(rs.ValueAt(r, f), model[r][f]) << "row " << r << " field " << f;
                ASSERT_EQ(out[f], model[r][f]) << "row " << r << " field " << f;
            }
        }
        std::size_t r = 0;
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext(), ++r)
            for (std::size_t f = 0; f < kFields; ++f) ASSERT_EQ(rs.Value(f), model[r][f]);
        EXPECT_EQ(r, model.size());
    }
}

// The row being added reads back its empty values before Update.
TEST(RecordSet, RowBeingAddedShowsItsEmptyValues) {
    RecordSet rs;
    threeFields(rs).Open();
    rs.AddNew();
    rs.SetValue(0, "");
    rs.SetValue(1, "");
    EXPECT_EQ(rs.Value(0), std::optional<std::string_view>(""));
    EXPECT_EQ(rs.Value(1), std::optional<std::string_view>(""));
    EXPECT_EQ(rs.Value(2), std::nullopt);
    rs.Update();
    EXPECT_EQ(rs.ValueAt(0, 1), std::optional<std::string_view>(""));
    EXPECT_EQ(rs.ValueAt(0, 2), std::nullopt);
}
