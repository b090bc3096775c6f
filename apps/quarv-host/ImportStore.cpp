// SPDX-License-Identifier: MIT
#include "ImportStore.h"

#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "quarv/RecordSet.h"

namespace {

QString cleanName(QString name) {
    // SQLite stops at a NUL inside a name; such a character cannot be kept.
    name.replace(QChar(u'\0'), QChar(0xFFFD));
    return name;
}

}  // namespace

ImportStore::ImportStore(const QString& databasePath, const QString& connectionName) : connection_(connectionName) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(databasePath);
    if (!db.open()) lastError_ = db.lastError().text();
}

ImportStore::~ImportStore() {
    {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

bool ImportStore::isOpen() const { return QSqlDatabase::database(connection_, false).isOpen(); }

QStringList ImportStore::tables() const { return QSqlDatabase::database(connection_, false).tables(); }

QString ImportStore::quoteIdentifier(const QString& name) {
    QString inner = cleanName(name);
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString ImportStore::tableNameFor(const std::string& definitionsPath) {
    QString name = QFileInfo(QString::fromStdString(definitionsPath)).fileName();
    if (name.endsWith(QStringLiteral(".inf"), Qt::CaseInsensitive)) name.chop(4);
    if (name.isEmpty()) name = QStringLiteral("importacao");
    // Names beginning with "sqlite_" belong to SQLite itself.
    if (name.startsWith(QStringLiteral("sqlite_"), Qt::CaseInsensitive)) name.prepend(QStringLiteral("t_"));
    return cleanName(name);
}

void ImportStore::MakeImport(std::shared_ptr<quarv::RecordSet>& rs, std::int32_t& flags,
                             const std::string& definitionsPath) {
    (void)flags;
    lastError_.clear();
    if (definitionsPath.empty() || !rs) return;  // the wizard was cancelled
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.isOpen()) {
        lastError_ = QStringLiteral("database not open");
        return;
    }
    const QString table = tableNameFor(definitionsPath);
    const QString quotedTable = quoteIdentifier(table);
    const std::size_t fields = rs->FieldCount();
    QStringList columns;
    for (std::size_t f = 0; f < fields; ++f) columns << cleanName(QString::fromStdString(rs->FieldName(f)));

    db.transaction();
    QSqlQuery q(db);
    QStringList defs;
    for (const auto& c : columns) defs << quoteIdentifier(c) + QStringLiteral(" TEXT");
    if (defs.isEmpty()) defs << QStringLiteral("\"_sem_campos\" TEXT");
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(quotedTable, defs.join(u',')))) {
        lastError_ = q.lastError().text();
        db.rollback();
        return;
    }
    // Columns of an earlier import with other fields: add what is missing.
    QSet<QString> present;
    if (q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quotedTable))) {
        while (q.next()) present.insert(q.value(1).toString().toLower());
    }
    for (const auto& c : columns) {
        if (present.contains(c.toLower())) continue;
        if (!q.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 TEXT").arg(quotedTable, quoteIdentifier(c)))) {
            lastError_ = q.lastError().text();
            db.rollback();
            return;
        }
        present.insert(c.toLower());
    }

    qint64 stored = 0;
    if (fields > 0) {
        QStringList quoted, marks;
        for (const auto& c : columns) {
            quoted << quoteIdentifier(c);
            marks << QStringLiteral("?");
        }
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(quotedTable, quoted.join(u','), marks.join(u',')));
        const std::size_t rows = rs->RecordCount();
        for (std::size_t r = 0; r < rows; ++r) {
            for (std::size_t f = 0; f < fields; ++f) {
                const auto v = rs->ValueAt(r, f);
                insert.bindValue(static_cast<int>(f),
                                 v ? QVariant(QString::fromUtf8(v->data(), static_cast<qsizetype>(v->size())))
                                   : QVariant(QMetaType(QMetaType::QString)));
            }
            if (!insert.exec()) {
                lastError_ = insert.lastError().text();
                db.rollback();
                return;
            }
            ++stored;
        }
    }
    db.commit();
    lastTable_ = table;
    lastRows_ = stored;
}
