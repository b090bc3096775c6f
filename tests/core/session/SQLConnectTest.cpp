// SPDX-License-Identifier: MIT
#include "RecordingReporter.h"
#include "SessionFixture.h"
#include "session/CheckSQLConnection.h"
#include "session/ConnectionString.h"
#include "session/SQLConnect.h"

using namespace quarv;

namespace {
using SQLConnectTest = SessionTest;

// The plain string expected for the component's own login. The catalog is always "db" and the
// timeout 15, as used by the fixture's connect().
std::string expectedString(const std::string& user, const std::string& password, const std::string& server) {
    return "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=" + user + ";Password=" + password +
           ";Encrypt=yes;Initial Catalog=db;Data Source=" + server + ";Connect Timeout=15";
}
}  // namespace

TEST_F(SQLConnectTest, BothServersAnswerThePrimaryIsChosen) {
    ASSERT_TRUE(connect());
    const auto& rec = connectionRecord();
    EXPECT_TRUE(rec.bSQLConnected);
    EXPECT_FALSE(rec.bSQLSecondaryInUse);
    EXPECT_EQ(rec.strSQLPersistSecurityInfo, "False");
    // Connection strings are stored scrambled, so they are compared after unscrambling.
    EXPECT_EQ(DencriptSerial(rec.strSQLMasterConnString), expectedString("app", "apppw", "srv1"));
    EXPECT_EQ(DencriptSerial(rec.strSQLSecondaryConnString), expectedString("app", "apppw", "srv2"));
    EXPECT_EQ(rec.strSQLConnPassword, EncriptSerial("apppw"));  // held scrambled
    // The opens come in order: two trials with the component login race the servers, then the end
    // user's login, then the shared connection. All of them go to the primary when both servers
    // answer.
    EXPECT_EQ(world->opens(), (std::vector<std::string>{
                                  "open srv1 user=app timeout=15",       // trial A
                                  "open srv2 user=app timeout=15",       // trial B
                                  "open srv1 user=ana timeout=15",       // the user's login
                                  "open sync srv1 user=app timeout=15",  // the shared connection
                              }));
    EXPECT_EQ(SqlServer()->State(), adStateOpen);
    EXPECT_EQ(SqlServer()->ConnectionString(), expectedString("app", "apppw", "srv1"));
    EXPECT_TRUE(reporter.calls().empty());
}

TEST_F(SQLConnectTest, PrimaryDownAlternativeUpWaitsForTheAlternative) {
    // srv1 fails after 3 polls and srv2 answers after 8. The connect has to keep yielding past the
    // primary's failure until the alternative answers.
    world->servers["srv1"].up = false;
    world->servers["srv1"].pollsToAnswer = 3;
    world->servers["srv2"].pollsToAnswer = 8;  // the primary fails long before the alternative answers
    ASSERT_TRUE(connect());
    const auto& rec = connectionRecord();
    EXPECT_TRUE(rec.bSQLSecondaryInUse);
    EXPECT_GE(yields, 7);
    EXPECT_TRUE(world->logged("open srv2 user=ana timeout=15"));
    EXPECT_EQ(SqlServer()->ConnectionString(), DencriptSerial(rec.strSQLSecondaryConnString));
    EXPECT_EQ(SqlServer()->State(), adStateOpen);
}

TEST_F(SQLConnectTest, AnAlternativeThatAnswersFirstWinsOverAPrimaryStillConnecting) {
    // The primary stays silent for 1000 polls, but the alternative answers at 4. That ends the
    // wait well under 100 yields, and the primary trial still pending is closed.
    world->servers["srv1"].up = false;
    world->servers["srv1"].pollsToAnswer = 1000;  // a silent primary
    world->servers["srv2"].pollsToAnswer = 4;
    ASSERT_TRUE(connect());
    EXPECT_TRUE(connectionRecord().bSQLSecondaryInUse);
    EXPECT_LT(yields, 100);
    EXPECT_TRUE(world->logged("close srv1"));  // the trial still connecting is abandoned
}

