// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include <quarv/ErrorReporter.h>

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

inline TrapSite wizardSite(std::string_view procedure) { return {"MakeImport", "MakeImport", "frmWizard", procedure}; }
inline TrapSite generalSite(std::string_view procedure) { return {"MakeImport", "MakeImport", "General", procedure}; }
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
// The same with the text shown to the user given; an empty one is made by userMessage().
void reportTrapped(const TrapSite& site, std::int32_t number, std::string_view description, std::string_view userText,
                   TrapMessage style = TrapMessage::Description) noexcept;
// The same through `reporters`, which makes the reporter; an empty one reports nothing.
void reportTrapped(const ErrorReporterFactory& reporters, const TrapSite& site, std::int32_t number,
                   std::string_view description, std::string_view userText,
                   TrapMessage style = TrapMessage::Description) noexcept;
inline void reportTrapped(const TrapSite& site, const VbError& e,
                          TrapMessage style = TrapMessage::Description) noexcept {
    reportTrapped(site, e.number(), e.description(), e.userText(), style);
}

// The error a trap is handing to a reporter right now: a reporter that shows
// errors to the user takes the number and the user's text from here, since the
// message it receives is the English one kept for logs and hosts. Set on the
// reporting thread for the length of the ReportError call only; nullptr otherwise.
struct TrappedError {
    std::int32_t number;
    std::string_view description;  // English, as in the message
    std::string_view userText;     // Portuguese, with the detail (path, line, cell)
};
const TrappedError* errorBeingReported() noexcept;

// Runs `body` under a trap: an error it raises is reported at `site` and the
// call returns false, so the caller carries on. Returns true when `body` ended normally.
template <class Body>
bool runTrapped(const TrapSite& site, Body&& body, TrapMessage style = TrapMessage::Description) {
    try {
        body();
        return true;
    } catch (const VbError& e) {
        reportTrapped(site, e, style);
    } catch (const std::bad_alloc&) {
        reportTrapped(site, vberr::OutOfMemory, standardDescription(vberr::OutOfMemory), style);
    } catch (const std::exception& e) {
        reportTrapped(site, vberr::InternalError, e.what(), style);
    }
    return false;
}

}  // namespace quarv
