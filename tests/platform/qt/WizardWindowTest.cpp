// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressDialog>
#include <QScreen>
#include <QTableView>
#include <QTest>

#include "Platform.h"
#include "QtProgress.h"
#include "QtTestSupport.h"
#include "RecordingReporter.h"
#include "ReviewListModel.h"
#include "ScopedEnv.h"
#include "ScreenAreas.h"
#include "TempFolder.h"
#include "Twips.h"
#include "errors/ErrorReporter.h"
#include "errors/Trap.h"
#include "frmWizard.h"

using namespace quarv;
using quarv::qt::frmWizard;
using quarv::test::ScopedEnv;
using quarv::test::TempFolder;

namespace {

// Drives the Qt import wizard window through its named controls and checks what the host's
// receiver gets, what the user sees and what gets reported. Receiver records every MakeImport
// call: the second-column value of each record handed over, the flags and the definitions path. It
// can also run a user action during its first call, or walk the record set's cursor. The
// WizardWindow fixture writes two definitions files and a five-line data file into a temporary
// folder, then builds and shows a form. Tests click its buttons by object name, and a guarded
// pointer reports when the form is destroyed. UserFacing points the state directory at its own
// folder so the default reporter's log can be read back.
class Receiver : public ImportReceiver {
public:
    // Column 1 of each record is read by index, with an empty string when a value is absent. Rows
    // 0 to RecordCount-1 are exactly the rows handed over, so with rows 2 and 4 unticked the names
    // come out as r1, abc, r5.
    void MakeImport(std::shared_ptr<RecordSet>& rs, std::int32_t& flags, const std::string& path) override {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < rs->RecordCount(); ++i)
            names.push_back(std::string(rs->ValueAt(i, 1).value_or("")));
        calls.push_back({names, flags, path});
        // The action runs only on the first call, so if the action leads to a second call it is
        // not fired again.
        if (whileCalled && calls.size() == 1) whileCalled();
        // An error raised while walking escapes MakeImport into the wizard, which the failure
        // tests expect it to report.
        if (walkTheCursor) {
            // A host that walks whatever set it gets with the cursor: the
            // cancel call's set was never opened, so MoveFirst raises 3704.
            for (rs->MoveFirst(); !rs->IsEOF(); rs->MoveNext()) {}
        }
    }
    bool walkTheCursor = false;
    // Empty by default, so the call simply records.
    std::function<void()> whileCalled;  // what the user does while the first call runs
    // A cancel arrives as flags 0 and an empty path; a finished import carries the flags from
    // Setup and the chosen definitions file.
    struct Call {
        std::vector<std::string> names;
        std::int32_t flags;
        std::string path;
    };
    // One entry per MakeImport call, in call order.
    std::vector<Call> calls;
};

// Each test gets a fresh temporary folder and a fresh form, exposed on screen before the body runs
// so that clicks, focus and modal boxes behave as they do for a visible window.
class WizardWindow : public testing::Test {
protected:
    void SetUp() override {
        // The application object must exist before any widget is built.
        quarv::test::qtApp();
        own.write("cinco.inf",
                  "Formato=SpecialCharSeparatedValue\nSpecialCharSeparatedValue=|\nLineStart=1\n"
                  "Preview=1\nnome_campo=Codigo\nnome_campo=Nome\n");
        own.write("direto.inf",
                  "Formato=SpecialCharSeparatedValue\nSpecialCharSeparatedValue=|\nLineStart=1\n"
                  "Preview=0\nnome_campo=Codigo\nnome_campo=Nome\n");
        // Row index 2 holds "abc", the only value a search for "abc" finds; the find tests rely on
        // that.
        own.write("cinco.txt", "1|r1\n2|r2\n3|abc\n4|r4\n5|r5\n");
        // The 5 comes back as the flags of a completed import, and "Clientes" appears in the title
        // and subtitle. The definitions folder is the temporary folder itself, so File1 lists the
        // .inf files written above.
        WizardController::Setup setup{receiver, 5, "Clientes", "", own.path()};
        form = new frmWizard(setup);
        // load comes before show here and in every test that rebuilds the form.
        form->load();
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    }
    void TearDown() override {
        // form is already null when the test closed or deleted the window, so only a live window
        // is deleted here.
        if (form) {
            form->controller();  // still open: close it without the question
            // The window is deleted directly instead of closed, because close() asks the cancel
            // question, as CloseBoxAnsweredNoThenYes shows.
            form->setAttribute(Qt::WA_DeleteOnClose, false);
            delete form.data();
        }
    }

