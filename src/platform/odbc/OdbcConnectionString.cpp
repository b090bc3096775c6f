// SPDX-License-Identifier: MIT
#include "OdbcConnectionString.h"

#include <charconv>

#include "errors/VbError.h"
#include "session/ConnectionString.h"

namespace quarv::odbc {

namespace {

bool containsNoCase(std::string_view text, std::string_view word) {
    if (word.size() > text.size()) return false;
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
        if (equalsAsciiNoCase(text.substr(i, word.size()), word)) return true;
    }
    return false;
}

bool isAny(std::string_view key, std::initializer_list<std::string_view> names) {
    for (auto n : names) {
        if (equalsAsciiNoCase(key, n)) return true;
    }
    return false;
}

bool yes(std::string_view value) {
    return isAny(value, {"yes", "true", "1", "mandatory", "strict", "require", "required"});
}

// "{name}" → "name" (a doubled closing brace inside stands for one).
std::string unbraced(const std::string& value) {
    if (value.size() < 2 || value.front() != '{' || value.back() != '}') return value;
    std::string out;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        out += value[i];
        if (value[i] == '}' && value[i + 1] == '}') ++i;
    }
    return out;
}

[[noreturn]] void noProvider() {
    throw VbError(vberr::ProviderNotFound);
}

void add(std::string& out, std::string_view key, std::string_view value) {
    out += key;
    out += '=';
    out += odbcValue(value);
    out += ';';
}

// "host,port" → host and port for drivers that take them apart.
void addServer(std::string& out, DriverFamily family, std::string_view server) {
    if (family == DriverFamily::FreeTds || family == DriverFamily::PostgreSql) {
        std::string_view host = server;
        if (host.substr(0, 4) == "tcp:") host.remove_prefix(4);
        const auto comma = host.rfind(',');
        if (comma != std::string_view::npos) {
            add(out, "Server", host.substr(0, comma));
            add(out, "Port", host.substr(comma + 1));
            return;
        }
        add(out, "Server", host);
        return;
    }
    add(out, "Server", server);
}

void addEncrypt(std::string& out, DriverFamily family, std::string_view value) {
    const bool on = yes(value);
    switch (family) {
    case DriverFamily::FreeTds: add(out, "Encryption", on ? "require" : "request"); break;
    case DriverFamily::PostgreSql: add(out, "SSLMode", on ? "require" : "prefer"); break;
    case DriverFamily::MicrosoftSqlServer:
    case DriverFamily::Other: add(out, "Encrypt", on ? "yes" : "no"); break;
    }
}

}  // namespace

DriverFamily driverFamily(std::string_view name) {
    if (containsNoCase(name, "FreeTDS")) return DriverFamily::FreeTds;
    if (containsNoCase(name, "PostgreSQL")) return DriverFamily::PostgreSql;
    if (containsNoCase(name, "SQL Server")) return DriverFamily::MicrosoftSqlServer;
    return DriverFamily::Other;
}

std::string chooseSqlServerDriver(const std::vector<std::string>& installed) {
    for (const char* preferred : {"ODBC Driver 18 for SQL Server", "ODBC Driver 17 for SQL Server", "FreeTDS"}) {
        for (const auto& name : installed) {
            if (name == preferred) return name;
        }
    }
    return {};
}

std::string odbcValue(std::string_view value) {
    const bool braces = value.find_first_of(";={}") != std::string_view::npos ||
                        (!value.empty() && (value.front() == ' ' || value.back() == ' '));
    return braces ? bracedValue(value) : std::string(value);
}

std::string bracedValue(std::string_view value) {
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}') out += '}';
    }
    out += '}';
    return out;
}

OdbcTarget translateConnectionString(std::string_view oledb, const std::string& sqlServerDriver) {
    const auto parts = parseOledbConnectionString(oledb);

    // The driver first: it decides how the other keys are written.
    std::string driver;
    for (const auto& p : parts) {
        if (equalsAsciiNoCase(p.key, "Provider")) {
            if (!isAny(p.value, {"SQLOLEDB", "SQLOLEDB.1"})) noProvider();
            driver = sqlServerDriver;
        } else if (equalsAsciiNoCase(p.key, "Driver")) {
            driver = unbraced(p.value);
        }
    }
    if (driver.empty()) noProvider();

    OdbcTarget target;
    target.family = driverFamily(driver);
    std::string& out = target.connectionString;
    // Driver names hold blanks; braces are the usual form.
    out += "Driver=" + bracedValue(driver) + ";";
    for (const auto& p : parts) {
        const std::string& k = p.key;
        if (isAny(k, {"Provider", "Driver", "Persist Security Info"})) continue;
        if (isAny(k, {"Data Source", "Server", "Address", "Addr"})) {
            addServer(out, target.family, p.value);
        } else if (isAny(k, {"Initial Catalog", "Database"})) {
            add(out, "Database", p.value);
        } else if (isAny(k, {"User ID", "UID", "User"})) {
            add(out, "UID", p.value);
        } else if (isAny(k, {"Password", "PWD"})) {
            add(out, "PWD", p.value);
            if (!p.value.empty()) {
                target.secrets.push_back(p.value);
                target.secrets.push_back(odbcValue(p.value));
                target.secrets.push_back(oledbValue(p.value));
            }
        } else if (equalsAsciiNoCase(k, "Encrypt")) {
            addEncrypt(out, target.family, p.value);
        } else if (isAny(k, {"Connect Timeout", "Connection Timeout"})) {
            int seconds = 0;
            const auto* end = p.value.data() + p.value.size();
            const auto [ptr, ec] = std::from_chars(p.value.data(), end, seconds);
            if (ec != std::errc() || ptr != end || seconds < 0) {
                throw VbError(vberr::BadArguments);
            }
            target.loginTimeout = seconds;
        } else {
            add(out, k, p.value);
        }
    }
    if (!out.empty() && out.back() == ';') out.pop_back();
    return target;
}

}  // namespace quarv::odbc
