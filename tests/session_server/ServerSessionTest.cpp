// SPDX-License-Identifier: MIT
// The session against two real PostgreSQL servers through the ODBC driver
// manager and the "PostgreSQL Unicode" driver, which stands in for the SQL
// Server driver. start-servers.sh makes the servers; QUARV_PG_STATE names its
// state folder.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

#include "OdbcConnection.h"
#include "RecordingReporter.h"
#include "ServerState.h"
#include "errors/ErrorReporter.h"
#include "errors/Trap.h"
#include "fonts/SetFormFont.h"
#include "modEncriptSerial/modEncriptSerial.h"
#include "session/CheckSQLConnection.h"
#include "session/ConnectionString.h"
#include "session/SQLConnect.h"
#include "session/Session.h"

using namespace quarv;

namespace {

using test::kAppPassword;
using test::kUserPassword;

struct FixedKey : MachineKeySource {
    // A fixed volume serial keeps machine-key-derived values the same on every host and every run.
    std::uint32_t VolumeSerial(const std::string&) override { return 0x3d1219c7u; }
};

class ServerSession : public ::testing::Test {
protected:
    ServerSession() : key_(std::make_shared<FixedKey>()) {}

    // The test fails fast unless ctest's fixture started the servers. Session and font caches are
    // reset so no earlier test's connection leaks in, and the ODBC connections use the PostgreSQL
    // driver.
    void SetUp() override {
        const test::ServerState servers = test::serverState();
        ASSERT_FALSE(servers.folder.empty()) << "run through ctest: the servers are started by its fixture";
        ASSERT_FALSE(servers.primary.empty()) << "servers.env missing in " << servers.folder;
        state_ = servers.folder;
        primary_ = servers.primary;
        alternative_ = servers.alternative;
        resetSession();
        forgetCachedFontName();
        odbc::installOdbcConnections("PostgreSQL Unicode");
    }

    // Restarts every server a test stopped, so each test begins with both servers up.
    void TearDown() override {
        resetSession();
        forgetCachedFontName();
        setConnectionFactory(nullptr);
        for (const auto& [name, stopped] : stopped_) {
            if (stopped) server("start", name);
        }
    }

    // The state folder is passed single-quoted. A non-zero exit fails the test, and stopped_
    // records whether this server was last stopped.
    void server(const std::string& command, const std::string& name) {
        const std::string line = std::string(QUARV_SOURCE_DIR) + "/tests/session_server/start-servers.sh " + command +
                                 " " + name + " '" + state_ + "'";
        ASSERT_EQ(std::system(line.c_str()), 0) << line;
        stopped_[name] = command == "stop";
    }

    // Both passwords go in their EncriptSerial form, and both server addresses are given so
    // SQLConnect can choose between them.
    bool connect(const std::string& userPassword) {
        return SQLConnect("quarv_user", EncriptSerial(userPassword), "quarv_app", EncriptSerial(kAppPassword),
                          "quarvdb", primary_, alternative_);
    }

    // Returns "?" when the connection string names neither port.
    std::string sharedServer() {
        // The server port the shared connection's string names.
        const std::string text = SqlServer()->ConnectionString();
        return text.find(primary_) != std::string::npos       ? "primary"
               : text.find(alternative_) != std::string::npos ? "alternative"
                                                              : "?";
    }

    ScopedMachineKeySource key_;
    ScopedRecordingReporter reporter_;
    std::string state_, primary_, alternative_;
    std::map<std::string, bool> stopped_;
};

// Three controls, all "Sans" to begin with. at() throws if SetFormFont uses an index past
// ControlCount.
struct Form : FontForm {
    std::vector<std::pair<ControlKind, std::string>> controls = {
        {ControlKind::Label, "Sans"}, {ControlKind::CommandButton, "Sans"}, {ControlKind::TextBox, "Sans"}};
    std::size_t ControlCount() const override { return controls.size(); }
    ControlKind Kind(std::size_t i) const override { return controls.at(i).first; }
    void SetFontName(std::size_t i, const std::string& name) override { controls.at(i).second = name; }
};

// The installed fonts that SetFormFont is given to check against.
struct Fonts : InstalledFonts {
    std::vector<std::string> names = {"Liberation Serif", "DejaVu Sans"};
    std::size_t FontCount() const override { return names.size(); }
    std::string FontName(std::size_t i) const override { return names.at(i); }
};

}  // namespace

