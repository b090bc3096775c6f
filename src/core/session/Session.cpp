// SPDX-License-Identifier: MIT
#include "session/Session.h"

#include "hooks/ProcessHook.h"

#include <chrono>
#include <thread>

namespace quarv {

namespace {

// Being thread_local, each thread has its own record and shared connection, made and reset
// independently.
thread_local ConnectionRecord tRecord;
thread_local std::shared_ptr<Connection> tSqlServer;

// The function-local static is built on first use, so the hook exists before any caller sets it,
// whatever the initialization order.
ProcessHook<std::shared_ptr<ConnectionFactory>>& connectionFactory() {
    static ProcessHook<std::shared_ptr<ConnectionFactory>> hook;
    return hook;
}

ProcessHook<std::function<void()>>& yieldHook() {
    static ProcessHook<std::function<void()>> hook;
    return hook;
}

VbError asVbError(const std::exception& e) {
    // A VbError keeps its number and texts; any other exception becomes InternalError with its
    // what() text.
    if (const auto* vb = dynamic_cast<const VbError*>(&e)) return *vb;
    return VbError(vberr::InternalError, e.what());
}

}  // namespace

ConnectionRecord& connectionRecord() { return tRecord; }

void setConnectionFactory(std::shared_ptr<ConnectionFactory> factory) {
    (void)connectionFactory().set(std::move(factory));
}

std::shared_ptr<ConnectionFactory> currentConnectionFactory() { return connectionFactory().get(); }

std::unique_ptr<Connection> createConnection() {
    auto factory = currentConnectionFactory();
    if (!factory) throw VbError(vberr::InternalError, "No database driver is installed");
    auto connection = factory->Create();
    if (!connection) throw VbError(vberr::InternalError, "The database driver made no connection");
    return connection;
}

void checkConnectionString(const std::string& connectionString) {
    if (auto factory = currentConnectionFactory()) factory->CheckConnectionString(connectionString);
}

std::shared_ptr<Connection> SqlServer() {
    // A failed creation throws and leaves tSqlServer null, so the next call tries again.
    if (!tSqlServer) tSqlServer = createConnection();
    return tSqlServer;
}

void resetSession() {
    // Close throws on a closed connection, so it is called only when the state is not closed;
    // stateOrClosed keeps a failing State() from stopping the reset.
    if (tSqlServer && stateOrClosed(tSqlServer.get()) != adStateClosed) {
        try {
            tSqlServer->Close();
        } catch (const std::exception&) {
            // Closing is best effort: the connection is dropped either way.
        }
    }
    tSqlServer.reset();
    // With the record back to its defaults, bSQLConnected is false and the next SQLConnect records
    // everything afresh.
    tRecord = ConnectionRecord{};
}

void setYieldHook(std::function<void()> hook) { (void)yieldHook().set(std::move(hook)); }

std::function<void()> currentYieldHook() { return yieldHook().get(); }

void yieldToEventLoop() {
    // The hook is taken as a copy before the call, so replacing it during the call does not affect
    // the running one.
    if (const std::function<void()> hook = yieldHook().get()) {
        hook();
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::int32_t stateOrClosed(Connection* connection) noexcept {
    if (!connection) return adStateClosed;
    try {
        return connection->State();
    } catch (const std::exception&) {
        return adStateClosed;
    }
}

std::optional<VbError> openAsyncAndWait(Connection& connection) {
    try {
        connection.OpenAsync();
        while (connection.State() == adStateConnecting) yieldToEventLoop();
        // This is read only after the state has left connecting, once the attempt has ended.
        return connection.AsyncOpenError();
    } catch (const std::exception& e) {
        return asVbError(e);
    }
}

}  // namespace quarv
