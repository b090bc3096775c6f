// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "HostWindow.h"
#include "ImportStore.h"
#include "QtTestSupport.h"
#include "TempFolder.h"
#include "quarv/RecordSet.h"

using quarv::RecordSet;

namespace {

// Every row of a table as "a|b|<null>" lines, in insertion order.
std::vector<std::string> rowsOf(const QString& connection, const QString& table) {
    std::vector<std::string> out;
    QSqlQuery q(QSqlDatabase::database(connection));
    // Rows are ordered by rowid so they come back in insertion order. The table name goes through
    // quoteIdentifier so names such as "cli entes" still parse. EXPECT_TRUE is used rather than
    // ASSERT_TRUE because a gtest ASSERT cannot return from a function that yields a value.
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(ImportStore::quoteIdentifier(table))));
    while (q.next()) {
        std::string line;
        for (int i = 0; i < q.record().count(); ++i) {
            if (i) line += "|";
            // The null check comes before toString() because toString() turns a NULL into an empty
            // text, which would hide the difference the tests look for, as between "2||3.5" and
            // "1|Ana|<null>".
            line += q.value(i).isNull() ? std::string("<null>") : q.value(i).toString().toStdString();
        }
        out.push_back(line);
    }
    return out;
}

// Column names in the table's own order, read through the driver's record() for the table.
std::vector<std::string> columnsOf(const QString& connection, const QString& table) {
    std::vector<std::string> out;
    const QSqlRecord r = QSqlDatabase::database(connection).record(ImportStore::quoteIdentifier(table));
    for (int i = 0; i < r.count(); ++i) out.push_back(r.fieldName(i).toStdString());
    return out;
}

// Builds an opened RecordSet: every field is appended before Open(), then each row is an AddNew,
// its SetValue calls and an Update.
std::shared_ptr<RecordSet> records(const std::vector<std::string>& fields,
                                   const std::vector<std::vector<std::optional<std::string>>>& rows) {
    auto rs = std::make_shared<RecordSet>();
    for (const auto& f : fields) rs->AppendField(f);
    rs->Open();
    for (const auto& row : rows) {
        rs->AddNew();
        for (std::size_t i = 0; i < row.size(); ++i) {
            // A std::nullopt cell, or a cell past the end of a short row, gets no SetValue. The
            // tests rely on such cells being stored as NULL.
            if (row[i]) rs->SetValue(i, *row[i]);
        }
        rs->Update();
    }
    return rs;
}

TEST(ImportStore, ATablePerDefinitionsFileWithNullsKeptAndNamesQuoted) {
    quarv::test::qtApp();
    quarv::test::TempFolder dir;
    ImportStore store(QString::fromStdString(dir.path() + "/host.sqlite"), QStringLiteral("t1"));
    ASSERT_TRUE(store.isOpen()) << store.lastError().toStdString();

    // The field names carry a double quote and SQL text, so the import only works if every column
    // name is quoted.
    auto rs = records({"Codigo", "No\"me", "Valor; DROP TABLE x"}, {{"1", "Ana", std::nullopt}, {"2", "", "3.5"}});
    std::int32_t flags = 9;
    store.MakeImport(rs, flags, "/algures/cli entes.inf");
    EXPECT_EQ(store.lastError(), QString());
    // The table is named after the definitions file without its folder or ".inf", space included.
    EXPECT_EQ(store.lastTable(), QStringLiteral("cli entes"));
    EXPECT_EQ(columnsOf(QStringLiteral("t1"), QStringLiteral("cli entes")),
              (std::vector<std::string>{"Codigo", "No\"me", "Valor; DROP TABLE x"}));
    EXPECT_EQ(rowsOf(QStringLiteral("t1"), QStringLiteral("cli entes")),
              (std::vector<std::string>{"1|Ana|<null>", "2||3.5"}));

    // A later import with another field appends and adds the column.
    auto more = records({"Codigo", "Extra"}, {{"3", "e"}});
    // Fields are matched to columns by name. Trace: the old rows have no Extra, so each gains a
    // trailing <null>. The new row has neither "No\"me" nor "Valor; DROP TABLE x", so it reads
    // "3|<null>|<null>|e".
    store.MakeImport(more, flags, "/algures/cli entes.inf");
    EXPECT_EQ(store.lastError(), QString());
    EXPECT_EQ(rowsOf(QStringLiteral("t1"), QStringLiteral("cli entes")),
              (std::vector<std::string>{"1|Ana|<null>|<null>", "2||3.5|<null>", "3|<null>|<null>|e"}));

    // The cancel call stores nothing.
    auto empty = std::make_shared<RecordSet>();
    std::int32_t zero = 0;
    // The empty record set, zero flags and an empty definitions path together must leave the table
    // list exactly as before, with no table made for an empty name.
    store.MakeImport(empty, zero, "");
    EXPECT_EQ(store.tables(), QStringList{QStringLiteral("cli entes")});
}