    template <class W = QWidget>
    W* child(const char* name) {
        // Looks a control up by objectName. findChild returns null when no such child exists,
        // which some tests check before use.
        return form->findChild<W*>(QString::fromLatin1(name));
    }
    // A real mouse click, so a disabled button ignores it just as it would for a user.
    void click(const char* button) { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }
    // The match is exact on the shown text. The assertion fails the test when the name is missing
    // or listed twice.
    void chooseDefinitions(const char* name) {
        auto* file1 = child<QListWidget>("File1");
        const auto items = file1->findItems(QString::fromUtf8(name), Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        file1->setCurrentItem(items.first());
    }
    // The first Command3 leaves the intro for the definitions step, and the second moves on to the
    // data file step. The caller must still click Command3 to read the data.
    void walkToStep3(const char* definitions) {
        click("Command3");
        chooseDefinitions(definitions);
        click("Command3");
        child<QLineEdit>("Text1")->setText(QString::fromStdString(own.file("cinco.txt")));
    }
    bool closed() {
        // Deferred deletes posted by a close run first, so the guarded pointer reads null only
        // once the window really is destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return form.isNull();
    }

    // Holds the definitions and data files, and its path is the definitions folder given to the
    // form.
    TempFolder own;
    // Shared with the form through Setup. A test that replaces it must also build a new form.
    std::shared_ptr<Receiver> receiver = std::make_shared<Receiver>();
    // QPointer turns null whenever anyone destroys the window, which closed() and TearDown depend
    // on.
    QPointer<frmWizard> form;
};

// Places are listed in twips and converted with the same qt::twRect the layout uses, so the
// expected pixels do not depend on a hard-coded screen density.
TEST_F(WizardWindow, ControlsSitWhereTheLayoutPutsThem) {
    struct Place {
        const char* name;
        int left, top, width, height;  // twips, relative to the control's frame
    };
    const std::vector<Place> places = {
        {"Frame1", -135, 0, 9870, 780},       {"Label18", 495, 270, 2430, 285},    {"Label19", 2385, 270, 6990, 375},
        {"Passo1", -45, 705, 9630, 5475},     {"Passo4", -45, 705, 9630, 5475},    {"Label1", 1440, 630, 6465, 615},
        {"File1", 1485, 1125, 5910, 3405},    {"Command7", 7515, 1125, 975, 315},  {"Command5", 7515, 1845, 975, 315},
        {"Text1", 1440, 1305, 5910, 315},     {"Text2", 4845, 2385, 435, 285},     {"FXPreview", 1440, 3240, 3615, 285},
        {"ListView1", 315, 1035, 8925, 4125}, {"Command11", 7830, 315, 1410, 330}, {"Command1", 90, 0, 1410, 405},
        {"Command4", 8010, 0, 1410, 405},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.name);
        QWidget* w = child(p.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), qt::twRect(p.left, p.top, p.width, p.height));
    }
    // The window size, unlike the places, is checked in pixels.
    EXPECT_EQ(form->size(), QSize(634, 449));
    EXPECT_EQ(child("ButtonRow")->y(), qt::tw(6255));
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Importação de Clientes"));
    EXPECT_EQ(child<QLabel>("Label19")->text(), QStringLiteral("Clientes"));
    EXPECT_EQ(child<QPushButton>("Command2")->text(), QStringLiteral("< &Anterior"));
    EXPECT_EQ(child<QCheckBox>("FXPreview")->text(), QString::fromUtf8("Visualizar os dados antes de começar:"));
    // At the intro step the delete button is hidden, and both Anterior and Continuar are disabled.
    EXPECT_FALSE(child("Command5")->isVisible());
    EXPECT_FALSE(child("Command2")->isEnabled());
    EXPECT_FALSE(child("Command4")->isEnabled());
    EXPECT_EQ(child<QLineEdit>("Text2")->text(), QStringLiteral("2"));
}

