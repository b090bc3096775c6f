// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <filesystem>

#include "FakeView.h"
#include "RecordingReporter.h"
#include "TempFolder.h"
#include "errors/ErrorReporter.h"
#include "wizard/WizardController.h"

using namespace quarv;
using quarv::test::FakeView;
using quarv::test::TempFolder;

namespace {

namespace fs = std::filesystem;

// What a host received through MakeImport.
struct Received {
    // Rows are copied field by field during the call, with a null value written as <null>, so what
    // the test checks is what the host saw at that moment.
    std::vector<std::vector<std::string>> rows;
    // -1 shows that no call set it, apart from the cancel call's 0 and the fixture's 77.
    std::int32_t flags = -1;
    std::string path;
    bool opened = false;
    // True only when the set has records and its cursor stands on index 0.
    bool onFirst = false;
    std::size_t fieldCount = 0;
};

class RecordingReceiver : public ImportReceiver {
public:
    // rs is a reference, so assigning replacement swaps the wizard's own set, which
    // TheHostMayReplaceTheRecordSet checks through rsTemp().
    void MakeImport(std::shared_ptr<RecordSet>& rs, std::int32_t& flags, const std::string& path) override {
        Received r;
        r.flags = flags;
        r.path = path;
        r.opened = rs->IsOpen();
        r.fieldCount = rs->FieldCount();
        r.onFirst = rs->RecordCount() > 0 && rs->CurrentPosition() == std::size_t{0};
        for (std::size_t i = 0; i < rs->RecordCount(); ++i) {
            std::vector<std::string> row;
            for (std::size_t f = 0; f < rs->FieldCount(); ++f)
                row.push_back(std::string(rs->ValueAt(i, f).value_or("<null>")));
            r.rows.push_back(row);
        }
        calls.push_back(r);
        if (replacement) rs = replacement;
    }
    std::vector<Received> calls;
    // Null by default, so MakeImport leaves the handed set in place.
    std::shared_ptr<RecordSet> replacement;
};

class WizardTest : public testing::Test {
protected:
    // Every test starts with an empty definitions folder setting, so definitions files live
    // directly in own.
    void SetUp() override { makeWizard(""); }

    // Rebuilds the view and the wizard from scratch. withReceiver false leaves ReturnObject empty,
    // so no host is called. Flags 77 lets tests tell the hand-off call from the cancel call, which
    // gets 0.
    void makeWizard(const std::string& folder, bool withReceiver = true) {
        WizardController::Setup setup;
        if (withReceiver) setup.ReturnObject = receiver;
        setup.Flags = 77;
        setup.Descrit = "Clientes";
        setup.Folder = folder;
        // own serves as the library's own folder, the base that a relative Folder is resolved
        // against.
        setup.ownFolder = own.path();
        view = std::make_unique<FakeView>();
        wizard = std::make_unique<WizardController>(*view, setup);
    }

    // Five delimited records "r1".."r5" with two fields.
    void writeFiveRecords() {
        // Preview=1 makes step 4 show the records for review instead of handing them over at once;
        // the pipe separates the two fields.
        own.write("cinco.inf",
                  "Formato=SpecialCharSeparatedValue\r\nSpecialCharSeparatedValue=|\r\nLineStart=1\r\n"
                  "Preview=1\r\nnome_campo=Codigo\r\nnome_campo=Nome\r\n");
        own.write("cinco.txt", "1|r1\r\n2|r2\r\n3|r3\r\n4|r4\r\n5|r5\r\n");
    }

    // Form_Load, step 2 with the file chosen, step 3 with the data file, step 4.
    void readTo4(const std::string& inf, const std::string& data) {
        // Command3_Click is the Seguinte button, and each view field is set before the click that
        // reads it.
        wizard->Form_Load();
        wizard->Command3_Click();
        view->selectedName = inf;
        wizard->Command3_Click();
        view->data = own.file(data);
        wizard->Command3_Click();
    }

