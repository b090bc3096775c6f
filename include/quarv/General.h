// SPDX-License-Identifier: MIT
/// @file
/// @brief General, the component's entry point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <quarv/Export.h>
#include <quarv/ImportReceiver.h>
#include <quarv/RecordSet.h>

namespace quarv {

/// The component's entry point. A host creates one General and calls Build for
/// every import it offers; a QApplication must exist, and everything runs on
/// the thread that calls Build.
class QUARV_API General {
public:
    /// Wires the component to this platform once per process: the ODBC
    /// connections, Qt's event loop while a connection opens, the configured
    /// font of the wizard. (The scrambling routines need no General.)
    General();
    ~General();
    General(const General&) = delete;
    General& operator=(const General&) = delete;

    /// Checks the end user's login on the first reachable of two SQL Server
    /// servers and opens the component's shared connection with its own login;
    /// the wizard reads its screen font over that connection. Both passwords
    /// arrive scrambled on this machine with EncriptSerial (<quarv/EncriptSerial.h>)
    /// or `quarv-import --scramble`.
    /// True when the login succeeded, or the shared connection was already open
    /// from an earlier call; false when neither server answered, the login was
    /// refused or an error occurred (reported to the installed ErrorReporter).
    /// Runs on the calling thread and processes its pending events while it waits.
    bool SQLConnect(const std::string& User, const std::string& Password, const std::string& cnUser,
                    const std::string& cnPassword, const std::string& cnInitialCatalog, const std::string& cnDataSource,
                    const std::string& cnDataSourceSecondary = {}, std::int32_t Flags = 0);

    /// Opens a new import wizard, modeless and without an owner window, and
    /// returns at once; wizards opened earlier stay open. Each wizard deletes
    /// itself when closed.
    ///
    /// @param ReturnObject receives the accepted records (or the cancel call);
    ///        may be null. General keeps it alive as long as the wizard needs it.
    /// @param Flags handed back unchanged in MakeImport.
    /// @param Caption what is imported: shown in the header and the window
    ///        title ("Importação de " + Caption).
    /// @param Folder the definitions folder: used as it is when absolute, else
    ///        below the base folder (see definitionsBase()); created when missing.
    ///
    /// An error is reported to the installed ErrorReporter and Build returns.
    void Build(std::shared_ptr<ImportReceiver> ReturnObject = nullptr, std::int32_t Flags = 0, std::string Caption = {},
               std::string Folder = {});
    /// The same with a receiver the host keeps alive until the wizard has closed.
    void Build(ImportReceiver* ReturnObject, std::int32_t Flags = 0, std::string Caption = {}, std::string Folder = {});
    /// The same without a receiver.
    void Build(std::nullptr_t, std::int32_t Flags = 0, std::string Caption = {}, std::string Folder = {});

    /// Whether the wizard opened by the latest Build is still open.
    bool wizardOpen() const;

    /// Sets the base folder of relative definitions folders for the wizards
    /// Build opens from now on; "" (the default) lets definitionsBase() choose.
    void setDefinitionsBase(std::string folder);

    /// The base folder a relative `Folder` of Build is created below, the first
    /// of: the folder given to setDefinitionsBase; $QUARV_DEFINITIONS_BASE (an
    /// absolute path); the folder of the library file itself, when this user
    /// may write there and it is not a system folder (below /usr, /lib, /bin,
    /// /sbin or /etc) — a component shipped in a host application's own folder;
    /// $XDG_DATA_HOME/quarv, else ~/.local/share/quarv.
    std::string definitionsBase() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quarv
