// SPDX-License-Identifier: MIT
#include "session/SQLConnect.h"

#include <memory>
#include <vector>

#include "errors/Trap.h"
#include "modEncriptSerial/modEncriptSerial.h"
#include "session/ConnectionString.h"
#include "session/Session.h"

namespace quarv {

namespace {

// Which server the trial connections found.
enum class Choice { None = 0, Primary = 1, Alternative = 2 };

// The two passwords, scrambled and plain: none of them may reach a report.
std::vector<std::string> passwordsOf(const std::string& password, const std::string& cnPassword) {
    // Both the scrambled and the unscrambled forms are listed, so whichever form a message holds
    // is masked.
    return {password, cnPassword, DencriptSerial(password), DencriptSerial(cnPassword)};
}

// Runs `body` under the SQLConnect trap; the reported description is
// scrubbed of the passwords, unscrambled only when there is an error to scrub.
template <class Body>
bool trapped(const std::string& password, const std::string& cnPassword, Body&& body) {
    // Any VbError or other std::exception leaving body is rethrown as a VbError with scrubbed
    // texts (a VbError keeps its number), so the trap sees only the scrubbed copy.
    return runTrapped(sqlConnectSite(), [&] {
        try {
            body();
        } catch (const VbError& e) {
            const auto secrets = passwordsOf(password, cnPassword);
            throw VbError(e.number(), scrubSecrets(e.description(), secrets), scrubSecrets(e.userText(), secrets));
        } catch (const std::bad_alloc&) {
            // bad_alloc passes through unchanged, since building the scrubbed copies would itself
            // need memory.
            throw;
        } catch (const std::exception& e) {
            throw VbError(vberr::InternalError, scrubSecrets(e.what(), passwordsOf(password, cnPassword)));
        }
    });
}

// Continue-on-error: a failing call is skipped.
template <class Body>
void ignoringErrors(Body&& body) noexcept {
    // Only std::exception is swallowed; because the function is noexcept, anything else thrown
    // ends the program.
    try {
        body();
    } catch (const std::exception&) {}
}

// A trial connection opening asynchronously with `connectionString`; null
// when it could not even be made.
std::unique_ptr<Connection> startTrial(const std::string& connectionString) {
    std::unique_ptr<Connection> trial;
    // A failure leaves trial null if creation failed; otherwise it is a connection that may not be
    // connecting, which the wait reads as not connecting.
    ignoringErrors([&] {
        trial = createConnection();
        trial->SetConnectionString(connectionString);
        trial->OpenAsync();
    });
    return trial;
}

void closeQuietly(std::unique_ptr<Connection>& connection) {
    // Close errors are ignored (Close throws on an already closed connection), and the pointer is
    // released either way.
    if (connection) ignoringErrors([&] { connection->Close(); });
    connection.reset();
}

// Waits until one trial is open or neither is still connecting.
void waitForTrials(Connection* a, Connection* b) {
    // A null trial reads as closed. Example: the primary still connecting while the alternative
    // has already failed keeps the loop waiting until the primary opens or fails.
    for (;;) {
        const auto sa = stateOrClosed(a);
        const auto sb = stateOrClosed(b);
        // Whichever trial opens first ends the wait; the choice below prefers the primary only if
        // it is already open at that moment.
        if (sa == adStateOpen || sb == adStateOpen) return;
        if (sa != adStateConnecting && sb != adStateConnecting) return;
        // Yield errors are ignored so that a failing hook cannot break the wait.
        ignoringErrors(yieldToEventLoop);
    }
}

// Unlike stateOrClosed, this lets a State() error escape, so the error is reported under the trap
// of the choice.
std::int32_t trappedState(Connection* c) { return c ? c->State() : adStateClosed; }

}  // namespace

bool SQLConnect(const std::string& User, const std::string& Password, const std::string& cnUser,
                const std::string& cnPassword, const std::string& cnInitialCatalog, const std::string& cnDataSource,
                const std::string& cnDataSourceSecondary, std::int32_t Flags) {
    (void)Flags;
    // The record belongs to this thread, so each thread logs in and keeps its strings separately.
    ConnectionRecord& rec = connectionRecord();

    bool alreadyOpen = false;
    const bool recorded = trapped(Password, cnPassword, [&] {
        // Because bSQLConnected is tested first, SqlServer(), which may create the shared
        // connection, is reached here only after an earlier successful login.
        if (rec.bSQLConnected && SqlServer()->State() == adStateOpen) {
            alreadyOpen = true;
            return;
        }
        rec.strSQLPersistSecurityInfo = "False";
        rec.strSQLConnUser = cnUser;
        rec.strSQLConnPassword = cnPassword;
        rec.strSQLInitialCatalog = cnInitialCatalog;
        rec.strSQLDataSource = cnDataSource;
        // A secondary equal to the primary is dropped, so no second trial is started for the same
        // server.
        rec.strSQLDataSourceSecondary = cnDataSourceSecondary == cnDataSource ? std::string() : cnDataSourceSecondary;
        rec.bSQLSecondaryInUse = false;
        // The component's password is unscrambled only to build the strings, which are scrambled
        // again before they are stored.
        const std::string ownPassword = DencriptSerial(rec.strSQLConnPassword);
        rec.strSQLMasterConnString =
            EncriptSerial(sqlServerConnectionString(rec.strSQLPersistSecurityInfo, rec.strSQLConnUser, ownPassword,
                                                    rec.strSQLInitialCatalog, rec.strSQLDataSource));
        rec.strSQLSecondaryConnString =
            EncriptSerial(sqlServerConnectionString(rec.strSQLPersistSecurityInfo, rec.strSQLConnUser, ownPassword,
                                                    rec.strSQLInitialCatalog, rec.strSQLDataSourceSecondary));
        // A credential the driver could not take as written is refused here,
        // under the trap, so the report says why instead of a silent failure
        // of the trial and login connections below.
        const std::string userPassword = DencriptSerial(Password);
        // Each server a trial may reach is checked with both the component's and the user's
        // credentials, so a refusal is reported before any connection is attempted.
        std::vector<std::string> servers{rec.strSQLDataSource};
        if (!rec.strSQLDataSourceSecondary.empty()) servers.push_back(rec.strSQLDataSourceSecondary);
        for (const auto& server : servers) {
            checkConnectionString(sqlServerConnectionString(rec.strSQLPersistSecurityInfo, rec.strSQLConnUser,
                                                            ownPassword, rec.strSQLInitialCatalog, server));
            checkConnectionString(sqlServerConnectionString(rec.strSQLPersistSecurityInfo, User, userPassword,
                                                            rec.strSQLInitialCatalog, server));
        }
    });
    if (!recorded) return false;
    if (alreadyOpen) return true;

    // Both trials start before the wait, so the two servers are tried at the same time.
    std::unique_ptr<Connection> a = startTrial(DencriptSerial(rec.strSQLMasterConnString));
    std::unique_ptr<Connection> b;
    if (!rec.strSQLDataSourceSecondary.empty()) b = startTrial(DencriptSerial(rec.strSQLSecondaryConnString));
    waitForTrials(a.get(), b.get());

    Choice choice = Choice::None;
    // The states are read under the trap so that a failing State() is reported; the trials are
    // closed below whatever happened.
    const bool chosen = trapped(Password, cnPassword, [&] {
        if (trappedState(a.get()) == adStateOpen) {
            choice = Choice::Primary;
        } else if (trappedState(b.get()) == adStateOpen) {
            choice = Choice::Alternative;
        }
    });
    closeQuietly(a);
    closeQuietly(b);
    if (!chosen || choice == Choice::None) return false;

    const std::string server = choice == Choice::Primary ? rec.strSQLDataSource : rec.strSQLDataSourceSecondary;
    const std::string userPassword = DencriptSerial(Password);

    bool result = false;
    std::unique_ptr<Connection> login;
    std::optional<VbError> refused;
    // The login uses the end user's credentials on the chosen server only to test them; it is
    // closed at the end whatever the outcome.
    try {
        login = createConnection();
        login->SetConnectionString(sqlServerConnectionString(rec.strSQLPersistSecurityInfo, User, userPassword,
                                                             rec.strSQLInitialCatalog, server));
        // openAsyncAndWait returns the attempt's error instead of throwing it; the catches cover
        // creating the connection and setting its string.
        refused = openAsyncAndWait(*login);
    } catch (const VbError& e) {
        refused = e;
    } catch (const std::exception& e) {
        refused = VbError(vberr::InternalError, e.what());
    }
    if (!refused) {
        // The choice of server is recorded before the shared open and kept even if that open
        // fails.
        rec.bSQLSecondaryInUse = choice == Choice::Alternative;
        // The shared connection uses the component's own stored string, not the user's
        // credentials.
        ignoringErrors([&] {
            auto shared = SqlServer();
            shared->SetConnectionString(
                DencriptSerial(rec.bSQLSecondaryInUse ? rec.strSQLSecondaryConnString : rec.strSQLMasterConnString));
            shared->Open();
        });
        rec.bSQLConnected = true;
        result = true;
    }
    // The login connection is closed on both paths; only the shared connection stays open.
    closeQuietly(login);
    return result;
}

}  // namespace quarv