// cinco.inf has Preview=1, so the click on step 3 opens the review list instead of importing.
TEST_F(WizardWindow, WholeImportWithTheReview) {
    walkToStep3("cinco.inf");
    EXPECT_TRUE(child("Passo3")->isVisible());
    auto* list = child<QTableView>("ListView1");
    // In Fatal mode the tester aborts on any breach of the model contract, for every change made
    // later, including the setData calls below.
    QAbstractItemModelTester tester(list->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    click("Command3");
    ASSERT_TRUE(child("Passo4")->isVisible());
    ASSERT_EQ(list->model()->rowCount(), 5);
    EXPECT_EQ(list->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nome"));
    EXPECT_EQ(list->model()->index(2, 1).data().toString(), QStringLiteral("abc"));
    // Every row starts ticked, and only ticked rows are handed over.
    EXPECT_EQ(list->model()->index(0, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);

    // Untick rows 2 and 4 the way the check box does.
    list->model()->setData(list->model()->index(1, 0), Qt::Unchecked, Qt::CheckStateRole);
    list->model()->setData(list->model()->index(3, 0), Qt::Unchecked, Qt::CheckStateRole);

    // Search, then F3 from the row found.
    quarv::test::answerNextInput(QStringLiteral("R"));
    click("Command11");
    ASSERT_EQ(list->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(list->selectionModel()->selectedRows().first().row(), 0);
    QTest::keyClick(list, Qt::Key_F3);
    EXPECT_EQ(list->selectionModel()->selectedRows().first().row(), 1);

    // No in-place editing, whatever the user tries.
    QTest::keyClick(list, Qt::Key_F2);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(2, 1)).center());
    EXPECT_TRUE(list->viewport()->findChildren<QLineEdit*>().isEmpty());

    click("Command4");
    ASSERT_EQ(receiver->calls.size(), 1u);
    // Rows 1 and 3 were unticked, leaving r1, abc and r5; the flags are the 5 from Setup.
    EXPECT_EQ(receiver->calls[0].names, (std::vector<std::string>{"r1", "abc", "r5"}));
    EXPECT_EQ(receiver->calls[0].flags, 5);
    EXPECT_EQ(receiver->calls[0].path, own.file("cinco.inf"));
    // After handing the import over, the window deletes itself.
    EXPECT_TRUE(closed());
}

TEST_F(WizardWindow, WholeImportWithoutTheReview) {
    // direto.inf has Preview=0, which leaves FXPreview unticked, so Command3 on step 3 imports all
    // five rows at once.
    walkToStep3("direto.inf");
    EXPECT_FALSE(child<QCheckBox>("FXPreview")->isChecked());
    click("Command3");
    ASSERT_EQ(receiver->calls.size(), 1u);
    EXPECT_EQ(receiver->calls[0].names, (std::vector<std::string>{"r1", "r2", "abc", "r4", "r5"}));
    EXPECT_TRUE(closed());
}

TEST_F(WizardWindow, CloseBoxAnsweredNoThenYes) {
    click("Command3");
    quarv::test::SeenBox seen;
    // At step 2 the close question is answered No: the window, its step and the receiver stay
    // untouched.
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

    // Answering Yes to Cancelar's question still calls the receiver once; flags 0 and an empty
    // path are how a cancel reaches the host.
    quarv::test::answerNextBox(QMessageBox::Yes);
    click("Command1");
    ASSERT_EQ(receiver->calls.size(), 1u);
    EXPECT_EQ(receiver->calls[0].flags, 0);
    EXPECT_EQ(receiver->calls[0].path, "");
    EXPECT_TRUE(closed());
}

// The record set handed over on cancel was never opened, so walking it raises in MakeImport. The
// error is reported once, under Form_Unload, and the window closes anyway.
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
            throw std::runtime_error("the host's table is locked");
        }
    };
    auto failing = std::make_shared<Failing>();
    // The form takes its receiver only through Setup at construction, so it is rebuilt around the
    // failing one.
    receiver = failing;
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    delete form.data();
    form = new frmWizard(WizardController::Setup{failing, 5, "Clientes", "", own.path()});
    form->load();
    form->show();
    walkToStep3("direto.inf");
    click("Command3");
    ASSERT_EQ(failing->calls.size(), 1u);
    // All five names are recorded, because the throw comes after the whole set was walked.
    EXPECT_EQ(failing->calls[0].names.size(), 5u);
    EXPECT_TRUE(closed());
    ASSERT_EQ(reports.calls().size(), 1u);
    // The exception is reported once, under Command4_Click, and the window still closes.
    EXPECT_EQ(reports.calls()[0].procedure, "Command4_Click");
    EXPECT_EQ(reports.calls()[0].message, "the host's table is locked");
}

// whileCalled clicks Continuar while the cancel's MakeImport runs. There is still only one call,
// with flags 0 and an empty path, so that click hands nothing over.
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

// With letters in the start line, neither Seguinte, Anterior, Tab nor Alt+A takes the focus from
// Text2 or leaves step 3. A number with spaces around it is accepted.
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
    // Gives a click started by the access key time to run before the step is checked.
    QTest::qWait(150);
    EXPECT_TRUE(child("Passo3")->isVisible());

    text2->setText(QStringLiteral(" 3 "));
    click("Command2");
    EXPECT_TRUE(child("Passo2")->isVisible());
}

TEST_F(WizardWindow, ADefinitionsFileNamedInTheOldCodePageIsShownAndOpened) {
    // A name written by a Windows-1252 system is not UTF-8: the list shows it
    // decoded, and choosing it opens the file of exactly those bytes.
    const std::string latin1Name = "Relat\xf3rio.inf";
    // LineStart 7 and Preview 0 are what step 3 shows once this file has been opened.
    own.write(latin1Name, "LineStart=7\nPreview=0\n");
    // The empty zz.inf keeps a third entry in the list after the delete.
    own.write("zz.inf", "");
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    delete form.data();
    // The form is rebuilt so that File1 lists the two files just written.
    form = new frmWizard(WizardController::Setup{receiver, 5, "Clientes", "", own.path()});
    form->load();
    form->show();

    click("Command3");
    auto* file1 = child<QListWidget>("File1");
    // The list is searched by the UTF-8 text it shows, not by the bytes on disk.
    chooseDefinitions("Relat\xc3\xb3rio.inf");
    click("Command3");
    EXPECT_TRUE(child("Passo3")->isVisible());
    EXPECT_EQ(child<QLineEdit>("Text2")->text(), QStringLiteral("7"));
    EXPECT_FALSE(child<QCheckBox>("FXPreview")->isChecked());
    // The controller keeps the file's bytes as they are on disk, not the text the list shows.
    EXPECT_EQ(form->controller().DefinitionsFile(), latin1Name);

    // A definitions file with that name is deleted by "A&pagar" too.
    click("Command2");
    // Double-clicking the subtitle reveals A&pagar (Command5).
    QTest::mouseDClick(child("Label19"), Qt::LeftButton);
    chooseDefinitions("Relat\xc3\xb3rio.inf");
    quarv::test::SeenBox seen;
    quarv::test::answerNextBox(QMessageBox::Yes, &seen);
    click("Command5");
    EXPECT_TRUE(seen.shown);
    // The question names the file as the list shows it.
    EXPECT_EQ(seen.text, QString::fromUtf8("Deseja apagar o ficheiro Relat\xc3\xb3rio.inf?"));
    EXPECT_FALSE(std::filesystem::exists(own.file(latin1Name)));
    EXPECT_EQ(file1->count(), 3);  // cinco.inf, direto.inf, zz.inf
}