TEST_F(ServerSession, WrongPasswordIsRefusedThenTheRightOneLogsIn) {
    EXPECT_FALSE(connect("not the password"));
    EXPECT_FALSE(connectionRecord().bSQLConnected);
    // A refused login still leaves the master connection string filled, while bSQLConnected stays
    // false.
    EXPECT_FALSE(connectionRecord().strSQLMasterConnString.empty());

    ASSERT_TRUE(connect(kUserPassword));
    ASSERT_EQ(SqlServer()->State(), adStateOpen);
    // Both servers answer: the first trial to open decides, usually the primary.
    EXPECT_EQ(sharedServer(), connectionRecord().bSQLSecondaryInUse ? "alternative" : "primary");
    // The probe, translated for PostgreSQL, finds no open transaction.
    std::shared_ptr<Connection> shared;
    // With a null form and an empty shared connection, an empty string means the shared connection
    // is open with no transaction pending.
    EXPECT_EQ(CheckSQLConnection(nullptr, shared, true, true, false, false), "");
    const QueryRows rows = SqlServer()->Execute("SELECT @@TRANCOUNT as valor");
    ASSERT_EQ(rows.RowCount(), 1u);
    EXPECT_EQ(rows.Value(0, "valor"), std::optional<std::string>("0"));
    // Both test passwords contain "pw", so no report may include any piece of either one.
    for (const auto& call : reporter_.calls()) {
        EXPECT_EQ(call.message.find("pw"), std::string::npos) << call.message;
    }
}

// With the primary down, the login has to fall back to the alternative and mark it as in use.
TEST_F(ServerSession, PrimaryStoppedTheAlternativeIsChosen) {
    server("stop", "primary");
    ASSERT_TRUE(connect(kUserPassword));
    EXPECT_TRUE(connectionRecord().bSQLSecondaryInUse);
    EXPECT_EQ(SqlServer()->State(), adStateOpen);
    EXPECT_EQ(sharedServer(), "alternative");
}

