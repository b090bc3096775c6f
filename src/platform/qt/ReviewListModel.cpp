// SPDX-License-Identifier: MIT
#include "ReviewListModel.h"

#include <limits>

namespace quarv::qt {

namespace {
// Qt models count rows and columns in int. A list longer than INT_MAX shows only its first INT_MAX
// rows.
int clampToInt(std::size_t n) {
    return n > static_cast<std::size_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                         : static_cast<int>(n);
}
}  // namespace

ReviewListModel::ReviewListModel(ReviewList& list, QObject* parent) : QAbstractTableModel(parent), list_(list) {}

int ReviewListModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has rows, and no cell has children.
    return parent.isValid() ? 0 : clampToInt(list_.itemCount());
}

int ReviewListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : clampToInt(list_.columnCount());
}

QVariant ReviewListModel::data(const QModelIndex& index, int role) const {
    // checkIndex rejects invalid indexes, indexes from another model, out-of-range rows or
    // columns, and indexes with a parent. For any of these, data returns an empty QVariant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const auto row = static_cast<std::size_t>(index.row());
    const auto column = static_cast<std::size_t>(index.column());
    switch (role) {
    case Qt::DisplayRole:
    // The tooltip repeats the cell's text, so text cut off by a narrow column can still be read in
    // full.
    case Qt::ToolTipRole: {
        const std::string_view text = list_.text(row, column);
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    case Qt::CheckStateRole:
        // Only column 0 returns a check state. An empty QVariant in the other columns means no box
        // is drawn there.
        if (column != 0) return {};
        return list_.isChecked(row) ? Qt::Checked : Qt::Unchecked;
    default: return {};
    }
}

bool ReviewListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || index.column() != 0 ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    // Anything other than Checked, PartiallyChecked included, clears the row's mark.
    const bool checked = value.value<Qt::CheckState>() == Qt::Checked;
    list_.setChecked(static_cast<std::size_t>(index.row()), checked);
    // Signals just this one cell, and only its check role, so the view repaints the box.
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags ReviewListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // ItemIsEditable is never set, so the check box in column 0 is the only thing the user can
    // change.
    if (index.column() == 0) f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant ReviewListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers get no text, so rows carry no numbers.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || static_cast<std::size_t>(section) >= list_.columnCount()) return {};
    return QString::fromStdString(list_.columnName(static_cast<std::size_t>(section)));
}

void ReviewListModel::checksChanged(std::size_t first, std::size_t last) {
    const int rows = rowCount();
    // Nothing is signalled for an empty model or when first is already past the last row.
    if (rows == 0 || columnCount() == 0 || first >= static_cast<std::size_t>(rows)) return;
    // last is clamped to the final row. For example, with 100 rows, first 90 and last 500 signal
    // rows 90 to 99 of column 0.
    const int lastRow = last >= static_cast<std::size_t>(rows) ? rows - 1 : static_cast<int>(last);
    emit dataChanged(index(static_cast<int>(first), 0), index(lastRow, 0), {Qt::CheckStateRole});
}

}  // namespace quarv::qt