TEST_F(SQLConnectTest, LoginRefusedLeavesTheSharedConnectionAloneButRecordsTheStrings) {
    // A refused end-user login fails before the shared connection is created. The connection
    // strings built from the trials are still stored, and nothing is reported.
    EXPECT_FALSE(connect("wrong"));
    const auto& rec = connectionRecord();
    EXPECT_FALSE(rec.bSQLConnected);
    EXPECT_EQ(DencriptSerial(rec.strSQLMasterConnString), expectedString("app", "apppw", "srv1"));
    EXPECT_EQ(world->created, 3);  // A, B and the login; the shared connection was never made
    EXPECT_TRUE(reporter.calls().empty());
}

TEST_F(SQLConnectTest, NeitherServerReachable) {
    // With both trials failing, only the two trial opens happen and no login is tried.
    world->servers["srv1"].up = false;
    world->servers["srv2"].up = false;
    EXPECT_FALSE(connect());
    EXPECT_EQ(world->opens().size(), 2u);
    EXPECT_EQ(world->created, 2);
}

TEST_F(SQLConnectTest, ScramblingFailingLeavesEmptyStringsAndNothingToCheck) {
    // The passwords are scrambled under the fixture's working key before the failing source is
    // installed. That way SQLConnect's own unscrambling is the step that fails.
    const std::string user = EncriptSerial("userpw"), own = EncriptSerial("apppw");
    struct Failing : MachineKeySource {
        std::uint32_t VolumeSerial(const std::string&) override { throw VbError(5, "no volume"); }
    };
    ScopedMachineKeySource broken(std::make_shared<Failing>());
    EXPECT_FALSE(SQLConnect("ana", user, "app", own, "db", "srv1", "srv2"));
    const auto& rec = connectionRecord();
    EXPECT_EQ(rec.strSQLMasterConnString, "");
    EXPECT_EQ(rec.strSQLSecondaryConnString, "");
    EXPECT_TRUE(world->opens().empty());

    std::shared_ptr<Connection> none;
    // With nothing connected and empty stored strings, the check returns the empty text and leaves
    // `none` null.
    EXPECT_EQ(CheckSQLConnection(nullptr, none, true, true, false, false), "");
    EXPECT_EQ(none, nullptr);
}

TEST_F(SQLConnectTest, OnlyOneTrialWhenTheAlternativeIsOmittedEmptyOrTheSame) {
    // An empty alternative, or one equal to the primary, is dropped. Its name is stored empty, its
    // string gets an empty Data Source, and only one trial opens.
    for (const std::string secondary : {"", "srv1"}) {
        SCOPED_TRACE(secondary);
        resetSession();
        world->log.clear();
        ASSERT_TRUE(connect("userpw", secondary));
        const auto& rec = connectionRecord();
        EXPECT_EQ(rec.strSQLDataSourceSecondary, "");
        EXPECT_EQ(DencriptSerial(rec.strSQLSecondaryConnString), expectedString("app", "apppw", ""));
        EXPECT_EQ(world->opens().size(), 3u);  // A, login, shared
    }
    resetSession();
    world->log.clear();
    // Omitting the alternative argument behaves the same.
    ASSERT_TRUE(SQLConnect("ana", EncriptSerial("userpw"), "app", EncriptSerial("apppw"), "db", "srv1"));
    EXPECT_EQ(world->opens().size(), 3u);
}

TEST_F(SQLConnectTest, ASecondCallWithTheSharedConnectionOpenChangesNothing) {
    ASSERT_TRUE(connect());
    const ConnectionRecord before = connectionRecord();
    const int created = world->created;
    // While the shared connection is open, a second call returns true at once. It creates nothing
    // and does not overwrite the record, even when every argument differs.
    EXPECT_TRUE(SQLConnect("x", "y", "z", "w", "other", "srv9", "srv8"));
    EXPECT_EQ(world->created, created);
    EXPECT_EQ(connectionRecord().strSQLDataSource, before.strSQLDataSource);
    EXPECT_EQ(connectionRecord().strSQLMasterConnString, before.strSQLMasterConnString);
}

TEST_F(SQLConnectTest, SharedConnectionFailingToOpenStillSucceedsAndTheNextCallRunsAgain) {
    // A shared connection that fails to open does not fail the call. Because it stays closed, the
    // next call runs the whole sequence again and creates new connections.
    world->syncOpenFails = true;
    EXPECT_TRUE(connect());
    EXPECT_TRUE(connectionRecord().bSQLConnected);
    EXPECT_EQ(SqlServer()->State(), adStateClosed);
    const int created = world->created;
    world->syncOpenFails = false;
    EXPECT_TRUE(connect());
    EXPECT_GT(world->created, created);
    EXPECT_EQ(SqlServer()->State(), adStateOpen);
}

