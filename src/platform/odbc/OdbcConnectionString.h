// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarv::odbc {

// What a driver understands, as far as the translation differs.
enum class DriverFamily {
    MicrosoftSqlServer,  // "ODBC Driver 18 for SQL Server" and its kin
    FreeTds,
    PostgreSql,
    Other,
};

DriverFamily driverFamily(std::string_view driverName);

// The SQL Server driver among the installed ones: Microsoft's newest known
// ("ODBC Driver 18 for SQL Server", then 17), else FreeTDS; "" when none.
std::string chooseSqlServerDriver(const std::vector<std::string>& installedDrivers);

// A value written into an ODBC connection string: as it is, or in braces
// (closing braces doubled) when it holds ';', '=', a brace or blanks at an end.
std::string odbcValue(std::string_view value);
// A value always in braces, closing braces doubled.
std::string bracedValue(std::string_view value);

// An OLE DB style connection string turned into what the ODBC driver manager
// takes.
struct OdbcTarget {
    std::string connectionString;
    std::optional<int> loginTimeout;  // seconds, from "Connect Timeout"
    DriverFamily family = DriverFamily::Other;
    std::vector<std::string> secrets;  // the password as it appears in either string
};

// Translates: "Provider=SQLOLEDB.1" (or "SQLOLEDB") selects `sqlServerDriver`;
// "Driver=" names a driver directly; Data Source → Server (host,port → Server
// and Port for FreeTDS and PostgreSQL), Initial Catalog → Database, User ID →
// UID, Password → PWD, Encrypt → the driver's own key, Connect Timeout → the
// login timeout; Persist Security Info is dropped; other keys pass through.
// Throws VbError 3706 for another provider or no driver at all, and VbError
// 3001 for a malformed string or a value the driver could not read as one
// value: a NUL in any value, or a '}' for a driver other than Microsoft's and
// psqlODBC (FreeTDS ends a braced value at the first '}'). That message is in
// Portuguese and names the key and the character, never the value.
OdbcTarget translateConnectionString(std::string_view oledb, const std::string& sqlServerDriver);

}  // namespace quarv::odbc
