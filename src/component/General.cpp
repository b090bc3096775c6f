// SPDX-License-Identifier: MIT
#include <quarv/General.h>
#include <quarv/Version.h>

#include <QApplication>
#include <QPointer>

#include "ConfinedWorkbook.h"
#include "Platform.h"
#include "QtFontForm.h"
#include "SessionServices.h"
#include "errors/Trap.h"
#include "frmWizard.h"
#include "session/SQLConnect.h"
#include "wizard/DefinitionsFolder.h"

namespace quarv {

// Per-General state. A QPointer becomes null once the form it tracks is destroyed, so wizardOpen()
// notices a wizard that has deleted itself. The definitions base stays empty until
// setDefinitionsBase is called.
struct General::Impl {
    QPointer<qt::frmWizard> last;
    std::string definitionsBase;
};

General::General() : impl_(std::make_unique<Impl>()) {}

bool General::SQLConnect(const std::string& User, const std::string& Password, const std::string& cnUser,
                         const std::string& cnPassword, const std::string& cnInitialCatalog,
                         const std::string& cnDataSource, const std::string& cnDataSourceSecondary,
                         std::int32_t Flags) {
    // Wiring comes first so that the ODBC connections and the event-loop yield exist before the
    // connection is attempted; anything the host installed stays as it is.
    connectSessionToPlatform();
    return ::quarv::SQLConnect(User, Password, cnUser, cnPassword, cnInitialCatalog, cnDataSource,
                               cnDataSourceSecondary, Flags);
}

General::~General() = default;

void General::Build(std::shared_ptr<ImportReceiver> ReturnObject, std::int32_t Flags, std::string Caption,
                    std::string Folder) {
    // The whole body runs through runTrapped, so per the header an exception here goes to the
    // ErrorReporter and Build simply returns.
    runTrapped(generalSite("Build"), [&] {
        connectSessionToPlatform();
        // The by-value parameters are moved into the setup together with the definitions base,
        // which is resolved afresh on each Build.
        WizardController::Setup setup{std::move(ReturnObject), Flags, std::move(Caption), std::move(Folder),
                                      definitionsBase()};
        // Workbooks are parsed in the confined sheet reader, linked here.
        setup.formats.setReader(format::Excel, confinedWorkbookReader());
        // Allocated with new and never deleted here; per the header, each wizard deletes itself
        // when closed.
        auto* form = new qt::frmWizard(std::move(setup));
        // Only the latest form is tracked, so earlier wizards that are still open do not affect
        // wizardOpen().
        impl_->last = form;
        // The form's font from the host's configuration, at the end of its Form_Load.
        form->controller().fontRoutine = [form] { qt::applyConfiguredFont(*form); };
        // Modeless and owned by no host window, but opened over the window the user works in.
        form->placeCentredOver(QApplication::activeWindow());
        form->load();
        form->show();
    });
}

// The no-op deleter wraps the host's object without owning it. A null pointer is passed on as an
// empty shared_ptr rather than one that holds null and a deleter.
void General::Build(ImportReceiver* ReturnObject, std::int32_t Flags, std::string Caption, std::string Folder) {
    // Not owned: the host keeps it alive.
    std::shared_ptr<ImportReceiver> borrowed(ReturnObject, [](ImportReceiver*) {});
    Build(ReturnObject ? std::move(borrowed) : nullptr, Flags, std::move(Caption), std::move(Folder));
}

void General::Build(std::nullptr_t, std::int32_t Flags, std::string Caption, std::string Folder) {
    // Forwards an empty pointer, which behaves the same as a null receiver.
    Build(std::shared_ptr<ImportReceiver>(), Flags, std::move(Caption), std::move(Folder));
}

bool General::wizardOpen() const { return !impl_->last.isNull(); }

void General::setDefinitionsBase(std::string folder) { impl_->definitionsBase = std::move(folder); }

// Computed on each call from the stored base and the component's own folder, so a later
// setDefinitionsBase affects only the wizards built after it.
std::string General::definitionsBase() const { return definitionsBaseFor(impl_->definitionsBase, qt::ownFolder()); }

int libraryVersion() noexcept { return QUARV_MAKEIMPORT_VERSION; }

const char* libraryVersionString() noexcept { return QUARV_MAKEIMPORT_VERSION_STRING; }

}  // namespace quarv
