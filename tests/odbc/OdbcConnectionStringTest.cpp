// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "OdbcConnectionString.h"
#include "errors/VbError.h"
#include "session/ConnectionString.h"

using namespace quarv;
using namespace quarv::odbc;

TEST(OdbcTranslation, SessionStringsForEachDriver) {
    // The password holds ';', '{' and '}', so the Microsoft driver's expected string shows it
    // braced with every '}' doubled: p;w{d} becomes {p;w{d}}}.
    const std::string session = sqlServerConnectionString("False", "app", "p;w{d}", "db", "db1.example,1433");
    struct Case {
        const char* name;
        std::string input, driver, expected;
        // The login timeout is taken out of the input rather than written into the string: Connect
        // Timeout=3 in the last case becomes 3 here and is absent from the output, and nullopt
        // means the input gave none.
        std::optional<int> timeout;
    };
    // An empty driver argument lets the input's own Driver key through, while a Provider key is
    // replaced by the given driver; Data Source, User ID and Password become Server, UID and PWD,
    // and the driver decides how Encrypt=yes is spelled.
    const std::vector<Case> cases = {
        {"Microsoft's driver keeps host,port", session, "ODBC Driver 18 for SQL Server",
         "Driver={ODBC Driver 18 for SQL Server};UID=app;PWD={p;w{d}}};Encrypt=yes;Database=db;Server=db1.example,1433",
         15},
        {"FreeTDS takes the port apart and has its own encryption key", session, "FreeTDS",
         "Driver={FreeTDS};UID=app;PWD={p;w{d}}};Encryption=require;Database=db;Server=db1.example;Port=1433", 15},
        {"a Driver key is passed through; PostgreSQL gets SSLMode",
         "Driver={PostgreSQL Unicode};Data Source=127.0.0.1,55432;User ID=u;Password=x;Encrypt=yes", "",
         "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=55432;UID=u;PWD=x;SSLMode=require", std::nullopt},
        {"an empty server and other keys", "Provider=SQLOLEDB;Data Source=;App=quarv import;Encrypt=no",
         "ODBC Driver 17 for SQL Server", "Driver={ODBC Driver 17 for SQL Server};Server=;App=quarv import;Encrypt=no",
         std::nullopt},
        {"quoted values with blanks at an end keep them", "Driver=SQLite3;Database=\" a b \";Connect Timeout=3", "",
         "Driver={SQLite3};Database={ a b }", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const OdbcTarget t = translateConnectionString(c.input, c.driver);
        EXPECT_EQ(t.connectionString, c.expected);
        EXPECT_EQ(t.loginTimeout, c.timeout);
    }
}

TEST(OdbcTranslation, PasswordFormsAreKeptForScrubbing) {
    // The password is kept in three forms: raw, braced with '}' doubled, and quoted as the input
    // wrote it, in that order.
    const OdbcTarget t = translateConnectionString("Driver=X;PWD=\"a}b\"", "");
    EXPECT_EQ(t.secrets, (std::vector<std::string>{"a}b", "{a}}b}", "\"a}b\""}));
}

TEST(OdbcTranslation, RefusedStrings) {
    struct Case {
        const char* input;
        std::string driver;
        std::int32_t number;
    };
    // MSDASQL, a SQL Server provider with no SQL Server driver to use, and a string with neither
    // Provider nor Driver share one number even when a driver is given; a timeout that is not a
    // number and an unclosed quote share the other.
    const std::vector<Case> cases = {
        {"Provider=MSDASQL;Data Source=x", "FreeTDS", 3706},
        {"Provider=SQLOLEDB.1;Data Source=x", "", 3706},  // no SQL Server driver installed
        {"Data Source=x", "FreeTDS", 3706},
        {"Driver=X;Connect Timeout=soon", "", 3001},
        {"Driver=X;Password=\"open", "", 3001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        try {
            translateConnectionString(c.input, c.driver);
            ADD_FAILURE() << "accepted";
        } catch (const VbError& e) {
            EXPECT_EQ(e.number(), c.number);
        }
    }
}

TEST(OdbcTranslation, SqlServerDriverChoice) {
    struct Case {
        std::vector<std::string> installed;
        std::string chosen;
    };
    // A Microsoft driver beats FreeTDS, version 18 beats 17 whatever the installed order, FreeTDS
    // is the fallback, and an empty name means no SQL Server driver is usable.
    const std::vector<Case> cases = {
        {{"FreeTDS", "ODBC Driver 17 for SQL Server"}, "ODBC Driver 17 for SQL Server"},
        {{"ODBC Driver 17 for SQL Server", "ODBC Driver 18 for SQL Server", "FreeTDS"}, "ODBC Driver 18 for SQL Server"},
        {{"PostgreSQL Unicode", "FreeTDS"}, "FreeTDS"},
        {{"SQLite3"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        EXPECT_EQ(chooseSqlServerDriver(c.installed), c.chosen);
    }
    EXPECT_EQ(driverFamily("ODBC Driver 18 for SQL Server"), DriverFamily::MicrosoftSqlServer);
    EXPECT_EQ(driverFamily("FreeTDS"), DriverFamily::FreeTds);
    EXPECT_EQ(driverFamily("PostgreSQL Unicode"), DriverFamily::PostgreSql);
}
