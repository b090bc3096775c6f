// SPDX-License-Identifier: MIT
#pragma once

#include <QMainWindow>
#include <memory>

#include "ImportStore.h"
#include "quarv/General.h"

class QComboBox;
class QLabel;
class QSqlTableModel;
class QTableView;

// The demo host: a button that opens the import wizard, and the records
// received so far, table by table.
class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    HostWindow(QString definitionsFolder, const QString& databasePath);

    ImportStore& store() { return *store_; }

    // Shows the table (after an import, the one that received the records).
    void showTable(const QString& table);

private:
    void receiveImport();
    void refreshTables(const QString& select);

    QString folder_;
    std::shared_ptr<ImportStore> store_;
    quarv::General general_;
    QComboBox* tables_;
    QTableView* view_;
    QSqlTableModel* model_ = nullptr;
    QLabel* status_;
};
