// SPDX-License-Identifier: MIT
#include "SessionFixture.h"
#include "session/CheckSQLConnection.h"
#include "session/SQLConnect.h"

using namespace quarv;

namespace {

// Records every pointer set, in order, and logs window-state changes and refreshes. Reading
// MousePointer returns the current pointer (99 at first) or, with pointerFails, throws
// NoSuchMember to drive the error path.
struct FakeWindow : ReconnectWindow {
    std::int16_t MousePointer() override {
        if (pointerFails) throw VbError(vberr::NoSuchMember);
        return pointer;
    }
    void SetMousePointer(std::int16_t p) override {
        pointer = p;
        pointers.push_back(p);
    }
    void SetWindowState(std::int32_t s) override {
        windowState = s;
        log.push_back("state " + std::to_string(s));
    }
    void Refresh() override { log.push_back("refresh"); }

    std::int16_t pointer = 99;
    std::vector<std::int16_t> pointers;
    std::int32_t windowState = 0;
    std::vector<std::string> log;
    bool pointerFails = false;
};

class CheckTest : public SessionTest {
protected:
    // Timeout 30 lets tests see it restored after attempts made with 240 and 10. The log is
    // cleared so opens() lists only the check's own opens.
    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_TRUE(connect());
        shared = SqlServer();
        shared->SetConnectionTimeout(30);
        world->log.clear();
    }
    // The third argument is always true here. The defaults give a reconnecting, non-quiet,
    // non-minimizing check.
    std::string check(ReconnectWindow* form, bool reconnect = true, bool quiet = false, bool minimize = false) {
        return CheckSQLConnection(form, shared, true, reconnect, quiet, minimize);
    }
    std::shared_ptr<Connection> shared;
};

// The string expected once the connection has moved to srv2: same credentials and catalog, Data
// Source srv2, Connect Timeout 15.
const std::string kAppOnSrv2 =
    "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=app;Password=apppw;Encrypt=yes;"
    "Initial Catalog=db;Data Source=srv2;Connect Timeout=15";

}  // namespace

// nextCheckStep is checked alone, with each case setting only the facts it needs. Pass 5 at
// PassStart leads to Conclude, so at most four passes run. An open connection at PassStart skips
// straight to NextPass. Without an answer, an open transaction that is not accepted still leads to
// Prepare when reconnecting is allowed.
TEST(CheckSQLConnectionSteps, EveryTransition) {
    using S = CheckStep;
    struct Case {
        const char* name;
        S from;
        CheckFacts facts;
        S to;
    };
    // Starts from default CheckFacts and lets the case's lambda set several flags inline.
    auto facts = [](auto set) {
        CheckFacts f;
        set(f);
        return f;
    };
    const std::vector<Case> cases = {
        {"nothing recorded ends at once", S::Begin, {}, S::Done},
        {"a recorded master string is checked", S::Begin, facts([](auto& f) { f.masterRecorded = true; }),
         S::TakeConnection},
        {"a connection still opening ends at once", S::TakeConnection, facts([](auto& f) { f.connecting = true; }),
         S::Done},
        {"a connection not opening is probed after marking busy", S::TakeConnection, {}, S::MarkBusy},
        {"busy then probe", S::MarkBusy, {}, S::Probe},
        {"probe then judge", S::Probe, {}, S::Judge},
        {"an accepted open transaction ends", S::Judge, facts([](auto& f) {
             f.acceptOpenTransaction = f.openTransaction = true;
             f.reconnect = true;
         }),
         S::Finish},
        {"an answer ends", S::Judge, facts([](auto& f) {
             f.answered = true;
             f.reconnect = true;
         }),
         S::Finish},
        {"no answer and no reconnecting", S::Judge, {}, S::NotPresent},
        {"an open transaction not accepted and no answer still reconnects", S::Judge, facts([](auto& f) {
             f.openTransaction = true;
             f.reconnect = true;
         }),
         S::Prepare},
        {"no answer, reconnecting allowed", S::Judge, facts([](auto& f) { f.reconnect = true; }), S::Prepare},
        {"not present then finish", S::NotPresent, {}, S::Finish},
        {"prepare then the first pass", S::Prepare, {}, S::PassStart},
        {"a pass on a closed connection tries the held string", S::PassStart, facts([](auto& f) { f.pass = 1; }),
         S::TryCurrent},
        {"a pass on an open connection does nothing", S::PassStart, facts([](auto& f) {
             f.pass = 2;
             f.stateOpen = true;
         }),
         S::NextPass},
        {"after the fourth pass", S::PassStart, facts([](auto& f) { f.pass = 5; }), S::Conclude},
        {"the held string opened", S::TryCurrent, {}, S::Conclude},
        {"the held string failed", S::TryCurrent, facts([](auto& f) { f.attemptFailed = true; }), S::SwitchServer},
        {"switch then try", S::SwitchServer, {}, S::TryOther},
        {"the other server opened", S::TryOther, {}, S::Conclude},
        {"the other server failed", S::TryOther, facts([](auto& f) { f.attemptFailed = true; }), S::NextPass},
        {"next pass", S::NextPass, {}, S::PassStart},
        {"conclude then finish", S::Conclude, {}, S::Finish},
        {"finish then done", S::Finish, {}, S::Done},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nextCheckStep(c.from, c.facts), c.to);
    }
}

