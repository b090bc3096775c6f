// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractTableModel>

#include "reading/ReviewList.h"

namespace quarv::qt {

// ListView1's model: a thin view over the wizard's ReviewList. Rows and cells
// are read from the list (and through it from the record set) when the view
// asks, so a million rows cost nothing until they are drawn. Column 0 carries
// the row's check box; nothing is editable.
class ReviewListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    ReviewListModel(ReviewList& list, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Around a reading that rebuilds the list.
    void beginRebuild() { beginResetModel(); }
    void endRebuild() { endResetModel(); }
    // The check marks of rows first..last changed in the list.
    void checksChanged(std::size_t first, std::size_t last);

private:
    ReviewList& list_;
};

}  // namespace quarv::qt
