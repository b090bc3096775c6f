// SPDX-License-Identifier: MIT
#include "wizard/WizardController.h"

#include <filesystem>
#include <system_error>

#include "definitions/DefinitionsReader.h"
#include "errors/Trap.h"
#include "modComDlg/modComDlg.h"
#include "text/VbNumber.h"
#include "wizard/DefinitionsFolder.h"
#include "wizard/ListSearch.h"

namespace quarv {

namespace {

namespace fs = std::filesystem;

// Texts shown to the user in the window's language; the last two end a search of the review list.
constexpr std::string_view kCancelQuestion = "Deseja cancelar o processo de importação?";
constexpr std::string_view kNoRecordsFound = "Não foram encontrados registos!";
constexpr std::string_view kNoMoreRecordsFound = "Não foram encontrados mais registos!";

// The hand-off goes on past a failing step; the failure is dropped.
template <class Body>
void ignoringFailure(Body&& body) noexcept {
    // Swallows every exception, std or not, so one failing step cannot stop the steps after it.
    try {
        body();
    } catch (...) {}
}

// The host's callback, with whatever it throws turned into the component's error.
void callHost(ImportReceiver& receiver, std::shared_ptr<RecordSet>& rs, std::int32_t& flags, const std::string& path) {
    // A std::exception from the host passes through unchanged; anything else it throws becomes an
    // InternalError VbError, so the trap sees either the host's std::exception or a VbError.
    try {
        receiver.MakeImport(rs, flags, path);
    } catch (const std::exception&) {
        throw;
    } catch (...) {
        throw VbError(vberr::InternalError, "The host's MakeImport failed");
    }
}

// Raised by Marcar and by F3 when no row is current; the standard ObjectNotSet text goes with a
// Portuguese detail.
VbError noSelectedRow() {
    return VbError(vberr::ObjectNotSet, standardDescription(vberr::ObjectNotSet), "Não há nenhuma linha selecionada");
}

}  // namespace

WizardController::WizardController(WizardView& view, Setup setup) : view_(view), setup_(std::move(setup)) {}

WizardController::~WizardController() = default;

std::string WizardController::windowCaption() const { return "Importação de " + setup_.Descrit; }

std::string WizardController::definitionsFolder() const {
    return quarv::definitionsFolder(setup_.ownFolder, setup_.Folder);
}

std::string WizardController::definitionsPath(const std::string& name) const {
    return quarv::definitionsPath(setup_.ownFolder, setup_.Folder, name);
}

// Creates the set lazily and returns a reference to the member itself, so callers such as
// Run_Lista and callReceiver can replace the whole set.
std::shared_ptr<RecordSet>& WizardController::rsTemp() {
    if (!rsTemp_) rsTemp_ = std::make_shared<RecordSet>();
    return rsTemp_;
}

// --- loading, steps, closing

void WizardController::Form_Load() {
    // Resets to the first step and makes sure the definitions folder exists before listing it; a
    // folder that cannot be created ends the load with PathNotFound.
    runTrapped(wizardSite("Form_Load"), [&] {
        step_ = kFirstStep;
        view_.setSubtitle(setup_.Descrit);
        view_.setCaption(windowCaption());
        const std::string dir = definitionsFolder();
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) {
            // A relative folder lives below the base, which (under the user's
            // data folder) may not exist yet either.
            const bool relative = setup_.Folder.empty() || setup_.Folder.front() != '/';
            // For a relative Folder such as "defs", a missing ownFolder is created with all its
            // parents first, because create_directory below makes only the last level.
            if (relative && !fs::is_directory(setup_.ownFolder, ec)) fs::create_directories(setup_.ownFolder, ec);
            // Fails when nothing was created or an error code was set; the code's message, when
            // there is one, is added after the path.
            if (!fs::create_directory(dir, ec) || ec) {
                throw detailedError(vberr::PathNotFound, dir + (ec ? " (" + ec.message() + ")" : std::string()));
            }
        }
        // The list is filled only once the folder is sure to exist; the font routine, when set,
        // runs last.
        refreshFileList();
        if (fontRoutine) fontRoutine();
    });
}

