// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "../qt/QtTestSupport.h"
#include "../wizard/TempFolder.h"
#include "HostWindow.h"
#include "ImportStore.h"
#include "quarv/RecordSet.h"

using quarv::RecordSet;

namespace {

// Every row of a table as "a|b|<null>" lines, in insertion order.
std::vector<std::string> rowsOf(const QString& connection, const QString& table) {
    std::vector<std::string> out;
    QSqlQuery q(QSqlDatabase::database(connection));
    // Ordering by rowid returns rows in the order they were inserted, and the table name goes
    // through quoteIdentifier because names such as "cli entes" contain a space.
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(ImportStore::quoteIdentifier(table))));
    while (q.next()) {
        std::string line;
        for (int i = 0; i < q.record().count(); ++i) {
            if (i) line += "|";
            // A NULL column prints as "<null>" while an empty string prints as nothing, so
            // "2||3.5" and "1|Ana|<null>" can be told apart.
            line += q.value(i).isNull() ? std::string("<null>") : q.value(i).toString().toStdString();
        }
        out.push_back(line);
    }
    return out;
}

std::vector<std::string> columnsOf(const QString& connection, const QString& table) {
    std::vector<std::string> out;
    // The field names come back in the table's column order, which is why the appended "Extra"
    // column is expected last after the second import.
    const QSqlRecord r = QSqlDatabase::database(connection).record(ImportStore::quoteIdentifier(table));
    for (int i = 0; i < r.count(); ++i) out.push_back(r.fieldName(i).toStdString());
    return out;
}

std::shared_ptr<RecordSet> records(const std::vector<std::string>& fields,
                                   const std::vector<std::vector<std::optional<std::string>>>& rows) {
    // Every field is appended before Open, then each row gets AddNew, its values and Update; a
    // std::nullopt entry is simply not set, and the test expects such a value to reach SQLite as
    // NULL.
    auto rs = std::make_shared<RecordSet>();
    for (const auto& f : fields) rs->AppendField(f);
    rs->Open();
    for (const auto& row : rows) {
        rs->AddNew();
        for (std::size_t i = 0; i < row.size(); ++i) {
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

    // The field names carry a double quote and a semicolon, so the column check below only passes
    // if every name is quoted when the table is created.
    auto rs = records({"Codigo", "No\"me", "Valor; DROP TABLE x"},
                      {{"1", "Ana", std::nullopt}, {"2", "", "3.5"}});
    std::int32_t flags = 9;
    // The table name is the file's base name without ".inf", so "/algures/cli entes.inf" gives
    // "cli entes" with its space kept.
    store.MakeImport(rs, flags, "/algures/cli entes.inf");
    EXPECT_EQ(store.lastError(), QString());
    EXPECT_EQ(store.lastTable(), QStringLiteral("cli entes"));
    EXPECT_EQ(columnsOf(QStringLiteral("t1"), QStringLiteral("cli entes")),
              (std::vector<std::string>{"Codigo", "No\"me", "Valor; DROP TABLE x"}));
    EXPECT_EQ(rowsOf(QStringLiteral("t1"), QStringLiteral("cli entes")),
              (std::vector<std::string>{"1|Ana|<null>", "2||3.5"}));

    // A later import with another field appends and adds the column.
    auto more = records({"Codigo", "Extra"}, {{"3", "e"}});
    // Same definitions path, so the rows go into the existing table: the new "Extra" column is
    // added, the two old rows read NULL in it, and the new row reads NULL in "No\"me" and "Valor;
    // DROP TABLE x".
    store.MakeImport(more, flags, "/algures/cli entes.inf");
    EXPECT_EQ(store.lastError(), QString());
    EXPECT_EQ(rowsOf(QStringLiteral("t1"), QStringLiteral("cli entes")),
              (std::vector<std::string>{"1|Ana|<null>|<null>", "2||3.5|<null>", "3|<null>|<null>|e"}));

    // The cancel call stores nothing.
    auto empty = std::make_shared<RecordSet>();
    std::int32_t zero = 0;
    // An empty record set with zero flags and no path must leave the table list unchanged at one
    // table.
    store.MakeImport(empty, zero, "");
    EXPECT_EQ(store.tables(), QStringList{QStringLiteral("cli entes")});
}

TEST(ImportStore, TableNames) {
    EXPECT_EQ(ImportStore::tableNameFor("/a/b/Clientes.inf"), QStringLiteral("Clientes"));
    EXPECT_EQ(ImportStore::tableNameFor("/a/b/x.INF"), QStringLiteral("x"));
    // A base name that would match SQLite's own sqlite_master gets a "t_" prefix.
    EXPECT_EQ(ImportStore::tableNameFor("/a/sqlite_master.inf"), QStringLiteral("t_sqlite_master"));
    // An inner double quote is doubled and the whole name is wrapped in double quotes.
    EXPECT_EQ(ImportStore::quoteIdentifier(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
}

// The whole chain: the host's button, the component's wizard, the SQLite file.
TEST(QuarvHost, ReceivesTheRecordsOfAWizardIntoItsDatabase) {
    quarv::test::qtApp();
    quarv::test::TempFolder dir;
    {
        // Each temporary stream is closed at the end of its statement, so both files are complete
        // before the host reads the folder; the data file has a header line and two data rows.
        std::ofstream(dir.path() + "/barra.inf") << "Formato=SpecialCharSeparatedValue\nSpecialCharSeparatedValue=|\n"
                                                  "LineStart=2\nPreview=1\nnome_campo=Codigo\nnome_campo=Nome\n";
        std::ofstream(dir.path() + "/barra.txt") << "Codigo|Nome\n1|Ana\n2|Rui\n";
    }
    HostWindow host(QString::fromStdString(dir.path()), QString::fromStdString(dir.path() + "/host.sqlite"));
    host.show();
    QTest::mouseClick(host.findChild<QPushButton*>(QStringLiteral("importButton")), Qt::LeftButton);
    QWidget* wizard = nullptr;
    // The wizard opens as a separate top-level window, so it is found by its object name among the
    // visible top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("frmWizard") && w->isVisible()) wizard = w;
    ASSERT_NE(wizard, nullptr);
    auto clickNext = [&] {
        QTest::mouseClick(wizard->findChild<QPushButton*>(QStringLiteral("Command3")), Qt::LeftButton);
    };
    clickNext();
    auto* file1 = wizard->findChild<QListWidget*>(QStringLiteral("File1"));
    // The folder holds only one definitions file, barra.inf, so the list must show exactly one
    // entry.
    ASSERT_EQ(file1->count(), 1);
    file1->setCurrentRow(0);
    clickNext();
    wizard->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QString::fromStdString(dir.path() + "/barra.txt"));
    clickNext();
    // Command4 is clicked last; after it, the table "barra" must exist with the two data rows.
    QTest::mouseClick(wizard->findChild<QPushButton*>(QStringLiteral("Command4")), Qt::LeftButton);

    EXPECT_EQ(host.store().lastTable(), QStringLiteral("barra"));
    EXPECT_EQ(rowsOf(host.store().connectionName(), QStringLiteral("barra")),
              (std::vector<std::string>{"1|Ana", "2|Rui"}));
    // The host's "records" view must then show the imported table with both rows.
    auto* view = host.findChild<QTableView*>(QStringLiteral("records"));
    ASSERT_NE(view->model(), nullptr);
    EXPECT_EQ(view->model()->rowCount(), 2);
}

}  // namespace
