// SPDX-License-Identifier: MIT
#include "OdbcConnectionString.h"

#include <algorithm>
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

[[noreturn]] void noProvider() { throw VbError(vberr::ProviderNotFound); }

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

// Only the drivers known to read a doubled '}' inside a braced value as one
// '}' may be handed a value that holds one. FreeTDS ends the value at the first
// '}', so the rest of the value would be read as keys of their own; a driver
// not known here is treated the same way.
bool carriesClosingBrace(DriverFamily family) {
    return family == DriverFamily::MicrosoftSqlServer || family == DriverFamily::PostgreSql;
}

// The characters a value may not hold, named for the messages.
struct Refused {
    char c;
    const char* english;
    const char* portuguese;
};
constexpr Refused kNul{'\0', "a NUL character", "o carácter nulo (código 0)"};
constexpr Refused kClosingBrace{'}', "the character '}'", "o carácter '}'"};

// The message names the key and the character, never the value, which may be
// a password; the English description is for logs, the Portuguese for the user.
[[noreturn]] void refuse(std::string key, const Refused& what, std::string driver) {
    // A NUL in a key or the driver name is shown as '?': it would end the message.
    std::replace(key.begin(), key.end(), '\0', '?');
    std::replace(driver.begin(), driver.end(), '\0', '?');
    std::string english = "The connection was refused: the value of ";
    english.append(key).append(" holds ").append(what.english);
    english.append(", which cannot be handed to the driver ")
        .append(driver)
        .append(" without changing the connection.");
    std::string portuguese = "A ligação foi recusada: o valor de ";
    portuguese.append(key).append(" contém ").append(what.portuguese);
    portuguese.append(", que não pode ser entregue ao controlador ").append(driver).append(" sem alterar a ligação.");
    throw VbError(vberr::BadArguments, std::move(english), std::move(portuguese));
}

// Refuses a string in which some value could not reach the driver as it is.
// A NUL ends the string for the driver manager, so every key after it would
// be dropped silently.
void checkValues(const std::vector<ConnectionPart>& parts, DriverFamily family, const std::string& driver) {
    for (const auto& p : parts) {
        if (p.key.find(kNul.c) != std::string::npos || p.value.find(kNul.c) != std::string::npos) {
            refuse(p.key, kNul, driver);
        }
        if (!carriesClosingBrace(family) && p.value.find(kClosingBrace.c) != std::string::npos &&
            !equalsAsciiNoCase(p.key, "Driver")) {
            refuse(p.key, kClosingBrace, driver);
        }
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
    checkValues(parts, target.family, driver);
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