bool WizardController::Form_Unload() {
    // Starts as true so that the window stays open when the trap catches an error in here.
    bool cancel = true;
    runTrapped(wizardSite("Form_Unload"), [&] {
        if (finalizado_) {
            cancel = false;
            return;
        }
        if (hostCallRunning_) return;  // the host is at work: no (further) cancelling now
        if (view_.messageBox(kCancelQuestion, MsgButtons::YesNo, MsgIcon::Question, windowCaption()) != MsgAnswer::Yes)
            return;
        // The set handed over on cancel is a fresh empty one, not what the reading built; flags 0
        // and an empty path go with it.
        rsTemp_ = std::make_shared<RecordSet>();
        if (setup_.ReturnObject) {
            std::int32_t zero = 0;
            // A host that fails on the cancel call is reported, and the window
            // closes all the same: the user has answered Yes.
            runTrapped(wizardSite("Form_Unload"), [&] { callReceiver(rsTemp_, zero, std::string()); });
        }
        cancel = false;
    });
    return cancel;
}

void WizardController::Command1_Click() {
    runTrapped(wizardSite("Command1_Click"), [&] { view_.closeForm(); });
}

// Applies the step's row from controlsFor to the three buttons after the frame is shown; only
// Anterior needs special handling, on the step where it is disabled.
void WizardController::moveTo(Step step) {
    step_ = step;
    const StepControls c = controlsFor(step_);
    view_.showStep(step_);
    view_.setButtonEnabled(WizardButton::Seguinte, c.seguinteEnabled);
    view_.setButtonEnabled(WizardButton::Continuar, c.continuarEnabled);
    if (c.anteriorEnabled) {
        view_.setButtonEnabled(WizardButton::Anterior, true);
    } else {
        // The focus leaves the button before it is disabled.
        view_.focusButton(WizardButton::Seguinte);
        view_.setButtonEnabled(WizardButton::Anterior, false);
    }
}

// Next is refused while the host's call runs. Run_Defs checks and stores the current step's input,
// and a false result keeps the wizard on its step.
void WizardController::next() {
    if (hostCallRunning_) return;
    std::int32_t frame = static_cast<std::int32_t>(step_);
    if (!Run_Defs(frame)) return;
    const auto to = transition(step_, NavEvent::Next);
    if (!to) return;
    moveTo(*to);
    // Arriving at Review with the preview box unchecked skips the list and hands off at once
    // through Continuar's handler.
    if (step_ == Step::Review && !view_.previewChecked()) Command4_Click();
}

void WizardController::Command3_Click() {
    runTrapped(wizardSite("Command3_Click"), [&] { next(); });
}

void WizardController::File1_DblClick() {
    runTrapped(wizardSite("File1_DblClick"), [&] { next(); });
}

void WizardController::Command2_Click() {
    runTrapped(wizardSite("Command2_Click"), [&] {
        if (hostCallRunning_) return;
        // From Intro there is no Back step, so the call changes nothing there.
        const auto to = transition(step_, NavEvent::Back);
        if (to) moveTo(*to);
    });
}

bool WizardController::Text2_Validate() {
    bool cancel = false;
    runTrapped(wizardSite("Text2_Validate"), [&] {
        // A start line that is not numeric keeps the focus in the box; an error in the check lets
        // the focus go, as cancel stays false.
        if (!IsNumeric(view_.startLine())) cancel = true;
    });
    return cancel;
}

void WizardController::Label19_DblClick() { view_.showDeleteButton(); }

// --- reading

