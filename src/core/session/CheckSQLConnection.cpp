// SPDX-License-Identifier: MIT
#include "session/CheckSQLConnection.h"

#include <charconv>
#include <optional>

#include "errors/ErrorReporter.h"
#include "modEncriptSerial/modEncriptSerial.h"
#include "session/ConnectionString.h"
#include "session/Session.h"

namespace quarv {

// Each case picks the next step from the facts that the step just run has recorded. With no master
// connection string the check ends at once. A connection that is still connecting ends it as well.
// An unanswered probe leads to reconnecting only when asked, and otherwise to NotPresent. The
// reconnect loop tries the current server, then the other one, and repeats until an attempt opens
// or the pass count exceeds kReconnectPasses.
CheckStep nextCheckStep(CheckStep step, const CheckFacts& f) {
    switch (step) {
    case CheckStep::Begin: return f.masterRecorded ? CheckStep::TakeConnection : CheckStep::Done;
    case CheckStep::TakeConnection: return f.connecting ? CheckStep::Done : CheckStep::MarkBusy;
    case CheckStep::MarkBusy: return CheckStep::Probe;
    case CheckStep::Probe: return CheckStep::Judge;
    case CheckStep::Judge:
        // openTransaction can only be true after an answered probe, so both tests lead to Finish.
        if (f.acceptOpenTransaction && f.openTransaction) return CheckStep::Finish;
        if (f.answered) return CheckStep::Finish;
        return f.reconnect ? CheckStep::Prepare : CheckStep::NotPresent;
    case CheckStep::NotPresent: return CheckStep::Finish;
    case CheckStep::Prepare: return CheckStep::PassStart;
    case CheckStep::PassStart:
        // Passes count from 1, as set by prepare(), and the loop stops once past kReconnectPasses
        // whatever the state.
        if (f.pass > kReconnectPasses) return CheckStep::Conclude;
        // A connection that is already open is not reopened; the pass is only counted.
        return f.stateOpen ? CheckStep::NextPass : CheckStep::TryCurrent;
    case CheckStep::TryCurrent: return f.attemptFailed ? CheckStep::SwitchServer : CheckStep::Conclude;
    case CheckStep::SwitchServer: return CheckStep::TryOther;
    case CheckStep::TryOther: return f.attemptFailed ? CheckStep::NextPass : CheckStep::Conclude;
    case CheckStep::NextPass: return CheckStep::PassStart;
    case CheckStep::Conclude: return CheckStep::Finish;
    case CheckStep::Finish: return CheckStep::Done;
    // Done maps to itself so that run() needs to test for it alone.
    case CheckStep::Done: return CheckStep::Done;
    }
    return CheckStep::Done;
}

namespace {

// The probe returns the open-transaction count as the column "valor", which probe() reads back by
// that name.
constexpr const char* kProbe = "SELECT @@TRANCOUNT as valor";
constexpr std::int16_t kHourglass = 11;
constexpr std::int32_t kFirstTimeout = 240;
constexpr std::int32_t kOtherServerTimeout = 10;

// A whole number greater than 0; other texts (a fraction too) are tested by value.
bool greaterThanZero(const std::string& text) {
    double value = 0;
    const char* first = text.data();
    while (first != text.data() + text.size() && *first == ' ') ++first;
    // Leading spaces are skipped because from_chars takes none, and text after the number is
    // ignored. "1", " 0.5" and "3x" are true, while "0", "-3" and "abc" are false.
    const auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
    return ec == std::errc() && end != first && value > 0;
}

// One run of the check. Statements run in one of two modes, as the check
// switches from trapping errors to carrying on past them: `trapOn_` true, an
// error ends the check through onTrappedError(); false, a failing statement
// is skipped and its error kept in `lastError_` until cleared.
class CheckRun {
public:
    // connection_ binds to the caller's pointer, so a connection made in TakeConnection is handed
    // back through it, and the run must end before that pointer does.
    CheckRun(ReconnectWindow* form, std::shared_ptr<Connection>& connection, bool acceptOpenTransaction, bool reconnect,
             bool quiet, bool minimizeForm)
        : form_(form), connection_(connection), quiet_(quiet), minimizeForm_(minimizeForm) {
        facts_.acceptOpenTransaction = acceptOpenTransaction;
        facts_.reconnect = reconnect;
    }