// A&pagar stays hidden at the definitions step until the subtitle is double-clicked.
TEST_F(WizardWindow, DoubleClickOnTheSubtitleShowsApagar) {
    click("Command3");
    EXPECT_FALSE(child("Command5")->isVisible());
    QTest::mouseDClick(child("Label19"), Qt::LeftButton);
    EXPECT_TRUE(child("Command5")->isVisible());
}

// Calls the WizardView interface directly and checks that each call lands on the control it names.
// Steps are shown out of order to prove that exactly one frame is visible, whatever step came
// before.
TEST_F(WizardWindow, TheViewDrawsOnTheControlsItNames) {
    QApplication::setActiveWindow(form);
    WizardView& view = form->view();
    const char* const frames[] = {"Passo1", "Passo2", "Passo3", "Passo4"};
    const struct {
        Step step;
        const char* frame;
        const char* focus;  // where the user types first, or nullptr
    } steps[] = {
        {Step::Review, "Passo4", nullptr},
        {Step::Definitions, "Passo2", "File1"},
        {Step::DataFile, "Passo3", "Text1"},
        {Step::Intro, "Passo1", nullptr},
    };
    for (const auto& c : steps) {
        SCOPED_TRACE(c.frame);
        view.showStep(c.step);
        QCoreApplication::processEvents();
        // Exactly one of the four frames is visible.
        for (const std::string_view frame : frames)
            EXPECT_EQ(child(frame.data())->isVisible(), frame == c.frame) << frame;
        if (c.focus) {
            EXPECT_EQ(QApplication::focusWidget(), child(c.focus));
        }
    }
    const struct {
        WizardButton button;
        const char* name;
    } buttons[] = {
        {WizardButton::Anterior, "Command2"},
        {WizardButton::Seguinte, "Command3"},
        {WizardButton::Continuar, "Command4"},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        // Each button is enabled, focused and disabled again, so all three end the loop disabled.
        view.setButtonEnabled(b.button, true);
        EXPECT_TRUE(child(b.name)->isEnabled());
        view.focusButton(b.button);
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), child(b.name));
        view.setButtonEnabled(b.button, false);
        EXPECT_FALSE(child(b.name)->isEnabled());
    }

    view.setSubtitle("Fornecedores");
    EXPECT_EQ(child<QLabel>("Label19")->text(), QStringLiteral("Fornecedores"));
    view.showStep(Step::Definitions);
    view.showDeleteButton();
    EXPECT_TRUE(child("Command5")->isVisible());

    view.showStep(Step::DataFile);
    view.setDataPath("/dados/clientes.txt");
    EXPECT_EQ(child<QLineEdit>("Text1")->text(), QStringLiteral("/dados/clientes.txt"));
    child<QLineEdit>("Text1")->setText(QStringLiteral("/outro.csv"));
    // The getters read the controls live and return what was typed unchecked, even "3a".
    EXPECT_EQ(view.dataPath(), "/outro.csv");
    view.setStartLine("12");
    EXPECT_EQ(child<QLineEdit>("Text2")->text(), QStringLiteral("12"));
    child<QLineEdit>("Text2")->setText(QStringLiteral("3a"));
    EXPECT_EQ(view.startLine(), "3a");
    view.setPreviewChecked(false);
    EXPECT_FALSE(child<QCheckBox>("FXPreview")->isChecked());
    child<QCheckBox>("FXPreview")->setChecked(true);
    EXPECT_TRUE(view.previewChecked());
}