// With nothing recorded, Begin goes straight to Done. The handle stays null, the pointer is never
// touched, the factory creates nothing and the reporter gets no calls.
TEST_F(SessionTest, CheckBeforeAnySQLConnectTouchesNothing) {
    FakeWindow form;
    std::shared_ptr<Connection> none;
    EXPECT_EQ(CheckSQLConnection(&form, none, true, true, false, true), "");
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(form.pointers.empty());
    EXPECT_EQ(world->created, 0);
    EXPECT_TRUE(reporter.calls().empty());
}

TEST_F(CheckTest, AnsweringConnectionGivesEmptyAndRestoresThePointer) {
    FakeWindow form;
    EXPECT_EQ(check(&form), "");
    // 11 is set on entry, then the 99 read at the start is put back.
    EXPECT_EQ(form.pointers, (std::vector<std::int16_t>{11, 99}));
    EXPECT_TRUE(world->opens().empty());
    EXPECT_TRUE(reporter.calls().empty());
}

TEST_F(CheckTest, OpenTransactionAcceptedEndsWithoutReconnecting) {
    // A transaction count of 2 on srv1 makes the probe find an open transaction. The check still
    // ends empty with no opens.
    world->servers["srv1"].tranCount = 2;
    EXPECT_EQ(check(nullptr), "");
    EXPECT_TRUE(world->opens().empty());
}

TEST_F(CheckTest, StillConnectingGivesDotsAndLeavesThePointer) {
    shared->Close();
    // 50 polls keep the asynchronous open pending, so TakeConnection sees it still opening and
    // ends with "..." before MarkBusy sets any pointer.
    world->servers["srv1"].pollsToAnswer = 50;
    shared->OpenAsync();
    FakeWindow form;
    EXPECT_EQ(check(&form), "...");
    EXPECT_TRUE(form.pointers.empty());
}

TEST_F(CheckTest, ClosedAndNoReconnectOnlyReports) {
    shared->Close();
    world->log.clear();
    FakeWindow form;
    // With reconnect false, Judge leads to NotPresent. The empty world log shows no open was
    // tried, and the pointer is still set and restored.
    EXPECT_EQ(check(&form, false), "A ligação ao servidor SQL não está presente.");
    EXPECT_TRUE(world->log.empty());
    EXPECT_EQ(form.pointers, (std::vector<std::int16_t>{11, 99}));
    EXPECT_TRUE(reporter.calls().empty());
}

TEST_F(CheckTest, PrimaryDownForGoodSwitchesToTheAlternative) {
    world->servers["srv1"].up = false;
    FakeWindow form;
    EXPECT_EQ(check(&form), "");
    // The held string on srv1 is tried with timeout 240, then srv2 with 10. Afterwards the
    // connection holds the srv2 string, its own timeout is back at 30, and the window is restored
    // (state 0, then refresh).
    EXPECT_EQ(world->opens(),
              (std::vector<std::string>{"open srv1 user=app timeout=240", "open srv2 user=app timeout=10"}));
    EXPECT_EQ(shared->State(), adStateOpen);
    EXPECT_EQ(shared->ConnectionString(), kAppOnSrv2);
    EXPECT_EQ(shared->ConnectionTimeout(), 30);
    EXPECT_EQ(reportKinds(), (std::vector<std::string>{"BeginReconnect", "EndReconnect", "ReconnectSucceeded"}));
    EXPECT_EQ(reporter.calls()[0].form, &form);
    EXPECT_EQ(form.log, (std::vector<std::string>{"state 0", "refresh"}));
    EXPECT_EQ(form.pointer, 99);
    EXPECT_FALSE(connectionRecord().bSQLSecondaryInUse);  // a reconnection does not change the record
}

