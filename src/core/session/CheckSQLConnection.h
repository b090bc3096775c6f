// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "session/Connection.h"

namespace quarv {

// The window the connection check may mark busy, minimize and restore.
class ReconnectWindow {
public:
    virtual ~ReconnectWindow() = default;
    virtual std::int16_t MousePointer() = 0;
    virtual void SetMousePointer(std::int16_t pointer) = 0;  // 0 default, 11 hourglass
    virtual void SetWindowState(std::int32_t state) = 0;     // 0 normal, 1 minimized
    virtual void Refresh() = 0;
};

// Message when the connection does not answer and reconnecting is not allowed.
inline constexpr const char* kConnectionNotPresent = "A ligação ao servidor SQL não está presente.";

// Checks that a connection can be used and, when allowed, re-opens it.
//
// `connection` null means this thread's shared connection, and the caller's
// pointer is set to it. Returns "" when nothing is recorded yet (before any
// SQLConnect), when the connection answered the probe, or when a reconnection
// left it open; "..." when the connection is still opening; the not-present
// message when it did not answer and `Reconnect` is false; otherwise the
// description of the last error of the reconnection (possibly ""). A
// reconnection makes up to four passes, each re-opening with the connection
// string held (240 s login timeout) and then with the other server's (10 s),
// restoring the connection's timeout afterwards. Never throws; reports
// nothing through ReportError, but tells the error reporter when a
// reconnection begins and ends unless `Quiet`.
std::string CheckSQLConnection(ReconnectWindow* TargetForm, std::shared_ptr<Connection>& connection,
                               bool AcceptOpenTransaction, bool Reconnect, bool Quiet, bool MinimizeForm);

// The steps of one check, in the order they run. Exposed with the transition
// function so that each transition can be tested on its own.
enum class CheckStep {
    Begin,           // is there a recorded master connection string?
    TakeConnection,  // the caller's connection or the shared one; still opening?
    MarkBusy,        // hourglass on the form
    Probe,           // the transaction-count query
    Judge,           // answered, or reconnect, or give up
    NotPresent,      // not answered and reconnecting not allowed
    Prepare,         // minimize, announce, long timeout, close
    PassStart,       // a pass of up to four; nothing to do when already open
    TryCurrent,      // open with the connection string held
    SwitchServer,    // the other server's string and the short timeout
    TryOther,        // open with it
    NextPass,
    Conclude,  // restore the timeout, announce the outcome, restore the window
    Finish,    // restore the pointer
    Done,
};

// What the steps so far have found.
struct CheckFacts {
    bool masterRecorded = false;
    bool connecting = false;
    bool answered = false;
    bool openTransaction = false;
    bool acceptOpenTransaction = false;
    bool reconnect = false;
    bool stateOpen = false;      // at the start of the current pass
    bool attemptFailed = false;  // the last open attempt raised an error
    int pass = 0;
};

inline constexpr int kReconnectPasses = 4;

CheckStep nextCheckStep(CheckStep step, const CheckFacts& facts);

}  // namespace quarv
