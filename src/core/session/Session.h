// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "errors/VbError.h"
#include "session/Connection.h"

namespace quarv {

// The connection record: what SQLConnect learnt, one copy per thread.
// SQLConnect is its only writer. Connection strings and passwords are held
// scrambled (EncriptSerial).
struct ConnectionRecord {
    bool bSQLConnected = false;
    std::string strSQLPersistSecurityInfo;
    std::string strSQLConnUser;
    std::string strSQLConnPassword;
    std::string strSQLInitialCatalog;
    std::string strSQLDataSource;
    std::string strSQLDataSourceSecondary;
    bool bSQLSecondaryInUse = false;
    std::string strSQLMasterConnString;
    std::string strSQLSecondaryConnString;
};

// This thread's record.
ConnectionRecord& connectionRecord();

// Installs the factory of every connection the session makes (process-wide);
// the platform layer installs the ODBC one, tests a scripted fake.
void setConnectionFactory(std::shared_ptr<ConnectionFactory> factory);
std::shared_ptr<ConnectionFactory> currentConnectionFactory();

// A new connection from the installed factory; throws VbError when there is
// no factory or it makes nothing.
std::unique_ptr<Connection> createConnection();

// Asks the installed factory (if any) whether `connectionString` can be used
// as written; throws its VbError otherwise.
void checkConnectionString(const std::string& connectionString);

// This thread's shared connection, made on first use (closed, with an empty
// connection string). Throws VbError when it cannot be made.
std::shared_ptr<Connection> SqlServer();

// Forgets this thread's record and shared connection (closing it), as if the
// thread had never used the session. For hosts that restart and for tests.
void resetSession();

// The yield between two polls of a connection that is opening: under Qt the
// window layer installs one that processes pending events; the batch command
// has no event loop, and the default only pauses a millisecond so that the
// wait does not spin a processor.
void setYieldHook(std::function<void()> hook);
std::function<void()> currentYieldHook();
void yieldToEventLoop();

// Starts an asynchronous open of `connection` with the connection string it
// holds and waits while it is connecting, yielding between polls. Returns the
// error the attempt raised (starting it, polling it, or its end), if any.
std::optional<VbError> openAsyncAndWait(Connection& connection);

// The state of a connection for a decision that must not fail: a missing
// connection or one whose state cannot be read counts as closed.
std::int32_t stateOrClosed(Connection* connection) noexcept;

}  // namespace quarv
