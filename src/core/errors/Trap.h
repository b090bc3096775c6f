// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "errors/VbError.h"

namespace quarv {

// Where a trapped error is reported from: the five texts of a report minus the message.
struct TrapSite {
    std::string_view source;
    std::string_view component;
    std::string_view module;
    std::string_view procedure;
};

// How the message text of a report is made.
enum class TrapMessage {
    Description,  // the error's description as it is
    Composed,     // "Error Number = N | Description = D"; blank descriptions are not reported
};

inline TrapSite wizardSite(std::string_view procedure) {
    return {"MakeImport", "MakeImport", "frmWizard", procedure};
}
inline TrapSite generalSite(std::string_view procedure) {
    return {"MakeImport", "MakeImport", "General", procedure};
}
inline TrapSite sqlConnectSite() { return {"Quarv Software", "Quarv Software", "SQLConnect", "SQLConnect"}; }
inline TrapSite comDlgSite(std::string_view procedure) {
    return {"Common Dialogs", "Common Dialogs", "modComDlg", procedure};
}
inline TrapSite encriptSite(std::string_view procedure) {
    return {"EncriptSerial", "EncriptSerial", "modEncriptSerial", procedure};
}

// "Error Number = 5 | Description = x".
std::string composedMessage(std::int32_t number, std::string_view description);

// Hands one trapped error to a new ErrorReporter, following the rules every
// trap shares: numbers 0 and 3709 are dropped; with TrapMessage::Composed a
// description that is blank once spaces are trimmed is dropped too. Never
// throws: a reporter that cannot be created or fails is noted on standard error.
void reportTrapped(const TrapSite& site, std::int32_t number, std::string_view description,
                   TrapMessage style = TrapMessage::Description) noexcept;

// Runs `body` under a trap: an error it raises is reported at `site` and the
// call returns false, so the caller carries on. Returns true when `body` ended normally.
template <class Body>
bool runTrapped(const TrapSite& site, Body&& body, TrapMessage style = TrapMessage::Description) {
    try {
        body();
        return true;
    } catch (const VbError& e) {
        reportTrapped(site, e.number(), e.description(), style);
    } catch (const std::bad_alloc&) {
        reportTrapped(site, vberr::OutOfMemory, standardDescription(vberr::OutOfMemory), style);
    } catch (const std::exception& e) {
        reportTrapped(site, vberr::InternalError, e.what(), style);
    }
    return false;
}

}  // namespace quarv