TEST_F(SQLConnectTest, ValuesWithSeparatorsCannotAddKeys) {
    // The password carries ';', '=', a quote and a brace. The login must still reach srv1 with the
    // whole value, which holds only if values are quoted when the string is built.
    const std::string sly = "pw;Data Source=evil;x=\"{";
    world->servers["srv1"].logins.insert({"ana", sly});
    ASSERT_TRUE(connect(sly));
    // The login connection saw the whole password as one value and the real server.
    EXPECT_TRUE(world->logged("open srv1 user=ana timeout=15"));
    EXPECT_FALSE(world->logged("open evil user=ana timeout=15"));
    // Values with '=', ';' or surrounding blanks come back exactly after quoting and parsing.
    const auto parts = parseOledbConnectionString(sqlServerConnectionString("False", "a=b", sly, "c;d", " s "));
    EXPECT_EQ(connectionValue(parts, "Password"), sly);
    EXPECT_EQ(connectionValue(parts, "User ID"), "a=b");
    EXPECT_EQ(connectionValue(parts, "Initial Catalog"), "c;d");
    EXPECT_EQ(connectionValue(parts, "Data Source"), " s ");
}

TEST_F(SQLConnectTest, TrappedErrorsAreReportedWithoutPasswords) {
    ASSERT_TRUE(connect());
    // After a good connect, the fake makes reading the state throw with a message containing both
    // plain passwords and the scrambled user password. The report must drop the user's password in
    // both forms but keep the rest of the message.
    world->leak = "userpw " + EncriptSerial("userpw") + " apppw";
    world->stateThrows = true;
    EXPECT_FALSE(connect());
    ASSERT_EQ(reporter.calls().size(), 1u);
    const auto& r = reporter.calls()[0];
    EXPECT_EQ(r.source, "Quarv Software");
    EXPECT_EQ(r.component, "Quarv Software");
    EXPECT_EQ(r.module, "SQLConnect");
    EXPECT_EQ(r.procedure, "SQLConnect");
    EXPECT_EQ(r.message.find("userpw"), std::string::npos) << r.message;
    EXPECT_EQ(r.message.find(EncriptSerial("userpw")), std::string::npos) << r.message;
    EXPECT_NE(r.message.find("state unreadable"), std::string::npos) << r.message;
}

TEST(ConnectionString, ParsingAndQuoting) {
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, std::string>> parts;
    };
    // Blanks around keys and values are trimmed and empty segments are skipped. A doubled quote
    // inside a quoted value stands for one quote, and an empty value is allowed.
    const std::vector<Case> cases = {
        {"a=1;b=2", {{"a", "1"}, {"b", "2"}}},
        {" a = 1 ;; b= 2 ;", {{"a", "1"}, {"b", "2"}}},
        {"p=\"x;y\"\"z\";q='it''s'", {{"p", "x;y\"z"}, {"q", "it's"}}},
        {"k=", {{"k", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& p : parseOledbConnectionString(c.text)) got.emplace_back(p.key, p.value);
        EXPECT_EQ(got, c.parts);
    }
    // An unclosed quote, a segment without '=' or an empty key raises VbError.
    for (const char* bad : {"a=\"open", "novalue", "=1"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parseOledbConnectionString(bad), VbError);
    }
    // A value with no special characters is left as is. A quote forces double quotes, with the
    // inner quote doubled.
    EXPECT_EQ(oledbValue("plain text"), "plain text");
    EXPECT_EQ(oledbValue("a\"b"), "\"a\"\"b\"");
}

TEST(ConnectionString, ScrubbingRemovesPasswordsInEveryForm) {
    struct Case {
        std::string message, expected;
    };
    // PWD and Password values are masked whatever their quoting, including braces where '}}' is a
    // literal brace. A listed secret is also masked in free text.
    const std::vector<Case> cases = {
        {"DSN=x;PWD=s3cret;UID=u", "DSN=x;PWD=***;UID=u"},
        {"pwd={a;b}}c};uid=u", "pwd=***;uid=u"},
        {"Password=\"q;r\";x", "Password=***;x"},
        {"login failed, password was s3cret", "login failed, password was ***"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(scrubSecrets(c.message, {"s3cret", ""}), c.expected);
    }
}
