// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "OdbcConnection.h"
#include "session/Session.h"

using namespace quarv;
using namespace quarv::odbc;

namespace {

class SqliteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps separate test processes from sharing one folder and database file.
        dir = std::filesystem::temp_directory_path() / ("quarv-odbc-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        // Each test connects through the SQLite3 driver to a file in that folder, with a 5 second
        // login timeout.
        text = "Driver=SQLite3;Database=" + (dir / "t.db").string() + ";Connect Timeout=5";
    }
    void TearDown() override {
        // Abandoned opens may still be touching the folder; leftovers are harmless.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    std::filesystem::path dir;
    std::string text;
};

}  // namespace

TEST_F(SqliteTest, AsyncOpenReadsConnectingThenOpen) {
    // Skips only when the driver manager lists no driver at all.
    if (installedDrivers().empty()) GTEST_SKIP() << "no ODBC driver installed";
    OdbcConnection c("");
    c.SetConnectionString(text);
    c.OpenAsync();
    const auto first = c.State();
    // The open may already have finished before State is first read, so either state passes.
    EXPECT_TRUE(first == adStateConnecting || first == adStateOpen);
    EXPECT_THROW(c.SetConnectionString("Driver=X"), VbError);  // not while opening
    while (c.State() == adStateConnecting) yieldToEventLoop();
    ASSERT_EQ(c.State(), adStateOpen);
    EXPECT_FALSE(c.AsyncOpenError());
    c.Close();
    EXPECT_EQ(c.State(), adStateClosed);
    // A second Close on a closed connection throws.
    EXPECT_THROW(c.Close(), VbError);
}

TEST_F(SqliteTest, ExecuteKeepsNullApartFromEmptyText) {
    OdbcConnection c("");
    c.SetConnectionString(text);
    c.Open();
    c.Execute("CREATE TABLE tbConfig (valor TEXT, variavel TEXT, module_id INTEGER)");
    // Row 'a' holds NULL, row 'b' an empty string, and row 'c' a ';' that must come back inside
    // the value.
    c.Execute("INSERT INTO tbConfig VALUES (NULL, 'a', 3), ('', 'b', 3), ('x;y', 'c', 3)");
    const QueryRows rows = c.Execute("SELECT valor, variavel FROM tbConfig ORDER BY variavel");
    ASSERT_EQ(rows.RowCount(), 3u);
    EXPECT_EQ(rows.Columns(), (std::vector<std::string>{"valor", "variavel"}));
    EXPECT_EQ(rows.Value(0, "valor"), std::nullopt);
    // The column name is matched without regard to case.
    EXPECT_EQ(rows.Value(1, "VALOR"), std::optional<std::string>(""));
    EXPECT_EQ(rows.Value(2, "valor"), std::optional<std::string>("x;y"));
    // The probe is sent as it is to a server that is not PostgreSQL.
    EXPECT_THROW(c.Execute("SELECT @@TRANCOUNT as valor"), VbError);
}

TEST_F(SqliteTest, LongValuesComeBackWhole) {
    OdbcConnection c("");
    c.SetConnectionString(text);
    c.Open();
    // zeroblob(5000) is 5000 zero bytes and hex writes two digits per byte, so the value must be
    // 10000 '0' characters, not cut short.
    const QueryRows rows = c.Execute("SELECT hex(zeroblob(5000)) AS v");
    ASSERT_EQ(rows.RowCount(), 1u);
    EXPECT_EQ(rows.Value(0, "v"), std::optional<std::string>(std::string(10000, '0')));
}

TEST_F(SqliteTest, ErrorsCarryTheDriverMessageWithoutThePassword) {
    OdbcConnection c("");
    c.SetConnectionString(text + ";PWD=s3cr;et");
    EXPECT_THROW(c.Execute("SELECT 1"), VbError);  // not open: 3709
    // Quoted, the whole s3cr;et is one password value.
    c.SetConnectionString(text + ";PWD=\"s3cr;et\"");
    c.Open();
    try {
        c.Execute("SELEC nonsense");
        FAIL() << "bad SQL accepted";
    } catch (const VbError& e) {
        EXPECT_NE(e.description().find("syntax"), std::string::npos) << e.description();
    }
    c.Close();

    // A database in a folder that does not exist makes the asynchronous open fail; the state goes
    // back to Closed and the error is kept in AsyncOpenError.
    c.SetConnectionString("Driver=SQLite3;Database=" + (dir / "missing" / "x.db").string() + ";PWD=\"s3cr;et\"");
    c.OpenAsync();
    while (c.State() == adStateConnecting) yieldToEventLoop();
    ASSERT_EQ(c.State(), adStateClosed);
    ASSERT_TRUE(c.AsyncOpenError());
    // Searching for the prefix s3cr also catches the password shown only in part.
    EXPECT_EQ(c.AsyncOpenError()->description().find("s3cr"), std::string::npos) << c.AsyncOpenError()->description();
}

TEST_F(SqliteTest, ClosingAnOpenInProgressReturnsAtOnce) {
    // Repeated because an open may finish before State is read, leaving nothing to interrupt in
    // that round.
    for (int i = 0; i < 5; ++i) {
        OdbcConnection c("");
        c.SetConnectionString(text);
        c.OpenAsync();
        if (c.State() == adStateConnecting) {
            // The state must read Closed as soon as Close returns, without waiting for the open to
            // end.
            c.Close();
            EXPECT_EQ(c.State(), adStateClosed);
        }
    }
}
