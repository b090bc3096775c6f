// SPDX-License-Identifier: MIT
#include "OdbcConnection.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "OdbcConnectionString.h"
#include "session/ConnectionString.h"
#include "session/Session.h"
#include "text/Unicode.h"

namespace quarv::odbc {

namespace {

// The login timeout in seconds, used when neither the connection string nor ConnectionTimeout
// gives a positive value.
constexpr int kDefaultLoginTimeout = 15;
// 64u << 20 is 67,108,864; Execute compares its running count of UTF-16 units against it.
constexpr std::size_t kMaxResultBytes = 64u << 20;  // a bound on what one command may return
// Execute swaps this probe text for kPostgresTranCount on a PostgreSQL connection; any other text
// is run as given.
constexpr const char* kSqlServerProbe = "SELECT @@TRANCOUNT as valor";

// ---- text between UTF-8 and the driver manager's UTF-16

std::vector<SQLWCHAR> toWide(std::string_view s) {
    // Decodes UTF-8 by its lead byte and emits UTF-16 ending in 0, as SQL_NTS needs. A byte that
    // starts no sequence, or a sequence cut off by the end of the text, gives U+FFFD and advances
    // one byte.
    std::vector<SQLWCHAR> out;
    out.reserve(s.size() + 1);
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0 && i + 1 < s.size()) {
            cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
            len = 2;
        } else if ((b & 0xF0) == 0xE0 && i + 2 < s.size()) {
            cp = ((b & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
            len = 3;
        } else if ((b & 0xF8) == 0xF0 && i + 3 < s.size()) {
            cp = ((b & 0x07u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12) |
                 ((static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6) | (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
            len = 4;
        }
        i += len;
        // Code points above U+FFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
        // giving 0xD83D then 0xDE00. 'é' (C3 A9) comes out of the two-byte branch as 0xE9.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<SQLWCHAR>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<SQLWCHAR>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<SQLWCHAR>(cp));
        }
    }
    out.push_back(0);
    return out;
}

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
void appendWide(std::string& out, const SQLWCHAR* w, std::size_t n) {
    Utf16ToUtf8 decoder(out);
    for (std::size_t i = 0; i < n; ++i) decoder.unit(w[i]);
    decoder.finish();
}

// ---- handles

SQLHENV environment() {
    // One environment for the process, never freed: connections finishing on
    // worker threads may outlive everything else.
    static SQLHENV env = [] {
        // Built once, on first use, under C++'s thread-safe initialisation of statics; ODBC 3
        // behaviour is requested before any connection uses the environment.
        SQLHENV h = SQL_NULL_HENV;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h))) return SQLHENV(SQL_NULL_HENV);
        SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        return h;
    }();
    // A failed allocation is kept as a null handle, so every later call throws the same error.
    if (env == SQL_NULL_HENV) throw VbError(vberr::ProviderError, "The ODBC driver manager could not be initialised");
    return env;
}

// The diagnostic records of a handle, "[state] message" joined by "; ".
std::string diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    std::string out;
    // At most eight records are read; the loop stops at the first index for which the driver has
    // no record.
    for (SQLSMALLINT i = 1; i <= 8; ++i) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR text[1024] = {};
        SQLSMALLINT len = 0;
        const SQLRETURN rc = SQLGetDiagRecW(type, handle, i, state, &native, text, 1024, &len);
        if (!SQL_SUCCEEDED(rc)) break;
        if (!out.empty()) out += "; ";
        out += '[';
        // SQLSTATE is five characters; the message is capped at 1023 units, the buffer less its
        // terminator.
        appendWide(out, state, 5);
        out += "] ";
        appendWide(out, text, static_cast<std::size_t>(std::min<SQLSMALLINT>(len, 1023)));
    }
    return out.empty() ? std::string("The ODBC driver reported an error without a message") : out;
}

// The driver "Provider=SQLOLEDB.1" stands for: the one configured, else the
// best installed one.
std::string driverFor(const std::string& configured) {
    return configured.empty() ? chooseSqlServerDriver(installedDrivers()) : configured;
}