TEST_F(ServerSession, CheckReconnectsToTheOtherServerAfterTheOneInUseStops) {
    ASSERT_TRUE(connect(kUserPassword));
    const std::string inUse = sharedServer();
    const std::string other = inUse == "primary" ? "alternative" : "primary";
    // A timeout of 7 is set before the stop, so the check can be seen to carry it over to the new
    // connection.
    SqlServer()->SetConnectionTimeout(7);
    server("stop", inUse);

    std::shared_ptr<Connection> shared;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(CheckSQLConnection(nullptr, shared, true, true, false, false), "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_EQ(shared->State(), adStateOpen);
    EXPECT_EQ(sharedServer(), other);
    EXPECT_EQ(shared->ConnectionTimeout(), 7);
    std::vector<std::string> kinds;
    for (const auto& c : reporter_.calls()) kinds.push_back(c.kind);
    // The reconnect is reported as exactly these three kinds, in this order.
    EXPECT_EQ(kinds, (std::vector<std::string>{"BeginReconnect", "EndReconnect", "ReconnectSucceeded"}));
    EXPECT_EQ(shared->Execute("SELECT @@TRANCOUNT as valor").Value(0, "valor"), std::optional<std::string>("0"));
}

TEST_F(ServerSession, OpenTransactionIsSeenByTheTranslatedProbe) {
    ASSERT_TRUE(connect(kUserPassword));
    auto shared = SqlServer();
    // BEGIN raises the translated count to 1 and ROLLBACK brings it back to 0.
    shared->Execute("BEGIN");
    EXPECT_EQ(shared->Execute("SELECT @@TRANCOUNT as valor").Value(0, "valor"), std::optional<std::string>("1"));
    shared->Execute("ROLLBACK");
    EXPECT_EQ(shared->Execute("SELECT @@TRANCOUNT as valor").Value(0, "valor"), std::optional<std::string>("0"));
}

TEST_F(ServerSession, FormFontComesFromTbConfigOfModule3) {
    ASSERT_TRUE(connect(kUserPassword));
    Form form;
    Fonts fonts;
    EXPECT_TRUE(SetFormFont(&form, nullptr, fonts));
    // Module 3's name, as the table spells it; module 1's and other settings are not used.
    EXPECT_EQ(form.controls[0].second, "dejavu sans");
    // The command button keeps its font; only the label and the text box take module 3's name.
    EXPECT_EQ(form.controls[1].second, "Sans");
    EXPECT_EQ(form.controls[2].second, "dejavu sans");
}

TEST_F(ServerSession, RefusedLoginCarriesTheServerMessageWithoutThePassword) {
    // A semicolon, a closing brace and an equals sign must not break the connection string or
    // appear in the error message.
    const std::string wrong = "wrong;pw}=x";
    odbc::OdbcConnection c("PostgreSQL Unicode");
    c.SetConnectionString(sqlServerConnectionString("False", "quarv_user", wrong, "quarvdb", primary_));
    const auto error = openAsyncAndWait(c);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(c.State(), adStateClosed);
    const std::string& message = error->description();
    EXPECT_NE(message.find("password authentication failed"), std::string::npos) << message;
    EXPECT_EQ(message.find("wrong"), std::string::npos) << message;
    EXPECT_EQ(message.find("pw}"), std::string::npos) << message;
}

TEST_F(ServerSession, ASilentPrimaryDoesNotHoldUpTheAlternative) {
    // A socket that takes connections and never answers them: a hung server.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Port 0 lets the kernel pick a free port, which getsockname then reads. listen lets
    // connections complete with no accept, so the socket never answers.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 16), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    primary_ = "127.0.0.1," + std::to_string(ntohs(addr.sin_port));

    // An open on it reads "connecting" until abandoned.
    odbc::OdbcConnection probe("PostgreSQL Unicode");
    probe.SetConnectionString(sqlServerConnectionString("False", "quarv_app", kAppPassword, "quarvdb", primary_));
    probe.OpenAsync();
    // After 300 ms the open is still pending, and Close abandons it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(probe.State(), adStateConnecting);
    probe.Close();
    EXPECT_EQ(probe.State(), adStateClosed);

    // The login timeout bounds an attempt on it.
    odbc::OdbcConnection timed("PostgreSQL Unicode");
    timed.SetConnectionString(
        "Provider=SQLOLEDB.1;User ID=quarv_app;Password=x;Initial Catalog=quarvdb;"
        "Data Source=" +
        primary_ + ";Connect Timeout=2");
    const auto opened = std::chrono::steady_clock::now();
    // Connect Timeout=2 makes the open fail well inside 8 s instead of waiting on the silent port.
    EXPECT_TRUE(openAsyncAndWait(timed).has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - opened, std::chrono::seconds(8));

    const auto started = std::chrono::steady_clock::now();
    // primary_ now names the silent port, so the login must move on to the real alternative
    // server.
    const bool ok = connect(kUserPassword);
    const auto took = std::chrono::steady_clock::now() - started;
    ::close(fd);  // the abandoned attempt on the silent server ends now
    ASSERT_TRUE(ok);
    EXPECT_TRUE(connectionRecord().bSQLSecondaryInUse);
    EXPECT_LT(took, std::chrono::seconds(10));  // the login timeout of the primary is 15 s
}

TEST_F(ServerSession, TextComesBackWholeAcrossPiecesAndOutsideTheBasicPlane) {
    ASSERT_TRUE(connect(kUserPassword));
    // 2046 units, then a character of two UTF-16 units across the driver's 2047-unit pieces.
    const QueryRows rows =
        SqlServer()->Execute("SELECT repeat('a', 2046) || U&'\\+01F600' || 'ção' AS v, NULL AS n, '' AS e");
    ASSERT_EQ(rows.RowCount(), 1u);
    // A null column comes back as nullopt and an empty text comes back as "", so the two stay
    // distinct.
    EXPECT_EQ(rows.Value(0, "v"), std::optional<std::string>(std::string(2046, 'a') + "\U0001F600ção"));
    EXPECT_EQ(rows.Value(0, "n"), std::nullopt);
    EXPECT_EQ(rows.Value(0, "e"), std::optional<std::string>(""));
}

// A user name the driver manager would cut short: the whole login is refused
// before any server is asked, and the report names the character, not the
// name, in English for the log and in Portuguese for the user.
TEST_F(ServerSession, ALoginWithANulInTheUserNameIsRefusedWithItsReason) {
    // Copies the user-facing text of the error being reported, then records the call as usual.
    struct UserTexts : RecordingErrorReporter {
        UserTexts(std::shared_ptr<std::vector<ReportedCall>> calls, std::vector<std::string>* sink)
            : RecordingErrorReporter(std::move(calls)), texts(sink) {}
        void ReportError(std::string& source, std::string& component, std::string& module, std::string& procedure,
                         std::string& message) override {
            if (const TrappedError* e = errorBeingReported()) texts->emplace_back(e->userText);
            RecordingErrorReporter::ReportError(source, component, module, procedure, message);
        }
        std::vector<std::string>* texts;
    };
    auto calls = std::make_shared<std::vector<ReportedCall>>();
    std::vector<std::string> userTexts;
    const ErrorReporterFactory previous = currentErrorReporterFactory();
    // The previous factory is restored right after SQLConnect, before any assertion can end the
    // test early.
    setErrorReporterFactory([&] { return std::make_unique<UserTexts>(calls, &userTexts); });

    // The length of 28 keeps the NUL and the ";Server=elsewhere" after it inside the string.
    const std::string user("quarv_user\0;Server=elsewhere", 28);
    const bool connected = SQLConnect(user, EncriptSerial(kUserPassword), "quarv_app", EncriptSerial(kAppPassword),
                                      "quarvdb", primary_, alternative_);
    setErrorReporterFactory(previous);
    EXPECT_FALSE(connected);
    EXPECT_FALSE(connectionRecord().bSQLConnected);
    ASSERT_EQ(calls->size(), 1u);
    EXPECT_NE(calls->front().message.find("User ID holds a NUL character"), std::string::npos)
        << calls->front().message;
    ASSERT_EQ(userTexts.size(), 1u);
    EXPECT_NE(userTexts.front().find("A ligação foi recusada: o valor de User ID contém o carácter nulo"),
              std::string::npos)
        << userTexts.front();
    // Neither text may show anything after the NUL.
    for (const std::string& text : {calls->front().message, userTexts.front()}) {
        EXPECT_EQ(text.find("elsewhere"), std::string::npos) << text;
    }
}
