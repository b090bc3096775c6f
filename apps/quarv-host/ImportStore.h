// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include "quarv/ImportReceiver.h"

// Keeps what the wizard hands over in a SQLite database file: one table per
// definitions file (named after it, without ".inf"), one text column per
// field, one row per record; a field without a value is stored as NULL.
// Records of a later import with the same definitions file are appended;
// fields the table lacks are added as columns.
class ImportStore : public quarv::ImportReceiver {
public:
    // Opens (creating when needed) the database file. `connectionName` keeps
    // several stores apart in one process.
    ImportStore(const QString& databasePath, const QString& connectionName = QStringLiteral("quarv-host"));
    ~ImportStore() override;

    void MakeImport(std::shared_ptr<quarv::RecordSet>& rs, std::int32_t& flags,
                    const std::string& definitionsPath) override;

    bool isOpen() const;
    QString lastError() const { return lastError_; }
    QString connectionName() const { return connection_; }
    QString lastTable() const { return lastTable_; }
    qint64 lastRowCount() const { return lastRows_; }
    QStringList tables() const;

    // "name" with inner quotes doubled: any text is a safe SQL identifier this way.
    static QString quoteIdentifier(const QString& name);
    // The table of a definitions file: its name without folder and ".inf".
    static QString tableNameFor(const std::string& definitionsPath);

private:
    QString connection_;
    QString lastError_;
    QString lastTable_;
    qint64 lastRows_ = 0;
};