// A second connection to the same file, holding it the way another program would.
class OtherProgram {
public:
    explicit OtherProgram(const std::string& path) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        db.setDatabaseName(QString::fromStdString(path));
        // A busy timeout of zero makes this connection fail at once, rather than wait, if the
        // store holds the file. Its own connection name keeps it apart from the store's
        // connection.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        EXPECT_TRUE(db.open());
    }
    ~OtherProgram() {
        {
            // The handle lives in an inner scope so that no QSqlDatabase copy is alive when
            // removeDatabase runs, which Qt would otherwise report as a connection still in use.
            QSqlDatabase db = QSqlDatabase::database(kName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(kName);
    }
    void run(const QString& sql) {
        // The query is kept as a member because the lock it takes lasts only while it is alive.
        // The SQL is split on ';', so no statement given here may contain a semicolon of its own.
        query_ = std::make_unique<QSqlQuery>(QSqlDatabase::database(kName));
        for (const QString& statement : sql.split(u';', Qt::SkipEmptyParts)) {
            ASSERT_TRUE(query_->exec(statement)) << query_->lastError().text().toStdString();
        }
        query_->next();  // a reading statement holds its lock while it has rows to give
    }
    void release() {
        // Dropping the query first ends its pending read. The ROLLBACK then ends the transaction
        // begun by run(), and with it the lock.
        query_.reset();
        QSqlQuery(QSqlDatabase::database(kName)).exec(QStringLiteral("ROLLBACK"));
    }

private:
    const QString kName = QStringLiteral("other-program");
    std::unique_ptr<QSqlQuery> query_;
};

// An import while another program holds the database stores nothing at all
// (no rows, no new column, no table) and says why; the same import succeeds
// once the database is free.
TEST(ImportStore, ALockedDatabaseKeepsNothingOfTheImportAndSaysWhy) {
    quarv::test::qtApp();
    // Two kinds of hold are tried. One is a write lock from BEGIN IMMEDIATE with an uncommitted
    // insert. The other is a read transaction kept open by a SELECT that still has rows to give.
    const std::vector<std::pair<const char*, QString>> holds = {
        {"writing", QStringLiteral("BEGIN IMMEDIATE;INSERT INTO outra VALUES ('x')")},
        {"reading", QStringLiteral("BEGIN;SELECT * FROM outra")},
    };
    for (const auto& [what, sql] : holds) {
        SCOPED_TRACE(what);
        quarv::test::TempFolder dir;
        const std::string path = dir.file("host.sqlite");
        ImportStore store(QString::fromStdString(path), QStringLiteral("locked"), 20);
        std::int32_t flags = 0;
        auto first = records({"Codigo"}, {{"1"}});
        // This first import, made while the file is free, creates "clientes" with the single
        // column Codigo and one row. That gives the later checks something to prove unchanged.
        store.MakeImport(first, flags, "/d/clientes.inf");
        ASSERT_EQ(store.lastError(), QString());
        {
            QSqlQuery q(QSqlDatabase::database(QStringLiteral("locked")));
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE outra (x TEXT)")));
            // This row is what lets the reading hold's SELECT stop with a row still to give, so
            // its lock stays.
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO outra VALUES ('y')")));
        }
        OtherProgram other(path);
        other.run(sql);

        // Both paths are tried under the lock: an existing table, where a column would be added
        // and rows appended, and a new table that would have to be created.
        for (const char* definitions : {"/d/clientes.inf", "/d/novos.inf"}) {
            SCOPED_TRACE(definitions);
            auto more = records({"Codigo", "Nome"}, {{"2", "Ana"}, {"3", "Rui"}});
            store.MakeImport(more, flags, definitions);
            EXPECT_TRUE(
                store.lastError().startsWith(QStringLiteral("a base de dados está a ser usada por outro programa")))
                << store.lastError().toStdString();
            // None of the two offered rows is counted: the failed import is all or nothing.
            EXPECT_EQ(store.lastRowCount(), 0);
        }
        other.release();
        // After the hold ends, the Nome column is absent, only the row "1" is present and there is
        // no "novos" table. Nothing of the failed imports was kept.
        EXPECT_EQ(columnsOf(QStringLiteral("locked"), QStringLiteral("clientes")),
                  (std::vector<std::string>{"Codigo"}));
        EXPECT_EQ(rowsOf(QStringLiteral("locked"), QStringLiteral("clientes")), (std::vector<std::string>{"1"}));
        EXPECT_EQ(store.tables(), (QStringList{QStringLiteral("clientes"), QStringLiteral("outra")}));

        auto again = records({"Codigo", "Nome"}, {{"2", "Ana"}});
        // The same import once the file is free adds Nome and leaves the old row's Nome NULL,
        // giving "1|<null>" then "2|Ana".
        store.MakeImport(again, flags, "/d/clientes.inf");
        EXPECT_EQ(store.lastError(), QString());
        EXPECT_EQ(rowsOf(QStringLiteral("locked"), QStringLiteral("clientes")),
                  (std::vector<std::string>{"1|<null>", "2|Ana"}));
    }
}

// Definitions files whose names differ only in letter case each get a table
// of their own, and keep it in later imports.
TEST(ImportStore, DefinitionsNamesDifferingInCaseKeepTheirOwnTables) {
    quarv::test::qtApp();
    quarv::test::TempFolder dir;
    ImportStore store(QString::fromStdString(dir.file("host.sqlite")), QStringLiteral("cases"));
    struct Import {
        const char* definitions;
        const char* value;
        QString table;
    };
    // Trace: "Clientes" is new. "clientes" differs only in case, so it gets " (2)". "CLIENTES"
    // gets " (3)". "/c/Clientes.inf" has the same file name as the first in another folder and
    // lands in "Clientes". "quarv_definicoes" is treated as already taken. "Ç" and "ç" keep their
    // own names.
    const std::vector<Import> imports = {
        {"/a/Clientes.inf", "1", QStringLiteral("Clientes")},
        {"/b/clientes.inf", "2", QStringLiteral("clientes (2)")},
        {"/a/CLIENTES.INF", "3", QStringLiteral("CLIENTES (3)")},
        {"/c/Clientes.inf", "4", QStringLiteral("Clientes")},  // the same file name: the same table
        {"/a/quarv_definicoes.inf", "5", QStringLiteral("quarv_definicoes (2)")},
        {"/a/Ç.inf", "6", QStringLiteral("Ç")},
        {"/a/ç.inf", "7", QStringLiteral("ç")},  // SQLite tells these apart: no suffix needed
    };
    std::int32_t flags = 0;
    for (const auto& i : imports) {
        SCOPED_TRACE(i.definitions);
        auto rs = records({"Codigo"}, {{i.value}});
        store.MakeImport(rs, flags, i.definitions);
        ASSERT_EQ(store.lastError(), QString());
        EXPECT_EQ(store.lastTable(), i.table);
    }
    // The fourth import appended to the first's table, so "Clientes" holds 1 then 4.
    EXPECT_EQ(rowsOf(QStringLiteral("cases"), QStringLiteral("Clientes")), (std::vector<std::string>{"1", "4"}));
    EXPECT_EQ(rowsOf(QStringLiteral("cases"), QStringLiteral("clientes (2)")), (std::vector<std::string>{"2"}));
    EXPECT_EQ(rowsOf(QStringLiteral("cases"), QStringLiteral("CLIENTES (3)")), (std::vector<std::string>{"3"}));
    EXPECT_EQ(rowsOf(QStringLiteral("cases"), QStringLiteral("ç")), (std::vector<std::string>{"7"}));
    // Six tables: Clientes, clientes (2), CLIENTES (3), quarv_definicoes (2), Ç and ç.
    EXPECT_EQ(store.tables().size(), 6);
}

// A field is matched with a column the way SQLite matches names: ASCII case
// ignored, any other character exact; a field with no column gets one.
TEST(ImportStore, RenamedFieldsAreMatchedAsSqliteMatchesNames) {
    quarv::test::qtApp();
    struct Case {
        const char* name;
        std::vector<std::string> first, second;
        std::vector<std::string> columns, rows;
    };
    // Trace of the cases. "Descrição" against "DESCRIÇÃO" differs in ç/Ç and ã/Ã, which do not
    // fold, so a third column appears. "Ação" against "AçãO" differs only in o/O, which folds, so
    // they match. In the last case, "b" gets "2" and "a" gets "b", so the stored row reads A="b",
    // B="2".
    const std::vector<Case> cases = {
        {"non-ASCII letters in another case are another column",
         {"Codigo", "Descrição"},
         {"Codigo", "DESCRIÇÃO"},
         {"Codigo", "Descrição", "DESCRIÇÃO"},
         {"1|a|<null>", "2|<null>|b"}},
        {"ASCII letters in another case are the same column",
         {"Codigo", "Nome"},
         {"CODIGO", "nome"},
         {"Codigo", "Nome"},
         {"1|a", "2|b"}},
        {"a mix: the ASCII part folds, the rest does not",
         {"Id", "Ação"},
         {"ID", "AçãO"},
         {"Id", "Ação"},
         {"1|a", "2|b"}},
        {"fields in another order", {"A", "B"}, {"b", "a"}, {"A", "B"}, {"1|a", "b|2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quarv::test::TempFolder dir;
        ImportStore store(QString::fromStdString(dir.file("host.sqlite")), QStringLiteral("renamed"));
        std::int32_t flags = 0;
        auto one = records(c.first, {{"1", "a"}});
        store.MakeImport(one, flags, "/d/itens.inf");
        ASSERT_EQ(store.lastError(), QString());
        auto two = records(c.second, {{"2", "b"}});
        store.MakeImport(two, flags, "/d/itens.inf");
        ASSERT_EQ(store.lastError(), QString()) << store.lastError().toStdString();
        // Only the second import's single row is counted, not the table's total.
        EXPECT_EQ(store.lastRowCount(), 1);
        EXPECT_EQ(columnsOf(QStringLiteral("renamed"), QStringLiteral("itens")), c.columns);
        EXPECT_EQ(rowsOf(QStringLiteral("renamed"), QStringLiteral("itens")), c.rows);
    }
}

TEST(ImportStore, TableNames) {
    // The folder and the ".inf" extension are dropped, the extension in any case. A name beginning
    // "sqlite_", a prefix SQLite keeps for itself, gets a "t_" in front. Quoting wraps the name in
    // double quotes and doubles any quote inside it.
    EXPECT_EQ(ImportStore::tableNameFor("/a/b/Clientes.inf"), QStringLiteral("Clientes"));
    EXPECT_EQ(ImportStore::tableNameFor("/a/b/x.INF"), QStringLiteral("x"));
    EXPECT_EQ(ImportStore::tableNameFor("/a/sqlite_master.inf"), QStringLiteral("t_sqlite_master"));
    EXPECT_EQ(ImportStore::quoteIdentifier(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
}

// Writes a '|'-separated data file and its definitions file (fields Codigo, Nome).
void writeBarra(const quarv::test::TempFolder& dir) {
    // LineStart=2 skips the header line of barra.txt, so the import yields the two records 1|Ana
    // and 2|Rui.
    std::ofstream(dir.file("barra.inf")) << "Formato=SpecialCharSeparatedValue\nSpecialCharSeparatedValue=|\n"
                                            "LineStart=2\nPreview=1\nnome_campo=Codigo\nnome_campo=Nome\n";
    std::ofstream(dir.file("barra.txt")) << "Codigo|Nome\n1|Ana\n2|Rui\n";
}

// Opens the wizard with the host's button and takes it to its last step with
// barra.txt read; returns the wizard.
QWidget* wizardAtLastStep(HostWindow& host, const quarv::test::TempFolder& dir) {
    // The wizard is its own top-level window, so it is found by object name among the visible
    // top-level widgets. Any step that does not go as expected returns null, and each caller
    // asserts against that.
    QTest::mouseClick(host.findChild<QPushButton*>(QStringLiteral("importButton")), Qt::LeftButton);
    QWidget* wizard = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("frmWizard") && w->isVisible()) wizard = w;
    if (!wizard) return nullptr;
    auto clickNext = [&] {
        QTest::mouseClick(wizard->findChild<QPushButton*>(QStringLiteral("Command3")), Qt::LeftButton);
    };
    clickNext();
    auto* file1 = wizard->findChild<QListWidget*>(QStringLiteral("File1"));
    // The folder holds barra.inf as its only definitions file, so any count but one means the list
    // is not as the steps below expect.
    if (file1->count() != 1) return nullptr;
    file1->setCurrentRow(0);
    clickNext();
    wizard->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QString::fromStdString(dir.file("barra.txt")));
    clickNext();
    return wizard;
}

void clickButton(QWidget* wizard, const char* name) {
    QTest::mouseClick(wizard->findChild<QPushButton*>(QString::fromLatin1(name)), Qt::LeftButton);
}

QString statusOf(HostWindow& host) { return host.findChild<QLabel*>(QStringLiteral("status"))->text(); }

// The visible message box of that object name, or null.
QMessageBox* shownBox(const QString& objectName) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box && box->isVisible() && box->objectName() == objectName) return box;
    }
    return nullptr;
}

