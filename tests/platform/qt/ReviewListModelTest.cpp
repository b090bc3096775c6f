// SPDX-License-Identifier: MIT
// The review list's Qt model on its own: what a view reads from it, the check
// marks it writes back, and the signals that keep an attached view in step.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QtTestSupport.h"
#include "ReviewListModel.h"
#include "reading/RecordSet.h"
#include "reading/ReviewList.h"

using quarv::RecordSet;
using quarv::ReviewList;
using quarv::qt::ReviewListModel;

namespace {

// Fills `list` as a reading does: one column per field, one ticked item per
// row; a row's fields are given as "a|b|c", and "~" leaves a field without a value.
std::shared_ptr<RecordSet> read(ReviewList& list, const std::vector<std::string>& fields,
                                const std::vector<std::string>& rows) {
    // The caller keeps the returned set in a local for the rest of the test.
    auto rs = std::make_shared<RecordSet>();
    // Columns are cleared first, so a second reading replaces the columns rather than adding to
    // them.
    list.clearColumns();
    for (const auto& f : fields) {
        rs->AppendField(f);
        list.addColumn(f);
    }
    list.bind(rs);
    rs->Open();
    for (const auto& row : rows) {
        rs->AddNew();
        list.addItem();
        // Fields are split on '|': for "1002|~|7" field 0 gets "1002", field 1 is left without a
        // value and field 2 gets "7".
        std::size_t field = 0, start = 0;
        for (;;) {
            const std::size_t bar = row.find('|', start);
            // With no '|' left, the substring runs to the end of the row.
            const std::string value = row.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            if (value != "~") rs->SetValue(field, value);
            if (bar == std::string::npos) break;
            start = bar + 1;
            ++field;
        }
        rs->Update();
    }
    return rs;
}

// Row `row` as the view shows it: the check box of column 0 ("x" ticked, "."
// not), then every column's text.
std::string shownRow(const QAbstractItemModel& model, int row) {
    // Example: a ticked row 1001, João, 12,5 gives "x|1001|João|12,5"; a field without a value
    // leaves nothing between its bars.
    std::string out = model.index(row, 0).data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked ? "x" : ".";
    for (int c = 0; c < model.columnCount(); ++c) out += "|" + model.index(row, c).data().toString().toStdString();
    return out;
}

std::vector<std::string> shownRows(const QAbstractItemModel& model) {
    std::vector<std::string> out;
    for (int r = 0; r < model.rowCount(); ++r) out.push_back(shownRow(model, r));
    return out;
}

// One dataChanged signal as "top,left-bottom,right roles".
std::string changeText(const QList<QVariant>& signal) {
    const auto top = signal.at(0).toModelIndex();
    const auto bottom = signal.at(1).toModelIndex();
    std::string out = std::to_string(top.row()) + "," + std::to_string(top.column()) + "-" +
                      std::to_string(bottom.row()) + "," + std::to_string(bottom.column());
    // Roles are written as numbers, which is why kCheck holds the check-state role as text.
    for (const int role : signal.at(2).value<QList<int>>()) out += " " + std::to_string(role);
    return out;
}

std::vector<std::string> changes(const QSignalSpy& spy) {
    std::vector<std::string> out;
    for (const auto& signal : spy) out.push_back(changeText(signal));
    return out;
}

class ReviewListModelTest : public ::testing::Test {
protected:
    void SetUp() override { quarv::test::qtApp(); }

    // Declared in this order because the model refers to list and the tester watches the model:
    // each is built after, and destroyed before, what it uses.
    ReviewList list;
    ReviewListModel model{list, nullptr};
    // In Fatal mode the tester stops the run at the first breach of Qt's model rules it detects on
    // any change.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

const std::string kCheck = std::to_string(Qt::CheckStateRole);

}  // namespace

TEST_F(ReviewListModelTest, RowsColumnsAndCellsAreTheListsAndAMissingValueShowsEmpty) {
    // The list is filled between beginRebuild and endRebuild, the way every test hands a reading
    // to the model.
    model.beginRebuild();
    auto rs = read(list, {"Codigo", "Nome", "Valor"}, {"1001|João|12,5", "1002|~|7", "1003|Ana|~"});
    model.endRebuild();

    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 3);
    // Every item starts ticked, and a field without a value reads as empty text.
    EXPECT_EQ(shownRows(model), (std::vector<std::string>{"x|1001|João|12,5", "x|1002||7", "x|1003|Ana|"}));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nome"));
    // Column 3 lies past the last column and vertical headers are not offered, so both give an
    // invalid QVariant.
    EXPECT_FALSE(model.headerData(3, Qt::Horizontal).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    EXPECT_EQ(model.index(0, 1).data(Qt::ToolTipRole).toString(), QString::fromUtf8("João"));
    // Only column 0 carries a check box.
    EXPECT_FALSE(model.index(0, 1).data(Qt::CheckStateRole).isValid());
    // A table: no index has children.
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
    EXPECT_EQ(model.columnCount(model.index(0, 0)), 0);
}

TEST_F(ReviewListModelTest, OnlyColumnZeroIsCheckableAndNothingIsEditable) {
    model.beginRebuild();
    auto rs = read(list, {"A", "B"}, {"a|b"});
    model.endRebuild();
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        const Qt::ItemFlags f = model.flags(model.index(0, c));
        EXPECT_TRUE(f.testFlag(Qt::ItemIsEnabled));
        EXPECT_TRUE(f.testFlag(Qt::ItemIsSelectable));
        EXPECT_FALSE(f.testFlag(Qt::ItemIsEditable));
        EXPECT_EQ(f.testFlag(Qt::ItemIsUserCheckable), c == 0);
    }
    EXPECT_EQ(model.flags(QModelIndex()), Qt::NoItemFlags);
}