bool WizardController::Run_Defs(std::int32_t& Frame) {
    // True only when the step's input is accepted: step 1 always, step 2 with a file selected,
    // step 3 with a data path. Empty input and step 4 give false.
    bool result = false;
    runTrapped(wizardSite("Run_Defs"), [&] {
        switch (Frame) {
        case 1: result = true; break;
        case 2: {
            const std::string selected = view_.selectedFile();
            if (selected.empty()) return;
            definitionsFile_ = selected;
            StepPresets presets;
            // What was read before an error is applied all the same, as
            // the boxes are set line by line.
            struct Apply {
                WizardView& view;
                StepPresets& p;
                // Runs when the case block is left, normally or by a throw, so presets read before
                // a failure still reach the boxes before the trap reports it; result then stays
                // false.
                ~Apply() {
                    if (p.LineStart) view.setStartLine(*p.LineStart);
                    if (p.Preview) view.setPreviewChecked(*p.Preview);
                }
            } apply{view_, presets};
            readStepPresets(definitionsPath(definitionsFile_), presets);
            result = true;
            break;
        }
        case 3: {
            const std::string path = view_.dataPath();
            if (path.empty()) return;
            dataFile_ = path;
            // result is set before the reading, so a reading that fails (reported by the trap)
            // still lets next() move on to Review.
            result = true;
            Run_Lista();
            break;
        }
        default: break;
        }
    });
    return result;
}

void WizardController::Run_Lista() {
    // The reading gets the view for dialogs and progress, a fresh error reporter per request and
    // the setup's format table; it fills rsTemp and the review list.
    const ReadingServices services{.dialogs = view_,
                                   .progress = view_.progressFactory(),
                                   .reporters = [] { return createErrorReporter(); },
                                   .formats = setup_.formats};
    // The view is told before and after, as the reading rebuilds the list's columns and rows.
    view_.beginListReset();
    quarv::Run_Lista(reading_, definitionsPath(definitionsFile_), definitionsFile_, dataFile_, view_.startLine(),
                     services, rsTemp(), list_);
    view_.endListReset();
}

// --- definitions file management

void WizardController::refreshFileList(std::string_view select) {
    const auto names = listDefinitionsFiles(definitionsFolder());
    // With no name given, the current selection is kept, but only when it is still in the new
    // listing; otherwise nothing is selected. After Criar, "a.inf" is selected when present.
    std::string keep = select.empty() ? view_.selectedFile() : std::string(select);
    bool present = false;
    for (const auto& n : names) present = present || n == keep;
    view_.setFileList(names, present ? keep : std::string());
}

void WizardController::Command7_Click() {
    runTrapped(wizardSite("Command7_Click"), [&] {
        const std::string answer = view_.inputBox("Digite o nome do ficheiro a criar.", "Novo ficheiro de Definições");
        // An empty answer, nothing typed or the box cancelled, creates nothing.
        if (answer.empty()) return;
        if (const char* why = refusedNewName(answer)) {
            view_.messageBox(std::string("O ficheiro de definições não foi criado. ") + why, MsgButtons::Ok,
                             MsgIcon::Stop, windowCaption());
            return;
        }
        const std::string name = answer + ".inf";
        const std::string path = definitionsPath(name);
        std::error_code ec;
        // symlink_status counts a dangling link as an existing name; a failed exclusive create is
        // handled the same way as an existing file.
        const bool exists = fs::symlink_status(path, ec).type() != fs::file_type::not_found;
        if (exists || !createEmptyFileExclusive(path)) {
            // An existing file is never emptied; the user may pick it in the list instead.
            const auto answerExisting =
                view_.messageBox("O ficheiro " + name + " já existe e não foi alterado. Deseja selecioná-lo na lista?",
                                 MsgButtons::YesNo, MsgIcon::Question, windowCaption());
            if (answerExisting == MsgAnswer::Yes) refreshFileList(name);
            return;
        }
        refreshFileList();
    });
}

