// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "quarv/ImportReceiver.h"
#include "quarv/RecordSet.h"

namespace quarv {

// The component's entry point. A host creates one General and calls Build for
// every import it offers; a QApplication must exist, and everything runs on
// the thread that calls Build.
class General {
public:
    General();
    ~General();
    General(const General&) = delete;
    General& operator=(const General&) = delete;

    // Opens a new import wizard, modeless and without an owner window, and
    // returns at once; wizards opened earlier stay open. Each wizard deletes
    // itself when closed.
    //
    //   ReturnObject  receives the accepted records (or the cancel call); may be null.
    //                 General keeps it alive as long as the wizard needs it.
    //   Flags         handed back unchanged in MakeImport.
    //   Caption       what is imported: shown in the header and the window title
    //                 ("Importação de " + Caption).
    //   Folder        the definitions folder: below the component's own folder,
    //                 or used as it is when absolute; created when missing.
    //
    // An error is reported to the installed ErrorReporter and Build returns.
    void Build(std::shared_ptr<ImportReceiver> ReturnObject = nullptr, std::int32_t Flags = 0,
               std::string Caption = {}, std::string Folder = {});
    // The same with a receiver the host keeps alive until the wizard has closed.
    void Build(ImportReceiver* ReturnObject, std::int32_t Flags = 0, std::string Caption = {},
               std::string Folder = {});
    void Build(std::nullptr_t, std::int32_t Flags = 0, std::string Caption = {}, std::string Folder = {});

    // Whether the wizard opened by the latest Build is still open.
    bool wizardOpen() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quarv
