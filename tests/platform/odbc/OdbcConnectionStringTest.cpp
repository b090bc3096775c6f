// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "OdbcConnectionString.h"
#include "errors/VbError.h"
#include "session/ConnectionString.h"

using namespace quarv;
using namespace quarv::odbc;

TEST(OdbcTranslation, SessionStringsForEachDriver) {
    // One SQL Server session string goes to each driver; its password mixes ';', '{' and '}',
    // which the Microsoft driver takes braced with '}' doubled.
    const std::string session = sqlServerConnectionString("False", "app", "p;w{d}", "db", "db1.example,1433");
    struct Case {
        const char* name;
        std::string input, driver, expected;
        std::optional<int> timeout;
    };
    // FreeTDS gets a password without '}', since it refuses that character (see the test further
    // down), and for it host and port arrive as separate Server and Port keys.
    const std::vector<Case> cases = {
        {"Microsoft's driver keeps host,port", session, "ODBC Driver 18 for SQL Server",
         "Driver={ODBC Driver 18 for SQL Server};UID=app;PWD={p;w{d}}};Encrypt=yes;Database=db;Server=db1.example,1433",
         15},
        {"FreeTDS takes the port apart and has its own encryption key",
         sqlServerConnectionString("False", "app", "p;w{d", "db", "db1.example,1433"), "FreeTDS",
         "Driver={FreeTDS};UID=app;PWD={p;w{d};Encryption=require;Database=db;Server=db1.example;Port=1433", 15},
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
    // The three forms are the raw password, the braced one with '}' doubled, and the quoted one as
    // written, in that order.
    const OdbcTarget t = translateConnectionString("Driver={PostgreSQL Unicode};PWD=\"a}b\"", "");
    EXPECT_EQ(t.secrets, (std::vector<std::string>{"a}b", "{a}}b}", "\"a}b\""}));
}

TEST(OdbcTranslation, RefusedStrings) {
    struct Case {
        const char* input;
        std::string driver;
        std::int32_t number;
    };
    // Each string must throw VbError with the given number; returning normally is reported as a
    // failure of its own.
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
    // Microsoft's drivers come before FreeTDS and 18 before 17 whatever the installed order; with
    // neither, the choice is an empty name.
    const std::vector<Case> cases = {
        {{"FreeTDS", "ODBC Driver 17 for SQL Server"}, "ODBC Driver 17 for SQL Server"},
        {{"ODBC Driver 17 for SQL Server", "ODBC Driver 18 for SQL Server", "FreeTDS"},
         "ODBC Driver 18 for SQL Server"},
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

// Every value of a session string, for each supported driver: either it reaches
// the translated string as one braced or plain value, or the login is refused
// with a message that names the character and never shows the value.
TEST(OdbcTranslation, ValuesThatADriverCannotCarryAreRefused) {
    // The explicit length 13 keeps the NUL and the ";Encrypt=no" after it, which construction from
    // a plain C string would cut off at the NUL.
    const std::string nul("a\0;Encrypt=no", 13);
    struct Case {
        std::string value;
        const char* english;  // how the refusal names the character; nullptr: every supported driver takes it
        const char* portuguese;
        bool freeTdsOnly;  // refused by FreeTDS only
    };
    // '}' is the one character here that only FreeTDS refuses; ';', '=', quotes, '{' and blanks at
    // either end must survive with every driver, and a NUL is refused by all of them.
    const std::vector<Case> cases = {
        {"p;Port=1;w", nullptr, nullptr, false},
        {"{p;Port=1}", "character '}'", "carácter '}'", true},
        {"x};Port=1;{", "character '}'", "carácter '}'", true},
        {"x}}", "character '}'", "carácter '}'", true},
        {" a=b ", nullptr, nullptr, false},
        {"a\"b'c{d", nullptr, nullptr, false},
        {nul, "NUL character", "carácter nulo", false},
    };
    const std::vector<std::string> drivers = {"FreeTDS", "ODBC Driver 18 for SQL Server", "PostgreSQL Unicode"};
    for (const auto& driver : drivers) {
        for (const auto& c : cases) {
            // Slots 0 to 3 put the value in the user, password, database or server position in
            // turn, with ordinary fillers in the other three.
            for (int slot = 0; slot < 4; ++slot) {
                const std::string value = c.value;
                const std::string session =
                    sqlServerConnectionString("False", slot == 0 ? value : "u", slot == 1 ? value : "pw",
                                              slot == 2 ? value : "db", slot == 3 ? value : "db1.example");
                // c_str() stops at an embedded NUL, so for the NUL case the trace shows only "a".
                SCOPED_TRACE(driver + " slot " + std::to_string(slot) + " value " + c.value.c_str());
                // Example: "x}}" with the Microsoft driver must be accepted, while the same value
                // with FreeTDS must throw.
                const bool refused = c.english && (!c.freeTdsOnly || driver == "FreeTDS");
                try {
                    const OdbcTarget t = translateConnectionString(session, driver);
                    EXPECT_FALSE(refused) << "accepted";
                    // The value comes back unchanged when the driver's own rules read the string.
                    std::vector<ConnectionPart> read;
                    std::string rest = t.connectionString;
                    // The key written for this slot; find takes its first occurrence in the
                    // translated string.
                    const std::string key = slot == 0   ? "UID="
                                            : slot == 1 ? "PWD="
                                            : slot == 2 ? "Database="
                                                        : "Server=";
                    const auto at = rest.find(key);
                    ASSERT_NE(at, std::string::npos);
                    rest = rest.substr(at + key.size());
                    std::string got;
                    // The value is read as a driver would: inside braces a doubled '}' is one
                    // literal '}' and a single '}' ends it, so {x}}}} reads as x}}.
                    if (!rest.empty() && rest[0] == '{') {
                        std::size_t i = 1;
                        for (; i < rest.size(); ++i) {
                            if (rest[i] == '}') {
                                if (i + 1 < rest.size() && rest[i + 1] == '}') {
                                    got += '}';
                                    ++i;
                                    continue;
                                }
                                break;
                            }
                            got += rest[i];
                        }
                        ASSERT_LT(i, rest.size()) << "unterminated braces";
                        rest = rest.substr(i + 1);
                    } else {
                        // Unbraced, the value runs to the next ';' or to the end of the string.
                        got = rest.substr(0, rest.find(';'));
                        rest = rest.substr(got.size());
                    }
                    EXPECT_EQ(got, value);
                    // Anything other than ';' right after the value would mean part of it ran on
                    // into the string.
                    EXPECT_TRUE(rest.empty() || rest[0] == ';') << rest;
                } catch (const VbError& e) {
                    // A throw for a value every driver should take fails this case at once.
                    ASSERT_TRUE(refused) << e.description();
                    EXPECT_EQ(e.number(), vberr::BadArguments);
                    EXPECT_NE(e.description().find(c.english), std::string::npos) << e.description();
                    EXPECT_NE(e.userText().find(c.portuguese), std::string::npos) << e.userText();
                    EXPECT_NE(e.userText().find("A ligação foi recusada"), std::string::npos) << e.userText();
                    EXPECT_NE(e.userText().find(driver), std::string::npos) << e.userText();
                    // The refusal names the character and the driver, in English and Portuguese,
                    // but must never echo the value itself.
                    EXPECT_EQ(e.description().find(value), std::string::npos) << "the value is shown";
                    EXPECT_EQ(e.userText().find(value), std::string::npos) << "the value is shown";
                }
            }
        }
    }
}

TEST(OdbcTranslation, NulInAKeyOrTheDriverNameIsRefused) {
    // A NUL inside a key name or inside the driver name must be refused as well; the explicit
    // lengths keep the NUL inside the strings.
    for (const std::string& text : {std::string("Driver=X;U\0ID=a", 16), std::string("Driver=Free\0TDS;UID=a", 21)}) {
        EXPECT_THROW(translateConnectionString(text, ""), VbError);
    }
}
