// SPDX-License-Identifier: MIT
#pragma once

#include <QMainWindow>
#include <memory>

#include "ImportStore.h"
#include "quarv/General.h"

class QAbstractProxyModel;
class QComboBox;
class QLabel;
class QSqlTableModel;
class QTableView;

// The demo host: a button that opens the import wizard, and the records
// received so far, table by table (a NULL in grey italics, apart from an
// empty text). A failed import is shown in a message box and stores nothing.
// A wizard still open when the window goes away stores nothing either: the
// database closes with the window.
class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    HostWindow(QString definitionsFolder, const QString& databasePath, int busyTimeoutMs = 5000);
    ~HostWindow() override;

    ImportStore& store() { return *store_; }

    // Shows the table (after an import, the one that received the records).
    void showTable(const QString& table);

    // What a wizard hands over: stored, or the cancel, and the window told.
    void receive(std::shared_ptr<quarv::RecordSet>& rs, std::int32_t& flags, const std::string& definitionsPath);

private:
    void refreshTables(const QString& select);

    QString folder_;
    std::unique_ptr<ImportStore> store_;
    quarv::General general_;
    QComboBox* tables_;
    QTableView* view_;
    QSqlTableModel* model_ = nullptr;
    QAbstractProxyModel* shown_ = nullptr;  // model_ as the view shows it
    QLabel* status_;
};