// The host (or a deferred delete run by the box's own event loop) takes the
// window away while one of the wizard's boxes is up: the box is gone with it,
// counts as cancelled, and the handler that asked finishes without the window.
TEST_F(WizardWindow, AWindowThatGoesWhileItsBoxIsUpLeavesTheHandlerSafe) {
    // Closing asks the cancel question, which is answered Yes; deleting removes the window without
    // any question.
    enum class Goes { ClosedAnsweringYes, Deleted };
    const struct {
        const char* name;
        const char* button;  // opens the box
        Goes goes;
        // 1 when the close's question is answered Yes, which cancels through the receiver; 0 when
        // the window is deleted outright.
        std::size_t cancelCalls;
    } cases[] = {
        {"A&pagar's question, the host closes the window", "Command5", Goes::ClosedAnsweringYes, 1},
        {"A&pagar's question, the host deletes the window", "Command5", Goes::Deleted, 0},
        {"&Criar's input box, the host closes the window", "Command7", Goes::ClosedAnsweringYes, 1},
        {"&Criar's input box, the host deletes the window", "Command7", Goes::Deleted, 0},
        {"&Cancelar's question, the host deletes the window", "Command1", Goes::Deleted, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedRecordingReporter reports;
        receiver->calls.clear();
        // A case that took the window away leaves form null, so the next case builds a new one.
        if (!form) {
            form = new frmWizard(WizardController::Setup{receiver, 5, "Clientes", "", own.path()});
            form->load();
            form->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        }
        click("Command3");
        // Shows A&pagar so the Command5 case can click it.
        QTest::mouseDClick(child("Label19"), Qt::LeftButton);
        chooseDefinitions("cinco.inf");

        bool boxSeen = false;
        quarv::test::SeenBox question;
        // Runs once the next modal box opens, inside that box's event loop. It checks that the
        // box's parent is the form, then either deletes the form or closes it with the question
        // answered Yes.
        quarv::test::onNextModal([&](QWidget* box) {
            boxSeen = box->parentWidget() == form;
            if (c.goes == Goes::Deleted) {
                delete form.data();
                return;
            }
            quarv::test::answerNextBox(QMessageBox::Yes, &question);  // "Deseja cancelar ...?"
            form->close();
        });
        bool clickReturned = false;
        bool goneUnderTheBox = false;
        // If destroyed fires before click() returns, the window went away while the box was still
        // up.
        QObject::connect(form, &QObject::destroyed, [&] { goneUnderTheBox = !clickReturned; });
        child<QPushButton>(c.button)->click();
        clickReturned = true;

        EXPECT_TRUE(boxSeen);
        EXPECT_TRUE(goneUnderTheBox);
        EXPECT_TRUE(form.isNull());
        EXPECT_EQ(question.shown, c.goes == Goes::ClosedAnsweringYes);
        EXPECT_EQ(receiver->calls.size(), c.cancelCalls);
        EXPECT_TRUE(std::filesystem::exists(own.file("cinco.inf")));  // not deleted: the box said No
        // Only cinco.inf, direto.inf and cinco.txt remain, so the &Criar box created nothing.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(own.path()), {}), 3);  // nothing created
        EXPECT_TRUE(reports.calls().empty());
        // No modal box is left open after the window went.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// Searching "abc" selects row 2. F3 finds no later match and shows a message box, and the form is
// deleted under it; the key handler must then return without touching it.
TEST_F(WizardWindow, AWindowDeletedUnderTheFindNextBoxLeavesTheKeyHandlerSafe) {
    walkToStep3("cinco.inf");
    click("Command3");
    auto* list = child<QTableView>("ListView1");
    quarv::test::answerNextInput(QStringLiteral("abc"));
    click("Command11");
    ASSERT_EQ(list->selectionModel()->selectedRows().first().row(), 2);
    QString text;
    quarv::test::onNextModal([&](QWidget* box) {
        if (auto* message = qobject_cast<QMessageBox*>(box)) text = message->text();
        delete form.data();
    });
    QTest::keyClick(list, Qt::Key_F3);  // no later row holds "abc": a box says so
    EXPECT_EQ(text, QString::fromUtf8("Não foram encontrados mais registos!"));
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(OpenInTextEditor, PassesThePathsBytesAsOneArgument) {
    // No desktop handler (offscreen, and no xdg-open on the PATH): $VISUAL is
    // used. The path, spaces and a byte of the old code page included, must
    // reach it exactly.
    quarv::test::qtApp();
    TempFolder dir;
    // The script writes its second argument into the file named by its first. VISUAL is the script
    // followed by the "seen" path, so the path opened arrives as $2 and is written byte for byte.
    const std::string recorder = dir.write("recorder", "#!/bin/sh\nprintf '%s' \"$2\" > \"$1\"\n");
    // owner_all makes the script executable.
    std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
    const std::string seen = dir.file("seen");
    const std::string target = dir.write("Relat\xf3rio de vendas.inf", "");
    bool started = false;
    {
        // PATH is narrowed to the temporary folder while the editor is started.
        const ScopedEnv path("PATH", dir.path());
        const ScopedEnv visual("VISUAL", recorder + " " + seen);
        started = qt::openInTextEditor(target);
    }
    ASSERT_TRUE(started);
    // The editor runs apart from the test, so the loop polls for up to 500 tries of 10 ms for the
    // recorded path.
    for (int i = 0; i < 500 && TempFolder::read(seen) != target; ++i) QTest::qWait(10);
    EXPECT_EQ(TempFolder::read(seen), target);

    const ScopedEnv visual("VISUAL", "/nonexistent/editor");
    const ScopedEnv editor("EDITOR", std::nullopt);
    // VISUAL names no program and EDITOR is unset, so the call reports false.
    EXPECT_FALSE(qt::openInTextEditor(target));
}

TEST(QtProgress, RepaintsAreThrottled) {
    quarv::test::qtApp();
    QWidget owner;
    qt::QtProgress progress(&owner);
    QElapsedTimer timer;
    timer.start();
    // The second Iniciar sets the real total of two million steps.
    progress.Iniciar(1, kProgressMessage, kProgressTitle);
    progress.Iniciar(2'000'000, kProgressMessage, kProgressTitle);
    for (int i = 0; i < 2'000'000; ++i) progress.setvalor(1);
    progress.terminar();
    const qint64 elapsed = timer.elapsed();
    // The repaint count is bounded by the elapsed milliseconds divided by the repaint interval,
    // plus a slack of 2. For example, 1000 ms with a 50 ms interval would allow at most 22
    // repaints, however many setvalor calls were made.
    EXPECT_LE(progress.repaints(), elapsed / qt::QtProgress::kRepaintIntervalMs + 2);
}

TEST(QtProgress, TheOwnerWindowGoingTakesTheDialogAndTheEndStillWorks) {
    quarv::test::qtApp();
    auto* owner = new QWidget;
    qt::QtProgress progress(owner);
    progress.Iniciar(10, kProgressMessage, kProgressTitle);
    // No dialog exists until kShowDelayMs has passed and setvalor is called.
    QTest::qWait(qt::QtProgress::kShowDelayMs + 20);
    progress.setvalor(1);  // past the delay: the dialog is made, a child of the owner
    auto* dialog = owner->findChild<QProgressDialog*>(QStringLiteral("Progress"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    delete owner;          // the host closes the window under the reading
    progress.setvalor(1);  // a new dialog, parentless now, after the interval
    // After one repaint interval, the next setvalor may repaint again.
    QTest::qWait(qt::QtProgress::kRepaintIntervalMs + 5);
    progress.setvalor(1);
    progress.terminar();
    // terminar is called twice; afterwards no top-level widget named Progress may remain.
    progress.terminar();
    const QWidgetList windows = QApplication::topLevelWidgets();
    EXPECT_TRUE(std::none_of(windows.begin(), windows.end(),
                             [](QWidget* w) { return w->objectName() == QStringLiteral("Progress"); }));
}

}  // namespace

namespace {

// What the user sees of a failure, with the component's default reporter.
class UserFacing : public WizardWindow {
protected:
    void SetUp() override {
        // Set before the base class builds the form, so the default reporter writes its log under
        // this fixture's folder. TearDown restores the variable after the form is gone.
        stateHome.emplace("XDG_STATE_HOME", state.path());
        WizardWindow::SetUp();
    }
    void TearDown() override {
        WizardWindow::TearDown();
        stateHome.reset();
    }
    // The default reporter's log, read back whole as text.
    std::string log() const { return TempFolder::read(state.path() + "/quarv/makeimport.log"); }

    TempFolder state;
    std::optional<ScopedEnv> stateHome;
};

// Each failing read shows exactly one box with the error number and a Portuguese message, never
// the procedure name. The log keeps the English text and Run_Lista. The window still moves to
// Passo4, and Command2 returns to step 3 for the next case.
TEST_F(UserFacing, AReadingThatFailsIsShownInOneBoxInPortugueseAndLogged) {
    const std::string missing = own.file("nao-existe.csv");
    const struct {
        std::string dataFile, startLine, box, logged;
    } cases[] = {
        {missing, "2", "Erro 53: O ficheiro de dados não existe: " + missing, "message=File not found: " + missing},
        {own.file("cinco.txt"), "9", "Erro 62: O ficheiro de dados acaba antes da linha inicial 9",
         "message=Input past end of file: the data file ends before the start line 9"},
    };
    walkToStep3("cinco.inf");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        child<QLineEdit>("Text1")->setText(QString::fromStdString(c.dataFile));
        child<QLineEdit>("Text2")->setText(QString::fromStdString(c.startLine));
        // collectBoxes gathers the text of every box opened while the click runs.
        const QStringList boxes = quarv::test::collectBoxes([&] { click("Command3"); });
        ASSERT_EQ(boxes.size(), 1) << boxes.join(QStringLiteral(" / ")).toStdString();
        EXPECT_EQ(boxes[0], QString::fromStdString(c.box));
        EXPECT_FALSE(boxes[0].contains(QStringLiteral("Run_Lista")));
        // The log keeps the English description and where it was raised.
        EXPECT_NE(log().find("procedure=Run_Lista " + c.logged), std::string::npos) << log();
        EXPECT_TRUE(child("Passo4")->isVisible());
        click("Command2");
    }
}

// Reports made within one collectBoxes call share one box, separated by a blank line, and the
// repeated TypeMismatch adds nothing, so three reports give two paragraphs. A later report opens a
// box of its own. Errors 53 and 76, given only in English, still show Portuguese text.
TEST_F(UserFacing, ReportsOfOneClickShareOneBoxAndLaterOnesGetTheirOwn) {
    const QStringList boxes = quarv::test::collectBoxes([] {
        reportTrapped(wizardSite("Run_Lista"), vberr::TypeMismatch, "Type mismatch: a", "Valor de tipo incorreto: a");
        reportTrapped(wizardSite("Command3_Click"), vberr::FileNotFound, "File not found: /d/b.csv");
        reportTrapped(wizardSite("Run_Lista"), vberr::TypeMismatch, "Type mismatch: a", "Valor de tipo incorreto: a");
    });
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0],
              QString::fromUtf8("Erro 13: Valor de tipo incorreto: a\n\nErro 53: O ficheiro não existe: /d/b.csv"));

    const QStringList later = quarv::test::collectBoxes(
        [] { reportTrapped(generalSite("Build"), vberr::PathNotFound, "Path not found: /d"); });
    EXPECT_EQ(later, QStringList{QString::fromUtf8("Erro 76: A pasta não existe: /d")});
}

// The box raised by reportTrapped has the form as its parent. The form is deleted while the box is
// up, and the loop waits up to 200 times 5 ms for the pointer to clear.
TEST_F(UserFacing, TheWindowUnderTheBoxMayGoWhileTheBoxIsUp) {
    QApplication::setActiveWindow(form);
    bool boxSeen = false;
    quarv::test::onNextModal([&](QWidget* w) {
        boxSeen = qobject_cast<QMessageBox*>(w) != nullptr && w->parentWidget() == form;
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        delete form.data();
    });
    reportTrapped(generalSite("Build"), vberr::PathNotFound, "Path not found: /d");
    for (int i = 0; i < 200 && form; ++i) QTest::qWait(5);
    EXPECT_TRUE(boxSeen);
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// With the only window hidden, no box appears and the report goes only to the log.
TEST_F(UserFacing, WithoutAWindowShownReportsAreOnlyLogged) {
    form->hide();
    const QStringList boxes = quarv::test::collectBoxes(
        [] { reportTrapped(generalSite("Build"), vberr::PathNotFound, "Path not found: /hidden"); });
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_NE(log().find("message=Path not found: /hidden"), std::string::npos);
}

// The recording reporter takes every report, so no box appears and exactly one call is recorded.
TEST_F(UserFacing, AHostsOwnReporterIsUsedInstead) {
    ScopedRecordingReporter rec;
    const QStringList boxes = quarv::test::collectBoxes(
        [] { reportTrapped(generalSite("Build"), vberr::PathNotFound, "Path not found: /d"); });
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(rec.calls().size(), 1u);
}

// Space toggles the tick of the current row whether the current cell is in column 0 (row 2) or
// column 1 (row 3). The row above stays ticked.
TEST_F(WizardWindow, SpaceTicksTheCurrentRowFromAnyColumn) {
    walkToStep3("cinco.inf");
    click("Command3");
    auto* list = child<QTableView>("ListView1");
    ASSERT_EQ(list->model()->columnCount(), 2);
    const auto checked = [&](int row) {
        return list->model()->index(row, 0).data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
    };
    for (int column : {0, 1}) {
        SCOPED_TRACE(column);
        const int row = 2 + column;
        list->setCurrentIndex(list->model()->index(row, column));
        ASSERT_TRUE(checked(row));
        QTest::keyClick(list, Qt::Key_Space);
        EXPECT_FALSE(checked(row));
        EXPECT_TRUE(checked(row - 1));  // no other row moves
        QTest::keyClick(list, Qt::Key_Space);
        EXPECT_TRUE(checked(row));
    }
}

// Going back from step 3 with Command2 puts the focus on File1 again.
TEST_F(WizardWindow, EachStepStartsWithTheFocusWhereTheUserTypes) {
    QApplication::setActiveWindow(form);
    click("Command3");
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), child("File1"));
    chooseDefinitions("cinco.inf");
    click("Command3");
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), child("Text1"));
    click("Command2");
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), child("File1"));
}

