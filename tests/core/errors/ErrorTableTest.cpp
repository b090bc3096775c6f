// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "TempFolder.h"
#include "errors/ErrorReporter.h"
#include "errors/Trap.h"
#include "errors/VbError.h"
#include "text/Decode.h"

using namespace quarv;

// For each entry: the number, name and Portuguese text are unique, and the English text is
// non-empty and differs from the Portuguese. findError must return the address of that very table
// entry. VbError(number) carries the English text, and userDescription gives the Portuguese one.
// Neither None nor an unknown number is found.
TEST(ErrorTable, EveryEntryIsUniqueCompleteAndFoundByItsNumber) {
    std::set<std::int32_t> numbers;
    std::set<std::string_view> names, portuguese;
    for (const ErrorEntry& e : errorTable()) {
        EXPECT_TRUE(numbers.insert(e.number).second) << e.number;
        EXPECT_TRUE(names.insert(e.name).second) << e.name;
        EXPECT_TRUE(portuguese.insert(e.portuguese).second) << e.portuguese;
        EXPECT_FALSE(e.english.empty()) << e.name;
        EXPECT_NE(e.english, e.portuguese) << e.name;
        EXPECT_EQ(findError(e.number), &e);
        EXPECT_EQ(VbError(e.number).description(), e.english);
        EXPECT_EQ(userDescription(e.number), e.portuguese);
    }
    EXPECT_EQ(findError(vberr::None), nullptr);
    EXPECT_EQ(findError(12345), nullptr);
}

// The English texts hosts compare keep their exact wording.
TEST(ErrorTable, StandardEnglishDescriptionsHostsCompare) {
    // A number outside the table gets the same text as ApplicationDefined, as the 777 case shows.
    const struct {
        std::int32_t number;
        const char* english;
    } cases[] = {
        {vberr::InvalidArgument, "Invalid procedure call or argument"},
        {vberr::TypeMismatch, "Type mismatch"},
        {vberr::FileNotFound, "File not found"},
        {vberr::ObjectNotSet, "Object variable or With block variable not set"},
        {vberr::NoSuchMember, "Object doesn't support this property or method"},
        {vberr::ApplicationDefined, "Application-defined or object-defined error"},
        {vberr::BadArguments,
         "Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another."},
        {vberr::NoCurrentRecord,
         "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current "
         "record."},
        {vberr::FieldExists, "Object is already in collection. Cannot append."},
        {vberr::ObjectClosed, "Operation is not allowed when the object is closed."},
        {vberr::ObjectOpen, "Operation is not allowed when the object is open."},
        {vberr::ProviderNotFound, "Provider cannot be found. It may not be properly installed."},
        {vberr::ClosedConnection,
         "The connection cannot be used to perform this operation. It is either closed or invalid in this context."},
        {777, "Application-defined or object-defined error"},  // a number outside the table
    };
    for (const auto& c : cases) EXPECT_EQ(standardDescription(c.number), c.english) << c.number;
}

// As the cases show, a description that starts with the standard English text keeps what follows
// it after the Portuguese text. A description unlike the standard one (ProviderError) is appended
// whole after ": ". An unknown number gets the generic application-error text.
TEST(ErrorTable, UserMessageIsPortugueseWithTheDetailTheDescriptionAdds) {
    const struct {
        std::int32_t number;
        const char* description;
        const char* expected;
    } cases[] = {
        {vberr::FileNotFound, "File not found", "O ficheiro não existe"},
        {vberr::FileNotFound, "File not found: /d/a.csv", "O ficheiro não existe: /d/a.csv"},
        {vberr::TypeMismatch, "Type mismatch", "Valor de tipo incorreto"},
        {vberr::ObjectClosed, "Operation is not allowed when the object is closed.",
         "Operação impossível com o objeto fechado"},
        // A description of its own (a driver's diagnostics) is kept after the Portuguese text.
        {vberr::ProviderError, "[unixODBC] login failed", "Erro da base de dados: [unixODBC] login failed"},
        {4242, "Application-defined or object-defined error", "Erro na aplicação"},
    };
    for (const auto& c : cases) EXPECT_EQ(userMessage(c.number, c.description), c.expected) << c.description;
}

