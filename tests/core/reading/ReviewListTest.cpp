// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "errors/VbError.h"
#include "reading/RecordSet.h"
#include "reading/ReviewList.h"

using namespace quarv;

namespace {

// A list bound to a record set of `rows` rows "r<i>|<null>".
std::shared_ptr<RecordSet> filled(ReviewList& list, int rows) {
    // Builds a set with fields A and B, gives the list matching columns and binds it before Open.
    // Each list item is added after AddNew but before the row's value is set, so the item text
    // read later ("r0|") must reflect the row as stored. Field B is never set, so every row holds
    // a null there.
    auto rs = std::make_shared<RecordSet>();
    rs->AppendField("A");
    rs->AppendField("B");
    list.addColumn("A");
    list.addColumn("B");
    list.bind(rs);
    rs->Open();
    for (int i = 0; i < rows; ++i) {
        rs->AddNew();
        list.addItem();
        rs->SetValue(0, "r" + std::to_string(i));
        rs->Update();
    }
    return rs;
}

// One character per item in item order: 'x' for checked and '.' for unchecked. For example, five
// items with only the second unchecked give "x.xxx".
std::string marks(const ReviewList& list) {
    std::string out;
    for (std::size_t i = 0; i < list.itemCount(); ++i) out += list.isChecked(i) ? 'x' : '.';
    return out;
}

}  // namespace

// Field B is null in every row, yet the item reads "r0|", so a null shows as empty text. An item
// or column index past the end gives "" rather than an error.
TEST(ReviewList, ItemsShowTheirRowsAndANullAsEmptyText) {
    ReviewList list;
    auto rs = filled(list, 3);
    EXPECT_EQ(test::itemText(list, 0), "r0|");
    EXPECT_EQ(test::itemText(list, 2), "r2|");
    EXPECT_EQ(list.text(3, 0), "");  // no such item
    EXPECT_EQ(list.text(0, 7), "");  // no such column
    EXPECT_EQ(list.columnName(1), "B");
}

// setCheckedFrom(2, true) ticks items 2 to 4. Together with item 0 that gives "x.xxx" and four
// checked. Index 5 equals itemCount, and unlike text(), both the marking and reading calls throw
// VbError there.
TEST(ReviewList, ItemsAreTickedWhenAddedAndMarkingTouchesOnlyMarks) {
    ReviewList list;
    auto rs = filled(list, 5);
    EXPECT_EQ(marks(list), "xxxxx");
    list.setAllChecked(false);
    EXPECT_EQ(marks(list), ".....");
    list.setChecked(0, true);
    list.setCheckedFrom(2, true);  // "Marcar" from the third item
    EXPECT_EQ(marks(list), "x.xxx");
    EXPECT_EQ(list.checkedCount(), 4u);
    EXPECT_EQ(test::itemText(list, 4), "r4|");
    EXPECT_THROW(list.setCheckedFrom(5, true), VbError);
    EXPECT_THROW((void)list.isChecked(5), VbError);
}

TEST(ReviewList, BindingANewRecordSetDropsTheItems) {
    ReviewList list;
    auto rs = filled(list, 2);
    list.bind(std::make_shared<RecordSet>());
    EXPECT_EQ(list.itemCount(), 0u);
    // Binding drops the items tied to the old set, but columns added through addColumn stay.
    EXPECT_EQ(list.columnCount(), 2u);  // columns belong to the definitions phase
}
