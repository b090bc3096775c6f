// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OdbcConnectionString.h"

#include "session/Connection.h"

namespace quarv::odbc {

struct Link;

// A Connection over the unixODBC driver manager. The connection string is the
// OLE DB style the session writes; it is translated when opened (see
// translateConnectionString). An asynchronous open runs the connect on a worker
// thread; an open abandoned by Close() finishes on its own and is then dropped.
// Error descriptions are the driver's messages, scrubbed of the password.
class OdbcConnection : public Connection {
public:
    // `sqlServerDriver`: the driver "Provider=SQLOLEDB.1" stands for.
    explicit OdbcConnection(std::string sqlServerDriver);
    ~OdbcConnection() override;
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

    std::int32_t State() override;
    std::string ConnectionString() const override { return text_; }
    void SetConnectionString(const std::string& text) override;
    std::int32_t ConnectionTimeout() const override { return connectionTimeout_; }
    void SetConnectionTimeout(std::int32_t seconds) override { connectionTimeout_ = seconds; }
    std::int32_t CommandTimeout() const override { return commandTimeout_; }
    void SetCommandTimeout(std::int32_t seconds) override { commandTimeout_ = seconds; }
    void Open() override;
    void OpenAsync() override;
    std::optional<VbError> AsyncOpenError() const override { return asyncError_; }
    void Close() override;
    QueryRows Execute(const std::string& commandText) override;

private:
    OdbcTarget prepare();
    int loginTimeout(const OdbcTarget& target) const;
    void adopt();

    std::string sqlServerDriver_;
    std::string text_;
    std::int32_t connectionTimeout_ = 15;
    std::int32_t commandTimeout_ = 30;
    std::shared_ptr<Link> link_;  // the open connection or the attempt in progress
    std::thread worker_;          // the worker of the attempt in progress
    std::optional<VbError> asyncError_;
    std::vector<std::string> secrets_;
};

// Makes OdbcConnections. `sqlServerDriver` empty: the SQL Server driver is
// chosen from the installed ones (chooseSqlServerDriver) when first needed.
class OdbcConnectionFactory : public ConnectionFactory {
public:
    explicit OdbcConnectionFactory(std::string sqlServerDriver = {});
    std::unique_ptr<Connection> Create() override;
    // Refuses what the translation refuses for its values (VbError 3001); a
    // missing driver is left for the open to report.
    void CheckConnectionString(const std::string& connectionString) override;

private:
    std::string sqlServerDriver_;
};

// The names of the drivers the driver manager knows (odbcinst.ini).
std::vector<std::string> installedDrivers();

// Installs an OdbcConnectionFactory as the session's factory.
void installOdbcConnections(std::string sqlServerDriver = {});

// The probe question for a PostgreSQL server: 1 when a transaction was open
// before the probe, 0 otherwise, in a column named valor.
inline constexpr const char* kPostgresTranCount =
    "SELECT CASE WHEN statement_timestamp() = transaction_timestamp() THEN 0 ELSE 1 END AS valor";

}  // namespace quarv::odbc
