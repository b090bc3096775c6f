// SPDX-License-Identifier: MIT
// Workbooks read by the sheet reader program: the same values and the same
// errors as the readers give in this process, and error 321 naming the cause
// when the reader crashes, runs away or answers with rubbish, while the
// calling process carries on.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ConfinedWorkbook.h"
#include "OpenWorkbook.h"
#include "RaisedError.h"
#include "ScopedEnv.h"
#include "TestFiles.h"
#include "errors/VbError.h"

namespace quarv {
namespace {

namespace fs = std::filesystem;
using test::errorOf;

// Only readerPath is set here; limits and wallSeconds keep their defaults unless a test changes
// them on the copy it gets back, as the memory and time tests do.
ConfinedReading withReader(const char* path) {
    ConfinedReading reading;
    reading.readerPath = path;
    return reading;
}

// A folder of this test's own, emptied first.
// A folder of the running test's own: ctest runs the tests of this file in
// parallel processes, and two of them must not clear each other's files.
fs::path scratch(const std::string& name) {
    // GoogleTest returns null when no test is running, and the folder then falls under "setup"
    // rather than under a test's name.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string owner = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "setup";
    // For example, scratch("fixtures") in EveryFixtureReadsAsInProcess gives <binary
    // dir>/sandbox-tests/ConfinedReading.EveryFixtureReadsAsInProcess/fixtures.
    auto dir = fs::path(QUARV_BINARY_DIR) / "sandbox-tests" / owner / name;
    // Clearing first matters beyond tidiness: std::filesystem::copy_file throws when the target
    // already exists, so without this a second run of the installed-layout test would fail at its
    // copies.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The ofstream is a temporary, so it is flushed and closed at the end of this statement and the
// file is complete on disk before its path is handed back. Binary mode keeps the bytes exactly as
// given.
fs::path writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Every cell of both grids, kinds and values, compared.
void expectSameGrid(const SheetGrid& inProcess, const SheetGrid& confined) {
    // Columns and lastRow are asserted rather than expected because the loops below take their
    // bounds from the in-process grid only; a mismatch would compare cells that the other grid
    // does not have.
    ASSERT_EQ(inProcess.columns(), confined.columns());
    EXPECT_EQ(inProcess.dateSystem(), confined.dateSystem());
    ASSERT_EQ(inProcess.lastRow(), confined.lastRow());
    // The rows rendered as text are compared first. The loop then checks every cell field by
    // field, so a differing kind, date flag or number still fails even where the text agrees, and
    // cellName names the first such cell.
    EXPECT_EQ(test::gridRows(inProcess), test::gridRows(confined));
    // Rows and columns are 1-based and inclusive, so this visits every cell from A1 up to
    // (lastRow, columns), empty ones included.
    for (std::uint32_t r = 1; r <= inProcess.lastRow(); ++r) {
        for (std::uint32_t c = 1; c <= inProcess.columns(); ++c) {
            const Cell a = inProcess.cell(r, c), b = confined.cell(r, c);
            ASSERT_EQ(a.kind, b.kind) << cellName(r, c);
            ASSERT_EQ(a.isDate, b.isDate) << cellName(r, c);
            ASSERT_EQ(a.number, b.number) << cellName(r, c);
            ASSERT_EQ(a.text, b.text) << cellName(r, c);
        }
    }
}

// Each workbook is read twice, once in this process and once through the confined reader at
// QUARV_SHEET_READER_PATH. It is read at two column counts, and the two grids must match cell for
// cell.
TEST(ConfinedReading, EveryFixtureReadsAsInProcess) {
    std::vector<fs::path> files;
    // Only files ending in .xlsx, .xls or .ods are kept; anything else in the data folder is
    // skipped.
    for (const auto& entry : fs::directory_iterator(fs::path(QUARV_SOURCE_DIR) / "tests/platform/spreadsheet/data")) {
        const auto ext = entry.path().extension();
        if (ext == ".xlsx" || ext == ".xls" || ext == ".ods") files.push_back(entry.path());
    }
    // Generated ones: dates of 1904, inline and shared strings, a sparse sheet.
    const auto dir = scratch("fixtures");
    // The date1904 attribute switches the workbook to the 1904 date system. A1 holds a number and
    // B1 a boolean (t="b"), and the only other row is 900000, so almost every row in between is
    // empty.
    files.push_back(
        writeFile(dir / "d1904.xlsx",
                  test::makeXlsx("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\" t=\"b\"><v>1</v></c></row>"
                                 "<row r=\"900000\"><c r=\"C900000\" t=\"inlineStr\"><is><t>fim</t></is></c></row>",
                                 {}, {}, "date1904=\"1\"")));
    // The ODS sheet has one float cell (2.5) and one string cell with non-ASCII characters, so
    // UTF-8 text has to cross the pipe unchanged.
    files.push_back(writeFile(dir / "tabela.ods",
                              test::makeOds("<table:table-row><table:table-cell office:value-type=\"float\" "
                                            "office:value=\"2.5\"/><table:table-cell office:value-type=\"string\">"
                                            "<text:p>ação</text:p></table:table-cell></table:table-row>")));
    // The two generated files count here, so at least seven must come from the data folder. A
    // missing or misplaced folder therefore fails the test instead of letting the loop pass over
    // almost nothing.
    ASSERT_GE(files.size(), 9u);
    for (const auto& file : files) {
        for (std::uint32_t columns : {1u, 5u}) {
            SCOPED_TRACE(file.filename().string() + ", columns " + std::to_string(columns));
            const auto inProcess = openWorkbook(file.string(), columns);
            const auto confined = openWorkbookConfined(file.string(), columns, withReader(QUARV_SHEET_READER_PATH));
            expectSameGrid(*inProcess, *confined);
        }
    }
}

// Excel 95 texts are converted by iconv, whose converters are files: the
// confined reader must have them loaded before its filter refuses opening files.
TEST(ConfinedReading, Excel95TextsInTheirCodePageReadAsInProcess) {
    const auto dir = scratch("codepages");
    // Each pair is a BIFF code page number and the bytes of one label written in that code page.
    const std::vector<std::pair<std::uint16_t, std::string>> cases = {{1252, "Ol\xE1 Concei\xE7\xE3o"},
                                                                      {1251, "\xCF\xF0\xE8\xE2\xE5\xF2"},
                                                                      {10000, "Caf\x8E \x96"},
                                                                      {10029,
                                                                       "\xFC\x97"
                                                                       "d\x90"},
                                                                      {932, "\x93\xFA\x96\x7B"}};
    // Each code page gets its own file, cpNNNN.xls, in the scratch folder. The in-process and
    // confined reads of that file are then compared.
    for (const auto& [codePage, text] : cases) {
        SCOPED_TRACE(codePage);
        // This is the body of a BIFF LABEL record. It holds row 0, column 0, XF index 15, the
        // text's 16-bit byte count, and then the raw bytes, so the text lands in A1.
        const std::string label =
            test::le16(0) + test::le16(0) + test::le16(15) + test::le16(static_cast<std::uint16_t>(text.size())) + text;
        // The workbook holds a CODEPAGE record (0x0042) carrying the code page, then the LABEL
        // record (0x0204). The reader must therefore convert A1 from that code page.
        const auto file =
            writeFile(dir / ("cp" + std::to_string(codePage) + ".xls"),
                      test::makeXls5(test::biffRecord(0x0042, test::le16(codePage)), test::biffRecord(0x0204, label)));
        const auto inProcess = openWorkbook(file.string(), 1);
        const auto confined = openWorkbookConfined(file.string(), 1, withReader(QUARV_SHEET_READER_PATH));
        // Without this check both readers could pass the bytes through unconverted and still
        // agree; the inequality shows the in-process reader did convert, so the comparison below
        // also checks the confined one did.
        ASSERT_NE(test::gridRows(*inProcess).at(0), text);  // converted, not the raw bytes
        expectSameGrid(*inProcess, *confined);
    }
}

// For each broken input, the in-process error (number and the rest that errorOf captures) must
// reappear unchanged when the confined reader reports it.
TEST(ConfinedReading, ReaderErrorsArriveAsTheReadersRaiseThem) {
    const auto dir = scratch("errors");
    // The inputs are a path that does not exist, a directory, a semicolon-separated text file
    // named .xlsx, a real workbook cut to its first 900 bytes, and a cell referring to shared
    // string 7 when the table holds only one string.
    const std::vector<std::string> paths = {
        (dir / "missing.xlsx").string(),
        dir.string(),
        writeFile(dir / "texto.xlsx", "Codigo;Nome\n1;um\n").string(),
        writeFile(dir / "damaged.xlsx", test::fixtureBytes("clientes.xlsx").substr(0, 900)).string(),
        writeFile(dir / "bad-index.xlsx",
                  test::makeXlsx("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row>", "<sst><si><t>x</t></si></sst>"))
            .string(),
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        const auto expected = errorOf([&] { openWorkbook(path, 3); });
        // Had openWorkbook succeeded, errorOf would give number 0 for both sides and the
        // comparison below would pass without testing anything.
        ASSERT_NE(expected.number, 0);
        EXPECT_EQ(errorOf([&] { openWorkbookConfined(path, 3, withReader(QUARV_SHEET_READER_PATH)); }), expected);
    }
}

// Sets QUARV_SHEET_READER_PROBE for the life of the object.
class Probe : test::ScopedEnv {
public:
    // The probe program reads this variable to choose how to misbehave. Each loop iteration builds
    // its own Probe, so the variable holds one case at a time and is gone again after the loop.
    explicit Probe(const char* name) : ScopedEnv("QUARV_SHEET_READER_PROBE", name) {}
};

// Every error-321 description in these tests starts with this text, followed by the cause.
constexpr const char* kPrefix = "O livro não pôde ser lido: ";

// The probe reader, told by the variable what to do, crashes, aborts, or writes a damaged or cut
// answer. Each must become BadFileFormat with its own cause, and the test process must keep
// running.
TEST(ConfinedReading, AFailingReaderIsError321NamingTheCause) {
    const std::string workbook = test::fixturePath("clientes.xlsx");
    struct Case {
        const char* probe;
        std::string cause;
    };
    // The signal numbers in the expected text are those the signals carry on Linux. Garbage and a
    // short answer end in the same cause, since either way the frame cannot be decoded.
    const std::vector<Case> cases = {
        {"crash", "o leitor terminou com o sinal 11 (SIGSEGV)."},
        {"abort", "o leitor terminou com o sinal 6 (SIGABRT)."},
        {"garbage", "a resposta do leitor está incompleta ou danificada."},
        {"short", "a resposta do leitor está incompleta ou danificada."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.probe);
        const Probe probe(c.probe);
        const auto error =
            errorOf([&] { openWorkbookConfined(workbook, 5, withReader(QUARV_SHEET_READER_PROBES_PATH)); });
        EXPECT_EQ(error.number, vberr::BadFileFormat);
        EXPECT_EQ(error.description, kPrefix + c.cause);
    }
    // This process is still here, and the next workbook reads.
    const auto grid = openWorkbookConfined(workbook, 5, withReader(QUARV_SHEET_READER_PROBES_PATH));
    // Row index 1, the grid's second row, is compared with the first record of clientes.
    EXPECT_EQ(test::gridRows(*grid)[1], test::clientesRecords()[0]);
}

// The reader's system-call filter kills it with SIGSYS on socket, exec or fork. A refused open
// only fails with an error, so the reader lives on and reports that failure itself.
TEST(ConfinedReading, TheFilterStopsNetworkFilesAndNewPrograms) {
    const std::string killed = "o leitor tentou uma operação que não lhe é permitida (sinal 31, SIGSYS).";
    struct Case {
        const char* call;
        std::string cause;
    };
    const std::vector<Case> cases = {
        {"socket", killed},
        {"exec", killed},
        {"fork", killed},
        // Opening fails, and the reader goes on (and here says so).
        {"open", "o leitor falhou (open was refused)."},
    };
    // Each case sets its own probe, reads clientes.ods with 2 columns, and compares the whole
    // description after kPrefix.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        const Probe probe(c.call);
        const auto error = errorOf([&] {
            openWorkbookConfined(test::fixturePath("clientes.ods"), 2, withReader(QUARV_SHEET_READER_PROBES_PATH));
        });
        EXPECT_EQ(error.number, vberr::BadFileFormat);
        EXPECT_EQ(error.description, kPrefix + c.cause);
    }
}

TEST(ConfinedReading, TheReaderIsStoppedAtItsMemoryLimit) {
#ifdef QUARV_SANITIZED
    // GTEST_SKIP returns from the test body, so none of the lines below run in sanitized builds.
    GTEST_SKIP() << "the sanitizers need their address space unbounded";
#endif
    const Probe probe("memory");
    ConfinedReading reading = withReader(QUARV_SHEET_READER_PROBES_PATH);
    // 256 << 20 is 268,435,456 bytes, which the message below reports as "256 MB", that is, in
    // units of 2^20 bytes.
    reading.limits.memoryBytes = 256ull << 20;
    const auto error = errorOf([&] { openWorkbookConfined(test::fixturePath("clientes.xlsx"), 5, reading); });
    EXPECT_EQ(error.number, vberr::BadFileFormat);
    EXPECT_EQ(error.description, std::string(kPrefix) + "excedeu o limite de memória (256 MB).");
}

// The spin probe burns processor time: with 1 s of CPU allowed and 30 s of wall clock, the CPU
// limit is the one that trips. The sleep probe below uses no CPU, so only the wall-clock limit can
// stop it.
TEST(ConfinedReading, TheReaderIsStoppedAtItsTimeLimits) {
    ConfinedReading reading = withReader(QUARV_SHEET_READER_PROBES_PATH);
    reading.limits.cpuSeconds = 1;
    reading.wallSeconds = 30;
    {
        const Probe probe("spin");
        const auto error = errorOf([&] { openWorkbookConfined(test::fixturePath("clientes.xls"), 5, reading); });
        EXPECT_EQ(error.number, vberr::BadFileFormat);
        EXPECT_EQ(error.description, std::string(kPrefix) + "excedeu o limite de tempo de processador (1 s).");
    }
    {
        // Waiting costs no processor time: the wall-clock bound ends it.
        const Probe probe("sleep");
        // The CPU limit stays at 1 s; lowering the wall-clock bound to 1 s makes it the one that
        // ends the sleeping reader, so the message names it.
        reading.wallSeconds = 1;
        const auto error = errorOf([&] { openWorkbookConfined(test::fixturePath("clientes.xls"), 5, reading); });
        EXPECT_EQ(error.number, vberr::BadFileFormat);
        EXPECT_EQ(error.description, std::string(kPrefix) + "o leitor não terminou em 1 s.");
    }
}

// The reader path points into a freshly emptied folder, so nothing exists there. The message names
// quarv-sheet-reader rather than the path that was given.
TEST(ConfinedReading, AMissingReaderIsError321) {
    const auto dir = scratch("missing-reader");
    const std::string expected = std::string(kPrefix) + "o leitor de livros (quarv-sheet-reader) não foi encontrado.";
    const auto error = errorOf(
        [&] { openWorkbookConfined(test::fixturePath("clientes.xlsx"), 5, withReader((dir / "nowhere").c_str())); });
    EXPECT_EQ(error.number, vberr::BadFileFormat);
    EXPECT_EQ(error.description, expected);
}

TEST(ConfinedReading, TheVariableNamesTheReader) {
    const test::ScopedEnv reader(kSheetReaderVariable, QUARV_SHEET_READER_PROBES_PATH);
    EXPECT_EQ(findSheetReader(), QUARV_SHEET_READER_PROBES_PATH);
    const auto grid = openWorkbookConfined(test::fixturePath("clientes.ods"), 2);
    EXPECT_EQ(test::gridRows(*grid)[1], "1001|João Conceição");
}

// quarv-import as installed: its reader beside it, no variable.
struct ImportRun {
    // Status stays -1 when the spawn fails and waitpid is never reached.
    int status = -1;
    std::string out, err;
};
// Runs the program through /bin/sh -c so that the shell sends its output to files "out" and "err"
// in a scratch folder. In sh -c, the word after the command string becomes $0 and the remaining
// words become "$@". The exec replaces the shell, so the status waited for is the program's own.
ImportRun runImport(const std::vector<std::string>& args, const std::vector<std::string>& env,
                    const std::string& program = QUARV_IMPORT_PATH) {
    const auto dir = scratch("batch-run");
    std::vector<std::string> words = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >out 2>err", program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // The child gets exactly these variables and nothing of this process's environment. That is
    // how a run has "no variable" pointing at a reader unless the caller adds one.
    std::vector<std::string> environment = env;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    ImportRun run;
    // The relative names out and err resolve against the working directory the child inherits at
    // spawn time. The directory is switched to the scratch folder just for the spawn and restored
    // right after, whether or not the spawn worked.
    const auto cwd = fs::current_path();
    fs::current_path(dir);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv.data(), envp.data());
    fs::current_path(cwd);
    // When the spawn fails, the -1 status goes back to the caller, whose exit-status checks then
    // fail; the out and err files are not read.
    if (rc != 0) return run;
    ::waitpid(pid, &run.status, 0);
    // The files are read only after waitpid, when the program has ended and all of its output has
    // been written.
    std::ifstream o(dir / "out"), e(dir / "err");
    run.out.assign(std::istreambuf_iterator<char>(o), {});
    run.err.assign(std::istreambuf_iterator<char>(e), {});
    return run;
}

// The first run finds the real reader beside quarv-import and prints the CSV record. The second
// names the probe program through the variable with the crash probe, so quarv-import must exit 1
// with the 321 message on stderr.
TEST(ConfinedReading, TheBatchCommandReadsThroughTheReaderBesideIt) {
    const std::vector<std::string> args = {"--format", "csv", test::fixturePath("clientes.inf"),
                                           test::fixturePath("clientes.xlsx")};
    ImportRun run = runImport(args, {"LANG=C.UTF-8"});
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.err;
    EXPECT_NE(run.out.find("1001,João Conceição,1234.5,2024-12-31,True"), std::string::npos) << run.out;

    run = runImport(args, {"LANG=C.UTF-8", std::string(kSheetReaderVariable) + "=" + QUARV_SHEET_READER_PROBES_PATH,
                           "QUARV_SHEET_READER_PROBE=crash"});
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    EXPECT_NE(run.err.find(std::string(kPrefix) + "o leitor terminou com o sinal 11 (SIGSEGV)."), std::string::npos)
        << run.err;
}

// With only bin/quarv-import in place, the reader in the build tree is not found, which shows the
// lookup goes from the program's own location. Once the reader is copied into libexec/quarv, the
// same command succeeds.
TEST(ConfinedReading, TheBatchCommandFindsTheReaderWhereItIsInstalled) {
    // <prefix>/bin/quarv-import and <prefix>/libexec/quarv/quarv-sheet-reader.
    const auto prefix = scratch("installed");
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "libexec/quarv");
    // copy_file throws if the target exists; scratch has just removed the whole prefix, so
    // repeated runs start empty.
    fs::copy_file(QUARV_IMPORT_PATH, prefix / "bin/quarv-import");
    const std::vector<std::string> args = {"--format", "csv", test::fixturePath("clientes.inf"),
                                           test::fixturePath("clientes.xls")};
    ImportRun run = runImport(args, {"LANG=C.UTF-8"}, (prefix / "bin/quarv-import").string());
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    EXPECT_NE(run.err.find("o leitor de livros (quarv-sheet-reader) não foi encontrado"), std::string::npos) << run.err;

    fs::copy_file(QUARV_SHEET_READER_PATH, prefix / "libexec/quarv/quarv-sheet-reader");
    run = runImport(args, {"LANG=C.UTF-8"}, (prefix / "bin/quarv-import").string());
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.err;
    EXPECT_NE(run.out.find("1010,Fim,42,2024-01-01,True"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace quarv