void WizardController::Command6_Click() {
    runTrapped(wizardSite("Command6_Click"), [&] {
        const std::string selected = view_.selectedFile();
        if (selected.empty()) return;
        const std::string path = definitionsPath(selected);
        // openInEditor returns without waiting for the editor; false means no editor started,
        // reported as FileNotFound.
        if (!view_.openInEditor(path))
            throw VbError(vberr::FileNotFound, "No text editor could be started for " + path);
    });
}

void WizardController::Command5_Click() {
    runTrapped(wizardSite("Command5_Click"), [&] {
        const std::string selected = view_.selectedFile();
        if (selected.empty()) return;
        if (view_.messageBox("Deseja apagar o ficheiro " + selected + "?", MsgButtons::YesNo, MsgIcon::Question,
                             windowCaption()) != MsgAnswer::Yes)
            return;
        const std::string path = definitionsPath(selected);
        std::error_code ec;
        // remove returns false with no error code when the file was already gone (FileNotFound);
        // an error code means it could not be removed (PermissionDenied), whatever the cause.
        if (!fs::remove(path, ec)) {
            const std::int32_t number = ec ? vberr::PermissionDenied : vberr::FileNotFound;
            throw VbError(number, standardDescription(number) + ": " + path + (ec ? " (" + ec.message() + ")" : ""));
        }
        refreshFileList();
    });
}

void WizardController::Command8_Click() {
    runTrapped(wizardSite("Command8_Click"), [&] {
        // Whatever OpenFileName returns goes straight into the data path box.
        view_.setDataPath(
            OpenFileName("", "Ficheiro com os dados a importar.", "Todos os Ficheiros", "*.*", view_.openFileDialog()));
    });
}

// --- review list

void WizardController::notifyChecks(std::size_t first) {
    // Reports rows first..n-1; nothing is reported when first is past the end, an empty list
    // included.
    const std::size_t n = list_.itemCount();
    if (first < n) view_.listChecksChanged(first, n - 1);
}

void WizardController::Command9_Click() {
    runTrapped(wizardSite("Command9_Click"), [&] {
        list_.setAllChecked(true);
        notifyChecks(0);
    });
}

void WizardController::Command10_Click() {
    runTrapped(wizardSite("Command10_Click"), [&] {
        list_.setAllChecked(false);
        notifyChecks(0);
    });
}

void WizardController::Command12_Click() {
    runTrapped(wizardSite("Command12_Click"), [&] {
        const auto selected = view_.selectedRow();
        if (!selected) throw noSelectedRow();
        // Checks the selected row and every row below it; the view is told about that same range.
        list_.setCheckedFrom(*selected, true);
        notifyChecks(*selected);
    });
}

std::optional<std::size_t> WizardController::findFrom(std::size_t start) const {
    // The needle is built once per call, and cells are tested row by row, columns left to right;
    // the first row with any matching cell wins.
    const CaseInsensitiveNeedle needle(searchText_);
    const std::size_t rows = list_.itemCount();
    const std::size_t columns = list_.columnCount();
    for (std::size_t row = start; row < rows; ++row) {
        for (std::size_t column = 0; column < columns; ++column) {
            if (needle.foundIn(list_.text(row, column))) return row;
        }
    }
    return std::nullopt;
}

void WizardController::Command11_Click() {
    runTrapped(wizardSite("Command11_Click"), [&] {
        // The answer is stored before the empty test, so cancelling the box also clears the text
        // F3 searches for.
        searchText_ = view_.inputBox("Digite valor a pesquisar:", "Procurar Valor");
        if (searchText_.empty()) return;
        if (const auto hit = findFrom(0)) {
            view_.showListHit(*hit);
            return;
        }
        view_.messageBox(kNoRecordsFound, MsgButtons::Ok, MsgIcon::Information, "");
    });
}

