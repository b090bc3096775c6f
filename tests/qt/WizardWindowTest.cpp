// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <functional>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTest>
#include <QTableView>

#include "../wizard/TempFolder.h"
#include "QtProgress.h"
#include "QtTestSupport.h"
#include "Platform.h"
#include "ReviewListModel.h"
#include "Twips.h"
#include "errors/ErrorReporter.h"
#include "frmWizard.h"

using namespace quarv;
using quarv::qt::frmWizard;
using quarv::test::TempFolder;

namespace {

// Stands in for the host. Each MakeImport call reads column 1 of every record by index, without
// moving the cursor, and keeps those names with the flags and path it was given. Tests then check
// exactly what the wizard handed over and how many times.
class Receiver : public ImportReceiver {
public:
    void MakeImport(std::shared_ptr<RecordSet>& rs, std::int32_t& flags, const std::string& path) override {
        std::vector<std::string> names;
        // value_or("") records a null name as an empty string, so the names vector always has one
        // entry per record.
        for (std::size_t i = 0; i < rs->RecordCount(); ++i) names.push_back(std::string(rs->ValueAt(i, 1).value_or("")));
        calls.push_back({names, flags, path});
        // whileCalled runs only on the first call, so a second MakeImport caused from inside it
        // cannot run it again.
        if (whileCalled && calls.size() == 1) whileCalled();
        if (walkTheCursor) {
            // A host that walks whatever set it gets with the cursor: the
            // cancel call's set was never opened, so MoveFirst raises 3704.
            for (rs->MoveFirst(); !rs->IsEOF(); rs->MoveNext()) {
            }
        }
    }
    // Off by default. Tests that turn it on make the host walk the set it receives, so a cancel
    // hand-off with an unopened set throws inside MakeImport.
    bool walkTheCursor = false;
    std::function<void()> whileCalled;  // what the user does while the first call runs
    struct Call {
        std::vector<std::string> names;
        std::int32_t flags;
        std::string path;
    };
    // One entry per MakeImport call, in call order. Tests assert its size to show there was
    // exactly one hand-off.
    std::vector<Call> calls;
};

// Each test gets a fresh temp folder holding two definitions files and one five-line data file,
// and a wizard already shown on its first step.
class WizardWindow : public testing::Test {
protected:
    void SetUp() override {
        quarv::test::qtApp();
        // cinco.inf asks for the review step (Preview=1). direto.inf is the same except Preview=0,
        // so its import starts directly from step 3. Both split on | and name the fields Codigo
        // and Nome.
        own.write("cinco.inf", "Formato=SpecialCharSeparatedValue\nSpecialCharSeparatedValue=|\nLineStart=1\n"
                               "Preview=1\nnome_campo=Codigo\nnome_campo=Nome\n");
        own.write("direto.inf", "Formato=SpecialCharSeparatedValue\nSpecialCharSeparatedValue=|\nLineStart=1\n"
                                "Preview=0\nnome_campo=Codigo\nnome_campo=Nome\n");
        // Five records whose names are r1, r2, abc, r4 and r5. If rows 2 and 4 are unticked, the
        // hand-off holds r1, abc and r5.
        own.write("cinco.txt", "1|r1\n2|r2\n3|abc\n4|r4\n5|r5\n");
        WizardController::Setup setup{receiver, 5, "Clientes", "", own.path()};
        form = new frmWizard(setup);
        form->load();
        form->show();
        form->activateWindow();
        // The QTest clicks and key presses below need an exposed, active window; events sent
        // earlier could be lost.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    }
    // form is a QPointer. If a test already closed the wizard and it deleted itself, form is null
    // here and nothing is deleted twice.
    void TearDown() override {
        if (form) {
            form->controller();  // still open: close it without the question
            form->setAttribute(Qt::WA_DeleteOnClose, false);
            delete form.data();
        }
    }

    template <class W = QWidget>
    W* child(const char* name) {
        // Looks up the object name anywhere under the form. It returns null when no child has that
        // name or the type W does not match.
        return form->findChild<W*>(QString::fromLatin1(name));
    }
    void click(const char* button) { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }
    // Matches the shown text exactly. The ASSERT stops the test if the name is missing or listed
    // twice.
    void chooseDefinitions(const char* name) {
        auto* file1 = child<QListWidget>("File1");
        const auto items = file1->findItems(QString::fromUtf8(name), Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        file1->setCurrentItem(items.first());
    }
    // Next reaches the definitions list, and the second Next reads the chosen file into step 3
    // (Text2, FXPreview). Only after that is the data file's full path typed into Text1. The file
    // has to be chosen before that second click.
    void walkToStep3(const char* definitions) {
        click("Command3");
        chooseDefinitions(definitions);
        click("Command3");
        child<QLineEdit>("Text1")->setText(QString::fromStdString(own.file("cinco.txt")));
    }
    // A closing wizard is deleted later, so the posted DeferredDelete events must be flushed
    // before the QPointer turns null.
    bool closed() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return form.isNull();
    }

    TempFolder own;
    // Held as a shared_ptr so a test can swap in a subclass, as the hand-off failure test does.
    std::shared_ptr<Receiver> receiver = std::make_shared<Receiver>();
    QPointer<frmWizard> form;
};

TEST_F(WizardWindow, ControlsSitWhereTheLayoutPutsThem) {
    struct Place {
        const char* name;
        // Converted with qt::twRect before comparing, so a negative left such as Frame1's -135
        // places the control partly left of its frame.
        int left, top, width, height;  // twips, relative to the control's frame
    };
    const std::vector<Place> places = {
        {"Frame1", -135, 0, 9870, 780},   {"Label18", 495, 270, 2430, 285},   {"Label19", 2385, 270, 6990, 375},
        {"Passo1", -45, 705, 9630, 5475}, {"Passo4", -45, 705, 9630, 5475},   {"Label1", 1440, 630, 6465, 615},
        {"File1", 1485, 1125, 5910, 3405}, {"Command7", 7515, 1125, 975, 315}, {"Command5", 7515, 1845, 975, 315},
        {"Text1", 1440, 1305, 5910, 315},  {"Text2", 4845, 2385, 435, 285},   {"FXPreview", 1440, 3240, 3615, 285},
        {"ListView1", 315, 1035, 8925, 4125}, {"Command11", 7830, 315, 1410, 330},
        {"Command1", 90, 0, 1410, 405},    {"Command4", 8010, 0, 1410, 405},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.name);
        QWidget* w = child(p.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), qt::twRect(p.left, p.top, p.width, p.height));
    }
    // Pixels, unlike the twips in the places table.
    EXPECT_EQ(form->size(), QSize(634, 449));
    EXPECT_EQ(child("ButtonRow")->y(), qt::tw(6255));
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Importação de Clientes"));
    EXPECT_EQ(child<QLabel>("Label19")->text(), QStringLiteral("Clientes"));
    EXPECT_EQ(child<QPushButton>("Command2")->text(), QStringLiteral("< &Anterior"));
    EXPECT_EQ(child<QCheckBox>("FXPreview")->text(), QString::fromUtf8("Visualizar os dados antes de começar:"));
    // On the first step A&pagar stays hidden until the subtitle is double-clicked, and there is
    // nothing to go back to or continue with yet.
    EXPECT_FALSE(child("Command5")->isVisible());
    EXPECT_FALSE(child("Command2")->isEnabled());
    EXPECT_FALSE(child("Command4")->isEnabled());
    EXPECT_EQ(child<QLineEdit>("Text2")->text(), QStringLiteral("2"));
}