TEST_F(CheckTest, BothDownFourPassesThenTheLastErrorWithoutPasswords) {
    world->servers["srv1"].up = false;
    world->servers["srv2"].up = false;
    world->leak = "(tried with apppw)";
    const std::string result = check(nullptr);
    std::vector<std::string> expected = {"open srv1 user=app timeout=240"};
    // The first pass opens srv1 and then srv2; the other three passes each open srv2 twice, making
    // seven srv2 opens. The password leaked into the error text comes back as "***".
    for (int i = 0; i < 7; ++i) expected.push_back("open srv2 user=app timeout=10");
    EXPECT_EQ(world->opens(), expected);
    EXPECT_EQ(result, "[DBNETLIB] SQL Server 'srv2' does not exist (tried with ***)");
    EXPECT_EQ(reportKinds(), (std::vector<std::string>{"BeginReconnect", "EndReconnect", "ReconnectFailed"}));
    EXPECT_EQ(shared->State(), adStateClosed);
    EXPECT_EQ(shared->ConnectionTimeout(), 30);
}

TEST_F(CheckTest, ReconnectingFromTheAlternativeGoesBackToThePrimary) {
    // A fresh session that had to connect to srv2 records the alternative in use. The check then
    // starts with srv2 (timeout 240) and switches to srv1 (timeout 10).
    resetSession();
    world->servers["srv1"].up = false;
    ASSERT_TRUE(connect());
    ASSERT_TRUE(connectionRecord().bSQLSecondaryInUse);
    world->servers["srv1"].up = true;
    world->servers["srv2"].up = false;
    shared = SqlServer();
    world->log.clear();
    EXPECT_EQ(check(nullptr), "");
    EXPECT_EQ(world->opens(),
              (std::vector<std::string>{"open srv2 user=app timeout=240", "open srv1 user=app timeout=10"}));
}

// Quiet with minimize refreshes and minimizes (state 1) and never restores the window. It makes no
// reporter calls, but the pointer still returns to 99.
TEST_F(CheckTest, QuietMakesNoReporterCallsAndDoesNotRestoreTheWindow) {
    world->servers["srv1"].up = false;
    FakeWindow form;
    EXPECT_EQ(check(&form, true, true, true), "");
    EXPECT_TRUE(reporter.calls().empty());
    EXPECT_EQ(form.log, (std::vector<std::string>{"refresh", "state 1"}));
    EXPECT_EQ(form.windowState, 1);
    EXPECT_EQ(form.pointer, 99);
}

TEST_F(CheckTest, MinimizeWithoutQuietMinimizesThenRestores) {
    world->servers["srv1"].up = false;
    FakeWindow form;
    EXPECT_EQ(check(&form, true, false, true), "");
    // Without quiet, the minimized window is restored afterwards with state 0 and a second
    // refresh.
    EXPECT_EQ(form.log, (std::vector<std::string>{"refresh", "state 1", "state 0", "refresh"}));
}

TEST_F(CheckTest, NullConnectionBecomesTheSharedOne) {
    std::shared_ptr<Connection> none;
    // The null handle is passed by reference and comes back holding the shared SQL connection.
    EXPECT_EQ(CheckSQLConnection(nullptr, none, true, true, false, false), "");
    EXPECT_EQ(none, SqlServer());
}

TEST_F(CheckTest, ASecondCheckDuringAReconnectionGetsDots) {
    world->servers["srv1"].up = false;
    // Five polls keep the reconnect waiting, so duringYield runs. Each nested check on the same
    // connection gets "..." instead of starting another reconnection.
    world->servers["srv1"].pollsToAnswer = 5;
    std::vector<std::string> nested;
    duringYield = [&] {
        std::shared_ptr<Connection> same = shared;
        nested.push_back(CheckSQLConnection(nullptr, same, true, true, true, false));
    };
    EXPECT_EQ(check(nullptr), "");
    ASSERT_FALSE(nested.empty());
    for (const auto& r : nested) EXPECT_EQ(r, "...");
}

TEST_F(CheckTest, AnErrorUnderTheTrapEndsWithItsDescription) {
    FakeWindow form;
    // The first read of MousePointer throws. The result is that error's description, the pointer
    // is set only to 0, and the reporter sees a single EndReconnect with no form.
    form.pointerFails = true;
    EXPECT_EQ(check(&form), "Object doesn't support this property or method");
    EXPECT_EQ(form.pointers, (std::vector<std::int16_t>{0}));
    ASSERT_EQ(reportKinds(), (std::vector<std::string>{"EndReconnect"}));
    EXPECT_EQ(reporter.calls()[0].form, nullptr);
}

TEST_F(SessionTest, CheckWithoutADriverReportsTheFailure) {
    ASSERT_TRUE(connect());
    const ConnectionRecord rec = connectionRecord();
    resetSession();
    // The record says a session exists, but with no factory the shared connection cannot be made,
    // and the check returns the driver message.
    connectionRecord() = rec;  // a recorded session whose shared connection cannot be made
    setConnectionFactory(nullptr);
    std::shared_ptr<Connection> none;
    EXPECT_EQ(CheckSQLConnection(nullptr, none, true, true, true, false), "No database driver is installed");
}