    // Declared first, so it is destroyed after the view and the wizard that use its folder.
    TempFolder own;
    std::shared_ptr<RecordingReceiver> receiver = std::make_shared<RecordingReceiver>();
    std::unique_ptr<FakeView> view;
    std::unique_ptr<WizardController> wizard;
    ScopedRecordingReporter reports;
};

// --- loading and the steps

TEST_F(WizardTest, LoadSetsCaptionsAndListsDefinitionsFiles) {
    own.write("b.inf", "");
    own.write("a.INF", "");
    own.write("Novo.inf", "");
    own.write("notes.txt", "");
    // Only regular files whose names end in .inf, in any letter case, are listed, so notes.txt and
    // the folder dir.inf are left out.
    fs::create_directory(own.file("dir.inf"));
    bool fontRan = false;
    wizard->fontRoutine = [&] { fontRan = true; };
    wizard->Form_Load();
    // The caption is Importação de followed by Descrit.
    EXPECT_EQ(view->caption, "Importação de Clientes");
    EXPECT_EQ(view->subtitle, "Clientes");
    // In the order of the names, letter case aside, as a file list shows them.
    EXPECT_EQ(view->files, (std::vector<std::string>{"a.INF", "b.inf", "Novo.inf"}));
    // A successful Form_Load runs fontRoutine.
    EXPECT_TRUE(fontRan);
    EXPECT_EQ(wizard->CurrentStep(), Step::Intro);
}

TEST_F(WizardTest, LoadCreatesAMissingFolderAndUsesAnAbsoluteOneAsItIs) {
    // Form_Load makes a relative folder under own.
    makeWizard("Defs");
    wizard->Form_Load();
    EXPECT_TRUE(fs::is_directory(own.file("Defs")));
    EXPECT_TRUE(view->files.empty());
    EXPECT_EQ(wizard->definitionsPath("x.inf"), own.path() + "/Defs/x.inf");

    TempFolder elsewhere;
    elsewhere.write("fora.inf", "");
    // An absolute folder is listed and joined as it is.
    makeWizard(elsewhere.path());
    wizard->Form_Load();
    EXPECT_EQ(view->files, std::vector<std::string>{"fora.inf"});
    EXPECT_EQ(wizard->definitionsPath("x.inf"), elsewhere.path() + "/x.inf");

    makeWizard("");
    // With an empty folder, definitions paths resolve to own itself, even before Form_Load.
    EXPECT_EQ(wizard->definitionsPath("x.inf"), own.path() + "/x.inf");
}

TEST_F(WizardTest, LoadThatCannotCreateTheFolderReportsAndSkipsTheFont) {
    // Two levels below own, with the first one missing, so the folder cannot be made.
    makeWizard("missing/below");
    bool fontRan = false;
    wizard->fontRoutine = [&] { fontRan = true; };
    wizard->Form_Load();
    // The font routine is skipped on this failure, but the caption is still set.
    EXPECT_FALSE(fontRan);
    ASSERT_EQ(reports.calls().size(), 1u);
    EXPECT_EQ(reports.calls()[0].procedure, "Form_Load");
    EXPECT_EQ(view->caption, "Importação de Clientes");
}

TEST_F(WizardTest, NavigationFollowsTheStepTable) {
    writeFiveRecords();
    wizard->Form_Load();
    wizard->Command3_Click();
    EXPECT_EQ(wizard->CurrentStep(), Step::Definitions);
    EXPECT_EQ(view->step, Step::Definitions);
    // Step 2 enables Anterior, as controlsFor gives.
    EXPECT_TRUE(view->enabled[WizardButton::Anterior]);

    wizard->Command3_Click();  // no file selected: stays, no message
    EXPECT_EQ(wizard->CurrentStep(), Step::Definitions);
    EXPECT_TRUE(view->boxes.empty());

    view->selectedName = "cinco.inf";
    // Both values are overwritten from cinco.inf when the step is left.
    view->start = "9";
    view->preview = false;
    wizard->File1_DblClick();  // same as "&Seguinte >"
    EXPECT_EQ(wizard->CurrentStep(), Step::DataFile);
    EXPECT_EQ(wizard->DefinitionsFile(), "cinco.inf");
    EXPECT_EQ(view->start, "1");  // LineStart=1
    EXPECT_TRUE(view->preview);   // Preview=1

    wizard->Command3_Click();  // Text1 empty: stays
    EXPECT_EQ(wizard->CurrentStep(), Step::DataFile);

    view->data = own.file("cinco.txt");
    wizard->Command3_Click();
    EXPECT_EQ(wizard->CurrentStep(), Step::Review);
    EXPECT_EQ(view->step, Step::Review);
    EXPECT_FALSE(view->enabled[WizardButton::Seguinte]);
    EXPECT_TRUE(view->enabled[WizardButton::Continuar]);
    // Preview kept the five records in the list, all ticked, and no hand-off took place.
    EXPECT_EQ(wizard->list().itemCount(), 5u);
    EXPECT_EQ(wizard->list().checkedCount(), 5u);
    EXPECT_TRUE(receiver->calls.empty());

    wizard->Command2_Click();
    EXPECT_EQ(wizard->CurrentStep(), Step::DataFile);
    EXPECT_TRUE(view->enabled[WizardButton::Seguinte]);
    EXPECT_FALSE(view->enabled[WizardButton::Continuar]);
    EXPECT_EQ(view->data, own.file("cinco.txt"));  // going back keeps everything

    // Back to step 2; the log is cleared before the last Back, so it holds only the updates for
    // step 1, in the order the wizard makes them.
    wizard->Command2_Click();
    view->log.clear();
    wizard->Command2_Click();
    EXPECT_EQ(wizard->CurrentStep(), Step::Intro);
    EXPECT_EQ(view->log, (std::vector<std::string>{"show step 1", "enable Seguinte", "disable Continuar",
                                                   "focus Seguinte", "disable Anterior"}));
    EXPECT_EQ(view->step, Step::Intro);
    wizard->Command2_Click();  // nothing before step 1
    EXPECT_EQ(wizard->CurrentStep(), Step::Intro);
}

TEST_F(WizardTest, MissingDefinitionsFileIsReportedAndTheStepStays) {
    wizard->Form_Load();
    wizard->Command3_Click();
    view->selectedName = "gone.inf";
    wizard->Command3_Click();
    EXPECT_EQ(wizard->CurrentStep(), Step::Definitions);
    ASSERT_EQ(reports.calls().size(), 1u);
    // A selected name with no file behind it is reported under Run_Defs, and Seguinte does not
    // advance.
    EXPECT_EQ(reports.calls()[0].procedure, "Run_Defs");
}

TEST_F(WizardTest, PreviewClearedHandsEverythingOverAtOnce) {
    // Preview=0 hands the records to the host as soon as step 4 is reached, and LineStart=2 skips
    // the cab;cab header line.
    own.write("sem.inf", "Formato=DCSV\nPreview=0\nLineStart=2\nnome_campo=A\nnome_campo=B\n");
    own.write("sem.csv", "cab;cab\nx;1\ny;2\n");
    readTo4("sem.inf", "sem.csv");
    ASSERT_EQ(receiver->calls.size(), 1u);
    // Only the data rows arrive, in file order.
    EXPECT_EQ(receiver->calls[0].rows, (std::vector<std::vector<std::string>>{{"x", "1"}, {"y", "2"}}));
    EXPECT_EQ(receiver->calls[0].flags, 77);
    EXPECT_EQ(receiver->calls[0].path, own.file("sem.inf"));
    EXPECT_TRUE(wizard->Finalizado());
    EXPECT_EQ(view->closes, 1);
    // Form_Unload returns true to stay open; after a finished hand-off it returns false and shows
    // no box.
    EXPECT_FALSE(wizard->Form_Unload());  // closes without the question
    EXPECT_TRUE(view->boxes.empty());
}

TEST_F(WizardTest, Text2ValidationAcceptsNumbersOnly) {
    struct Case {
        const char* text;
        bool keepsFocus;
    };
    // Numbers pass, including signs, surrounding spaces and decimals; empty, blank and non-numeric
    // text keep the focus in the field.
    const std::vector<Case> cases = {{"2", false}, {" 7 ", false}, {"-3", false}, {"1.5", false},
                                     {"", true},   {"abc", true},  {"1a", true},  {"  ", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        view->start = c.text;
        EXPECT_EQ(wizard->Text2_Validate(), c.keepsFocus);
    }
}

TEST_F(WizardTest, Label19DoubleClickShowsApagar) {
    EXPECT_FALSE(view->deleteShown);
    wizard->Label19_DblClick();
    EXPECT_TRUE(view->deleteShown);
}

// --- closing

TEST_F(WizardTest, CloseAnsweredNoStaysOpenAndYesSendsTheCancelCall) {
    writeFiveRecords();
    readTo4("cinco.inf", "cinco.txt");
    // The answers for the next message boxes, first to last.
    view->answers = {MsgAnswer::No};
    // Answered No, Form_Unload returns true and the wizard stays at step 4 without calling the
    // host.
    EXPECT_TRUE(wizard->Form_Unload());
    ASSERT_EQ(view->boxes.size(), 1u);
    EXPECT_EQ(view->boxes[0].text, "Deseja cancelar o processo de importação?");
    EXPECT_EQ(view->boxes[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(view->boxes[0].icon, MsgIcon::Question);
    EXPECT_EQ(view->boxes[0].title, "Importação de Clientes");
    EXPECT_TRUE(receiver->calls.empty());
    EXPECT_EQ(wizard->CurrentStep(), Step::Review);

    view->answers = {MsgAnswer::Yes};
    // Answered Yes, the host gets the cancel call: flags 0, an empty path and a set that was never
    // opened and has no fields.
    EXPECT_FALSE(wizard->Form_Unload());
    ASSERT_EQ(receiver->calls.size(), 1u);
    EXPECT_EQ(receiver->calls[0].flags, 0);
    EXPECT_EQ(receiver->calls[0].path, "");
    EXPECT_FALSE(receiver->calls[0].opened);
    EXPECT_EQ(receiver->calls[0].fieldCount, 0u);
    EXPECT_TRUE(receiver->calls[0].rows.empty());
}

TEST_F(WizardTest, CloseAnsweredYesWithoutCallbackJustCloses) {
    // With no ReturnObject, the Yes answer only closes; receiver exists but is not wired in.
    makeWizard("", false);
    view->answers = {MsgAnswer::Yes};
    EXPECT_FALSE(wizard->Form_Unload());
    EXPECT_TRUE(receiver->calls.empty());
}

// A host whose MakeImport fails: the failure is reported under the handler
// that called it, and the wizard closes all the same (on cancel the user has
// answered Yes; on hand-off the records are gone from the list).
TEST_F(WizardTest, AHostThatThrowsIsReportedAndTheWizardClosesAllTheSame) {
    class Throwing : public ImportReceiver {
    public:
        explicit Throwing(int kind) : kind_(kind) {}
        void MakeImport(std::shared_ptr<RecordSet>& rs, std::int32_t&, const std::string&) override {
            ++calls;
            // Kind 0 throws a std::exception and kind 1 an int, while kind 2 throws a
            // std::logic_error after walking the set.
            if (kind_ == 0) throw std::runtime_error("host failed");
            if (kind_ == 1) throw 42;
            // A host that walks the set with the cursor whatever it gets: the
            // cancel call's set was never opened, so MoveFirst raises 3704.
            for (rs->MoveFirst(); !rs->IsEOF(); rs->MoveNext()) {}
            throw std::logic_error("walked");
        }
        int calls = 0;

    private:
        int kind_;
    };
    struct Case {
        const char* name;
        int kind;
        bool cancel;  // the close box answered Yes, else "&Continuar"
        const char* message;
    };
    // A std::exception's own message is reported, and any other throw gets a fixed text; on cancel
    // the walk fails at MoveFirst before reaching its own throw.
    const std::vector<Case> cases = {
        {"std::exception on cancel", 0, true, "host failed"},
        {"a non-standard throw on cancel", 1, true, "The host's MakeImport failed"},
        {"the cursor of the never-opened cancel set", 2, true, "Operation is not allowed when the object is closed."},
        {"std::exception on hand-off", 0, false, "host failed"},
        {"a non-standard throw on hand-off", 1, false, "The host's MakeImport failed"},
        {"the cursor walk of the handed records", 2, false, "walked"},
    };
    writeFiveRecords();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reports, view and wizard are renewed for each case, so each case counts exactly one
        // report.
        reports.clear();
        auto host = std::make_shared<Throwing>(c.kind);
        view = std::make_unique<FakeView>();
        wizard =
            std::make_unique<WizardController>(*view, WizardController::Setup{host, 3, "Clientes", "", own.path()});
        readTo4("cinco.inf", "cinco.txt");
        if (c.cancel) {
            view->answers = {MsgAnswer::Yes};
            EXPECT_FALSE(wizard->Form_Unload());
        } else {
            // Command4_Click is Continuar, the hand-off.
            wizard->Command4_Click();
            EXPECT_TRUE(wizard->Finalizado());
            EXPECT_EQ(view->closes, 1);
            EXPECT_FALSE(wizard->Form_Unload());  // the close that follows asks nothing
            EXPECT_EQ(view->boxes.size(), 0u);
        }
        EXPECT_EQ(host->calls, 1);
        ASSERT_EQ(reports.calls().size(), 1u);
        EXPECT_EQ(reports.calls()[0].module, "frmWizard");
        // The report names the handler that called the host: Form_Unload for the cancel,
        // Command4_Click for the hand-off.
        EXPECT_EQ(reports.calls()[0].procedure, c.cancel ? "Form_Unload" : "Command4_Click");
        EXPECT_EQ(reports.calls()[0].message, c.message);
    }
}

TEST_F(WizardTest, ContinuarDuringTheCancelCallIsRefused) {
    // A host that lets events run inside MakeImport: the user's click on
    // "&Continuar" arrives while the cancel call runs. No hand-off follows it.
    class Busy : public ImportReceiver {
    public:
        void MakeImport(std::shared_ptr<RecordSet>&, std::int32_t& flags, const std::string& path) override {
            paths.push_back(path);
            flagsSeen.push_back(flags);
            // Only on the first call, so a second MakeImport would show up as a second path.
            if (paths.size() == 1) wizard->Command4_Click();
        }
        WizardController* wizard = nullptr;
        std::vector<std::string> paths;
        std::vector<std::int32_t> flagsSeen;
    };
    writeFiveRecords();
    auto busy = std::make_shared<Busy>();
    view = std::make_unique<FakeView>();
    wizard = std::make_unique<WizardController>(*view, WizardController::Setup{busy, 9, "Clientes", "", own.path()});
    // Set after construction, because the wizard takes the receiver in its Setup.
    busy->wizard = wizard.get();
    readTo4("cinco.inf", "cinco.txt");
    const std::size_t items = wizard->list().itemCount();
    view->answers = {MsgAnswer::Yes};
    EXPECT_FALSE(wizard->Form_Unload());
    // Only the cancel call ran, with its empty path and flags 0, even though Setup gave 9.
    EXPECT_EQ(busy->paths, std::vector<std::string>{""});
    EXPECT_EQ(busy->flagsSeen, std::vector<std::int32_t>{0});
    EXPECT_FALSE(wizard->Finalizado());
    EXPECT_EQ(view->closes, 0);
    EXPECT_EQ(wizard->list().itemCount(), items);  // the hand-off's walk never started
    EXPECT_TRUE(reports.calls().empty());
}

// --- the hand-off

TEST_F(WizardTest, HandOffKeepsTheTickedRowsInOrder) {
    struct Case {
        const char* name;
        std::vector<std::size_t> untick;  // 0-based
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"rows 2 and 4 of five cleared", {1, 3}, {"r1", "r3", "r5"}},
        {"all ticked", {}, {"r1", "r2", "r3", "r4", "r5"}},
        {"none ticked", {0, 1, 2, 3, 4}, {}},
        {"first and last cleared", {0, 4}, {"r2", "r3", "r4"}},
    };
    writeFiveRecords();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        receiver->calls.clear();
        makeWizard("");
        readTo4("cinco.inf", "cinco.txt");
        for (std::size_t i : c.untick) wizard->list().setChecked(i, false);
        wizard->Command4_Click();
        EXPECT_FALSE(view->enabled[WizardButton::Continuar]);
        ASSERT_EQ(receiver->calls.size(), 1u);
        const Received& r = receiver->calls[0];
        std::vector<std::string> names;
        for (const auto& row : r.rows) names.push_back(row[1]);
        EXPECT_EQ(names, c.expected);
        EXPECT_TRUE(r.opened);
        EXPECT_EQ(r.onFirst, !c.expected.empty());
        EXPECT_EQ(r.flags, 77);
        EXPECT_EQ(r.path, own.file("cinco.inf"));
        EXPECT_TRUE(wizard->Finalizado());
        EXPECT_EQ(view->closes, 1);
    }
}

TEST_F(WizardTest, TheListIsEmptiedBeforeTheHostSeesTheShortenedSet) {
    // Rows deleted by the walk no longer line up with the list's items; a
    // repaint while the host works must not show another record's texts.
    class Peeking : public ImportReceiver {
    public:
        // Holds a reference to the test's pointer, which is filled in only after the wizard that
        // owns this receiver is built.
        explicit Peeking(WizardController*& w) : wizard(w) {}
        void MakeImport(std::shared_ptr<RecordSet>&, std::int32_t&, const std::string&) override {
            itemsSeen = wizard->list().itemCount();
            // Reading row 0 of the emptied list must give the empty text.
            textSeen = std::string(wizard->list().text(0, 1));
        }
        WizardController*& wizard;
        std::size_t itemsSeen = 99;
        std::string textSeen = "?";
    };
    writeFiveRecords();
    WizardController* self = nullptr;
    auto peeking = std::make_shared<Peeking>(self);
    WizardController::Setup setup{peeking, 0, "Clientes", "", own.path()};
    view = std::make_unique<FakeView>();
    wizard = std::make_unique<WizardController>(*view, setup);
    self = wizard.get();
    readTo4("cinco.inf", "cinco.txt");
    // One unticked row makes the walk delete a record, so the set and the list no longer line up.
    wizard->list().setChecked(0, false);
    const int resetsBefore = view->resets;
    wizard->Command4_Click();
    EXPECT_EQ(peeking->itemsSeen, 0u);
    EXPECT_EQ(peeking->textSeen, "");
    // The view's list is reset exactly once more during the hand-off.
    EXPECT_EQ(view->resets, resetsBefore + 1);
}

TEST_F(WizardTest, WhileTheHostWorksTheWizardNeitherCancelsNorSwapsItsRecordSet) {
    // A host that lets events run inside MakeImport (a progress window of its
    // own) may see the user close the wizard, or go back and read again, before
    // it returns. Its record set must stay the one handed over, and it must not
    // get the cancel call in the middle of the records.
    class Busy : public ImportReceiver {
    public:
        void MakeImport(std::shared_ptr<RecordSet>& rs, std::int32_t&, const std::string& path) override {
            paths.push_back(path);
            // Later calls return at once, so only the first one runs the nested events.
            if (paths.size() > 1) return;
            handed = rs.get();
            stayedOpen = wizard->Form_Unload();  // the close box, answered Yes if asked
            wizard->Command2_Click();            // "< &Anterior" back to step 3 ...
            wizard->Command3_Click();            // ... and the file read once more
            // Both values are read after the nested events, so they show whether the re-read
            // replaced the set the host holds.
            sameSet = rs.get() == handed;
            rows = rs->RecordCount();
        }
        WizardController* wizard = nullptr;
        std::vector<std::string> paths;
        const RecordSet* handed = nullptr;
        bool stayedOpen = false;
        bool sameSet = false;
        std::size_t rows = 0;
    };
    writeFiveRecords();
    auto busy = std::make_shared<Busy>();
    view = std::make_unique<FakeView>();
    wizard = std::make_unique<WizardController>(*view, WizardController::Setup{busy, 0, "Clientes", "", own.path()});
    busy->wizard = wizard.get();
    readTo4("cinco.inf", "cinco.txt");
    // With the fifth row unticked, the host's set ends with four rows.
    wizard->list().setChecked(4, false);
    // A Yes is ready in case the nested close asks, and the empty boxes check below shows that it
    // never does.
    view->answers = {MsgAnswer::Yes};
    wizard->Command4_Click();

    EXPECT_EQ(busy->paths, std::vector<std::string>{own.file("cinco.inf")});  // no cancel call
    EXPECT_TRUE(busy->stayedOpen);
    EXPECT_TRUE(view->boxes.empty());  // no question either
    EXPECT_TRUE(busy->sameSet);
    EXPECT_EQ(busy->rows, 4u);
    EXPECT_TRUE(wizard->Finalizado());
    // The wizard's current set is still the one it handed over.
    EXPECT_EQ(wizard->rsTemp().get(), busy->handed);
}

TEST_F(WizardTest, ClosingAgainDuringTheCancelCallAsksNothingMore) {
    class Busy : public ImportReceiver {
    public:
        void MakeImport(std::shared_ptr<RecordSet>&, std::int32_t&, const std::string&) override {
            ++calls;
            if (calls == 1) stayedOpen = wizard->Form_Unload();  // the close box again
        }
        WizardController* wizard = nullptr;
        int calls = 0;
        bool stayedOpen = false;
    };
    auto busy = std::make_shared<Busy>();
    // No records are read, so the cancel path runs from step 1 with the view that SetUp made.
    wizard = std::make_unique<WizardController>(*view, WizardController::Setup{busy, 0, "Clientes", "", own.path()});
    busy->wizard = wizard.get();
    // Two Yes answers are ready, but only the outer close shows a box.
    view->answers = {MsgAnswer::Yes, MsgAnswer::Yes};
    EXPECT_FALSE(wizard->Form_Unload());
    EXPECT_EQ(busy->calls, 1);
    // The nested Form_Unload during the cancel call returns true and asks nothing, while the outer
    // one returns false.
    EXPECT_TRUE(busy->stayedOpen);
    EXPECT_EQ(view->boxes.size(), 1u);
}

TEST_F(WizardTest, HandOffWithoutCallbackClosesWithoutQuestion) {
    writeFiveRecords();
    makeWizard("", false);
    readTo4("cinco.inf", "cinco.txt");
    wizard->Command4_Click();
    EXPECT_TRUE(wizard->Finalizado());
    EXPECT_EQ(view->closes, 1);
    // After a hand-off with no host, closing asks nothing.
    EXPECT_FALSE(wizard->Form_Unload());
    EXPECT_TRUE(view->boxes.empty());
}

TEST_F(WizardTest, TheHostMayReplaceTheRecordSet) {
    writeFiveRecords();
    readTo4("cinco.inf", "cinco.txt");
    receiver->replacement = std::make_shared<RecordSet>();
    wizard->Command4_Click();
    // The wizard keeps the set that the host put into its reference.
    EXPECT_EQ(wizard->rsTemp().get(), receiver->replacement.get());
}

TEST_F(WizardTest, HandOffOfANeverOpenedSetStillCallsAndCloses) {
    // NADA is no known format, so the set handed over holds no rows.
    own.write("mau.inf", "Formato=NADA\nnome_campo=A\n");
    own.write("d.txt", "x\n");
    readTo4("mau.inf", "d.txt");
    EXPECT_EQ(wizard->CurrentStep(), Step::Review);  // the message does not stop the step
    ASSERT_EQ(view->boxes.size(), 1u);
    EXPECT_EQ(view->boxes[0].text, "Não foi indicado nenhum formato válido no ficheiro de definições!");
    wizard->Command4_Click();
    ASSERT_EQ(receiver->calls.size(), 1u);
    // The host is called all the same, with no rows.
    EXPECT_TRUE(receiver->calls[0].rows.empty());
    EXPECT_TRUE(wizard->Finalizado());
}

// --- the review list

class ListTest : public WizardTest {
protected:
    // Rows of two or more columns; the first text of each row given.
    void fill(const std::vector<std::vector<std::string>>& rows) {
        // Built from the rows: one nome_campo per column, at least one, with each row's texts
        // joined by the pipe.
        std::string inf = "Formato=SpecialCharSeparatedValue\nSpecialCharSeparatedValue=|\nLineStart=1\n";
        std::size_t columns = 0;
        for (const auto& r : rows) columns = std::max(columns, r.size());
        for (std::size_t c = 0; c < std::max<std::size_t>(columns, 1); ++c)
            inf += "nome_campo=F" + std::to_string(c) + "\n";
        std::string data;
        for (const auto& r : rows) {
            for (std::size_t c = 0; c < r.size(); ++c) data += (c ? "|" : "") + r[c];
            data += "\n";
        }
        own.write("l.inf", inf);
        own.write("l.txt", data);
        readTo4("l.inf", "l.txt");
        ASSERT_EQ(wizard->list().itemCount(), rows.size());
        // Boxes from reading are dropped, so each test counts only its own.
        view->boxes.clear();
    }
    // The tick of each list item, top to bottom.
    std::vector<bool> marks() const {
        std::vector<bool> m;
        for (std::size_t i = 0; i < wizard->list().itemCount(); ++i) m.push_back(wizard->list().isChecked(i));
        return m;
    }
};

TEST_F(ListTest, MarkAllAndUnmarkAllLeaveTheSelection) {
    fill({{"a"}, {"b"}, {"c"}});
    view->selected = 1;
    // Command10 clears every tick and Command9 sets them all; neither moves the selection.
    wizard->Command10_Click();
    EXPECT_EQ(marks(), (std::vector<bool>{false, false, false}));
    wizard->Command9_Click();
    EXPECT_EQ(marks(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(view->selected, std::size_t{1});
    // The last change notice covers the whole list, items 0 to 2, in one range.
    EXPECT_EQ(view->changed.back(), (std::pair<std::size_t, std::size_t>{0, 2}));
}

TEST_F(ListTest, MarcarTicksFromTheSelectedRowOn) {
    fill({{"a"}, {"b"}, {"c"}, {"d"}, {"e"}});
    wizard->list().setChecked(0, false);
    wizard->Command10_Click();
    wizard->list().setChecked(0, true);
    view->selected = 2;
    // Command12 ticks from the selected row, index 2, to the end; the rows before it keep what
    // they had, 0 ticked by hand and 1 still clear.
    wizard->Command12_Click();
    EXPECT_EQ(marks(), (std::vector<bool>{true, false, true, true, true}));
}

TEST_F(ListTest, MarcarWithoutSelectionIsReportedAndChangesNothing) {
    fill({{"a"}, {"b"}});
    wizard->Command10_Click();
    wizard->Command12_Click();
    EXPECT_EQ(marks(), (std::vector<bool>{false, false}));
    ASSERT_EQ(reports.calls().size(), 1u);
    // Without a selected row, Command12 fails and the failure is reported under its own name.
    EXPECT_EQ(reports.calls()[0].procedure, "Command12_Click");
}

TEST_F(ListTest, SearchFindNextAndTheirMessages) {
    // Rows 2 and 5 match "abc" (once in a later column).
    fill({{"1", "x"}, {"2", "xxABCyy"}, {"3", "z"}, {"4", "z"}, {"abc", "z"}, {"6", "z"}, {"7", "z"}, {"8", "z"}});
    wizard->Command10_Click();
    view->selected = 3;
    view->typed = {"abc"};
    // Command11 asks for the text and searches from the top, not from the selected row 3, so the
    // first hit is row 1, matched through its second column.
    wizard->Command11_Click();
    // The view records the prompt and the title joined by a pipe.
    EXPECT_EQ(view->inputs.back(), "Digite valor a pesquisar:|Procurar Valor");
    EXPECT_EQ(view->hits, std::vector<std::size_t>{1});
    EXPECT_EQ(view->focus, "list");
    EXPECT_EQ(marks(), std::vector<bool>(8, false));  // a hit changes no mark

    std::int16_t f3 = WizardController::kKeyF3, shift = 1;  // Shift+F3 counts as F3
    wizard->ListView1_KeyDown(f3, shift);
    // F3 continues after the row of the last hit, so row 1 leads to row 4.
    EXPECT_EQ(view->hits, (std::vector<std::size_t>{1, 4}));
    wizard->ListView1_KeyDown(f3, shift);
    // Another F3 from row 4 finds nothing and says so in an information box with no title.
    ASSERT_EQ(view->boxes.size(), 1u);
    EXPECT_EQ(view->boxes[0].text, "Não foram encontrados mais registos!");
    EXPECT_EQ(view->boxes[0].icon, MsgIcon::Information);
    EXPECT_EQ(view->boxes[0].title, "");

    view->selected = 7;  // the last row: nothing, no message
    wizard->ListView1_KeyDown(f3, shift);
    EXPECT_EQ(view->boxes.size(), 1u);

    // A key other than F3 starts no search.
    std::int16_t other = 113;
    view->selected = 0;
    wizard->ListView1_KeyDown(other, shift);
    EXPECT_EQ(view->hits.size(), 2u);

    view->typed = {"nada"};
    wizard->Command11_Click();
    ASSERT_EQ(view->boxes.size(), 2u);
    EXPECT_EQ(view->boxes[1].text, "Não foram encontrados registos!");
    // The text of a failed search is kept.
    EXPECT_EQ(wizard->SearchText(), "nada");
}

TEST_F(ListTest, FindNextBeforeAnySearchOrAfterACancelledOneDoesNothing) {
    fill({{"a"}, {"a"}});
    view->selected = 0;
    std::int16_t f3 = WizardController::kKeyF3, shift = 0;
    // Before any search, F3 has nothing to look for.
    wizard->ListView1_KeyDown(f3, shift);
    view->typed = {""};
    // An empty answer counts as a cancelled search and leaves F3 with nothing to find.
    wizard->Command11_Click();
    wizard->ListView1_KeyDown(f3, shift);
    EXPECT_TRUE(view->hits.empty());
    EXPECT_TRUE(view->boxes.empty());
    EXPECT_TRUE(reports.calls().empty());
}

TEST_F(ListTest, SearchIgnoresCaseOfAccentedLetters) {
    fill({{"1", "nada"}, {"2", "INFORMAÇÃO"}});
    view->typed = {"ção"};
    wizard->Command11_Click();
    EXPECT_EQ(view->hits, std::vector<std::size_t>{1});
}

TEST_F(ListTest, EmptyListOperations) {
    own.write("vazio.inf", "Formato=DCSV\nLineStart=1\nnome_campo=A\n");
    own.write("vazio.txt", "");
    readTo4("vazio.inf", "vazio.txt");
    ASSERT_EQ(wizard->list().itemCount(), 0u);
    wizard->Command9_Click();
    wizard->Command10_Click();
    // Marking or unmarking an empty list does nothing and reports nothing.
    EXPECT_TRUE(reports.calls().empty());
    view->typed = {"x"};
    wizard->Command11_Click();
    ASSERT_EQ(view->boxes.size(), 1u);
    EXPECT_EQ(view->boxes[0].text, "Não foram encontrados registos!");
    wizard->Command12_Click();
    std::int16_t f3 = WizardController::kKeyF3, shift = 0;
    wizard->ListView1_KeyDown(f3, shift);
    EXPECT_EQ(reports.calls().size(), 2u);  // no selected row, both through the trap
}

TEST_F(ListTest, InPlaceEditingIsAlwaysRefused) {
    bool cancel = false;
    wizard->ListView1_BeforeLabelEdit(cancel);
    // Every in-place edit is cancelled: the flag always comes back true.
    EXPECT_TRUE(cancel);
}

// --- definitions files

TEST_F(WizardTest, CriarMakesAnEmptyFileAndAppendsInf) {
    wizard->Form_Load();
    view->typed = {"Clientes"};
    // Command7 asks for a name, makes an empty file with .inf appended and lists it.
    wizard->Command7_Click();
    EXPECT_EQ(view->inputs.back(), "Digite o nome do ficheiro a criar.|Novo ficheiro de Definições");
    EXPECT_TRUE(fs::exists(own.file("Clientes.inf")));
    EXPECT_EQ(fs::file_size(own.file("Clientes.inf")), 0u);
    EXPECT_EQ(view->files, std::vector<std::string>{"Clientes.inf"});
    view->typed = {"Clientes.inf"};
    wizard->Command7_Click();
    // The suffix is appended even when the name already ends in .inf.
    EXPECT_TRUE(fs::exists(own.file("Clientes.inf.inf")));
    view->typed = {""};  // cancelled
    wizard->Command7_Click();
    EXPECT_EQ(view->files.size(), 2u);
    EXPECT_TRUE(view->boxes.empty());
}

TEST_F(WizardTest, CriarRefusesNamesThatLeaveTheFolder) {
    TempFolder parent;
    makeWizard(parent.path() + "/defs");
    wizard->Form_Load();
    using namespace std::string_literals;
    // Separators of either kind, the dot names, an embedded NUL and an absolute path are each
    // refused with a stop box.
    for (const std::string& bad : {"../fora"s, "a/b"s, "."s, ".."s, "a\\b"s, "nul\0x"s, "/tmp/x"s}) {
        SCOPED_TRACE(bad);
        view->boxes.clear();
        view->typed = {bad};
        wizard->Command7_Click();
        ASSERT_EQ(view->boxes.size(), 1u);
        EXPECT_EQ(view->boxes[0].icon, MsgIcon::Stop);
        EXPECT_NE(view->boxes[0].text.find("não foi criado"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(parent.file("fora.inf")));
    // Nothing was made in the definitions folder or beside it.
    EXPECT_TRUE(fs::is_empty(parent.file("defs")));
}

TEST_F(WizardTest, CriarOnAnExistingFileAsksAndNeverEmptiesIt) {
    own.write("Clientes.inf", "Formato=DCSV\nnome_campo=A\n");
    wizard->Form_Load();
    view->typed = {"Clientes"};
    view->answers = {MsgAnswer::Yes};
    // An existing name brings a Yes/No question; Yes selects the file and leaves its content as it
    // was.
    wizard->Command7_Click();
    ASSERT_EQ(view->boxes.size(), 1u);
    EXPECT_EQ(view->boxes[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(view->boxes[0].icon, MsgIcon::Question);
    EXPECT_EQ(TempFolder::read(own.file("Clientes.inf")), "Formato=DCSV\nnome_campo=A\n");
    EXPECT_EQ(view->selectedName, "Clientes.inf");  // Yes selects it

    view->selectedName.clear();
    view->typed = {"Clientes"};
    view->answers = {MsgAnswer::No};
    // No leaves the file untouched and selects nothing.
    wizard->Command7_Click();
    EXPECT_EQ(TempFolder::read(own.file("Clientes.inf")), "Formato=DCSV\nnome_campo=A\n");
    EXPECT_EQ(view->selectedName, "");
}

TEST_F(WizardTest, ApagarAsksAndDeletes) {
    own.write("x.inf", "conteudo");
    wizard->Form_Load();
    wizard->Command5_Click();  // nothing selected: nothing, no box
    EXPECT_TRUE(view->boxes.empty());
    view->selectedName = "x.inf";
    view->answers = {MsgAnswer::No};
    wizard->Command5_Click();
    ASSERT_EQ(view->boxes.size(), 1u);
    // The question names the file and carries the wizard's caption as its title.
    EXPECT_EQ(view->boxes[0].text, "Deseja apagar o ficheiro x.inf?");
    EXPECT_EQ(view->boxes[0].title, "Importação de Clientes");
    EXPECT_TRUE(fs::exists(own.file("x.inf")));
    view->answers = {MsgAnswer::Yes};
    wizard->Command5_Click();
    EXPECT_FALSE(fs::exists(own.file("x.inf")));
    // Yes deletes the file and refreshes the list.
    EXPECT_TRUE(view->files.empty());
}

TEST_F(WizardTest, EditarOpensTheFullPathAndReportsAMissingEditor) {
    own.write("x.inf", "");
    wizard->Form_Load();
    // With nothing selected, no editor is opened.
    wizard->Command6_Click();
    EXPECT_TRUE(view->edited.empty());
    view->selectedName = "x.inf";
    wizard->Command6_Click();
    // The editor gets the full path under the definitions folder, not the bare name.
    EXPECT_EQ(view->edited, std::vector<std::string>{own.file("x.inf")});
    EXPECT_TRUE(reports.calls().empty());
    // An editor that fails to start is reported under Command6_Click.
    view->editorWorks = false;
    wizard->Command6_Click();
    ASSERT_EQ(reports.calls().size(), 1u);
    EXPECT_EQ(reports.calls()[0].procedure, "Command6_Click");
}

TEST_F(WizardTest, ProcurarCancelledEmptiesText1) {
    view->data = "/antigo.txt";
    OpenFileDialogRequest seen;
    view->dialog = [&](const OpenFileDialogRequest& r) -> std::optional<std::string> {
        seen = r;
        return std::nullopt;
    };
    // Command8 opens the file dialog with the data-file title, and a cancel empties the path
    // field.
    wizard->Command8_Click();
    EXPECT_EQ(view->data, "");
    EXPECT_EQ(seen.title, "Ficheiro com os dados a importar.");
    view->dialog = [](const OpenFileDialogRequest&) -> std::optional<std::string> { return " /novo.txt "; };
    wizard->Command8_Click();
    // A chosen path loses its surrounding spaces.
    EXPECT_EQ(view->data, "/novo.txt");
}

}  // namespace