void WizardController::ListView1_KeyDown(std::int16_t& KeyCode, std::int16_t& Shift) {
    (void)Shift;  // Shift, Ctrl and Alt with F3 count as F3
    runTrapped(wizardSite("ListView1_KeyDown"), [&] {
        // F3 works only after a search with non-empty text.
        if (searchText_.empty() || KeyCode != kKeyF3) return;
        const auto selected = view_.selectedRow();
        if (!selected) throw noSelectedRow();
        // The search goes on from the row after the selected one; on the last row, F3 ends with no
        // message.
        const std::size_t start = *selected + 1;
        if (start >= list_.itemCount()) return;
        if (const auto hit = findFrom(start)) {
            view_.showListHit(*hit);
            return;
        }
        view_.messageBox(kNoMoreRecordsFound, MsgButtons::Ok, MsgIcon::Information, "");
    });
}

void WizardController::ListView1_BeforeLabelEdit(bool& Cancel) {
    // Item labels can never be edited: every edit is cancelled.
    runTrapped(wizardSite("ListView1_BeforeLabelEdit"), [&] { Cancel = true; });
}

// --- hand-off

void WizardController::callReceiver(std::shared_ptr<RecordSet>& rs, std::int32_t& flags, const std::string& path) {
    // The host gets its own pointer copy, and rs takes the argument back only when MakeImport
    // returns normally. Done clears hostCallRunning_ on every exit, a throw included.
    std::shared_ptr<RecordSet> argument = rs;
    hostCallRunning_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{hostCallRunning_};
    callHost(*setup_.ReturnObject, argument, flags, path);
    rs = std::move(argument);
}

void WizardController::Command4_Click() {
    runTrapped(wizardSite("Command4_Click"), [&] {
        // A host's call (the cancel one) is running: no hand-off on top of it,
        // as no closing and no stepping.
        if (hostCallRunning_ || finalizado_) return;
        // Continuar is disabled before anything else, so a second click cannot start the hand-off
        // again; a view failure here is ignored.
        ignoringFailure([&] { view_.setButtonEnabled(WizardButton::Continuar, false); });
        if (setup_.ReturnObject) {
            std::shared_ptr<RecordSet>& rs = rsTemp();
            // MoveFirst then MoveLast leaves the set on its last record, where the walk below
            // starts.
            ignoringFailure([&] { rs->MoveFirst(); });
            ignoringFailure([&] { rs->MoveLast(); });
            const std::size_t n = rs->RecordCount();
            // From the last row to the first, so that a deletion never moves
            // the rows still to be visited: row i of the list is the record the
            // walk stands on. The count bounds the walk on a set that cannot move.
            for (std::size_t i = n; i >= 1 && !rs->IsBOF(); --i) {
                // With three records checked [yes, no, yes]: i=3 keeps record 3 and steps back;
                // i=2 deletes record 2 and steps back to record 1; i=1 keeps it, and MovePrevious
                // reaches BOF. If isChecked fails, the record is kept.
                bool keep = true;
                ignoringFailure([&] { keep = list_.isChecked(i - 1); });
                if (!keep) ignoringFailure([&] { rs->Delete(); });
                ignoringFailure([&] { rs->MovePrevious(); });
            }
            ignoringFailure([&] { rs->MoveFirst(); });
            // The rows left no longer line up with the list's items; the list
            // is emptied so that a repaint while the host works shows nothing wrong.
            ignoringFailure([&] {
                view_.beginListReset();
                list_.bind(nullptr);
                list_.clearColumns();
                view_.endListReset();
            });
            // The host receives the full path of the chosen definitions file.
            const std::string path = definitionsPath(definitionsFile_);
            // The host's failure is reported; the wizard closes all the same.
            runTrapped(wizardSite("Command4_Click"), [&] { callReceiver(rs, setup_.Flags, path); });
        }
        // Set before closeForm, so Form_Unload lets the window close without asking.
        finalizado_ = true;
        view_.closeForm();
    });
}

}  // namespace quarv