// Frees the statement handle on every way out of Execute, including the throws from fail.
struct Statement {
    SQLHSTMT h = SQL_NULL_HSTMT;
    ~Statement() {
        if (h != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
};

}  // namespace

struct Link;

namespace {

// Workers of opens that were abandoned by Close(); each is joined once its
// attempt has ended, or when the process ends, so that none is cut off in the
// middle of a driver call.
class Abandoned {
public:
    // Runs at process end and waits for every worker still held.
    ~Abandoned();
    void add(std::shared_ptr<Link> link, std::thread worker);

private:
    std::mutex m_;
    std::vector<std::pair<std::shared_ptr<Link>, std::thread>> workers_;
};

// A function-local static, created on the first abandoned open.
Abandoned& abandoned() {
    static Abandoned a;
    return a;
}

}  // namespace

// One connection handle and, while it opens, the worker opening it. The
// worker and the owner share it; whoever finishes last frees the handle.
struct Link {
    SQLHDBC dbc = SQL_NULL_HDBC;
    // Set only after SQLDriverConnectW succeeds, so the destructor disconnects only a handle that
    // did connect.
    bool connected = false;
    bool postgres = false;
    std::atomic<bool> done{false};
    std::optional<VbError> error;  // written by the worker before `done`

    // Runs in whichever of the owner or the worker drops the last shared_ptr, so the handle is
    // freed once, after the worker no longer uses it.
    ~Link() {
        if (dbc == SQL_NULL_HDBC) return;
        if (connected) SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }

    // Every failure, the driver's included, is caught into error rather than thrown, so it can be
    // read from another thread; done is set last in all cases.
    void connect(const OdbcTarget& target, int loginTimeout, const std::vector<std::string>& secrets) {
        try {
            if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, environment(), &dbc))) {
                // A failed allocation leaves dbc null again, so the destructor frees nothing.
                dbc = SQL_NULL_HDBC;
                throw VbError(vberr::ProviderError, "The ODBC driver manager could not make a connection");
            }
            SQLSetConnectAttrW(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                               reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeout)), 0);
            auto wide = toWide(target.connectionString);
            const SQLRETURN rc =
                SQLDriverConnectW(dbc, nullptr, wide.data(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
            // The translated string holds the password: wipe the copy.
            std::fill(wide.begin(), wide.end(), SQLWCHAR(0));
            if (!SQL_SUCCEEDED(rc)) {
                // The driver's diagnostics are scrubbed of the connection's secrets before they go
                // into the error.
                throw VbError(vberr::ProviderError, scrubSecrets(diagnostics(SQL_HANDLE_DBC, dbc), secrets));
            }
            connected = true;
            SQLWCHAR name[64] = {};
            SQLSMALLINT len = 0;
            // The DBMS name alone decides postgres; the returned length is in bytes, turned into
            // units and capped at 63. A failed query leaves postgres false.
            if (SQL_SUCCEEDED(SQLGetInfoW(dbc, SQL_DBMS_NAME, name, sizeof name, &len))) {
                std::string dbms;
                appendWide(dbms, name, std::min<std::size_t>(static_cast<std::size_t>(len) / sizeof(SQLWCHAR), 63));
                postgres = equalsAsciiNoCase(dbms, "PostgreSQL");
            }
        } catch (const VbError& e) {
            error = e;
        } catch (const std::exception& e) {
            error = VbError(vberr::ProviderError, e.what());
        }
        // The release pairs with the acquire loads in State, Close and Abandoned::add, so error is
        // visible before done reads true.
        done.store(true, std::memory_order_release);
    }
};

namespace {

Abandoned::~Abandoned() {
    std::lock_guard lock(m_);
    for (auto& w : workers_) w.second.join();
}

void Abandoned::add(std::shared_ptr<Link> link, std::thread worker) {
    std::lock_guard lock(m_);
    // Finished workers are joined and dropped before the new one is added, so finished attempts do
    // not pile up.
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->first->done.load(std::memory_order_acquire)) {
            it->second.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
    workers_.emplace_back(std::move(link), std::move(worker));
}

}  // namespace

OdbcConnection::OdbcConnection(std::string sqlServerDriver) : sqlServerDriver_(std::move(sqlServerDriver)) {}

// The check avoids Close's ObjectClosed error when nothing is open; a std::exception from Close is
// swallowed.
OdbcConnection::~OdbcConnection() {
    try {
        if (link_) Close();
    } catch (const std::exception&) {
        // Nothing to do about a failing close while going away.
    }
}

// Asking the state of a finished attempt adopts it, so a failed asynchronous open turns into
// Closed here, with its error kept in asyncError_.
std::int32_t OdbcConnection::State() {
    if (!link_) return adStateClosed;
    if (!link_->done.load(std::memory_order_acquire)) return adStateConnecting;
    adopt();
    return link_ ? adStateOpen : adStateClosed;
}