// With cinco.inf (Preview=1), Next on step 3 opens the review on Passo4 with all five rows ticked
// rather than importing at once.
TEST_F(WizardWindow, WholeImportWithTheReview) {
    walkToStep3("cinco.inf");
    EXPECT_TRUE(child("Passo3")->isVisible());
    auto* list = child<QTableView>("ListView1");
    // Fatal mode aborts the test on any model contract breach for the rest of the test, including
    // the row load and the setData calls below.
    QAbstractItemModelTester tester(list->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    click("Command3");
    ASSERT_TRUE(child("Passo4")->isVisible());
    ASSERT_EQ(list->model()->rowCount(), 5);
    EXPECT_EQ(list->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nome"));
    EXPECT_EQ(list->model()->index(2, 1).data().toString(), QStringLiteral("abc"));
    EXPECT_EQ(list->model()->index(0, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);

    // Untick rows 2 and 4 the way the check box does.
    list->model()->setData(list->model()->index(1, 0), Qt::Unchecked, Qt::CheckStateRole);
    // Zero-based rows 1 and 3 are r2 and r4.
    list->model()->setData(list->model()->index(3, 0), Qt::Unchecked, Qt::CheckStateRole);

    // Search, then F3 from the row found.
    quarv::test::answerNextInput(QStringLiteral("R"));
    // With "R" answered, the first match is row 0 (r1) and F3 moves to the next match, row 1 (r2),
    // even though that row is unticked.
    click("Command11");
    ASSERT_EQ(list->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(list->selectionModel()->selectedRows().first().row(), 0);
    QTest::keyClick(list, Qt::Key_F3);
    EXPECT_EQ(list->selectionModel()->selectedRows().first().row(), 1);

    // No in-place editing, whatever the user tries.
    QTest::keyClick(list, Qt::Key_F2);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(2, 1)).center());
    EXPECT_TRUE(list->viewport()->findChildren<QLineEdit*>().isEmpty());

    // Continuar hands over only the ticked rows, in their order, together with the path of the
    // chosen definitions file, and then closes the wizard.
    click("Command4");
    ASSERT_EQ(receiver->calls.size(), 1u);
    EXPECT_EQ(receiver->calls[0].names, (std::vector<std::string>{"r1", "abc", "r5"}));
    EXPECT_EQ(receiver->calls[0].flags, 5);
    EXPECT_EQ(receiver->calls[0].path, own.file("cinco.inf"));
    EXPECT_TRUE(closed());
}

// direto.inf has Preview=0, so Next on step 3 imports straight away. All five rows go over with no
// review step.
TEST_F(WizardWindow, WholeImportWithoutTheReview) {
    walkToStep3("direto.inf");
    EXPECT_FALSE(child<QCheckBox>("FXPreview")->isChecked());
    click("Command3");
    ASSERT_EQ(receiver->calls.size(), 1u);
    EXPECT_EQ(receiver->calls[0].names, (std::vector<std::string>{"r1", "r2", "abc", "r4", "r5"}));
    EXPECT_TRUE(closed());
}

// Closing on step 2 asks the question. Answering No keeps the window on the same step with nothing
// handed over.
TEST_F(WizardWindow, CloseBoxAnsweredNoThenYes) {
    click("Command3");
    quarv::test::SeenBox seen;
    quarv::test::answerNextBox(QMessageBox::No, &seen);
    form->close();
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, QString::fromUtf8("Deseja cancelar o processo de importação?"));
    EXPECT_EQ(seen.title, QString::fromUtf8("Importação de Clientes"));
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_FALSE(closed());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(child("Passo2")->isVisible());
    EXPECT_TRUE(receiver->calls.empty());

    quarv::test::answerNextBox(QMessageBox::Yes);
    // Cancelling with Yes still calls the host once, with flags 0 and an empty path, and that call
    // is what tells the host nothing was imported.
    click("Command1");
    ASSERT_EQ(receiver->calls.size(), 1u);
    EXPECT_EQ(receiver->calls[0].flags, 0);
    EXPECT_EQ(receiver->calls[0].path, "");
    EXPECT_TRUE(closed());
}

// The cancel hand-off's set is never opened, so the walking host throws. That error must be
// reported once under Form_Unload, and the window must still close.
TEST_F(WizardWindow, AHostThatFailsOnCancelIsReportedAndTheWindowClosesAllTheSame) {
    ScopedRecordingReporter reports;
    receiver->walkTheCursor = true;
    walkToStep3("cinco.inf");
    quarv::test::answerNextBox(QMessageBox::Yes);
    click("Command1");
    ASSERT_EQ(receiver->calls.size(), 1u);
    EXPECT_EQ(receiver->calls[0].path, "");
    EXPECT_TRUE(closed());
    ASSERT_EQ(reports.calls().size(), 1u);
    EXPECT_EQ(reports.calls()[0].procedure, "Form_Unload");
    EXPECT_EQ(reports.calls()[0].message, "Operation is not allowed when the object is closed.");
}

TEST_F(WizardWindow, AHostThatFailsOnHandOffIsReportedAndTheWindowClosesAllTheSame) {
    ScopedRecordingReporter reports;
    receiver->walkTheCursor = true;
    struct Failing : Receiver {
        void MakeImport(std::shared_ptr<RecordSet>& rs, std::int32_t& flags, const std::string& path) override {
            Receiver::MakeImport(rs, flags, path);
            // Thrown after the base call has recorded the names, so the test can see that all five
            // records arrived before the failure.
            throw std::runtime_error("the host's table is locked");
        }
    };
    auto failing = std::make_shared<Failing>();
    receiver = failing;
    // The receiver is fixed in the Setup at construction, so a new receiver needs a new form. The
    // form is deleted directly, as in TearDown.
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    delete form.data();
    form = new frmWizard(WizardController::Setup{failing, 5, "Clientes", "", own.path()});
    form->load();
    form->show();
    walkToStep3("direto.inf");
    click("Command3");
    ASSERT_EQ(failing->calls.size(), 1u);
    EXPECT_EQ(failing->calls[0].names.size(), 5u);
    EXPECT_TRUE(closed());
    ASSERT_EQ(reports.calls().size(), 1u);
    // The failure is reported under the Continuar handler's name because, with Preview=0, Next on
    // step 3 goes down the same hand-off path.
    EXPECT_EQ(reports.calls()[0].procedure, "Command4_Click");
    EXPECT_EQ(reports.calls()[0].message, "the host's table is locked");
}

// The host runs events during the cancel call and the user clicks Continuar. Only the cancel
// hand-off may reach the host: one call, empty path, flags 0.
TEST_F(WizardWindow, ContinuarClickedDuringTheCancelCallHandsNothingOver) {
    walkToStep3("cinco.inf");
    click("Command3");
    ASSERT_TRUE(child("Passo4")->isVisible());
    ASSERT_TRUE(child<QPushButton>("Command4")->isEnabled());
    // The host lets events run inside MakeImport; the user clicks "&Continuar".
    receiver->whileCalled = [this] { click("Command4"); };
    quarv::test::answerNextBox(QMessageBox::Yes);
    click("Command1");
    ASSERT_EQ(receiver->calls.size(), 1u);
    EXPECT_EQ(receiver->calls[0].path, "");
    EXPECT_EQ(receiver->calls[0].flags, 0);
    EXPECT_TRUE(closed());
}

// While Text2 holds letters, Next, Previous, Tab and the Alt+A access key must all leave step 3 in
// place with the focus in Text2.
TEST_F(WizardWindow, Text2WithLettersKeepsTheFocusAndBlocksTheButtons) {
    walkToStep3("cinco.inf");
    auto* text2 = child<QLineEdit>("Text2");
    QApplication::setActiveWindow(form);
    text2->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(text2->hasFocus());
    text2->setText(QStringLiteral("abc"));

    click("Command3");
    QCoreApplication::processEvents();
    EXPECT_TRUE(child("Passo3")->isVisible());
    EXPECT_TRUE(text2->hasFocus());
    click("Command2");
    QCoreApplication::processEvents();
    EXPECT_TRUE(child("Passo3")->isVisible());
    EXPECT_TRUE(text2->hasFocus());
    QTest::keyClick(text2, Qt::Key_Tab);
    QCoreApplication::processEvents();
    EXPECT_TRUE(text2->hasFocus());
    QTest::keyClick(form, Qt::Key_A, Qt::AltModifier);  // "< &Anterior" by its access key
    QCoreApplication::processEvents();
    // The wait gives a shortcut-driven step change time to show before the check.
    QTest::qWait(150);
    EXPECT_TRUE(child("Passo3")->isVisible());

    // Digits with spaces around them are accepted, so Previous now moves back to step 2.
    text2->setText(QStringLiteral(" 3 "));
    click("Command2");
    EXPECT_TRUE(child("Passo2")->isVisible());
}

TEST_F(WizardWindow, ADefinitionsFileNamedInTheOldCodePageIsShownAndOpened) {
    // A name written by a Windows-1252 system is not UTF-8: the list shows it
    // decoded, and choosing it opens the file of exactly those bytes.
    const std::string latin1Name = "Relat\xf3rio.inf";
    // LineStart=7 and Preview=0 differ from the other files, so the test can see this file's
    // settings were read.
    own.write(latin1Name, "LineStart=7\nPreview=0\n");
    // The wizard is rebuilt after these writes so its list is filled with the new files. zz.inf
    // leaves three names once the file is deleted.
    own.write("zz.inf", "");
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    delete form.data();
    form = new frmWizard(WizardController::Setup{receiver, 5, "Clientes", "", own.path()});
    form->load();
    form->show();

    click("Command3");
    auto* file1 = child<QListWidget>("File1");
    // The list is searched by the UTF-8 spelling of the name.
    chooseDefinitions("Relat\xc3\xb3rio.inf");
    click("Command3");
    EXPECT_TRUE(child("Passo3")->isVisible());
    EXPECT_EQ(child<QLineEdit>("Text2")->text(), QStringLiteral("7"));
    EXPECT_FALSE(child<QCheckBox>("FXPreview")->isChecked());
    // The controller keeps the name's original bytes, not the spelling shown in the list.
    EXPECT_EQ(form->controller().DefinitionsFile(), latin1Name);

    // A definitions file with that name is deleted by "A&pagar" too.
    click("Command2");
    // Going back to step 2 and double-clicking the subtitle makes A&pagar visible.
    QTest::mouseDClick(child("Label19"), Qt::LeftButton);
    chooseDefinitions("Relat\xc3\xb3rio.inf");
    quarv::test::SeenBox seen;
    quarv::test::answerNextBox(QMessageBox::Yes, &seen);
    click("Command5");
    EXPECT_TRUE(seen.shown);
    // The question shows the decoded name, yet the file with the raw bytes is the one removed.
    EXPECT_EQ(seen.text, QString::fromUtf8("Deseja apagar o ficheiro Relat\xc3\xb3rio.inf?"));
    EXPECT_FALSE(std::filesystem::exists(own.file(latin1Name)));
    EXPECT_EQ(file1->count(), 3);  // cinco.inf, direto.inf, zz.inf
}

TEST_F(WizardWindow, DoubleClickOnTheSubtitleShowsApagar) {
    click("Command3");
    EXPECT_FALSE(child("Command5")->isVisible());
    QTest::mouseDClick(child("Label19"), Qt::LeftButton);
    EXPECT_TRUE(child("Command5")->isVisible());
}

TEST(OpenInTextEditor, PassesThePathsBytesAsOneArgument) {
    // No desktop handler (offscreen, and no xdg-open on the PATH): $VISUAL is
    // used. The path, spaces and a byte of the old code page included, must
    // reach it exactly.
    quarv::test::qtApp();
    TempFolder dir;
    // The script writes its second argument into the file named by its first. VISUAL is "recorder
    // seen", so the target path arrives as $2 and is saved only if it stays one unsplit argument.
    const std::string recorder = dir.write("recorder", "#!/bin/sh\nprintf '%s' \"$2\" > \"$1\"\n");
    std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
    const std::string seen = dir.file("seen");
    const std::string target = dir.write("Relat\xf3rio de vendas.inf", "");
    const QByteArray oldVisual = qgetenv("VISUAL");
    const QByteArray oldPath = qgetenv("PATH");
    // PATH now holds only the temp folder, which contains no xdg-open.
    qputenv("PATH", QByteArray::fromStdString(dir.path()));
    qputenv("VISUAL", QByteArray::fromStdString(recorder + " " + seen));
    const bool started = qt::openInTextEditor(target);
    // The environment is restored before the ASSERT, so a failure does not leave PATH or VISUAL
    // changed for later tests.
    qputenv("PATH", oldPath);
    if (oldVisual.isNull()) qunsetenv("VISUAL"); else qputenv("VISUAL", oldVisual);
    ASSERT_TRUE(started);
    // The editor starts on its own, so this polls up to 500 × 10 ms, about 5 s, for the recorded
    // bytes.
    for (int i = 0; i < 500 && TempFolder::read(seen) != target; ++i) QTest::qWait(10);
    EXPECT_EQ(TempFolder::read(seen), target);

    qputenv("VISUAL", "/nonexistent/editor");
    const QByteArray oldEditor = qgetenv("EDITOR");
    qunsetenv("EDITOR");
    // With VISUAL pointing nowhere and EDITOR unset, no editor can start and the call returns
    // false.
    EXPECT_FALSE(qt::openInTextEditor(target));
    if (oldVisual.isNull()) qunsetenv("VISUAL"); else qputenv("VISUAL", oldVisual);
    if (!oldEditor.isNull()) qputenv("EDITOR", oldEditor);
}

TEST(QtProgress, RepaintsAreThrottled) {
    quarv::test::qtApp();
    QWidget owner;
    qt::QtProgress progress(&owner);
    QElapsedTimer timer;
    timer.start();
    progress.Iniciar(1, kProgressMessage, kProgressTitle);
    // The first Iniciar has a maximum of 1, and the second restarts progress at 2,000,000 steps on
    // the same object.
    progress.Iniciar(2'000'000, kProgressMessage, kProgressTitle);
    for (int i = 0; i < 2'000'000; ++i) progress.setvalor(1);
    progress.terminar();
    const qint64 elapsed = timer.elapsed();
    // Repaints are bounded by the elapsed time rather than the 2,000,000 updates. For example,
    // with 1000 ms elapsed and a 50 ms interval, at most 22 repaints are allowed.
    EXPECT_LE(progress.repaints(), elapsed / qt::QtProgress::kRepaintIntervalMs + 2);
}

}  // namespace