TEST(ErrorTable, DetailedErrorKeepsEnglishAndCarriesTheUsersText) {
    // With no Portuguese detail, the same detail follows both the English and the Portuguese text.
    const VbError path = detailedError(vberr::PathNotFound, "/d/x.inf");
    EXPECT_EQ(path.description(), "Path not found: /d/x.inf");
    EXPECT_EQ(userMessage(path), "A pasta não existe: /d/x.inf");

    // The third argument gives a Portuguese detail to use in place of the English one in the
    // user's message.
    const VbError line =
        detailedError(vberr::TypeMismatch, "line 4 of the definitions file", "linha 4 do ficheiro de definições");
    EXPECT_EQ(line.description(), "Type mismatch: line 4 of the definitions file");
    EXPECT_EQ(userMessage(line), "Valor de tipo incorreto: linha 4 do ficheiro de definições");

    // A user text given to the VbError constructor is used whole, without the table's Portuguese
    // text.
    const VbError own(vberr::ObjectNotSet, "Object variable or With block variable not set", "Nada selecionado");
    EXPECT_EQ(userMessage(own), "Nada selecionado");
}

// openingFile turns FileNotFound into a message that starts with the caller's role for the file.
TEST(ErrorTable, AMissingFileIsNamedByItsRole) {
    test::TempFolder dir;
    const std::string missing = dir.file("nao-ha.csv");
    try {
        openingFile("O ficheiro de dados", missing, [&] { return readTextFile(missing); });
        FAIL() << "a missing file was read";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), vberr::FileNotFound);
        EXPECT_EQ(e.description(), "File not found: " + missing);
        EXPECT_EQ(userMessage(e), "O ficheiro de dados não existe: " + missing);
    }
    // Another error of the same file passes as it was raised.
    try {
        // Reading a folder raises PathFileAccess, which openingFile passes on with its own detail
        // instead of renaming it.
        openingFile("O ficheiro de dados", dir.path(), [&] { return readTextFile(dir.path()); });
        FAIL() << "a folder was read";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), vberr::PathFileAccess);
        EXPECT_EQ(userMessage(e), "Não é possível aceder ao ficheiro: " + dir.path() + " é uma pasta, não um ficheiro");
    }
}

// A reporter that shows errors finds the number and the user's text while it is called.
TEST(ErrorTable, TheReportedErrorIsPublishedForTheLengthOfTheReport) {
    struct Seen {
        std::int32_t number = 0;
        std::string userText;
        bool published = false;
    };
    auto seen = std::make_shared<std::vector<Seen>>();
    struct Peeking : ErrorReporter {
        std::shared_ptr<std::vector<Seen>> out;
        void ReportError(std::string&, std::string&, std::string&, std::string&, std::string&) override {
            const TrappedError* e = errorBeingReported();
            out->push_back(e ? Seen{e->number, std::string(e->userText), true} : Seen{});
        }
    };
    const auto previous = currentErrorReporterFactory();
    // The factory is swapped for this test and restored to the previous one afterwards. The
    // restore comes before any ASSERT, so a failing check cannot leave the test reporter
    // installed.
    setErrorReporterFactory([seen] {
        auto r = std::make_unique<Peeking>();
        r->out = seen;
        return r;
    });
    runTrapped(wizardSite("Command3_Click"), [] { throw detailedError(vberr::FileNotFound, "/d/a.csv"); });
    // An exception that is not a VbError is reported as InternalError, with its what() text
    // appended to the Portuguese message.
    runTrapped(wizardSite("Form_Load"), [] { throw std::runtime_error("boom"); });
    // reportTrapped publishes the Portuguese text it is given, not one built from the English
    // description.
    reportTrapped(wizardSite("Run_Lista"), vberr::TypeMismatch, "Type mismatch: x", "Valor de tipo incorreto: y");
    setErrorReporterFactory(previous);

    ASSERT_EQ(seen->size(), 3u);
    EXPECT_TRUE((*seen)[0].published);
    EXPECT_EQ((*seen)[0].number, vberr::FileNotFound);
    EXPECT_EQ((*seen)[0].userText, "O ficheiro não existe: /d/a.csv");
    EXPECT_EQ((*seen)[1].number, vberr::InternalError);
    EXPECT_EQ((*seen)[1].userText, "Erro interno do componente: boom");
    EXPECT_EQ((*seen)[2].userText, "Valor de tipo incorreto: y");
    // Once the reports have ended, nothing is published any longer.
    EXPECT_EQ(errorBeingReported(), nullptr);
}
