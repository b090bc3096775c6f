// SPDX-License-Identifier: MIT
// The "EXCEL" driver through Run_Lista, as leaving step 3 runs it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OpenWorkbook.h"
#include "RecordingReporter.h"
#include "TestFiles.h"
#include "errors/ErrorReporter.h"
#include "reading/Dialogs.h"
#include "reading/ReadingDriver.h"
#include "reading/RecordSet.h"
#include "reading/ReviewList.h"
#include "reading/SpreadsheetDriver.h"

namespace quarv {
namespace {

// Every message box text is recorded and answered with Ok, and every input box answers an empty
// string. readWorkbook then expects `shown` to stay empty, so a dialog raised during a read fails
// the test instead of blocking it.
class QuietDialogs : public Dialogs {
public:
    std::vector<std::string> shown;
    MsgAnswer messageBox(std::string_view text, MsgButtons, MsgIcon, std::string_view) override {
        shown.emplace_back(text);
        return MsgAnswer::Ok;
    }
    std::string inputBox(std::string_view, std::string_view) override { return {}; }
};

// Each progress call is written as text into a vector the caller owns. Every progress object the
// factory makes writes into that same vector, so `Reading::progress` keeps the whole sequence of
// calls across them.
class LoggedProgress : public Progress {
public:
    explicit LoggedProgress(std::vector<std::string>& log) : log_(log) {}
    void Iniciar(std::int64_t maximum, std::string_view, std::string_view) override {
        log_.push_back("Iniciar " + std::to_string(maximum));
    }
    // A run of setvalor calls becomes one entry, "setvalor xN", where N is the sum of the values.
    // For example, after "Iniciar 4", three calls with 1 give "setvalor x3". Any other call in
    // between starts a new run.
    void setvalor(std::int64_t value) override {
        // Records are counted rather than logged one by one.
        if (log_.empty() || log_.back().rfind("setvalor", 0) != 0) log_.push_back("setvalor x0");
        auto& last = log_.back();
        // substr(10) skips the ten characters of "setvalor x". The count after them is parsed,
        // added to, and written back.
        last = "setvalor x" + std::to_string(std::stoi(last.substr(10)) + static_cast<int>(value));
    }
    void terminar() override { log_.push_back("terminar"); }

private:
    // This is a reference, so the vector must outlive this object. readWorkbook makes that so by
    // pointing it at the `Reading` it fills.
    std::vector<std::string>& log_;
};

// This holds what one Run_Lista call left behind: its outcome, the records flattened to text, the
// progress log, the reports, and the review list's item and ticked counts.
struct Reading {
    ListaOutcome outcome{};
    std::vector<std::string> rows;  // "a|b|c" per record, "<null>" for a field without a value
    std::vector<std::string> progress;
    std::vector<ReportedCall> reports;
    std::size_t items = 0;
    std::size_t checked = 0;
};

// The services are built from quiet dialogs, logged progress and recording reporters, and the
// format table maps only format::Excel to workbookReader. Both file names are resolved through
// fixturePath, and the start row is passed as text, as the user would type it. After Run_Lista
// returns, the record set is flattened row by row.
Reading readWorkbook(const std::string& definitions, const std::string& workbook, const std::string& start) {
    // The reporter factory captures a shared vector, so every reporter it makes appends to the
    // same list. That list is still there after the reporters are gone, and is copied into
    // `out.reports` below.
    auto reports = std::make_shared<std::vector<ReportedCall>>();
    QuietDialogs dialogs;
    Reading out;
    ProgressFactory progress = [&out] { return std::make_unique<LoggedProgress>(out.progress); };
    const ReadingServices services{.dialogs = dialogs,
                                   .progress = progress,
                                   .reporters = [reports] { return std::make_unique<RecordingErrorReporter>(reports); },
                                   .formats = FormatTable().setReader(format::Excel, workbookReader())};
    ReadingState state;
    ReviewList list;
    std::shared_ptr<RecordSet> rs;
    // The definitions name goes in twice: resolved as a path, and as given.
    out.outcome = Run_Lista(state, test::fixturePath(definitions), definitions, test::fixturePath(workbook), start,
                            services, rs, list);
    // When Run_Lista fails, `rs` can stay null. The `rs &&` test then ends the loop at once and
    // leaves `rows` empty.
    for (std::size_t r = 0; rs && r < rs->RecordCount(); ++r) {
        std::string line;
        for (std::size_t f = 0; f < rs->FieldCount(); ++f) {
            if (f > 0) line += '|';
            const auto v = rs->ValueAt(r, f);
            // A field without a value becomes "<null>", while an empty string adds nothing between
            // the bars. In "9999|depois do fim|||" the last three fields are present but empty.
            line += v ? std::string(*v) : "<null>";
        }
        out.rows.push_back(line);
    }
    out.reports = *reports;
    out.items = list.itemCount();
    out.checked = list.checkedCount();
    // A read must not raise a dialog. Failures are expected to reach the reporters instead, as
    // ReportsErrorsThroughRunLista checks.
    EXPECT_TRUE(dialogs.shown.empty());
    return out;
}

// The parameter is the workbook file name, so the same ten records, progress and counts are
// required of the xlsx, xls and ods copies.
class ClientesWorkbook : public ::testing::TestWithParam<const char*> {};

TEST_P(ClientesWorkbook, TenRecordsWithEveryFieldStoredAndTheProgressTotals) {
    const Reading r = readWorkbook("clientes.inf", GetParam(), "2");
    EXPECT_EQ(r.outcome, ListaOutcome::Read);
    EXPECT_EQ(r.rows, test::clientesRecords());
    // The expected progress pattern throughout this file is "Iniciar 1", then "Iniciar" with the
    // record count plus one, then "setvalor x" with the record count when there are records, then
    // "terminar". For example, ten records give 11 and x10.
    EXPECT_EQ(r.progress, (std::vector<std::string>{"Iniciar 1", "Iniciar 11", "setvalor x10", "terminar"}));
    EXPECT_EQ(r.items, 10u);
    EXPECT_EQ(r.checked, 10u);
    EXPECT_TRUE(r.reports.empty());
}

// The name generator keeps what follows the first dot, so "clientes.xls" names its instance "xls".
// Test names must not contain dots.
INSTANTIATE_TEST_SUITE_P(EachKind, ClientesWorkbook, ::testing::Values("clientes.xlsx", "clientes.xls", "clientes.ods"),
                         [](const auto& p) {
                             std::string n = p.param;
                             return n.substr(n.find('.') + 1);
                         });

TEST(SpreadsheetDriver, EndsTheDataAtTheFirstEmptyRow) {
    struct Case {
        const char* name;
        const char* definitions;
        const char* workbook;
        const char* start;
        std::vector<std::string> rows;
        std::vector<std::string> progress;
    };
    // With start "12" the first row read is the empty one, so nothing is read. "13" on the ods
    // copy reads the one-row block below it. "4" in error.xlsx starts below the error cell in B3,
    // which the error test shows failing from start "2".
    const std::vector<Case> cases = {
        {"a row of zeros ends the data, although rows below hold data",
         "tres_campos.inf",
         "zeros.xlsx",
         "2",
         {"1|um|1.5", "2|dois|2.5", "3|três|3.5"},
         {"Iniciar 1", "Iniciar 4", "setvalor x3", "terminar"}},
        {"a value beyond the fields does not keep a row going",
         "tres_campos.inf",
         "beyond.xlsx",
         "2",
         {"1|a|x", "2|b|y"},
         {"Iniciar 1", "Iniciar 3", "setvalor x2", "terminar"}},
        {"inline strings",
         "dois_campos.inf",
         "inline.xlsx",
         "2",
         {"1|nome 1 ação", "2|nome 2 ação", "3|nome 3 ação", "4|nome 4 ação", "5|nome 5 ação"},
         {"Iniciar 1", "Iniciar 6", "setvalor x5", "terminar"}},
        {"an empty start row reads nothing",
         "clientes.inf",
         "clientes.xlsx",
         "12",
         {},
         {"Iniciar 1", "Iniciar 1", "terminar"}},
        {"a start row past the sheet reads nothing",
         "clientes.inf",
         "clientes.xlsx",
         "1048576",
         {},
         {"Iniciar 1", "Iniciar 1", "terminar"}},
        {"the block after the empty row",
         "clientes.inf",
         "clientes.ods",
         "13",
         {"9999|depois do fim|||"},
         {"Iniciar 1", "Iniciar 2", "setvalor x1", "terminar"}},
        {"the header row is a record when asked for",
         "dois_campos.inf",
         "inline.xlsx",
         "1",
         {"Codigo|Nome", "1|nome 1 ação", "2|nome 2 ação", "3|nome 3 ação", "4|nome 4 ação", "5|nome 5 ação"},
         {"Iniciar 1", "Iniciar 7", "setvalor x6", "terminar"}},
        {"rows after an error value",
         "dois_campos.inf",
         "error.xlsx",
         "4",
         {"3|depois"},
         {"Iniciar 1", "Iniciar 2", "setvalor x1", "terminar"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Reading r = readWorkbook(c.definitions, c.workbook, c.start);
        EXPECT_EQ(r.outcome, ListaOutcome::Read);
        EXPECT_EQ(r.rows, c.rows);
        EXPECT_EQ(r.progress, c.progress);
        // Each record read becomes exactly one review list item.
        EXPECT_EQ(r.items, c.rows.size());
        EXPECT_TRUE(r.reports.empty());
    }
}

// Each case must end in ListaOutcome::Error, with no records or items, and progress that stops
// after "Iniciar 1" and "terminar". There must be one report from Run_Lista, whose message holds
// the English fragment and whose text for the user starts with the Portuguese sentence.
TEST(SpreadsheetDriver, ReportsErrorsThroughRunLista) {
    struct Case {
        const char* name;
        const char* definitions;
        const char* workbook;
        const char* start;
        const char* fragment;
        std::vector<std::string> progress;
        const char* userStart;  // the start of the text shown to the user
    };
    const std::vector<Case> cases = {
        {"a cell holding an error value",
         "dois_campos.inf",
         "error.xlsx",
         "2",
         "B3 holds the error value #DIV/0!",
         {"Iniciar 1", "terminar"},
         "A célula B3 da folha de cálculo tem o valor de erro #DIV/0!"},
        {"start row 0",
         "clientes.inf",
         "clientes.xlsx",
         "0",
         "start row must be 1 or more",
         {"Iniciar 1", "terminar"},
         "A linha inicial tem de ser 1 ou mais; é 0"},
        {"negative start row",
         "clientes.inf",
         "clientes.xls",
         "-3",
         "start row must be 1 or more",
         {"Iniciar 1", "terminar"},
         "A linha inicial tem de ser 1 ou mais; é -3"},
        {"start row that is not a number",
         "clientes.inf",
         "clientes.xlsx",
         "dois",
         "Type mismatch",
         {"Iniciar 1", "terminar"},
         "Valor de tipo incorreto: a linha inicial 'dois' não é um número"},
        {"a missing workbook",
         "clientes.inf",
         "missing.xlsx",
         "2",
         "missing.xlsx",
         {"Iniciar 1", "terminar"},
         "O ficheiro de dados não existe: "},
        {"a file that is no workbook",
         "clientes.inf",
         "clientes.inf",
         "2",
         "not a workbook",
         {"Iniciar 1", "terminar"},
         "O conteúdo do ficheiro não é o do formato esperado: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Reading r = readWorkbook(c.definitions, c.workbook, c.start);
        EXPECT_EQ(r.outcome, ListaOutcome::Error);
        EXPECT_TRUE(r.rows.empty());
        EXPECT_EQ(r.items, 0u);
        EXPECT_EQ(r.progress, c.progress);
        // ASSERT rather than EXPECT, so that the lines below never index an empty report list.
        ASSERT_EQ(r.reports.size(), 1u);
        EXPECT_EQ(r.reports[0].procedure, "Run_Lista");
        EXPECT_NE(r.reports[0].message.find(c.fragment), std::string::npos) << r.reports[0].message;
        // Where the user text continues with a file name or content, only the leading sentence,
        // ending in ": ", is compared.
        EXPECT_TRUE(r.reports[0].userText.starts_with(c.userStart)) << r.reports[0].userText;
    }
}

}  // namespace
}  // namespace quarv