// Takes over a finished attempt: joins its worker, keeps the link when it
// connected, keeps its error otherwise.
void OdbcConnection::adopt() {
    if (worker_.joinable()) worker_.join();
    // A failed attempt drops the link; a successful one stays as it is.
    if (link_->error) {
        asyncError_ = link_->error;
        link_.reset();
    }
}

void OdbcConnection::SetConnectionString(const std::string& text) {
    // The text may change only while no connection is open or opening.
    if (link_) throw VbError(vberr::ObjectOpen);
    text_ = text;
}

// Shared by both opens: it refuses a second open, clears the previous error and secrets, and
// translates the stored text for the chosen driver. An empty text gives ProviderNotFound.
OdbcTarget OdbcConnection::prepare() {
    if (link_) throw VbError(vberr::ObjectOpen);
    asyncError_.reset();
    secrets_.clear();
    if (text_.empty()) throw VbError(vberr::ProviderNotFound);
    std::string driver = driverFor(sqlServerDriver_);
    OdbcTarget target = translateConnectionString(text_, driver);
    secrets_ = target.secrets;
    return target;
}

int OdbcConnection::loginTimeout(const OdbcTarget& target) const {
    // Never left unset: a silent server would otherwise hold a connect for minutes.
    const int seconds = target.loginTimeout.value_or(connectionTimeout_);
    // For example, a target without a timeout and a ConnectionTimeout of 0 give 15 seconds, while
    // 30 from the target wins over any ConnectionTimeout.
    return seconds > 0 ? seconds : kDefaultLoginTimeout;
}

// Connects on the calling thread; link_ is set only on success, so a failed Open leaves the object
// closed.
void OdbcConnection::Open() {
    const OdbcTarget target = prepare();
    auto link = std::make_shared<Link>();
    link->connect(target, loginTimeout(target), secrets_);
    if (link->error) throw *link->error;
    link_ = std::move(link);
}

// The worker holds its own copies of the link, target and secrets; link_ is set at once, so State
// reports Connecting until the worker sets done.
void OdbcConnection::OpenAsync() {
    const OdbcTarget target = prepare();
    auto link = std::make_shared<Link>();
    worker_ = std::thread([link, target, timeout = loginTimeout(target), secrets = secrets_] {
        link->connect(target, timeout, secrets);
    });
    link_ = std::move(link);
}

void OdbcConnection::Close() {
    if (!link_) throw VbError(vberr::ObjectClosed);
    if (!link_->done.load(std::memory_order_acquire)) {
        // Abandon the attempt: it ends on its own (the login timeout bounds
        // it) and the last owner of the link frees the handle.
        abandoned().add(std::move(link_), std::move(worker_));
        link_.reset();
        return;
    }
    // A finished attempt is joined here; a failed one that State never adopted is dropped the same
    // way.
    if (worker_.joinable()) worker_.join();
    link_.reset();
}

