// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "ReadingSupport.h"
#include "RecordingReporter.h"
#include "definitions/DefinitionsReader.h"
#include "errors/VbError.h"
#include "reading/TextReaders.h"

using namespace quarv;
using test::itemsOf;
using test::runLista;

namespace {

// Three fields separated by ';'. A data line with fewer pieces leaves the later fields without a
// value, so every row ends in "<null>" when two pieces are given.
const std::string kDcsv = "Formato=DCSV\nnome_campo=A\nnome_campo=B\nnome_campo=C\n";
const std::string kBar =
    "Formato=SpecialCharSeparatedValue\nSpecialCharSeparatedValue=|\nnome_campo=A\nnome_campo=B\nnome_campo=C\n";
// Fixed columns 1–6, 7–36 and 37–46, counted in characters, one field per ini/fim pair, with CRLF
// line ends.
const std::string kFixed =
    "Formato=TEXTO\r\nnome_campo=Codigo\r\nini=1\r\nfim=6\r\nnome_campo=Nome\r\nini=7\r\nfim=36\r\n"
    "nome_campo=Valor\r\nini=37\r\nfim=46\r\n";

// Builds a 46-character line: a 6-character code, the name padded to 30 characters and the value
// right-aligned in 10. nameChars is the name's length in characters, not bytes: "Jo\xC3\xA3o" is 5
// bytes but 4 characters, so it gets 26 spaces. value must fit in 10 bytes and nameChars must not
// exceed 30.
std::string fixedLine(const std::string& code, const std::string& name, const std::string& value,
                      std::size_t nameChars) {
    return code + name + std::string(30 - nameChars, ' ') + std::string(10 - value.size(), ' ') + value;
}

struct LineCase {
    const char* name;
    std::string definitions;
    std::string line;
    std::vector<std::string> rows;
};

}  // namespace