TEST_F(ReviewListModelTest, TogglingACheckBoxWritesTheListAndSignalsThatCellAlone) {
    model.beginRebuild();
    auto rs = read(list, {"A", "B"}, {"r0|a", "r1|b", "r2|c"});
    model.endRebuild();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // A check-state write on column 0 returns true and changes the list for that row alone, and
    // the view shows it at once.
    EXPECT_TRUE(model.setData(model.index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(list.isChecked(1));
    EXPECT_TRUE(list.isChecked(0));
    EXPECT_TRUE(list.isChecked(2));
    EXPECT_EQ(shownRow(model, 1), ".|r1|b");
    EXPECT_TRUE(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(list.isChecked(1));
    // Each toggle signals only the changed cell, with the check-state role alone.
    EXPECT_EQ(changes(changed), (std::vector<std::string>{"1,0-1,0 " + kCheck, "1,0-1,0 " + kCheck}));
}

TEST_F(ReviewListModelTest, WritesOtherThanACheckMarkOnColumnZeroAreRefusedAndChangeNothing) {
    model.beginRebuild();
    auto rs = read(list, {"A", "B"}, {"r0|a", "r1|b"});
    model.endRebuild();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // A check mark on another column, an edit or display write, and an invalid index each return
    // false.
    EXPECT_FALSE(model.setData(model.index(0, 1), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(model.setData(model.index(0, 0), QStringLiteral("novo"), Qt::EditRole));
    EXPECT_FALSE(model.setData(model.index(0, 0), QStringLiteral("novo"), Qt::DisplayRole));
    EXPECT_FALSE(model.setData(QModelIndex(), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(shownRows(model), (std::vector<std::string>{"x|r0|a", "x|r1|b"}));
    EXPECT_TRUE(changed.isEmpty());
}

TEST_F(ReviewListModelTest, MarksChangedInTheListAreSignalledForTheRowsThatExist) {
    struct Case {
        const char* what;
        std::size_t first, last;
        std::vector<std::string> signalled;
    };
    // With five rows a range is cut at row 4: 3 to 9 signals 3 to 4, SIZE_MAX runs to the end, and
    // a range starting at 5 signals nothing.
    const std::vector<Case> cases = {
        {"one row", 2, 2, {"2,0-2,0 " + kCheck}},
        {"a range", 1, 3, {"1,0-3,0 " + kCheck}},
        {"to the end of the list (Marcar from here)", 2, SIZE_MAX, {"2,0-4,0 " + kCheck}},
        {"a range running past the last row is cut there", 3, 9, {"3,0-4,0 " + kCheck}},
        {"rows that do not exist signal nothing", 5, 9, {}},
    };
    model.beginRebuild();
    auto rs = read(list, {"A"}, {"r0", "r1", "r2", "r3", "r4"});
    model.endRebuild();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.checksChanged(c.first, c.last);
        EXPECT_EQ(changes(changed), c.signalled);
    }
}

TEST_F(ReviewListModelTest, AnEmptyListSignalsNoCheckChanges) {
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Called once before any reading and again after a reading with no rows; neither has a row to
    // signal.
    model.checksChanged(0, 0);
    model.beginRebuild();
    auto rs = read(list, {"A"}, {});
    model.endRebuild();
    model.checksChanged(0, SIZE_MAX);
    EXPECT_TRUE(changed.isEmpty());
}

TEST_F(ReviewListModelTest, ANewReadingIsOneResetAndTheViewSeesOnlyTheNewRows) {
    model.beginRebuild();
    auto first = read(list, {"A", "B"}, {"r0|a", "r1|b", "r2|c"});
    model.endRebuild();
    // Row 0 is unticked before the second reading, whose rows must still both show ticked.
    ASSERT_TRUE(model.setData(model.index(0, 0), Qt::Unchecked, Qt::CheckStateRole));

    QSignalSpy aboutToReset(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // The view must still see the old rows when told the reset begins.
    QObject::connect(&model, &QAbstractItemModel::modelAboutToBeReset, [&] { EXPECT_EQ(model.rowCount(), 3); });

    model.beginRebuild();
    // read clears only the columns, so the items are cleared here, inside the rebuild.
    list.clearItems();
    auto second = read(list, {"Nome"}, {"Ana", "Rui"});
    model.endRebuild();

    EXPECT_EQ(aboutToReset.count(), 1);
    EXPECT_EQ(reset.count(), 1);
    // The new rows arrive through the reset alone, never as row insertions.
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(model.columnCount(), 1);
    EXPECT_EQ(shownRows(model), (std::vector<std::string>{"x|Ana", "x|Rui"}));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Nome"));
}