// Column 1 is at least as wide as its longest text, and column 0 fits "Codigo" yet stays under 100
// px. A 400-character text would overflow, so its column is capped at the viewport's width.
TEST_F(WizardWindow, ReviewColumnsFitTheirTextsWithinTheList) {
    const std::string longName = "Maria Albertina dos Santos Pereira de Vasconcelos";
    const std::string huge(400, 'W');
    own.write("cinco.txt", "1|" + longName + "\n2|x\n");
    walkToStep3("cinco.inf");
    click("Command3");
    auto* list = child<QTableView>("ListView1");
    const QFontMetrics fm(list->font());
    EXPECT_GE(list->columnWidth(1), fm.horizontalAdvance(QString::fromStdString(longName)));
    EXPECT_LT(list->columnWidth(0), 100);  // "Codigo" and one digit
    EXPECT_GE(list->columnWidth(0), fm.horizontalAdvance(QStringLiteral("Codigo")));

    own.write("cinco.txt", "1|" + huge + "\n");
    // Going back and forward rereads the rewritten data file.
    click("Command2");
    click("Command3");
    EXPECT_EQ(list->columnWidth(1), list->viewport()->width());
}

// Both boxes must be at least 100 px wider than the title, measured in the title bar's font.
TEST_F(WizardWindow, BoxesAreWideEnoughForTheirTitles) {
    const QString title = QString::fromUtf8("Novo ficheiro de Definições");
    int inputWidth = 0, boxWidth = 0;
    quarv::test::onNextModal([&](QWidget* w) {
        inputWidth = w->width();
        // Rejecting closes the input box so inputBox returns.
        static_cast<QDialog*>(w)->reject();
    });
    form->view().inputBox("x", title.toStdString());
    quarv::test::onNextModal([&](QWidget* w) {
        boxWidth = w->width();
        static_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
    });
    form->view().messageBox("Ok.", MsgButtons::Ok, MsgIcon::Information, title.toStdString());
    const int titleWidth = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(title);
    EXPECT_GE(inputWidth, titleWidth + 100);
    EXPECT_GE(boxWidth, titleWidth + 100);
}

