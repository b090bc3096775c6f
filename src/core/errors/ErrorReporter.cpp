// SPDX-License-Identifier: MIT
#include "errors/ErrorReporter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include "hooks/ProcessHook.h"

namespace quarv {

namespace {

// The host's factory, and the one used while the host has installed none.
ProcessHook<ErrorReporterFactory>& hostFactory() {
    // Function-local statics are built on first use, so setting a factory during static
    // initialisation of another file is still well ordered.
    static ProcessHook<ErrorReporterFactory> hook;
    return hook;
}

ProcessHook<ErrorReporterFactory>& defaultFactory() {
    static ProcessHook<ErrorReporterFactory> hook;
    return hook;
}

// One report is one line: control characters (line breaks of multi-line
// messages included) become spaces.
std::string oneLine(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        // Only bytes below 0x20 and DEL are replaced. Bytes from 0x80 up are kept, so UTF-8 text
        // survives intact.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    }
    return out;
}

std::string timestamp() {
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    // The time is UTC, matching the "Z" suffix. The formatted text is 20 characters, which fits in
    // the 32-byte buffer.
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

}  // namespace

void setErrorReporterFactory(ErrorReporterFactory factory) { (void)hostFactory().set(std::move(factory)); }

void setDefaultErrorReporterFactory(ErrorReporterFactory factory) { (void)defaultFactory().set(std::move(factory)); }

ErrorReporterFactory currentErrorReporterFactory() { return hostFactory().get(); }

std::unique_ptr<ErrorReporter> createErrorReporter() noexcept {
    try {
        ErrorReporterFactory factory = hostFactory().get();
        // The host's factory takes precedence; the installed default is used only when the host
        // has none, and LogErrorReporter only when neither exists.
        if (!factory) factory = defaultFactory().get();
        if (!factory) return std::make_unique<LogErrorReporter>();
        auto reporter = factory();
        // A factory that returns null is noted on standard error, and null is still returned, so
        // callers must check the pointer.
        if (!reporter) std::fputs("quarv: the error reporter could not be created\n", stderr);
        return reporter;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quarv: the error reporter could not be created: %s\n", e.what());
    } catch (...) {
        std::fputs("quarv: the error reporter could not be created\n", stderr);
    }
    return nullptr;
}

std::string LogErrorReporter::logPath() {
    std::filesystem::path base;
    // XDG_STATE_HOME counts only when it is an absolute path. With it unset and HOME=/home/u, the
    // log is /home/u/.local/state/quarv/makeimport.log.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') {
        base = state;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::filesystem::path(home) / ".local" / "state";
    } else {
        base = std::filesystem::temp_directory_path();
    }
    return (base / "quarv" / "makeimport.log").string();
}

void LogErrorReporter::writeLine(const std::string& line) {
    const std::string stamped = timestamp() + " " + line + "\n";
    // Standard error gets the line first, so it still appears when the log file cannot be opened.
    std::fputs(stamped.c_str(), stderr);
    std::error_code ec;
    const std::filesystem::path path = logPath();
    // A failure to create the directory is discarded through `ec`. A failed open is then skipped
    // silently, and the report is not lost from standard error.
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::app | std::ios::binary);
    if (out) out << stamped;
}

void LogErrorReporter::ReportError(std::string& source, std::string& component, std::string& module,
                                   std::string& procedure, std::string& message) {
    // Each field is flattened separately, so a multi-line message still yields exactly one log
    // line.
    writeLine("error source=" + oneLine(source) + " component=" + oneLine(component) + " module=" + oneLine(module) +
              " procedure=" + oneLine(procedure) + " message=" + oneLine(message));
}

void LogErrorReporter::BeginReconnect(void*) { writeLine("reconnect begins"); }
void LogErrorReporter::EndReconnect(void*) { writeLine("reconnect ends"); }
void LogErrorReporter::ReconnectSucceeded(void*) { writeLine("reconnect succeeded"); }
void LogErrorReporter::ReconnectFailed(void*) { writeLine("reconnect failed"); }

}  // namespace quarv
