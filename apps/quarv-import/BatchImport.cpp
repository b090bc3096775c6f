// SPDX-License-Identifier: MIT
#include "BatchImport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <limits>
#include <memory>
#include <optional>

#include "BatchMessages.h"
#include "RecordWriter.h"
#include "definitions/DefinitionsCheck.h"
#include "definitions/DefinitionsReader.h"
#include "errors/ErrorReporter.h"
#include "errors/Trap.h"
#include "reading/Dialogs.h"
#include "reading/RecordSet.h"
#include "reading/ReviewList.h"
#include "reading/TextReaders.h"

namespace quarv {

namespace {

void printLine(std::FILE* err, std::string_view text) {
    // %.* prints a string_view, which need not end in NUL, with its exact length. Each line reads
    // as the program name, a colon and the text.
    std::fprintf(err, "%.*s: %.*s\n", static_cast<int>(batchtext::kProgram.size()), batchtext::kProgram.data(),
                 static_cast<int>(text.size()), text.data());
}

// Every message box of the reading becomes a line on the error stream, naming
// the definitions file it is about; the questions are answered Yes (their
// answer is not used).
class StreamDialogs : public Dialogs {
public:
    StreamDialogs(std::FILE* err, std::string definitions) : err_(err), definitions_(std::move(definitions)) {}
    MsgAnswer messageBox(std::string_view text, MsgButtons buttons, MsgIcon, std::string_view) override {
        // Every box is counted. runBatchImport turns any count above 0 into a failed exit, even
        // when records were written.
        ++shown_;
        printLine(err_, definitions_ + ": " + batchtext::fromDialog(text) + std::string(batchtext::kCheckHint));
        return buttons == MsgButtons::YesNo ? MsgAnswer::Yes : MsgAnswer::Ok;
    }
    // No prompt is read; every input box gets an empty answer.
    std::string inputBox(std::string_view, std::string_view) override { return {}; }
    int shown() const noexcept { return shown_; }

private:
    std::FILE* err_;
    std::string definitions_;
    int shown_ = 0;
};

// Reports trapped errors as one line on the error stream, in Portuguese,
// naming the file the error is about.
class StreamReporter : public ErrorReporter {
public:
    StreamReporter(std::FILE* err, std::string definitions, std::string data)
        : err_(err), definitions_(std::move(definitions)), data_(std::move(data)) {}
    void ReportError(std::string&, std::string&, std::string&, std::string&, std::string& message) override {
        // The user's text from the error table; the English message only when
        // the error did not come through a trap.
        const TrappedError* trapped = errorBeingReported();
        std::string text = trapped ? std::string(trapped->userText) : message;
        // A text about one of the files, which does not name it, is prefixed with it.
        const auto names = [&](const std::string& path) { return text.find(path) != std::string::npos; };
        // Only the first phrase whose file is not already named gets a prefix. Example: with data
        // "-", a text about the data file becomes "(entrada padrão): …".
        if (text.find("ficheiro de definições") != std::string::npos && !names(definitions_)) {
            text = definitions_ + ": " + text;
        } else if (text.find("ficheiro de dados") != std::string::npos && !names(data_)) {
            text = (data_ == "-" ? std::string("(entrada padrão)") : data_) + ": " + text;
        }
        printLine(err_, text);
    }

private:
    std::FILE* err_;
    std::string definitions_;
    std::string data_;
};

// Restores the reporter factory in force before the command ran.
class ReporterScope {
public:
    // The previous factory is saved before the new one is installed. The destructor brings it back
    // on every return from runBatchImport.
    explicit ReporterScope(ErrorReporterFactory factory) : previous_(currentErrorReporterFactory()) {
        setErrorReporterFactory(std::move(factory));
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
    // The limit stays 0 when --limit is absent, since wholeNumber never yields 0.
    std::uint64_t limit = 0;
    std::string encoding;
    bool quiet = false;
    bool check = false;
    std::string definitions;
    std::string data;
};

enum class Request { Run, Help, Version, Usage };

// A whole number from 1 to `max`, digits only.
std::optional<std::uint64_t> wholeNumber(std::string_view text, std::uint64_t max) {
    std::uint64_t value = 0;
    // from_chars into an unsigned value rejects a sign and leading spaces. Requiring end to reach
    // the text's end rejects "12x". Out-of-range input fails through ec. Example: "0" and "-3" are
    // both refused.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 1 || value > max)
        return std::nullopt;
    return value;
}

Request parseArgs(const std::vector<std::string>& args, std::FILE* err, Options& o) {
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> inlineValue;
        // Only options starting with "--" split at '=': "--limit=5" gives arg "--limit" and the
        // value "5". "-h=x" is not split.
        if (arg.rfind("--", 0) == 0) {
            if (const auto eq = arg.find('='); eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg.resize(eq);
            }
        }
        const auto value = [&]() -> std::optional<std::string> {
            if (inlineValue) return inlineValue;
            // A missing inline value consumes the next argument by advancing i, whatever it is:
            // "--output --quiet" writes to a file named "--quiet".
            if (i + 1 < args.size()) return args[++i];
            printLine(err, batchtext::needsValue(arg));
            return std::nullopt;
        };
        // Help and version return at once, so arguments after them are never checked.
        if (arg == "-h" || arg == "--help") return Request::Help;
        if (arg == "--version") return Request::Version;
        if (arg == "--start-line") {
            const auto v = value();
            if (!v) return Request::Usage;
            if (!wholeNumber(*v, std::numeric_limits<std::int32_t>::max())) {
                printLine(err, batchtext::notAWholeNumber(arg, *v));
                return Request::Usage;
            }
            // The start line is kept as the given text, already checked to lie between 1 and
            // INT32_MAX.
            o.startLine = *v;
        } else if (arg == "--limit") {
            const auto v = value();
            if (!v) return Request::Usage;
            const auto n = wholeNumber(*v, std::numeric_limits<std::uint64_t>::max());
            if (!n) {
                printLine(err, batchtext::notAWholeNumber(arg, *v));
                return Request::Usage;
            }
            o.limit = *n;
        } else if (arg == "--format") {
            const auto v = value();
            if (!v) return Request::Usage;
            if (*v == "jsonl") {
                o.format = OutputFormat::JsonLines;
            } else if (*v == "csv") {
                o.format = OutputFormat::Csv;
            } else if (*v == "none") {
                o.format = OutputFormat::None;
            } else {
                printLine(err, batchtext::unknownFormat(*v));
                return Request::Usage;
            }
        } else if (arg == "--output") {
            o.output = value();
            if (!o.output) return Request::Usage;
        } else if (arg == "--encoding") {
            const auto v = value();
            if (!v) return Request::Usage;
            o.encoding = *v;
        } else if (arg == "--quiet" && !inlineValue) {
            o.quiet = true;
        } else if (arg == "--check" && !inlineValue) {
            o.check = true;
        } else if (arg == "--") {
            // Everything after "--" is positional, even text starting with '-'.
            positional.insert(positional.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            printLine(err, batchtext::unknownOption(arg));
            return Request::Usage;
        } else {
            positional.push_back(arg);
        }
    }
    // Check mode takes only the definitions file. A run takes the definitions file, then the data
    // file.
    if (o.check ? positional.size() != 1 : positional.size() != 2) {
        printLine(err, batchtext::kExpectedFiles);
        return Request::Usage;
    }
    o.definitions = positional[0];
    if (!o.check) o.data = positional[1];
    return Request::Run;
}

// True when both paths name one existing file: writing the output there would
// truncate an input before it is read.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    // stat follows links, so a link to an input counts as the same file. An output that does not
    // yet exist never matches.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The definitions file name as the duplicate message names it.
std::string baseName(const std::string& path) {
    // Only '/' separates folders here.
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isStandardStream(const std::optional<std::string>& output) { return !output || *output == "-"; }

}  // namespace

int runBatchImport(const std::vector<std::string>& args, std::FILE* err, const ProgressFactory& progress,
                   const FormatTable& formats, const BatchTerminal& terminal) {
    Options options;
    switch (parseArgs(args, err, options)) {
    case Request::Help: {
        const std::string text = batchtext::help();
        std::fwrite(text.data(), 1, text.size(), stdout);
        return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
    }
    case Request::Version: {
        const std::string text = batchtext::version();
        std::fwrite(text.data(), 1, text.size(), stdout);
        return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
    }
    case Request::Usage:
        std::fwrite(batchtext::kUsageHint.data(), 1, batchtext::kUsageHint.size(), err);
        return kExitUsage;
    case Request::Run: break;
    }
    // The factory copies err and the file paths, so each reporter created later in the run names
    // the right files. It stays installed for check mode too.
    const ErrorReporterFactory reporters = [err, options] {
        return std::make_unique<StreamReporter>(err, options.definitions, options.data);
    };
    ReporterScope reporter(reporters);

    if (options.check) {
        const DefinitionsReport report = checkDefinitionsFile(options.definitions);
        const std::string text = describeDefinitions(report, options.definitions);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        return report.readsAsWritten() ? kExitOk : kExitFailed;
    }

    const auto started = std::chrono::steady_clock::now();
    int fd = STDOUT_FILENO;
    // The check comes before open(), since O_TRUNC would empty the input before it is read.
    if (!isStandardStream(options.output) &&
        (sameFile(*options.output, options.data) || sameFile(*options.output, options.definitions))) {
        printLine(err, batchtext::outputIsAnInput(*options.output));
        return kExitUsage;
    }
    if (!isStandardStream(options.output)) {
        // From here on, CloseOutput closes the descriptor on every return, but never closes
        // standard output.
        fd = ::open(options.output->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            printLine(err, batchtext::cannotWrite(*options.output));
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
    if (options.startLine) {
        startLine = *options.startLine;
    } else {
        StepPresets presets;
        // runTrapped returns false when reading the presets failed. The installed reporter has
        // already printed why, so the run simply fails.
        const bool read = runTrapped(wizardSite("Run_Defs"), [&] { readStepPresets(options.definitions, presets); });
        if (!read) return kExitFailed;
        if (presets.LineStart) startLine = *presets.LineStart;
    }

    // Text files stream: each piece's records are written as soon as it is
    // read; a workbook is read whole and written at the end.
    OutputBuffer out(fd);
    // Records from streamed pieces and any final record set pass through this one writer, which
    // gets the same limit as the reading.
    RecordStreamWriter writer(options.format, out, options.limit);
    TextStream stream;
    stream.rows = [&writer](const RecordSet& rs) { writer.write(rs); };
    stream.encoding = options.encoding;
    stream.limit = options.limit;

    StreamDialogs dialogs(err, options.definitions);
    const ReadingServices services{.dialogs = dialogs,
                                   .progress = terminal.quiet || options.quiet ? ProgressFactory{} : progress,
                                   .reporters = reporters,
                                   .formats = formats,
                                   .stream = &stream};
    ReadingState state;
    ReviewList list;
    std::shared_ptr<RecordSet> rsTemp;
    // Streamed text pieces go through stream.rows as they are read. rsTemp holds what was read
    // whole, such as a workbook.
    const ListaOutcome outcome = Run_Lista(state, options.definitions, baseName(options.definitions), options.data,
                                           startLine, services, rsTemp, list);

    // Whatever was read is written, also when the reading ended early.
    if (rsTemp) writer.write(*rsTemp);
    // Buffered write errors show only once everything is flushed, so ok() is checked after
    // flush().
    out.flush();
    if (!out.ok()) {
        printLine(err, batchtext::kRecordsNotWritten);
        return kExitFailed;
    }
    if (terminal.summary && !options.quiet) {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        // The summary goes to the error stream, keeping standard output for the records.
        printLine(err, batchtext::summary(writer.rows(), out.bytesWritten(), took.count()));
    }
    // Success needs the reading to have ended as Read with no message box shown.
    return outcome == ListaOutcome::Read && dialogs.shown() == 0 ? kExitOk : kExitFailed;
}

}  // namespace quarv