TEST(Reading, OneLineCutByEachFormat) {
    // Rows join the fields with '|' and write "<null>" where no value was stored. Field 1 is never
    // trimmed; the others lose spaces only. With delimiter "aab", "xaaabyaab" first matches at
    // byte 2, giving "xa", then at byte 6, giving "y". For the split ç, 35 x's followed by ç put ç
    // at character 36, so it ends field 2 and "ã9" fills field 3.
    const std::vector<LineCase> cases = {
        {"DCSV three pieces", kDcsv, "a;b;c", {"a|b|c"}},
        {"DCSV a fourth piece is ignored", kDcsv, "a;b;c;d", {"a|b|c"}},
        {"DCSV a missing piece stays without value", kDcsv, "a;b", {"a|b|<null>"}},
        {"DCSV an empty piece stores nothing", kDcsv, "a;;c", {"a|<null>|c"}},
        {"DCSV empty first piece", kDcsv, ";b;c", {"<null>|b|c"}},
        {"DCSV trailing delimiter", kDcsv, "a;", {"a|<null>|<null>"}},
        {"DCSV field 1 untrimmed, others trimmed", kDcsv, " a; b ;c", {" a|b|c"}},
        {"DCSV a piece of spaces is an empty text", kDcsv, "a;   ;c", {"a||c"}},
        {"DCSV only spaces are trimmed", kDcsv, "a;\tb\t;c", {"a|\tb\t|c"}},
        {"DCSV quotes stay", kDcsv, "\"a\";\"b\";c", {"\"a\"|\"b\"|c"}},
        {"DCSV empty line", kDcsv, "\n", {"<null>|<null>|<null>"}},
        {"bar: quotes cleaned, spaces trimmed first", kBar, "\"a\"| \"b\" |c", {"a|b|c"}},
        // Field 1 is not trimmed, so its opening quotation mark stays; the closing one is cleaned.
        {"bar: field 1 keeps a space before its quote", kBar, " \"a\"|b|c", {" \"a|b|c"}},
        {"bar: a quoted delimiter still splits", kBar, "\"a|b\"|c", {"a|b|c"}},
        {"bar: two quotes become one, a lone quote stays", kBar, "\"\"|\"|x", {"\"|\"|x"}},
        {"bar: inner quotes stay", kBar, "a\"b|\"\"c\"\"|d", {"a\"b|c|d"}},
        {"two-character delimiter",
         "Formato=SpecialCharSeparatedValue\nSpecialCharSeparatedValue=||\nnome_campo=A\nnome_campo=B\nnome_campo=C\n",
         "ab||cd||ef",
         {"ab|cd|ef"}},
        {"overlapping delimiter text",
         "Formato=SpecialCharSeparatedValue\nSpecialCharSeparatedValue=aab\nnome_campo=A\nnome_campo=B\n",
         "xaaabyaab",
         {"xa|y"}},
        {"tab as delimiter",
         "Formato=SpecialCharSeparatedValue\nSpecialCharSeparatedValue=\t\nnome_campo=A\nnome_campo=B\n",
         "a\tb",
         {"a|b"}},
        {"fixed: name and amount without filler",
         kFixed,
         fixedLine("000101", "Jo\xC3\xA3o", "1250.50", 4),
         {"000101|Jo\xC3\xA3o|1250.50"}},
        {"fixed: field 1 keeps its spaces", kFixed, fixedLine(" 0010 ", "Ana", "1", 3), {" 0010 |Ana|1"}},
        {"fixed: a 20-character line", kFixed, "000101Maria Silva   ", {"000101|Maria Silva|"}},
        {"fixed: blank line gives empty texts", kFixed, "\r\n", {"||"}},
        {"fixed: tabs stay", kFixed, "\t00101\tNome", {"\t00101|\tNome|"}},
        {"fixed: accented names count characters",
         kFixed,
         fixedLine("000102",
                   "Concei\xC3\xA7\xC3\xA3o Gon\xC3\xA7"
                   "alves",
                   "-42.00", 19),
         {"000102|Concei\xC3\xA7\xC3\xA3o Gon\xC3\xA7"
          "alves|-42.00"}},
        {"fixed: multibyte character cut at the field end",
         kFixed,
         std::string(35, 'x') + "\xC3\xA7\xC3\xA3" + "9",
         {"xxxxxx|" + std::string(29, 'x') +
          "\xC3\xA7|\xC3\xA3"
          "9"}},
        {"fixed: width 0 gives an empty value",
         "Formato=TEXTO\nnome_campo=A\nini=1\nfim=2\nnome_campo=B\nini=5\nfim=4\n",
         "abcdef",
         {"ab|"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = runLista(c.definitions, c.line, "1");
        EXPECT_EQ(r.outcome, ListaOutcome::Read);
        EXPECT_EQ(r.rows, c.rows);
        // itemsOf derives from the expected rows the items the review list must show, so records
        // and list entries are checked together.
        EXPECT_EQ(r.items, itemsOf(c.rows));
        EXPECT_TRUE(r.reports.empty());
    }
}

TEST(Reading, StartLineAndProgress) {
    std::string ten;
    for (int i = 1; i <= 10; ++i) ten += "l" + std::to_string(i) + ";x\r\n";
    const std::string start = "Iniciar 1 Lendo os registos, aguarde alguns momentos . . . | Processamento";
    const std::string total = "Iniciar 10 Lendo os registos, aguarde alguns momentos . . . | Processamento";
    struct Case {
        const char* startLine;
        std::size_t records;
        std::string first;
        std::vector<std::string> progress;
        std::vector<std::string> reports;
    };
    const std::vector<Case> cases = {
        {"2", 9, "l2|x|<null>", {start, total, "setvalor(1)*9", "terminar"}, {}},
        {"1", 10, "l1|x|<null>", {start, total, "setvalor(1)*10", "terminar"}, {}},
        {"0", 10, "l1|x|<null>", {start, total, "setvalor(1)*10", "terminar"}, {}},
        {"-5", 10, "l1|x|<null>", {start, total, "setvalor(1)*10", "terminar"}, {}},
        {" 2.5 ", 9, "l2|x|<null>", {start, total, "setvalor(1)*9", "terminar"}, {}},
        {"11", 0, "", {start, total, "terminar"}, {}},
        {"12",
         0,
         "",
         {start, total, "terminar"},
         {"Run_Lista: Input past end of file: the data file ends before the start line 12"}},
        {"abc", 0, "", {start, total, "terminar"}, {"Run_Lista: Type mismatch: the start line 'abc' is not a number"}},
        {"", 0, "", {start, total, "terminar"}, {"Run_Lista: Type mismatch: the start line '' is not a number"}},
        {"3000000000",
         0,
         "",
         {start, total, "terminar"},
         {"Run_Lista: Overflow: the start line '3000000000' is beyond the 32-bit range"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("start line '") + c.startLine + "'");
        const auto r = runLista(kDcsv, ten, c.startLine);
        EXPECT_EQ(r.rows.size(), c.records);
        if (c.records) {
            EXPECT_EQ(r.rows.front(), c.first);
        }
        EXPECT_EQ(r.progress, c.progress);
        EXPECT_EQ(r.reports, c.reports);
        // A reading counts as Error exactly when a report is expected, and as Read otherwise.
        EXPECT_EQ(r.outcome, c.reports.empty() ? ListaOutcome::Read : ListaOutcome::Error);
    }
}

// CRLF and lone LF both end a line. A final terminator adds no record, a last line without one is
// still read, and a blank line in the middle is a record with every field empty. The second
// progress entry carries the line count.
TEST(Reading, LineEndsAndBlankLines) {
    struct Case {
        const char* name;
        std::string data;
        std::vector<std::string> rows;
        std::string total;
    };
    const std::vector<Case> cases = {
        {"empty file", "", {}, "0"},
        {"trailing terminator adds no record", "a;1\r\nb;2\r\n", {"a|1|<null>", "b|2|<null>"}, "2"},
        {"last line without terminator", "a;1\r\nb;2", {"a|1|<null>", "b|2|<null>"}, "2"},
        {"lone LF lines", "a\nb\n", {"a|<null>|<null>", "b|<null>|<null>"}, "2"},
        {"blank line in the middle", "a\r\n\r\nb", {"a|<null>|<null>", "<null>|<null>|<null>", "b|<null>|<null>"}, "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = runLista(kDcsv, c.data, "1");
        EXPECT_EQ(r.rows, c.rows);
        EXPECT_EQ(r.items, itemsOf(c.rows));
        ASSERT_GE(r.progress.size(), 2u);
        // 8 is the length of "Iniciar ", so only the total that follows it is compared.
        EXPECT_EQ(r.progress[1].substr(0, 8 + c.total.size()), "Iniciar " + c.total);
        EXPECT_EQ(r.progress.back(), "terminar");
        // Every record read appears in the review list already checked.
        EXPECT_EQ(r.checked, std::vector<bool>(c.rows.size(), true));
    }
}

// Each of these stops the reading with one OK dialog that has no title. A format name that differs
// by case, has a trailing space or has leading spaces before "Formato=" is not recognised.
// Duplicate fields, compared without regard to case, show the Information icon; the other problems
// show Stop.
TEST(Reading, MessagesThatEndTheReading) {
    struct Case {
        const char* name;
        std::string definitions;
        std::string message;
        MsgIcon icon;
    };
    const std::vector<Case> cases = {
        {"format in lower case", "Formato=texto\nnome_campo=A\n", std::string(msg::NoValidFormat), MsgIcon::Stop},
        {"format followed by a space", "Formato=TEXTO \nnome_campo=A\n", std::string(msg::NoValidFormat),
         MsgIcon::Stop},
        {"no Formato= in a fresh wizard", "nome_campo=A\n", std::string(msg::NoValidFormat), MsgIcon::Stop},
        {"two spaces before Formato=", "  Formato=TEXTO\nnome_campo=A\n", std::string(msg::NoValidFormat),
         MsgIcon::Stop},
        {"blank delimiter", "Formato=SpecialCharSeparatedValue\nSpecialCharSeparatedValue=  \nnome_campo=A\n",
         std::string(msg::NoDelimiter), MsgIcon::Stop},
        {"no delimiter at all", "Formato=SpecialCharSeparatedValue\nnome_campo=A\n", std::string(msg::NoDelimiter),
         MsgIcon::Stop},
        {"no fields", "Formato=DCSV\n", std::string(msg::NoFields), MsgIcon::Stop},
        {"duplicate fields", "Formato=DCSV\nnome_campo=Nome\nnome_campo=NOME\n", duplicateFieldsMessage("defs.inf"),
         MsgIcon::Information},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = runLista(c.definitions, "a;b\n", "1");
        EXPECT_EQ(r.outcome, ListaOutcome::Message);
        ASSERT_EQ(r.shown.size(), 1u);
        EXPECT_EQ(r.shown[0].text, c.message);
        EXPECT_EQ(r.shown[0].buttons, MsgButtons::Ok);
        EXPECT_EQ(r.shown[0].icon, c.icon);
        EXPECT_EQ(r.shown[0].title, "");
        EXPECT_TRUE(r.rows.empty());
        EXPECT_TRUE(r.reports.empty());
        EXPECT_TRUE(r.progress.empty());  // nothing was read
    }
}

// A fixed position that cannot be cut ends the reading at the first line with one report. Field 2
// running from 5 to 3 fails after field 1 was stored, so "ab|<null>" is kept. A blank ini is
// position 0, and because it fails in field 1 the record just begun is dropped. From -2147483648
// to 2147483647 the width, 2^32, does not fit in 32 bits.
TEST(Reading, FixedPositionsThatCannotBeCut) {
    struct Case {
        const char* name;
        std::string definitions;
        std::vector<std::string> rows;
        std::string report;
    };
    const std::vector<Case> cases = {
        {"negative width stops at the first line; field 1 was stored",
         "Formato=TEXTO\nnome_campo=A\nini=1\nfim=2\nnome_campo=B\nini=5\nfim=3\n",
         {"ab|<null>"},
         "Run_Lista: Invalid procedure call or argument: field 2 (B) runs from position 5 to position 3"},
        {"position 0 in field 1: the begun row is taken back",
         "Formato=TEXTO\nnome_campo=A\nini=\nfim=2\n",
         {},
         "Run_Lista: Invalid procedure call or argument: field 1 (A) runs from position 0 to position 2"},
        {"width beyond 32 bits",
         "Formato=TEXTO\nnome_campo=A\nini=-2147483648\nfim=2147483647\n",
         {},
         "Run_Lista: Overflow: field 1 (A) runs from position -2147483648 to position 2147483647"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two data lines are given, but every case stops on the first, so at most one row appears.
        const auto r = runLista(c.definitions, "abcdef\nghijkl\n", "1");
        EXPECT_EQ(r.outcome, ListaOutcome::Error);
        EXPECT_EQ(r.rows, c.rows);
        EXPECT_EQ(r.items, itemsOf(c.rows));  // rows and items stay paired
        EXPECT_EQ(r.reports, std::vector<std::string>{c.report});
        EXPECT_EQ(r.progress.back(), "terminar");
    }
}

TEST(Reading, A256thFixedFieldWithoutPositionsStopsTheFirstLine) {
    // Bare "ini=" and "fim=" lines store nothing, so the 256th field fails only when a line is cut.
    std::string defs = "Formato=TEXTO\n";
    // 255 fields, each cutting character 1, so each stores "a" from "abc".
    for (int k = 1; k <= 255; ++k) defs += "nome_campo=F" + std::to_string(k) + "\nini=1\nfim=1\n";
    defs += "nome_campo=Extra\nini=\nfim=\n";
    const auto r = runLista(defs, "abc\n", "1");
    EXPECT_EQ(r.outcome, ListaOutcome::Error);
    EXPECT_EQ(r.reports, std::vector<std::string>{"Run_Lista: Subscript out of range: field 256 (Extra): a "
                                                  "fixed-position definition holds at most 255 fields"});
    ASSERT_EQ(r.rows.size(), 1u);  // the fields before it were stored, and the item with them
    EXPECT_EQ(r.items.size(), 1u);
    // Field 255 sits at index 254 and was stored before field 256 failed.
    EXPECT_EQ(*r.rs->ValueAt(0, 254), "a");
}

// Field 1 runs from 1 to 2147483647, a width that still fits in 32 bits, so it takes the whole
// line with its trailing spaces, since field 1 is not trimmed. Field 2 starts far beyond the line
// and gets an empty text rather than no value.
TEST(Reading, PositionsNearTheLimitsCutNothingOrEverything) {
    const auto r =
        runLista("Formato=TEXTO\nnome_campo=A\nini=1\nfim=2147483647\nnome_campo=B\nini=2147483647\nfim=2147483647\n",
                 "abc  \n", "1");
    EXPECT_EQ(r.outcome, ListaOutcome::Read);
    EXPECT_EQ(r.rows, std::vector<std::string>{"abc  |"});
}

namespace {

// A progress display that fails at its n-th setvalor: an error in the middle of a file.
class FailingProgress : public Progress {
public:
    // The shared bool lets the caller see that terminar was called after the reading has finished
    // with the display.
    explicit FailingProgress(int failAt, std::shared_ptr<bool> ended) : failAt_(failAt), ended_(std::move(ended)) {}
    void Iniciar(std::int64_t, std::string_view, std::string_view) override {}
    void setvalor(std::int64_t) override {
        if (++calls_ == failAt_) throw VbError(vberr::InternalError, "display failed");
    }
    void terminar() override { *ended_ = true; }

private:
    int failAt_;
    int calls_ = 0;
    std::shared_ptr<bool> ended_;
};

}  // namespace

// The third setvalor throws, yet records a, b and c are kept, so a record is stored before its
// setvalor. The report is "Run_Lista: " followed by the description, and the display is still
// ended.
TEST(Reading, AFailureInTheMiddleKeepsTheRecordsReadBeforeIt) {
    auto ended = std::make_shared<bool>(false);
    const auto r = runLista(kDcsv, "a;1\nb;2\nc;3\nd;4\n", "1", nullptr, {},
                            [ended] { return std::make_unique<FailingProgress>(3, ended); });
    EXPECT_EQ(r.outcome, ListaOutcome::Error);
    EXPECT_EQ(r.rows, (std::vector<std::string>{"a|1|<null>", "b|2|<null>", "c|3|<null>"}));
    EXPECT_EQ(r.items, itemsOf(r.rows));
    EXPECT_EQ(r.reports, std::vector<std::string>{"Run_Lista: display failed"});
    EXPECT_TRUE(*ended);
}

// Four file failures share one state, record set and list: a missing data file, a folder given as
// the data file, a missing definitions file and a missing folder. Each returns Error and makes one
// report that names the path, with module frmWizard and procedure Run_Lista.
TEST(Reading, FileErrorsAreReportedAndEndTheProgress) {
    test::TempFolder dir;
    auto reports = std::make_shared<std::vector<ReportedCall>>();
    test::RecordingDialogs dialogs;
    auto log = std::make_shared<std::vector<std::string>>();
    const ReadingServices services{.dialogs = dialogs,
                                   .progress = test::RecordingProgress::factory(log),
                                   .reporters = test::recordingReporters(reports)};
    ReadingState state;
    ReviewList list;
    std::shared_ptr<RecordSet> rs;
    const std::string defs = dir.write("d.inf", kDcsv);

    EXPECT_EQ(Run_Lista(state, defs, "d.inf", dir.file("missing.csv"), "1", services, rs, list), ListaOutcome::Error);
    // dir.file("") names the temporary folder itself, so the data path is a folder.
    EXPECT_EQ(Run_Lista(state, defs, "d.inf", dir.file(""), "1", services, rs, list), ListaOutcome::Error);
    // The paths are swapped here: the definitions file does not exist, and the existing
    // definitions file is passed as the data.
    EXPECT_EQ(Run_Lista(state, dir.file("none.inf"), "none.inf", defs, "1", services, rs, list), ListaOutcome::Error);
    EXPECT_EQ(Run_Lista(state, defs, "d.inf", dir.file("nofolder/x.csv"), "1", services, rs, list),
              ListaOutcome::Error);
    ASSERT_EQ(reports->size(), 4u);
    const std::vector<ReportedCall>& calls = *reports;
    // Each report names the file it concerns.
    EXPECT_EQ(calls[0].message, "File not found: " + dir.file("missing.csv"));
    EXPECT_EQ(calls[1].message, "Path/File access error: " + dir.file("") + " is a folder, not a file");
    EXPECT_EQ(calls[2].message, "File not found: " + dir.file("none.inf"));
    EXPECT_EQ(calls[3].message, "Path not found: " + dir.file("nofolder/x.csv"));
    for (const auto& c : calls) {
        EXPECT_EQ(c.module, "frmWizard");
        EXPECT_EQ(c.procedure, "Run_Lista");
    }
    // Three readings started a display (the third failed in its definitions phase); all were ended.
    EXPECT_EQ(std::count(log->begin(), log->end(), "terminar"), 3);
}

// Workbook formats hand the reading to the installed reader through a ReadingContext. The reader
// gets the start line as a number and sets its own progress total. A record begun but not ended
// when an error is thrown is dropped, and the records ended before it stay.
TEST(Reading, WorkbooksGoToTheInstalledReader) {
    const std::string defs = "Formato=EXCEL\nnome_campo=A\nnome_campo=B\n";
    // Without a reader the reading fails with a clear error.
    auto r = runLista(defs, "", "2");
    EXPECT_EQ(r.outcome, ListaOutcome::Error);
    EXPECT_EQ(r.reports, std::vector<std::string>{"Run_Lista: " + std::string(kNoWorkbookReader)});

    // A reader stores records through the context; an error after two keeps them.
    const auto reader = [](ReadingContext& ctx) {
        ctx.startProgress();
        ctx.recordSet().Open();
        EXPECT_EQ(ctx.startLine(), 2);
        ctx.setProgressTotal(3);
        for (int row = 0; row < 3; ++row) {
            ctx.beginRecord();
            if (row == 2) throw VbError(13, "Type mismatch");
            ctx.storeFirstField("c" + std::to_string(row));
            // An empty string stored for field 2 is kept as an empty text, so the row shows "c0|"
            // and not "<null>".
            ctx.storeField(2, "");
            ctx.endRecord();
        }
    };
    r = runLista(defs, "", "2", nullptr, reader);
    EXPECT_EQ(r.outcome, ListaOutcome::Error);
    EXPECT_EQ(r.rows, (std::vector<std::string>{"c0|", "c1|"}));
    EXPECT_EQ(r.items, r.rows);
    EXPECT_EQ(r.reports, std::vector<std::string>{"Run_Lista: Type mismatch"});
    EXPECT_EQ(r.progress.back(), "terminar");

    // Error 3709 takes the error path without a report.
    r = runLista(defs, "", "2", nullptr, [](ReadingContext&) { throw VbError(vberr::ClosedConnection, "closed"); });
    EXPECT_EQ(r.outcome, ListaOutcome::Error);
    EXPECT_TRUE(r.reports.empty());
}

// A second Run_Lista on the same state and list replaces the record set, rebuilds the list from
// the new records, checks them again and binds the list to the new set.
TEST(Reading, ANewReadingStartsFromNothing) {
    test::TempFolder dir;
    test::RecordingDialogs dialogs;
    const ReadingServices services{.dialogs = dialogs};
    ReadingState state;
    ReviewList list;
    std::shared_ptr<RecordSet> rs;
    const std::string defs = dir.write("d.inf", kDcsv);
    Run_Lista(state, defs, "d.inf", dir.write("a.csv", "1\n2\n3\n"), "1", services, rs, list);
    const auto first = rs;
    EXPECT_EQ(list.itemCount(), 3u);
    // Unchecking every item shows that the second reading sets the check marks afresh instead of
    // keeping them.
    list.setAllChecked(false);
    Run_Lista(state, defs, "d.inf", dir.write("b.csv", "x\n"), "1", services, rs, list);
    EXPECT_NE(rs, first);
    EXPECT_EQ(rs->RecordCount(), 1u);
    EXPECT_EQ(list.itemCount(), 1u);
    EXPECT_TRUE(list.isChecked(0));
    EXPECT_EQ(list.recordSet(), rs);
}

// The string_view overload returns a cleaned copy, and the std::string& overload edits in place
// and returns the same object. For example, "\"a\"" becomes "a", a lone "\"" stays as it is, and "
// \"a\"" keeps its opening quote because a space comes before it.
TEST(Reading, ClearText) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},         {"\"", "\""}, {"\"\"", "\""}, {"\"a\"", "a"},     {"\"\"\"a\"\"\"", "a"},
        {"a\"b", "a\"b"}, {"\"a", "a"}, {"a\"", "a"},   {" \"a\"", " \"a"}, {"\"\"\"", "\""}};
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(ClearText(std::string_view(in)), out);
        std::string s = in;
        EXPECT_EQ(&ClearText(s), &s);
        EXPECT_EQ(s, out);
    }
}

namespace {

// Characters of a UTF-8 text, one string each.
std::vector<std::string> characters(const std::string& s) {
    // A UTF-8 continuation byte has the top bits 10 (byte & 0xC0 == 0x80), so each piece is a lead
    // byte plus the continuation bytes that follow it. For example, C3 A3 is one piece.
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t j = i + 1;
        while (j < s.size() && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) ++j;
        out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

// Removes only ' ', not tabs, which matches how the reader trims fields after the first.
std::string trimSpaces(std::string s) {
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

TEST(Reading, FixedPositionsCountCharactersOnRandomLines) {
    // Lines of one- to four-byte characters, cut at random positions, against
    // a cut made on a list of characters. Most lines open with an ASCII run of
    // random length, so that cuts fall before, at and after the first
    // multibyte character.
    const std::vector<std::string> alphabet = {
        "a", " ", "Z", "\xC3\xA3", "\xC3\xA7", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\t"};
    std::uint32_t seed = 777;
    // A linear congruential generator with a fixed seed, so every run builds the same lines. The
    // shift by 8 drops the weakest low bits.
    const auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        std::string defs = "Formato=TEXTO\n";
        std::vector<std::pair<int, int>> fields;
        for (int k = 1; k <= 4; ++k) {
            // first is 1–40 and width is 0–24. fim is first + width - 1, so a width of 0 gives fim
            // one below ini, the empty-field case.
            const int first = 1 + static_cast<int>(next() >> 8) % 40;
            const int width = static_cast<int>(next() >> 8) % 25;
            fields.push_back({first, width});
            defs += "nome_campo=F" + std::to_string(k) + "\nini=" + std::to_string(first) +
                    "\nfim=" + std::to_string(first + width - 1) + "\n";
        }
        std::string data;
        std::vector<std::string> expected;
        for (int l = 0; l < 5; ++l) {
            std::string line;
            const int asciiRun = static_cast<int>(next() >> 8) % 50;
            // Only the first three alphabet entries are ASCII, so this run holds single-byte
            // characters only.
            for (int c = 0; c < asciiRun; ++c) line += alphabet[(next() >> 8) % 3];  // "a", " ", "Z"
            const int length = static_cast<int>(next() >> 8) % 60;
            for (int c = 0; c < length; ++c) line += alphabet[(next() >> 8) % alphabet.size()];
            data += line + "\r\n";
            const auto chars = characters(line);
            std::string row;
            for (std::size_t k = 0; k < fields.size(); ++k) {
                std::string piece;
                // Characters past the line's end are skipped, so a field beyond the line expects
                // an empty text, as the reader gives for fixed fields.
                for (int c = fields[k].first - 1;
                     c < fields[k].first - 1 + fields[k].second && c < static_cast<int>(chars.size()); ++c)
                    piece += chars[static_cast<std::size_t>(c)];
                if (k) row += '|';
                row += k == 0 ? piece : trimSpaces(piece);
            }
            expected.push_back(row);
        }
        const auto r = runLista(defs, data, "1");
        EXPECT_EQ(r.rows, expected);
    }
}
