// SPDX-License-Identifier: MIT
#include "ImportStore.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "quarv/RecordSet.h"

namespace {

// Every table and field name passes through this function before it is used. The name that is
// written and the name that is later compared therefore agree.
QString cleanName(QString name) {
    // SQLite stops at a NUL inside a name; such a character cannot be kept.
    name.replace(QChar(u'\0'), QChar(0xFFFD));
    return name;
}

// Why an import stored nothing, in words for the user, with the database's
// own text after it for whoever looks into it.
QString describe(const QSqlError& error) {
    constexpr int kBusy = 5, kLocked = 6, kFull = 13, kReadOnly = 8;
    // Masking to the low byte turns a SQLite extended result code into its primary code. Each
    // variant of a busy or read-only error thus lands in the same case below.
    int code = error.nativeErrorCode().toInt() & 0xff;
    // A failed COMMIT comes without SQLite's code, only with its text.
    if (code == 0 && error.text().contains(QStringLiteral("database is locked"))) code = kBusy;
    QString reason;
    switch (code) {
    case kBusy:
    case kLocked: reason = QStringLiteral("a base de dados está a ser usada por outro programa"); break;
    case kFull: reason = QStringLiteral("o disco está cheio"); break;
    case kReadOnly: reason = QStringLiteral("a base de dados só pode ser lida"); break;
    default: reason = QStringLiteral("a base de dados recusou a operação"); break;
    }
    const QString detail = error.text().trimmed();
    // The result has the form "reason (detail)". Without any database text it is just the reason.
    return detail.isEmpty() ? reason : QStringLiteral("%1 (%2)").arg(reason, detail);
}

// Thrown inside an import: the transaction is rolled back and the message kept.
struct StoreFailure {
    QString message;
};

// Every SQL failure inside an import throws through this function. MakeImport's single catch can
// then roll the whole transaction back.
[[noreturn]] void fail(const QSqlError& error) { throw StoreFailure{describe(error)}; }

void exec(QSqlQuery& q, const QString& sql) {
    if (!q.exec(sql)) fail(q.lastError());
}

// The name `wanted` if no table is called that as SQLite compares names, else
// the first free "wanted (n)".
QString freeTableName(QSqlDatabase& db, const QString& wanted) {
    QSqlQuery q(db);
    // sqlite_master also lists indexes and views, so a name used by any of them counts as taken
    // too. NOCASE folds only ASCII letters, as SQLite compares names.
    if (!q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = ? COLLATE NOCASE"))) fail(q.lastError());
    for (int n = 1;; ++n) {
        // Example: wanted "Clientes", with "Clientes" and "clientes (2)" already taken, tries
        // "Clientes (2)", then returns "Clientes (3)". The loop ends only at a free name.
        QString name = n == 1 ? wanted : QStringLiteral("%1 (%2)").arg(wanted).arg(n);
        q.bindValue(0, name);
        if (!q.exec()) fail(q.lastError());
        const bool taken = q.next();
        // finish() drops the active result, so the same prepared query can be bound and run again.
        q.finish();
        if (!taken) return name;
    }
}

}  // namespace

ImportStore::ImportStore(const QString& databasePath, const QString& connectionName, int busyTimeoutMs)
    : connection_(connectionName) {
    // The connection is registered under connection_ even when opening fails. A failed open is
    // only kept in lastError_, and isOpen() then reports false.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(databasePath);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    if (!db.open()) lastError_ = describe(db.lastError());
}

ImportStore::~ImportStore() {
    {
        // The inner scope destroys this QSqlDatabase handle before removeDatabase, which expects
        // no handle to the connection to remain in use.
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

bool ImportStore::isOpen() const { return QSqlDatabase::database(connection_, false).isOpen(); }

QStringList ImportStore::tables() const {
    QStringList names = QSqlDatabase::database(connection_, false).tables();
    // The catalog is removed by its exact name, which is the spelling tableFor always creates it
    // with.
    names.removeAll(QLatin1String(kCatalogTable));
    return names;
}

QString ImportStore::quoteIdentifier(const QString& name) {
    QString inner = cleanName(name);
    // Example: a"b becomes "a""b". Only double quotes need doubling inside a double-quoted
    // identifier.
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString ImportStore::tableNameFor(const std::string& definitionsPath) {
    // Example: "/defs/Clientes.INF" gives "Clientes", and a file named just ".inf" gives "", which
    // becomes "importacao".
    QString name = QFileInfo(QString::fromStdString(definitionsPath)).fileName();
    if (name.endsWith(QStringLiteral(".inf"), Qt::CaseInsensitive)) name.chop(4);
    if (name.isEmpty()) name = QStringLiteral("importacao");
    // Names beginning with "sqlite_" belong to SQLite itself.
    if (name.startsWith(QStringLiteral("sqlite_"), Qt::CaseInsensitive)) name.prepend(QStringLiteral("t_"));
    return cleanName(name);
}

QString ImportStore::sqliteFolded(const QString& name) {
    QString out = name;
    for (QChar& c : out) {
        // Only A–Z are changed, so "Descrição" and "DESCRIÇÃO" stay different. This matches the
        // NOCASE compare used in the queries.
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + ('a' - 'A'));
    }
    return out;
}

// The table recorded for the definitions file name, else a new entry: the
// plain name when free, or when a table of exactly that name exists that no
// entry claims (kept from before the catalog); otherwise a free "name (n)".
QString ImportStore::tableFor(QSqlDatabase& db, const QString& definitionsName) {
    QSqlQuery q(db);
    const QString catalog = quoteIdentifier(QLatin1String(kCatalogTable));
    // This runs inside the import's transaction, so a catalog made or extended here is rolled back
    // along with the records. definicoes is compared exactly, so Clientes.inf and clientes.inf get
    // entries of their own.
    exec(q, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (definicoes TEXT PRIMARY KEY, tabela TEXT NOT NULL UNIQUE)")
                .arg(catalog));
    if (!q.prepare(QStringLiteral("SELECT tabela FROM %1 WHERE definicoes = ?").arg(catalog))) fail(q.lastError());
    q.bindValue(0, definitionsName);
    if (!q.exec()) fail(q.lastError());
    // A recorded table is returned even if it was dropped since. columnsFor then finds no columns
    // and creates it again.
    if (q.next()) return q.value(0).toString();
    q.finish();

    const QString plain = tableNameFor(definitionsName.toStdString());
    QString table;
    // An existing table of the plain name is adopted only when it is not the catalog itself,
    // db.tables() lists that exact spelling, and no catalog entry claims it in any letter case.
    // Example: a "Clientes" table made before the catalog existed is reused by Clientes.inf.
    if (sqliteFolded(plain) != QLatin1String(kCatalogTable) && db.tables().contains(plain)) {
        if (!q.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE tabela = ? COLLATE NOCASE").arg(catalog))) {
            fail(q.lastError());
        }
        q.bindValue(0, plain);
        if (!q.exec()) fail(q.lastError());
        if (!q.next()) table = plain;
        q.finish();
    }
    // In every other case the first free name is taken, compared the way SQLite compares names,
    // such as "Clientes (2)".
    if (table.isEmpty()) table = freeTableName(db, plain);
    if (!q.prepare(QStringLiteral("INSERT INTO %1 (definicoes, tabela) VALUES (?, ?)").arg(catalog)))
        fail(q.lastError());
    q.bindValue(0, definitionsName);
    q.bindValue(1, table);
    if (!q.exec()) fail(q.lastError());
    return table;
}

// The column of each field, creating the table or adding the columns it lacks.
QStringList ImportStore::columnsFor(QSqlDatabase& db, const QString& table, const QStringList& fields) {
    const QString quotedTable = quoteIdentifier(table);
    QSqlQuery q(db);
    // The map is keyed by folded name, so a field finds its column the way SQLite itself would
    // match the two names.
    QHash<QString, QString> existing;  // folded name -> column
    exec(q, QStringLiteral("PRAGMA table_info(%1)").arg(quotedTable));
    while (q.next()) {
        const QString column = q.value(1).toString();
        existing.insert(sqliteFolded(column), column);
    }
    q.finish();
    const bool create = existing.isEmpty();

    QStringList columns, added;
    QSet<QString> used;
    for (const QString& field : fields) {
        QString column = field;
        // Two fields SQLite would take for one column: the later gets a name of its own.
        for (int n = 2; used.contains(sqliteFolded(column)); ++n) column = QStringLiteral("%1 (%2)").arg(field).arg(n);
        // Example: the fields Nome, NOME and nome become the columns Nome, NOME (2) and nome (3).
        used.insert(sqliteFolded(column));
        const auto it = existing.constFind(sqliteFolded(column));
        if (it != existing.constEnd()) {
            // A matched field takes the column's stored spelling, not the field's, so the later
            // INSERT names the column exactly as it is.
            columns << *it;
        } else {
            columns << column;
            added << column;
        }
    }
    if (create) {
        QStringList defs;
        for (const auto& c : added) defs << quoteIdentifier(c) + QStringLiteral(" TEXT");
        // A table needs at least one column, so a record set without fields gets a placeholder
        // column.
        if (defs.isEmpty()) defs << QStringLiteral("\"_sem_campos\" TEXT");
        exec(q, QStringLiteral("CREATE TABLE %1 (%2)").arg(quotedTable, defs.join(u',')));
    } else {
        for (const auto& c : added) {
            // Each new column is a nullable TEXT. Rows stored by earlier imports read NULL in it.
            exec(q, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 TEXT").arg(quotedTable, quoteIdentifier(c)));
        }
    }
    // The columns are parallel to the fields by index, which store() relies on when it binds
    // values by position.
    return columns;
}

ImportStore::Stored ImportStore::store(QSqlDatabase& db, quarv::RecordSet& rs, const std::string& definitionsPath) {
    // Only the file name is kept, so files of the same name in different folders share one catalog
    // entry and table.
    const QString definitionsName = QFileInfo(QString::fromStdString(definitionsPath)).fileName();
    const QString table = tableFor(db, definitionsName);
    const std::size_t fields = rs.FieldCount();
    QStringList names;
    for (std::size_t f = 0; f < fields; ++f) names << cleanName(QString::fromStdString(rs.FieldName(f)));
    const QStringList columns = columnsFor(db, table, names);

    qint64 stored = 0;
    // With no fields, no rows are inserted and the count stays 0. The table and its catalog entry
    // are still created.
    if (fields > 0) {
        QStringList quoted, marks;
        for (const auto& c : columns) {
            quoted << quoteIdentifier(c);
            marks << QStringLiteral("?");
        }
        QSqlQuery insert(db);
        if (!insert.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(quoteIdentifier(table), quoted.join(u','), marks.join(u',')))) {
            fail(insert.lastError());
        }
        const std::size_t rows = rs.RecordCount();
        for (std::size_t r = 0; r < rows; ++r) {
            for (std::size_t f = 0; f < fields; ++f) {
                const auto v = rs.ValueAt(r, f);
                // A missing value binds as a null QString variant and is stored as NULL, apart
                // from an empty text. The bytes are read as UTF-8 with an explicit length.
                insert.bindValue(static_cast<int>(f),
                                 v ? QVariant(QString::fromUtf8(v->data(), static_cast<qsizetype>(v->size())))
                                   : QVariant(QMetaType(QMetaType::QString)));
            }
            if (!insert.exec()) fail(insert.lastError());
            ++stored;
        }
    }
    return {table, stored};
}

void ImportStore::MakeImport(std::shared_ptr<quarv::RecordSet>& rs, std::int32_t& flags,
                             const std::string& definitionsPath) {
    (void)flags;
    lastError_.clear();
    // Both are reset at the start, so a cancel ends with no error and 0 rows. lastTable_ keeps the
    // previous import's table.
    lastRows_ = 0;
    if (definitionsPath.empty() || !rs) return;  // the wizard was cancelled
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.isOpen()) {
        lastError_ = QStringLiteral("a base de dados não está aberta");
        return;
    }
    if (!db.transaction()) {
        lastError_ = describe(db.lastError());
        return;
    }
    try {
        const Stored stored = store(db, *rs, definitionsPath);
        // A failed COMMIT also goes through fail, so it is rolled back and described like any
        // other failure.
        if (!db.commit()) fail(db.lastError());
        // The table and row count are updated only after the commit succeeded.
        lastTable_ = stored.table;
        lastRows_ = stored.rows;
    } catch (const StoreFailure& failure) {
        db.rollback();
        lastError_ = failure.message;
    }
}