// placeCentredOver centres the window on the host's frame without becoming its child. With no host
// it centres on the primary screen, within 1 px horizontally. Next to a host at the screen's
// bottom-right corner, it is pushed back inside the available area.
TEST_F(WizardWindow, OpensCentredOverTheHostsWindow) {
    QWidget host;
    host.setGeometry(60, 40, 700, 520);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    frmWizard second(WizardController::Setup{receiver, 0, "Outros", "", own.path()});
    second.placeCentredOver(&host);
    EXPECT_EQ(second.frameGeometry().center(), host.frameGeometry().center());
    EXPECT_EQ(second.parentWidget(), nullptr);
    // Without a host window: centred on the screen, and never outside it.
    second.placeCentredOver(nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(std::abs(second.frameGeometry().center().x() - screen.center().x()), 1);
    host.setGeometry(screen.right() - 100, screen.bottom() - 100, 90, 90);
    second.placeCentredOver(&host);
    EXPECT_TRUE(screen.contains(second.frameGeometry())) << second.frameGeometry().x();
}

TEST_F(WizardWindow, QtsOwnDialogsSpeakPortuguese) {
    // The wizard's first window loaded Qt's Portuguese catalogues.
    const struct {
        const char* context;
        const char* english;
        const char* portuguese;
    } cases[] = {
        {"QFileDialog", "Look in:", "Procurar em:"},           // only the Brazilian catalogue has it
        {"QFileDialog", "File &name:", "&Nome do Ficheiro:"},  // the European one, searched first
        {"QPlatformTheme", "Cancel", "Cancelar"},
        {"QPlatformTheme", "Open", "Abrir"},
    };
    // translate searches the catalogues that are loaded.
    for (const auto& c : cases)
        EXPECT_EQ(QCoreApplication::translate(c.context, c.english), QString::fromUtf8(c.portuguese)) << c.english;
}

// The first column, from the left, where `w` draws text (dark pixels), in its parent's coordinates.
int firstInkColumn(QWidget* w) {
    // Scans columns from left to right, each from top to bottom; the first pixel with lightness
    // under 110 counts as ink. Returns -1 when no pixel is that dark.
    const QImage image = w->grab().toImage();
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixelColor(x, y).lightness() < 110) return w->x() + x;
        }
    }
    return -1;
}

