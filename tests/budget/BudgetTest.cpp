// SPDX-License-Identifier: MIT
// Files shaped to exhaust memory or time (a text repeated into thousands of
// cells, one tag of a hundred megabytes, a gigabyte of shared strings, a huge
// file, millions of blank lines) are read by budget_probe in a child process
// limited to 1 GiB of address space and 15 seconds of CPU time (a machine
// busy with other work slows the wall clock, not the CPU time; a wall-clock
// limit well above it catches a child that waits). Each must end with its
// records or with an error: 321 for workbooks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "HostileFiles.h"
#include "TempFolder.h"

using namespace quarv::test;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

constexpr rlim_t kAddressSpace = rlim_t{1} << 30;
// AddressSanitizer reserves terabytes of address space for itself: its builds
// bound the resident memory instead, and their slower code gets more time.
constexpr rlim_t kCpuSeconds = kAddressSanitizer ? 90 : 15;
constexpr int kWallSeconds = 300;

struct ProbeResult {
    bool killed = false;  // still running at the time limit
    int status = -1;
    std::string out;
};

ProbeResult runProbe(const std::string& definitions, const std::string& data) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        if (kAddressSanitizer) {
            ::setenv("ASAN_OPTIONS", "hard_rss_limit_mb=2048:quarantine_size_mb=16:detect_leaks=0", 1);
        } else {
            const rlimit limit{kAddressSpace, kAddressSpace};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        const rlimit cpu{kCpuSeconds, kCpuSeconds + 1};  // SIGXCPU at the first, SIGKILL at the second
        ::setrlimit(RLIMIT_CPU, &cpu);
        ::execl(QUARV_BUDGET_PROBE, QUARV_BUDGET_PROBE, definitions.c_str(), data.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    ProbeResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWallSeconds);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.killed = true;
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        result.out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    ::waitpid(pid, &result.status, 0);
    return result;
}

std::string definitions(const std::string& format, int fields) {
    std::string text = "Formato=" + format + "\nLineStart=1\n";
    for (int k = 1; k <= fields; ++k) {
        text += "nome_campo=C" + std::to_string(k) + "\n";
        if (format == "TEXTO") text += "ini=" + std::to_string(k) + "\nfim=" + std::to_string(k) + "\n";
    }
    return text;
}

// `unit` repeated to at least `bytes`, in pieces of about 64 KiB.
GeneratedPart repeated(std::string head, const std::string& unit, std::uint64_t bytes, std::string tail) {
    GeneratedPart part;
    part.head = std::move(head);
    const std::size_t copies = std::max<std::size_t>(1, (std::size_t{1} << 16) / unit.size());
    for (std::size_t k = 0; k < copies; ++k) part.unit += unit;
    part.repeats = (bytes + part.unit.size() - 1) / part.unit.size();
    part.tail = std::move(tail);
    return part;
}

constexpr std::uint64_t kMB = 1000 * 1000;
// 100 million blank lines; a tenth under the sanitizers, whose instrumented
// build takes minutes over the full size (they check the code, the normal
// build checks the budget).
constexpr std::uint64_t kBareCrMB = kAddressSanitizer ? 10 : 100;
constexpr std::uint64_t kMiB = 1 << 20;
const std::string kSheetHead =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
const std::string kSheetTail = "</sheetData></worksheet>";

