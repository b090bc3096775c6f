// SPDX-License-Identifier: MIT
// quarv-sheet-reader: parses one workbook in a process of its own, bounded
// (memory, processor time, no core, no files written, a system-call filter),
// and writes the cells of its first sheet to standard output as one frame.
//   quarv-sheet-reader --columns N --memory BYTES --cpu SECONDS -- PATH
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include "CodePage.h"
#include "CompoundFile.h"
#include "Confinement.h"
#include "FileBytes.h"
#include "OpenWorkbook.h"
#include "SheetWire.h"
#include "errors/VbError.h"

#ifdef QUARV_SHEET_READER_PROBES
#include "ReaderProbes.h"
#endif

#ifdef QUARV_SANITIZED
// The leak check runs in a thread it starts with ptrace-like calls the filter
// forbids; the reader ends with _exit and frees nothing on purpose.
extern "C" int __lsan_is_turned_off() { return 1; }
#endif

namespace {

using namespace quarv;

struct Arguments {
    std::uint32_t columns = 0;
    sandbox::ReaderLimits limits;
    std::string path;
};

template <typename T>
bool parseNumber(std::string_view text, T& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

bool parseArguments(int argc, char** argv, Arguments& args) {
    int i = 1;
    for (; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        const std::string_view value = argv[i + 1];
        if (name == "--") break;
        const bool ok = name == "--columns"  ? parseNumber(value, args.columns)
                        : name == "--memory" ? parseNumber(value, args.limits.memoryBytes)
                        : name == "--cpu"    ? parseNumber(value, args.limits.cpuSeconds)
                                             : false;
        if (!ok) return false;
    }
    if (i + 2 != argc || std::string_view(argv[i]) != "--") return false;
    args.path = argv[i + 1];
    return args.columns >= 1 && args.columns <= kMaxSheetColumns && args.limits.cpuSeconds > 0 &&
           args.limits.memoryBytes > 0;
}

[[noreturn]] void finish(const std::string& frame) {
    std::size_t done = 0;
    while (done < frame.size()) {
        const ssize_t n = ::write(1, frame.data() + done, frame.size() - done);
        if (n <= 0) ::_exit(1);
        done += static_cast<std::size_t>(n);
    }
    // _exit: nothing left to flush, and no exit handler runs under the filter.
    ::_exit(0);
}

[[noreturn]] void finishWithError(const VbError& e) {
    if (e.number() == vberr::OutOfMemory) ::_exit(sandbox::kOutOfMemoryStatus);
    finish(sandbox::encodeErrorFrame(e.number(), e.description(), e.userText()));
}

}  // namespace

int main(int argc, char** argv) {
    sandbox::closeInheritedDescriptors();
    Arguments args;
    if (!parseArguments(argc, argv, args)) {
        std::fputs("usage: quarv-sheet-reader --columns N --memory BYTES --cpu SECONDS -- PATH\n", stderr);
        return sandbox::kUsageStatus;
    }
    // Never parse unbounded: a bound that cannot be set is a failure.
    if (const std::string failed = sandbox::applyResourceLimits(args.limits); !failed.empty()) {
        finish(sandbox::encodeFailureFrame("could not set" + failed));
    }
    const WorkbookLimits limits;
    try {
        std::string bytes = sheet::readWholeFile(args.path, limits.maxFileBytes);
        // Older .xls texts are converted by iconv, which loads its converters
        // from files: load them while files may still be opened.
        if (sheet::CompoundFile::hasSignature(bytes)) sheet::CodePageText::preloadConverters();
        if (const std::string failed = sandbox::installSyscallFilter(); !failed.empty()) {
            finish(sandbox::encodeFailureFrame(failed));
        }
#ifdef QUARV_SHEET_READER_PROBES
        test::runProbe(test::ProbeStage::Confined);
#endif
        std::unique_ptr<SheetGrid> grid = openWorkbookBytes(bytes, args.columns, limits);
        std::string().swap(bytes);
        std::string frame = sandbox::encodeGridFrame(*grid);
#ifdef QUARV_SHEET_READER_PROBES
        test::damageAnswer(frame);
#endif
        finish(frame);
    } catch (const VbError& e) {
        finishWithError(e);
    } catch (const std::bad_alloc&) {
        ::_exit(sandbox::kOutOfMemoryStatus);
    } catch (const std::exception& e) {
        finish(sandbox::encodeFailureFrame(e.what()));
    }
}
