// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include "quarv/ImportReceiver.h"

class QSqlDatabase;

// Keeps what the wizard hands over in a SQLite database file: one table per
// definitions file, one text column per field, one row per record; a field
// without a value is stored as NULL.
//
// Tables: a definitions file's table is named after it (without ".inf"). The
// table of each definitions file name is recorded in the table
// "quarv_definicoes", so that names SQLite would take for one table (it
// ignores the case of ASCII letters: Clientes.inf and clientes.inf) each keep
// a table of their own: the first gets the plain name, a later one the first
// free of "name (2)", "name (3)", ...
//
// Fields: a later import with the same definitions file appends its records;
// a field is matched with a column the way SQLite matches names (ASCII letter
// case ignored, every other character exact), and a field without a column
// gets a new one, so a renamed field ("Descrição" to "DESCRIÇÃO") adds a
// column and loses nothing.
//
// Each import is one transaction: any failure (a database held by another
// program, a full disk) rolls it all back and is kept in lastError(), in
// Portuguese, for the host to show.
class ImportStore : public quarv::ImportReceiver {
public:
    // Opens (creating when needed) the database file. `connectionName` keeps
    // several stores apart in one process; `busyTimeoutMs` is how long a write
    // waits for another program holding the database.
    explicit ImportStore(const QString& databasePath, const QString& connectionName = QStringLiteral("quarv-host"),
                         int busyTimeoutMs = 5000);
    ~ImportStore() override;
    ImportStore(const ImportStore&) = delete;
    ImportStore& operator=(const ImportStore&) = delete;

    void MakeImport(std::shared_ptr<quarv::RecordSet>& rs, std::int32_t& flags,
                    const std::string& definitionsPath) override;

    bool isOpen() const;
    // Why the last import stored nothing; empty after a stored one.
    QString lastError() const { return lastError_; }
    QString connectionName() const { return connection_; }
    QString lastTable() const { return lastTable_; }
    qint64 lastRowCount() const { return lastRows_; }
    // The tables that hold records (the catalog of tables left out).
    QStringList tables() const;

    // "name" with inner quotes doubled: any text is a safe SQL identifier this way.
    static QString quoteIdentifier(const QString& name);
    // The plain table name of a definitions file: its name without folder and ".inf".
    static QString tableNameFor(const std::string& definitionsPath);
    // A name as SQLite compares identifiers: ASCII letters lower-cased, nothing else.
    static QString sqliteFolded(const QString& name);

    static constexpr const char* kCatalogTable = "quarv_definicoes";

private:
    QString tableFor(QSqlDatabase& db, const QString& definitionsName);
    QStringList columnsFor(QSqlDatabase& db, const QString& table, const QStringList& fields);
    struct Stored {
        QString table;
        qint64 rows = 0;
    };
    Stored store(QSqlDatabase& db, quarv::RecordSet& rs, const std::string& definitionsPath);

    QString connection_;
    QString lastError_;
    QString lastTable_;
    qint64 lastRows_ = 0;
};