QueryRows OdbcConnection::Execute(const std::string& commandText) {
    // State first adopts a finished asynchronous open, so an open still under way, or one that
    // failed, counts as closed.
    if (State() != adStateOpen) throw VbError(vberr::ClosedConnection);
    const std::string sql = link_->postgres && commandText == kSqlServerProbe ? kPostgresTranCount : commandText;

    Statement st;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, link_->dbc, &st.h))) {
        st.h = SQL_NULL_HSTMT;
        throw VbError(vberr::ProviderError, scrubSecrets(diagnostics(SQL_HANDLE_DBC, link_->dbc), secrets_));
    }
    auto fail = [&] {
        throw VbError(vberr::ProviderError, scrubSecrets(diagnostics(SQL_HANDLE_STMT, st.h), secrets_));
    };
    if (commandTimeout_ > 0) {
        SQLSetStmtAttrW(st.h, SQL_ATTR_QUERY_TIMEOUT,
                        reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(commandTimeout_)), 0);
    }
    auto wide = toWide(sql);
    const SQLRETURN rc = SQLExecDirectW(st.h, wide.data(), SQL_NTS);
    // SQL_NO_DATA from the execute, as for a statement that touched no rows, gives an empty
    // result, as does a statement with no result columns.
    if (rc == SQL_NO_DATA) return {};
    if (!SQL_SUCCEEDED(rc)) fail();

    SQLSMALLINT columnCount = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(st.h, &columnCount))) fail();
    if (columnCount <= 0) return {};

    std::vector<std::string> columns;
    // Names are capped at 255 units; type and size are not asked for, because every value is
    // fetched as text.
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columnCount); ++c) {
        SQLWCHAR name[256] = {};
        SQLSMALLINT len = 0;
        if (!SQL_SUCCEEDED(SQLDescribeColW(st.h, c, name, 256, &len, nullptr, nullptr, nullptr, nullptr))) fail();
        std::string n;
        appendWide(n, name, static_cast<std::size_t>(std::min<SQLSMALLINT>(len, 255)));
        columns.push_back(std::move(n));
    }

    std::vector<std::vector<std::optional<std::string>>> rows;
    std::size_t total = 0;
    for (;;) {
        const SQLRETURN f = SQLFetch(st.h);
        if (f == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(f)) fail();
        // Each row starts with one empty optional per column, and a NULL value leaves its cell
        // empty.
        auto& row = rows.emplace_back(columns.size());
        for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columnCount); ++c) {
            // The whole value is gathered before converting, so that a character
            // written as two UTF-16 units is never cut between two pieces.
            std::vector<SQLWCHAR> wideValue;
            bool isNull = false;
            SQLWCHAR buf[2048];
            for (;;) {
                SQLLEN indicator = 0;
                // A long value comes in pieces, with SQL_SUCCESS_WITH_INFO meaning more follows.
                // With a capacity of 2047 units, a 5000-unit value takes 2047, 2047, then 906
                // units, and the last call returns SQL_SUCCESS.
                const SQLRETURN g = SQLGetData(st.h, c, SQL_C_WCHAR, buf, sizeof buf, &indicator);
                if (g == SQL_NO_DATA) break;
                if (!SQL_SUCCEEDED(g)) fail();
                if (indicator == SQL_NULL_DATA) {
                    isNull = true;
                    break;
                }
                // A truncated piece fills the buffer but for its terminator.
                const std::size_t capacity = sizeof buf / sizeof(SQLWCHAR) - 1;
                std::size_t units = capacity;
                // indicator holds the bytes still left, or SQL_NO_TOTAL when that is unknown; a
                // piece shorter than the capacity is the last one.
                if (indicator != SQL_NO_TOTAL && static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR) < capacity) {
                    units = static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR);
                }
                wideValue.insert(wideValue.end(), buf, buf + units);
                // total runs over all cells of all rows, so one large result fails as a whole with
                // OutOfMemory.
                total += units;
                if (total > kMaxResultBytes) throw VbError(vberr::OutOfMemory, "The command returned too much data");
                if (g == SQL_SUCCESS) break;
            }
            if (!isNull) {
                std::string value;
                appendWide(value, wideValue.data(), wideValue.size());
                row[c - 1] = std::move(value);
            }
        }
    }
    return QueryRows(std::move(columns), std::move(rows));
}

OdbcConnectionFactory::OdbcConnectionFactory(std::string sqlServerDriver)
    : sqlServerDriver_(std::move(sqlServerDriver)) {}

std::unique_ptr<Connection> OdbcConnectionFactory::Create() {
    return std::make_unique<OdbcConnection>(sqlServerDriver_);
}

// Only checks that the text translates: ProviderNotFound is tolerated, and any other error from
// the translation propagates.
void OdbcConnectionFactory::CheckConnectionString(const std::string& connectionString) {
    const std::string driver = driverFor(sqlServerDriver_);
    try {
        translateConnectionString(connectionString, driver);
    } catch (const VbError& e) {
        if (e.number() != vberr::ProviderNotFound) throw;
    }
}

// Lists the driver names from the driver manager, first then next, until SQLDrivers stops
// succeeding; the attributes are fetched but not kept.
std::vector<std::string> installedDrivers() {
    std::vector<std::string> names;
    SQLHENV env = environment();
    SQLCHAR name[256];
    SQLCHAR attributes[1024];
    SQLSMALLINT nameLen = 0, attrLen = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (SQL_SUCCEEDED(
        SQLDrivers(env, direction, name, sizeof name, &nameLen, attributes, sizeof attributes, &attrLen))) {
        names.emplace_back(reinterpret_cast<const char*>(name));
        direction = SQL_FETCH_NEXT;
    }
    return names;
}

// Registers a factory whose connections all use this driver choice.
void installOdbcConnections(std::string sqlServerDriver) {
    setConnectionFactory(std::make_shared<OdbcConnectionFactory>(std::move(sqlServerDriver)));
}

}  // namespace quarv::odbc
