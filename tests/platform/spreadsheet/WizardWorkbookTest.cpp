// SPDX-License-Identifier: MIT
// A workbook imported through the wizard that General::Build opens, as a host does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RecordingReporter.h"
#include "ScopedEnv.h"
#include "errors/ErrorReporter.h"
#include "quarv/General.h"
#include "quarv/ImportReceiver.h"
#include "reading/RecordSet.h"

namespace {

// QUARV_SOURCE_DIR roots the path in the source tree, so the data files are read where they are
// kept.
std::string dataFile(const std::string& name) {
    return std::string(QUARV_SOURCE_DIR) + "/tests/platform/spreadsheet/data/" + name;
}

// MakeImport flattens the record set into "a|b|c" lines, as readWorkbook does, and `calls` counts
// how often the wizard hands records over.
class Receiver : public quarv::ImportReceiver {
public:
    std::vector<std::string> rows;
    int calls = 0;
    void MakeImport(std::shared_ptr<quarv::RecordSet>& rs, std::int32_t&, const std::string&) override {
        ++calls;
        for (std::size_t r = 0; r < rs->RecordCount(); ++r) {
            std::string line;
            for (std::size_t f = 0; f < rs->FieldCount(); ++f) {
                if (f > 0) line += '|';
                line += std::string(rs->ValueAt(r, f).value_or("<null>"));
            }
            rows.push_back(line);
        }
    }
};

// One QApplication is made on the first call and never deleted, and both tests share it. argc and
// argv are static because QApplication keeps references to them for its lifetime.
QApplication& app() {
    static int argc = 1;
    static char name[] = "spreadsheet-wizard-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// The open wizard is taken to be the visible top-level widget that has a button named Command3.
// When there is none, the result is null and the caller's ASSERT stops the test.
QWidget* openWizard() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->findChild<QPushButton*>(QStringLiteral("Command3")) != nullptr) return w;
    }
    return nullptr;
}

// A missing button fails the test through the ASSERT, which leaves this helper without clicking.
// The caller's later checks then report what did not happen.
void click(QWidget* form, const char* name) {
    auto* button = form->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

// A folder of definitions holding clientes.inf.
std::filesystem::path definitionsFolder() {
    // The folder lives in the build tree. create_directories accepts an existing folder, and
    // overwrite_existing lets repeated runs copy the file again.
    const auto folder = std::filesystem::path(QUARV_BINARY_DIR) / "spreadsheet-wizard-defs";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(dataFile("clientes.inf"), folder / "clientes.inf",
                               std::filesystem::copy_options::overwrite_existing);
    return folder;
}

// From step 1 of a wizard just opened to step 3 with clientes.inf chosen.
void toDataFileStep(QWidget* form) {
    click(form, "Command3");  // step 1 -> 2
    auto* files = form->findChild<QListWidget*>(QStringLiteral("File1"));
    ASSERT_NE(files, nullptr);
    // Exactly one entry must match, so that choosing it is unambiguous.
    const auto items = files->findItems(QStringLiteral("clientes.inf"), Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    files->setCurrentItem(items.first());
    click(form, "Command3");  // step 2 -> 3
}

TEST(WizardWorkbook, ImportsEachKindOfWorkbookThroughTheWizard) {
    app();
    const auto folder = definitionsFolder();
    // Each workbook kind gets a fresh receiver and General, and Build opens a new wizard, so no
    // state carries over between iterations.
    for (const char* workbook : {"clientes.xlsx", "clientes.xls", "clientes.ods"}) {
        SCOPED_TRACE(workbook);
        auto receiver = std::make_shared<Receiver>();
        quarv::General general;
        general.Build(receiver, 0, "Clientes", folder.string());
        QWidget* form = openWizard();
        ASSERT_NE(form, nullptr);
        toDataFileStep(form);
        // Text1 takes the data file path as a user would type it.
        form->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QString::fromStdString(dataFile(workbook)));
        click(form, "Command3");  // reads the workbook; step 4 shows the records
        click(form, "Command4");  // "&Continuar": every record is ticked
        ASSERT_EQ(receiver->calls, 1);
        ASSERT_EQ(receiver->rows.size(), 10u);
        EXPECT_EQ(receiver->rows[0], "1001|João Conceição|1234.5|2024-12-31|True");
        EXPECT_EQ(receiver->rows[3], "1004|Ana Lúcia||1999-12-31|True");
        EXPECT_EQ(receiver->rows[4], "1005|Ângela|-7|2024-06-01 13:45:00|True");
        EXPECT_EQ(receiver->rows[9], "1010|Fim|42|2024-01-01|True");
        // Pending deleteLater deletions are run here, so the closed wizard is gone before
        // wizardOpen is checked and before the next iteration looks for a new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(general.wizardOpen());
    }
}

// The reader crashes on the first workbook: the wizard reports error 321
// saying so, and the user goes back and reads the workbook again.
TEST(WizardWorkbook, AReaderCrashIsReportedAndTheWizardStaysUsable) {
    app();
    // The reader is taken from the probes path, and the "crash" probe makes the next read fail as
    // the message below states. Both settings apply only for this scope.
    const quarv::test::ScopedEnv reader("QUARV_SHEET_READER", QUARV_SHEET_READER_PROBES_PATH);
    quarv::test::ScopedEnv probe("QUARV_SHEET_READER_PROBE", "crash");
    quarv::ScopedRecordingReporter reports;
    auto receiver = std::make_shared<Receiver>();
    quarv::General general;
    general.Build(receiver, 0, "Clientes", definitionsFolder().string());
    QWidget* form = openWizard();
    ASSERT_NE(form, nullptr);
    toDataFileStep(form);
    auto* text1 = form->findChild<QLineEdit*>(QStringLiteral("Text1"));
    text1->setText(QString::fromStdString(dataFile("clientes.xlsx")));
    click(form, "Command3");

    // The crash reaches the user as exactly one report from Run_Lista. The wizard stays on screen,
    // and nothing is handed to the receiver.
    ASSERT_EQ(reports.calls().size(), 1u);
    EXPECT_EQ(reports.calls()[0].procedure, "Run_Lista");
    EXPECT_EQ(reports.calls()[0].message, "O livro não pôde ser lido: o leitor terminou com o sinal 11 (SIGSEGV).");
    ASSERT_TRUE(form->isVisible());
    EXPECT_EQ(receiver->calls, 0);

    // Clearing the probe lets the next read succeed through the same reader.
    probe.set(std::nullopt);
    click(form, "Command2");  // back to step 3
    text1->setText(QString::fromStdString(dataFile("clientes.xlsx")));
    click(form, "Command3");
    click(form, "Command4");
    // The count is still one, so the successful second read added no report. The ten records then
    // arrive through a single MakeImport call.
    EXPECT_EQ(reports.calls().size(), 1u);
    ASSERT_EQ(receiver->calls, 1);
    ASSERT_EQ(receiver->rows.size(), 10u);
    EXPECT_EQ(receiver->rows[0], "1001|João Conceição|1234.5|2024-12-31|True");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