// The whole chain: the host's button, the component's wizard, the SQLite file.
TEST(QuarvHost, ReceivesTheRecordsOfAWizardIntoItsDatabase) {
    quarv::test::qtApp();
    quarv::test::TempFolder dir;
    writeBarra(dir);
    HostWindow host(QString::fromStdString(dir.path()), QString::fromStdString(dir.path() + "/host.sqlite"));
    host.show();
    QWidget* wizard = wizardAtLastStep(host, dir);
    ASSERT_NE(wizard, nullptr);
    // Command4 ends the wizard, which hands its records to the host.
    clickButton(wizard, "Command4");

    EXPECT_EQ(host.store().lastTable(), QStringLiteral("barra"));
    EXPECT_EQ(rowsOf(host.store().connectionName(), QStringLiteral("barra")),
              (std::vector<std::string>{"1|Ana", "2|Rui"}));
    auto* view = host.findChild<QTableView*>(QStringLiteral("records"));
    ASSERT_NE(view->model(), nullptr);
    EXPECT_EQ(view->model()->rowCount(), 2);
    // The status line names both the row count and the table.
    EXPECT_EQ(statusOf(host), QStringLiteral("2 registos recebidos na tabela barra."));
}

TEST(QuarvHost, ACancelledWizardIsToldOnTheStatusLine) {
    quarv::test::qtApp();
    quarv::test::TempFolder dir;
    writeBarra(dir);
    HostWindow host(QString::fromStdString(dir.path()), QString::fromStdString(dir.file("host.sqlite")));
    host.show();
    QWidget* wizard = wizardAtLastStep(host, dir);
    ASSERT_NE(wizard, nullptr);
    quarv::test::SeenBox question;
    // The Yes answer is arranged before the click, since the question box appears during the
    // click.
    quarv::test::answerNextBox(QMessageBox::Yes, &question);  // "cancel the import?"
    clickButton(wizard, "Command1");
    EXPECT_TRUE(question.shown);
    EXPECT_EQ(statusOf(host), QStringLiteral("Importação cancelada"));
    // Cancelling after the question leaves the database without any table.
    EXPECT_TRUE(host.store().tables().isEmpty());
}

