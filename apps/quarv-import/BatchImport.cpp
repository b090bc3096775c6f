// SPDX-License-Identifier: MIT
#include "BatchImport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>

#include "RecordWriter.h"
#include "definitions/DefinitionsReader.h"
#include "errors/ErrorReporter.h"
#include "errors/Trap.h"
#include "reading/Dialogs.h"
#include "reading/RecordSet.h"
#include "reading/ReviewList.h"

namespace quarv {

namespace {

constexpr const char* kUsage =
    "usage: quarv-import [--start-line N] [--format jsonl|csv|none] [--output FILE] DEFINITIONS DATAFILE\n"
    "       quarv-import --scramble    (scrambles one line of standard input with this machine's key)\n";

// Every message box of the reading becomes a line on the error stream; the
// questions are answered Yes (their answer is not used).
class StreamDialogs : public Dialogs {
public:
    explicit StreamDialogs(std::FILE* err) : err_(err) {}
    MsgAnswer messageBox(std::string_view text, MsgButtons buttons, MsgIcon, std::string_view) override {
        std::fprintf(err_, "%.*s\n", static_cast<int>(text.size()), text.data());
        return buttons == MsgButtons::YesNo ? MsgAnswer::Yes : MsgAnswer::Ok;
    }
    std::string inputBox(std::string_view, std::string_view) override { return {}; }

private:
    std::FILE* err_;
};

// Reports trapped errors as one line on the error stream.
class StreamReporter : public ErrorReporter {
public:
    explicit StreamReporter(std::FILE* err) : err_(err) {}
    void ReportError(std::string&, std::string&, std::string&, std::string& procedure, std::string& message) override {
        std::fprintf(err_, "quarv-import: %s: %s\n", procedure.c_str(), message.c_str());
    }

private:
    std::FILE* err_;
};

// Restores the reporter factory in force before the command ran.
class ReporterScope {
public:
    explicit ReporterScope(std::FILE* err) : previous_(currentErrorReporterFactory()) {
        setErrorReporterFactory([err] { return std::make_unique<StreamReporter>(err); });
    }
    ~ReporterScope() { setErrorReporterFactory(previous_); }
    ReporterScope(const ReporterScope&) = delete;
    ReporterScope& operator=(const ReporterScope&) = delete;

private:
    ErrorReporterFactory previous_;
};

struct Options {
    std::optional<std::string> startLine;
    OutputFormat format = OutputFormat::JsonLines;
    std::optional<std::string> output;
    std::string definitions;
    std::string data;
};

// nullopt after printing what is wrong.
std::optional<Options> parseArgs(const std::vector<std::string>& args, std::FILE* err, bool& help) {
    Options o;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> inlineValue;
        if (arg.rfind("--", 0) == 0) {
            if (const auto eq = arg.find('='); eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg.resize(eq);
            }
        }
        const auto value = [&]() -> std::optional<std::string> {
            if (inlineValue) return inlineValue;
            if (i + 1 < args.size()) return args[++i];
            std::fprintf(err, "quarv-import: %s needs a value\n", arg.c_str());
            return std::nullopt;
        };
        if (arg == "-h" || arg == "--help") {
            help = true;
            return std::nullopt;
        }
        if (arg == "--start-line") {
            o.startLine = value();
            if (!o.startLine) return std::nullopt;
        } else if (arg == "--format") {
            const auto v = value();
            if (!v) return std::nullopt;
            if (*v == "jsonl") {
                o.format = OutputFormat::JsonLines;
            } else if (*v == "csv") {
                o.format = OutputFormat::Csv;
            } else if (*v == "none") {
                o.format = OutputFormat::None;
            } else {
                std::fprintf(err, "quarv-import: unknown format '%s'\n", v->c_str());
                return std::nullopt;
            }
        } else if (arg == "--output") {
            o.output = value();
            if (!o.output) return std::nullopt;
        } else if (arg == "--") {
            positional.insert(positional.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(err, "quarv-import: unknown option '%s'\n", arg.c_str());
            return std::nullopt;
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) {
        std::fputs("quarv-import: expected a definitions file and a data file\n", err);
        return std::nullopt;
    }
    o.definitions = positional[0];
    o.data = positional[1];
    return o;
}

// True when both paths name one existing file: writing the output there would
// truncate an input before it is read.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The definitions file name as the duplicate message names it.
std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int runBatchImport(const std::vector<std::string>& args, std::FILE* err, const ProgressFactory& progress,
                   const WorkbookReader& workbook) {
    bool help = false;
    const auto options = parseArgs(args, err, help);
    if (!options) {
        std::fputs(kUsage, help ? stdout : err);
        return help ? kExitOk : kExitUsage;
    }
    ReporterScope reporter(err);

    int fd = STDOUT_FILENO;
    if (options->output && (sameFile(*options->output, options->data) || sameFile(*options->output, options->definitions))) {
        std::fprintf(err, "quarv-import: the output '%s' is one of the input files\n", options->output->c_str());
        return kExitUsage;
    }
    if (options->output) {
        fd = ::open(options->output->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::fprintf(err, "quarv-import: cannot write '%s'\n", options->output->c_str());
            return kExitFailed;
        }
    }
    struct CloseOutput {
        int fd;
        ~CloseOutput() {
            if (fd != STDOUT_FILENO) ::close(fd);
        }
    } closeOutput{fd};

    // The start line: the option, else the definitions file's preset, else 2.
    std::string startLine = "2";
    if (options->startLine) {
        startLine = *options->startLine;
    } else {
        StepPresets presets;
        const bool read = runTrapped(wizardSite("Run_Defs"), [&] { readStepPresets(options->definitions, presets); });
        if (!read) return kExitFailed;
        if (presets.LineStart) startLine = *presets.LineStart;
    }

    StreamDialogs dialogs(err);
    const ReadingServices services{dialogs, progress, workbook};
    ReadingState state;
    ReviewList list;
    std::shared_ptr<RecordSet> rsTemp;
    const ListaOutcome outcome = Run_Lista(state, options->definitions, baseName(options->definitions), options->data,
                                           startLine, services, rsTemp, list);

    // Whatever was read is written, also when the reading ended early.
    bool written = true;
    if (rsTemp) {
        OutputBuffer out(fd);
        writeRecords(*rsTemp, options->format, out);
        out.flush();
        written = out.ok();
    }
    if (!written) {
        std::fputs("quarv-import: the records could not be written\n", err);
        return kExitFailed;
    }
    return outcome == ListaOutcome::Read ? kExitOk : kExitFailed;
}

}  // namespace quarv
