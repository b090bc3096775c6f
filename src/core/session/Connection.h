// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/VbError.h"

namespace quarv {

// Connection states, as database connections report them.
enum ConnectionStateValue : std::int32_t {
    adStateClosed = 0,
    adStateOpen = 1,
    adStateConnecting = 2,
};

// The rows a command returned: column names and, per row, one value per
// column; a null value (nullopt) is distinct from the empty text.
class QueryRows {
public:
    QueryRows() = default;
    QueryRows(std::vector<std::string> columns, std::vector<std::vector<std::optional<std::string>>> rows);

    const std::vector<std::string>& Columns() const { return columns_; }
    std::size_t RowCount() const { return rows_.size(); }
    bool Empty() const { return rows_.empty(); }
    // The index of a column by name, letter case ignored (ASCII).
    std::optional<std::size_t> ColumnIndex(std::string_view name) const;
    // The value of a column of a row; throws VbError 3265 when there is no such column.
    const std::optional<std::string>& Value(std::size_t row, std::string_view column) const;

private:
    std::vector<std::string> columns_;
    std::vector<std::vector<std::optional<std::string>>> rows_;
};

// One database connection. Errors are raised as VbError with the driver's
// message, never holding a password.
//
// An asynchronous open returns at once with the state reading
// adStateConnecting; the state turns to adStateOpen, or to adStateClosed with
// AsyncOpenError() set, when the attempt ends.
class Connection {
public:
    virtual ~Connection() = default;

    virtual std::int32_t State() = 0;

    virtual std::string ConnectionString() const = 0;
    virtual void SetConnectionString(const std::string& text) = 0;

    // Seconds an open may take (login timeout); the connection string's
    // "Connect Timeout" takes precedence when it has one.
    virtual std::int32_t ConnectionTimeout() const = 0;
    virtual void SetConnectionTimeout(std::int32_t seconds) = 0;
    // Seconds a command may take; 0 waits without limit.
    virtual std::int32_t CommandTimeout() const = 0;
    virtual void SetCommandTimeout(std::int32_t seconds) = 0;

    // Opens with the connection string held; returns when open, throws otherwise.
    virtual void Open() = 0;
    // Starts an open with the connection string held. Throws only when the
    // attempt cannot even start (already open, empty string).
    virtual void OpenAsync() = 0;
    // The error that ended the last asynchronous open, once it has ended.
    virtual std::optional<VbError> AsyncOpenError() const = 0;
    // Closes an open connection or abandons an open in progress; throws VbError
    // 3704 when it is already closed.
    virtual void Close() = 0;

    // Runs a command and returns the rows of its first result (none for a
    // command without one). Throws VbError 3709 when the connection is not open.
    virtual QueryRows Execute(const std::string& commandText) = 0;
};

// Makes new, closed connections: the trial and login connections and the
// shared connection of each thread.
class ConnectionFactory {
public:
    virtual ~ConnectionFactory() = default;
    virtual std::unique_ptr<Connection> Create() = 0;
    // Throws VbError when a connection made here could not hand
    // `connectionString` to the database as written: a value the driver would
    // read as something else. The default takes every string.
    virtual void CheckConnectionString(const std::string& connectionString) { (void)connectionString; }
};

}  // namespace quarv