// Another program holds the database while the wizard hands its records over:
// the user sees why in a message box, and nothing of the import is kept.
TEST(QuarvHost, AFailedStoreIsShownAndKeepsNothing) {
    quarv::test::qtApp();
    quarv::test::TempFolder dir;
    writeBarra(dir);
    HostWindow host(QString::fromStdString(dir.path()), QString::fromStdString(dir.file("host.sqlite")), 50);
    host.show();
    {
        // OtherProgram lives only in this scope, so its connection is gone before the store's
        // tables are checked.
        OtherProgram other(dir.file("host.sqlite"));
        // The CREATE TABLE is never committed: after release() "outra" is rolled back too, which
        // is why the table list must be empty at the end.
        other.run(QStringLiteral("BEGIN IMMEDIATE;CREATE TABLE outra (x TEXT)"));
        QWidget* wizard = wizardAtLastStep(host, dir);
        ASSERT_NE(wizard, nullptr);
        clickButton(wizard, "Command4");
        other.release();
    }

    QMessageBox* box = shownBox(QStringLiteral("storeError"));
    ASSERT_NE(box, nullptr) << "no message box";
    EXPECT_TRUE(
        box->text().startsWith(QStringLiteral("Os registos não foram guardados: a base de dados está a ser "
                                              "usada por outro programa")))
        << box->text().toStdString();
    box->close();
    EXPECT_TRUE(statusOf(host).startsWith(QStringLiteral("Erro ao guardar"))) << statusOf(host).toStdString();
    EXPECT_TRUE(host.store().tables().isEmpty());
}