    // Each step acts first, and then the transition reads the facts it just set. While trapOn_ is
    // still true, until probe() or prepare() clears it, a failing step ends the check at once with
    // the error's text and skips Finish. After that, the error is kept and the walk goes on.
    std::string run() {
        CheckStep step = CheckStep::Begin;
        while (step != CheckStep::Done) {
            try {
                act(step);
            } catch (const std::exception& e) {
                if (trapOn_) {
                    onTrappedError(e);
                    return result_;
                }
                keep(e);
            }
            step = nextCheckStep(step, facts_);
        }
        return result_;
    }

private:
    void act(CheckStep step) {
        switch (step) {
        // An empty master string leaves the result empty and the check ends.
        case CheckStep::Begin: facts_.masterRecorded = !connectionRecord().strSQLMasterConnString.empty(); break;
        case CheckStep::TakeConnection:
            if (!connection_) connection_ = SqlServer();
            facts_.connecting = connection_->State() == adStateConnecting;
            // "..." reports that a connection attempt is already under way, and the walk then ends
            // without marking the form busy.
            if (facts_.connecting) result_ = "...";
            break;
        case CheckStep::MarkBusy:
            if (form_) {
                // The pointer is saved only when there is a form, which is the only case in which
                // Finish restores it.
                savedPointer_ = form_->MousePointer();
                form_->SetMousePointer(kHourglass);
            }
            break;
        case CheckStep::Probe: probe(); break;
        case CheckStep::Judge: break;
        case CheckStep::NotPresent: result_ = kConnectionNotPresent; break;
        case CheckStep::Prepare: prepare(); break;
        case CheckStep::PassStart: facts_.stateOpen = stateOrClosed(connection_.get()) == adStateOpen; break;
        case CheckStep::TryCurrent:
        case CheckStep::TryOther:
            // Each attempt starts with no error, so attemptFailed and conclude() reflect only the
            // latest attempt.
            lastError_.reset();
            lastError_ = openAsyncAndWait(*connection_);
            facts_.attemptFailed = lastError_.has_value();
            break;
        case CheckStep::SwitchServer: switchServer(); break;
        case CheckStep::NextPass: ++facts_.pass; break;
        case CheckStep::Conclude: conclude(); break;
        case CheckStep::Finish:
            // savedPointer_ is set only when form_ was non-null, so form_ is usable here.
            if (savedPointer_) form_->SetMousePointer(*savedPointer_);
            lastError_.reset();
            break;
        case CheckStep::Done: break;
        }
    }

    // A closed connection counts as no answer, and nothing is run. From here on, errors are kept
    // rather than trapped. An answer with no rows still counts as answered, with no open
    // transaction.
    void probe() {
        if (connection_->State() != adStateOpen) {
            facts_.answered = false;
            return;
        }
        trapOn_ = false;
        lastError_.reset();
        try {
            const QueryRows rows = connection_->Execute(kProbe);
            facts_.answered = true;
            if (!rows.Empty()) {
                const auto& valor = rows.Value(0, "valor");
                // A missing or non-numeric "valor" counts as no open transaction.
                facts_.openTransaction = valor && greaterThanZero(*valor);
            }
        } catch (const std::exception& e) {
            keep(e);
            facts_.answered = false;
        }
    }

    // Each call runs through carryOn so that one failure does not stop the rest. savedTimeout_
    // stays empty when the timeout cannot be read, and conclude() then leaves the timeout as it
    // is. The first attempt gets the longer kFirstTimeout.
    void prepare() {
        trapOn_ = false;
        if (minimizeForm_ && form_) {
            carryOn([&] { form_->Refresh(); });
            carryOn([&] { form_->SetWindowState(1); });
        }
        lastError_.reset();
        notify(&ErrorReporter::BeginReconnect, form_);
        carryOn([&] { savedTimeout_ = connection_->ConnectionTimeout(); });
        carryOn([&] { connection_->Close(); });
        carryOn([&] { connection_->SetConnectionTimeout(kFirstTimeout); });
        // nextCheckStep compares this count against kReconnectPasses.
        facts_.pass = 1;
    }

    // The connection is pointed at the other stored server string, decoded by DencriptSerial, with
    // the short kOtherServerTimeout for that try.
    void switchServer() {
        const ConnectionRecord& rec = connectionRecord();
        carryOn([&] { connection_->Close(); });
        carryOn([&] {
            // Always the server SQLConnect did not choose.
            connection_->SetConnectionString(
                DencriptSerial(rec.bSQLSecondaryInUse ? rec.strSQLMasterConnString : rec.strSQLSecondaryConnString));
        });
        carryOn([&] { connection_->SetConnectionTimeout(kOtherServerTimeout); });
    }