struct Case {
    std::string name;
    std::string format;  // of the definitions
    int fields;
    // Writes the data file at the given path.
    std::function<void(const std::string&)> make;
    // Expected: outcome, and records (read) or error number (workbook errors).
    std::string outcome;
    std::uint64_t recordsOrError;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Case> cases() {
    const std::string odsCell =
        "<table:table-row><table:table-cell office:value-type=\"string\" "
        "table:number-columns-repeated=\"16384\"><text:p>";
    const std::string odsEnd = "</text:p></table:table-cell></table:table-row>";
    auto odsSpaces = [=](const std::string& path) {
        GeneratedPart table;
        table.head = odsCell;
        table.unit = "<text:s text:c=\"1000000\"/>";
        table.repeats = 30;  // 30 MB of spaces in one cell
        table.tail = odsEnd;
        writeZip(path, odsParts(table));
    };
    auto longAttribute = [](std::uint64_t bytes) {
        return [=](const std::string& path) {
            writeZip(path, xlsxParts(repeated(kSheetHead + "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\" x=\"", "a", bytes,
                                              "\"><is><t>v</t></is></c></row>" + kSheetTail)));
        };
    };
    auto sharedCell = [] {
        GeneratedPart sheet;
        sheet.head = kSheetHead + "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>" + kSheetTail;
        return sheet;
    };
    const std::string sstHead = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    return {
        {"ods_text_repeated_into_50_columns", "EXCEL", 50, odsSpaces, "read", 1},
        {"ods_text_repeated_into_255_columns", "EXCEL", 255, odsSpaces, "read", 1},
        {"xlsx_attribute_of_48_MiB", "EXCEL", 1, longAttribute(48 * kMiB), "read", 1},
        {"xlsx_attribute_of_128_MiB", "EXCEL", 1, longAttribute(128 * kMiB), "error", 321},
        {"xlsx_1000_MB_of_empty_shared_strings", "EXCEL", 1,
         [=](const std::string& path) {
             GeneratedPart strings = repeated(sstHead, "<si/>", 1000 * kMB, "</sst>");
             strings.name = "strings";
             writeZip(path, xlsxParts(sharedCell(), strings));
         },
         "error", 321},
        {"xlsx_shared_string_of_1000_MB", "EXCEL", 1,
         [=](const std::string& path) {
             GeneratedPart strings = repeated(sstHead + "<si><t>", "x", 1000 * kMB, "</t></si></sst>");
             strings.name = "strings";
             writeZip(path, xlsxParts(sharedCell(), strings));
         },
         "error", 321},
        {"xlsx_value_of_1000_MB", "EXCEL", 1,
         [](const std::string& path) {
             writeZip(path, xlsxParts(repeated(kSheetHead + "<row r=\"1\"><c r=\"A1\"><v>", "1", 1000 * kMB,
                                               "</v></c></row>" + kSheetTail)));
         },
         "error", 321},
        {"workbook_file_of_2_5_GB", "EXCEL", 1,
         [](const std::string& path) {
             const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
             ASSERT_GE(fd, 0);
             // Sparse: the size is there, the disk blocks are not.
             ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(2500 * kMB)), 0);
             ::close(fd);
         },
         "error", 321},
        {"text_2_MB_of_CR_255_fixed_fields", "TEXTO", 255,
         [](const std::string& path) { std::ofstream(path, std::ios::binary) << std::string(2 * kMB, '\r'); }, "read",
         2 * kMB},
        {"text_of_bare_CRs_one_delimited_field", "DCSV", 1,
         [](const std::string& path) {
             std::ofstream out(path, std::ios::binary);
             const std::string chunk(kMB, '\r');
             for (std::uint64_t k = 0; k < kBareCrMB; ++k) out << chunk;
         },
         "read", kBareCrMB * kMB},
    };
}

}  // namespace

class ResourceBudget : public testing::TestWithParam<Case> {};

TEST_P(ResourceBudget, EndsWithRecordsOrAnErrorWithinTheLimits) {
    const Case& c = GetParam();
    TempFolder folder;
    const std::string defs = folder.write("probe.inf", definitions(c.format, c.fields));
    const std::string data = folder.file(c.format == "EXCEL" ? "data.bin" : "data.txt");
    c.make(data);
    const ProbeResult r = runProbe(defs, data);
    ASSERT_FALSE(r.killed) << "still running after " << kWallSeconds << " s of wall-clock time";
    ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << (WIFSIGNALED(r.status) ? WTERMSIG(r.status) : 0)
                                     << " (SIGXCPU: over " << kCpuSeconds << " s of CPU time)";
    ASSERT_EQ(WEXITSTATUS(r.status), 0) << r.out;
    EXPECT_NE(r.out.find("outcome=" + c.outcome + " "), std::string::npos) << r.out;
    if (c.outcome == "read") {
        EXPECT_NE(r.out.find(" records=" + std::to_string(c.recordsOrError) + " "), std::string::npos) << r.out;
    } else {
        EXPECT_NE(r.out.find(" error=" + std::to_string(c.recordsOrError) + " "), std::string::npos) << r.out;
    }
}

INSTANTIATE_TEST_SUITE_P(HostileFiles, ResourceBudget, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& param) { return param.param.name; });