// The host window goes away while its wizard is still open: the import that
// follows stores nothing anywhere and the user is told; closing the database
// with the window leaves no warning behind.
TEST(QuarvHost, AWizardOutlivingItsWindowStoresNothingAndLeavesNoWarning) {
    quarv::test::qtApp();
    quarv::test::TempFolder dir;
    writeBarra(dir);
    const QString path = QString::fromStdString(dir.file("host.sqlite"));
    // The list is static because the message handler is a lambda with no captures, converted to a
    // plain function pointer, so it can reach only static storage.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            // The offscreen platform's own notice about window size hints is not ours.
            if (type != QtDebugMsg && type != QtInfoMsg && !text.contains(QStringLiteral("propagateSizeHints"))) {
                warnings << text;
            }
        });
    {
        auto host = std::make_unique<HostWindow>(QString::fromStdString(dir.path()), path);
        host->show();
        host->showTable(QStringLiteral("barra"));  // a model on the database, as after an import
        QWidget* wizard = wizardAtLastStep(*host, dir);
        ASSERT_NE(wizard, nullptr);
        // The window is destroyed while its wizard stays open. Its database connection must be
        // removed with it, which the next line checks.
        host.reset();
        EXPECT_FALSE(QSqlDatabase::contains(QStringLiteral("quarv-host"))) << "the database outlived its window";
        // Finishing the wizard now has no host to hand the records to.
        clickButton(wizard, "Command4");
    }
    QMessageBox* box = shownBox(QStringLiteral("orphanImport"));
    EXPECT_NE(box, nullptr) << "the user is not told that the records were not stored";
    if (box) box->close();
    // Pending deferred deletes are run before the old handler is restored, so any warning they
    // raise is still collected.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();

    // The store is gone, so a fresh connection reads the file itself to show that no "barra" table
    // was made.
    QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
    check.setDatabaseName(path);
    ASSERT_TRUE(check.open());
    EXPECT_FALSE(check.tables().contains(QStringLiteral("barra")));
    check.close();
    // The handle is emptied before removeDatabase so that no copy of the connection is still in
    // use.
    check = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
}