    // The outcome rests on the connection state, not on the last error. An open connection clears
    // the result, while a closed one returns the latest kept error's scrubbed text, or the empty
    // text when none was kept.
    void conclude() {
        if (savedTimeout_) carryOn([&] { connection_->SetConnectionTimeout(*savedTimeout_); });
        notify(&ErrorReporter::EndReconnect, form_);
        if (stateOrClosed(connection_.get()) != adStateOpen) {
            notify(&ErrorReporter::ReconnectFailed, form_);
            // Errors from openAsyncAndWait reach lastError_ without passing through keep(), so
            // they are scrubbed here.
            result_ = lastError_ ? scrubbed(lastError_->description()) : std::string();
        } else {
            notify(&ErrorReporter::ReconnectSucceeded, form_);
            result_.clear();
        }
        // The form's window state and drawing are restored unless the check runs quiet.
        if (!quiet_ && form_) {
            carryOn([&] { form_->SetWindowState(0); });
            carryOn([&] { form_->Refresh(); });
        }
    }

    // A trapped error resets the pointer to 0 rather than to the saved one, and the end notice
    // goes out without the form.
    void onTrappedError(const std::exception& e) {
        result_ = scrubbed(describe(e));
        if (form_) carryOn([&] { form_->SetMousePointer(0); });
        notify(&ErrorReporter::EndReconnect, nullptr);
    }

    // The body runs in place, and any std::exception it throws is kept while the caller carries
    // on.
    template <class Body>
    void carryOn(Body&& body) {
        try {
            body();
        } catch (const std::exception& e) {
            keep(e);
        }
    }

    // Each kept error replaces the one before it. Exceptions other than VbError are recorded as
    // InternalError with their what() text.
    void keep(const std::exception& e) { lastError_ = VbError(errorNumber(e), scrubbed(describe(e))); }

    static std::int32_t errorNumber(const std::exception& e) {
        const auto* vb = dynamic_cast<const VbError*>(&e);
        return vb ? vb->number() : vberr::InternalError;
    }

    static std::string describe(const std::exception& e) {
        const auto* vb = dynamic_cast<const VbError*>(&e);
        return vb ? vb->description() : std::string(e.what());
    }

    // Drivers already keep passwords out of their messages; this is the last guard.
    static std::string scrubbed(std::string message) {
        const ConnectionRecord& rec = connectionRecord();
        // With no stored password there is nothing to remove.
        if (rec.strSQLConnPassword.empty()) return message;
        // Both the stored form and the DencriptSerial-decoded form of the password are cut from
        // the message.
        return scrubSecrets(std::move(message), {rec.strSQLConnPassword, DencriptSerial(rec.strSQLConnPassword)});
    }

    // One reporter for the whole check, made at its first use; none when Quiet.
    void notify(void (ErrorReporter::*call)(void*), void* form) {
        // A null reporter is asked for again at the next notice, and any exception from creating
        // or calling it is swallowed.
        if (quiet_) return;
        try {
            if (!reporter_) reporter_ = createErrorReporter();
            if (reporter_) ((*reporter_).*call)(form);
        } catch (const std::exception&) {
            // A failing reporter must not change the outcome of the check.
        }
    }

    ReconnectWindow* form_;
    std::shared_ptr<Connection>& connection_;
    bool quiet_;
    bool minimizeForm_;
    CheckFacts facts_;
    bool trapOn_ = true;
    std::string result_;
    std::optional<std::int16_t> savedPointer_;
    std::optional<std::int32_t> savedTimeout_;
    std::optional<VbError> lastError_;
    std::unique_ptr<ErrorReporter> reporter_;
};

}  // namespace

// The result is empty when there is nothing to check, when the server answered or when a reconnect
// succeeded. It is "..." while a connection is under way, kConnectionNotPresent when the server is
// gone and no reconnect was asked for, and otherwise a scrubbed error text.
std::string CheckSQLConnection(ReconnectWindow* TargetForm, std::shared_ptr<Connection>& connection,
                               bool AcceptOpenTransaction, bool Reconnect, bool Quiet, bool MinimizeForm) {
    try {
        return CheckRun(TargetForm, connection, AcceptOpenTransaction, Reconnect, Quiet, MinimizeForm).run();
    } catch (const std::exception&) {
        // Only running out of memory gets here; the result still reports a failure.
        return standardDescription(vberr::OutOfMemory);
    }
}

}  // namespace quarv