TEST_F(WizardWindow, TheDataFileStepsTextsKeepToTheirBoxes) {
    walkToStep3("cinco.inf");
    auto* label14 = child<QLabel>("Label14");
    auto* text2 = child("Text2");
    // Label14's text must end before Text2 begins.
    EXPECT_LE(label14->x() + QFontMetrics(label14->font()).horizontalAdvance(label14->text()), text2->x());
    // The caption of FXPreview starts in line with the labels above and below it.
    const int labels = firstInkColumn(label14);
    EXPECT_EQ(firstInkColumn(child("Label10")), labels);
    EXPECT_LE(std::abs(firstInkColumn(child("FXPreview")) - labels), 1);
    // Its box stands at the right end of the control and still ticks it.
    auto* preview = child<QCheckBox>("FXPreview");
    // CaptionFirstCheckBox draws its indicator at the right, leaving 1 or 2 px between the
    // indicator's right edge and the control's.
    EXPECT_GE(preview->width() - static_cast<qt::CaptionFirstCheckBox*>(preview)->indicatorRect().right(), 1);
    EXPECT_LE(preview->width() - static_cast<qt::CaptionFirstCheckBox*>(preview)->indicatorRect().right(), 2);
    // A click at x=5, on the caption, still toggles the box. cinco.inf's Preview=1 had ticked it,
    // so it ends unticked.
    QTest::mouseClick(preview, Qt::LeftButton, {}, QPoint(5, preview->height() / 2));
    EXPECT_FALSE(preview->isChecked());
}

// Every pixel of row 8, from just right of Image2 to the band's end, must match the colour two
// pixels in from the band's right edge.
TEST_F(WizardWindow, TheHeaderBandRunsOnFromTheEndPictureWithoutASeam) {
    QWidget* band = child("Frame1");
    QWidget* image2 = child("Image2");
    const QImage image = band->grab().toImage();
    const int y = 8;  // above the title's line
    const QColor filler = image.pixelColor(band->width() - 2, y);
    for (int x = image2->geometry().right() + 1; x < band->width(); ++x) {
        ASSERT_EQ(image.pixelColor(x, y), filler) << "x=" << x;
    }
}

}  // namespace