// A table that cannot be read while another program holds the database says so.
TEST(QuarvHost, ATableThatCannotBeReadIsToldOnTheStatusLine) {
    quarv::test::qtApp();
    quarv::test::TempFolder dir;
    HostWindow host(QString::fromStdString(dir.path()), QString::fromStdString(dir.file("host.sqlite")), 20);
    auto rs = records({"a"}, {{"1"}});
    std::int32_t flags = 0;
    // The records are handed over directly, without the wizard, to create "itens" with one row.
    host.receive(rs, flags, "/x/itens.inf");
    ASSERT_EQ(statusOf(host), QStringLiteral("1 registos recebidos na tabela itens."));
    OtherProgram other(dir.file("host.sqlite"));
    // BEGIN EXCLUSIVE blocks reads as well as writes, so showing the table must fail and report
    // why.
    other.run(QStringLiteral("BEGIN EXCLUSIVE"));
    host.showTable(QStringLiteral("itens"));
    EXPECT_TRUE(statusOf(host).startsWith(QStringLiteral("Não foi possível mostrar a tabela itens: ")))
        << statusOf(host).toStdString();
    other.release();
}

// A NULL is shown apart from an empty text and from the text "NULL".
TEST(QuarvHost, TheTableTellsANullFromAnEmptyText) {
    quarv::test::qtApp();
    quarv::test::TempFolder dir;
    HostWindow host(QString::fromStdString(dir.path()), QString::fromStdString(dir.file("host.sqlite")));
    // One row holds a NULL, an empty text and the four-letter text NULL.
    auto rs = records({"a", "b", "c"}, {{std::nullopt, "", "NULL"}});
    std::int32_t flags = 0;
    host.receive(rs, flags, "/x/nulos.inf");
    ASSERT_EQ(host.store().lastError(), QString());
    auto* model = host.findChild<QTableView*>(QStringLiteral("records"))->model();
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->rowCount(), 1);
    struct Case {
        int column;
        QString shown;
        bool italic;
    };
    for (const Case& c :
         {Case{0, QStringLiteral("NULL"), true}, Case{1, QString(), false}, Case{2, QStringLiteral("NULL"), false}}) {
        SCOPED_TRACE(c.column);
        const QModelIndex index = model->index(0, c.column);
        EXPECT_EQ(model->data(index, Qt::DisplayRole).toString(), c.shown);
        EXPECT_EQ(model->data(index, Qt::FontRole).value<QFont>().italic(), c.italic);
        EXPECT_EQ(model->data(index, Qt::ForegroundRole).value<QColor>() == QColor(Qt::gray), c.italic);
    }
}

}  // namespace
