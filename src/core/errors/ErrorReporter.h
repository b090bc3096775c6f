// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quarv {

// Receiver of every trapped error, and of the reconnect notifications of the
// connection check. A trap creates one instance per report and drops it after
// the call. `form` is the window the notification concerns, or nullptr.
class ErrorReporter {
public:
    virtual ~ErrorReporter() = default;

    virtual void ReportError(std::string& source, std::string& component, std::string& module,
                             std::string& procedure, std::string& message) = 0;

    virtual void BeginReconnect(void* form) { (void)form; }
    virtual void EndReconnect(void* form) { (void)form; }
    virtual void ReconnectSucceeded(void* form) { (void)form; }
    virtual void ReconnectFailed(void* form) { (void)form; }
};

using ErrorReporterFactory = std::function<std::unique_ptr<ErrorReporter>()>;

// Installs the factory used by every trap from now on (process-wide); an empty
// function restores the default, `LogErrorReporter`.
void setErrorReporterFactory(ErrorReporterFactory factory);

// Installs the reporter used while no factory is installed by the host; the Qt
// platform installs one that also shows the user the error. An empty function
// restores `LogErrorReporter`.
void setDefaultErrorReporterFactory(ErrorReporterFactory factory);

// A new reporter from the installed factory. Never throws: a factory that
// throws or returns nothing gives nullptr, after a line on standard error.
std::unique_ptr<ErrorReporter> createErrorReporter() noexcept;

// The default: one line per report appended to
// $XDG_STATE_HOME/quarv/makeimport.log (else ~/.local/state/...) and to standard error.
class LogErrorReporter : public ErrorReporter {
public:
    void ReportError(std::string& source, std::string& component, std::string& module,
                     std::string& procedure, std::string& message) override;
    void BeginReconnect(void* form) override;
    void EndReconnect(void* form) override;
    void ReconnectSucceeded(void* form) override;
    void ReconnectFailed(void* form) override;

    // The log file path in force now (may not exist yet).
    static std::string logPath();

private:
    static void writeLine(const std::string& line);
};

// One call received by a RecordingErrorReporter.
struct ReportedCall {
    std::string kind;  // "ReportError", "BeginReconnect", ...
    std::string source, component, module, procedure, message;
    void* form = nullptr;
    // Of a report made by a trap: the error number and the text for the user.
    std::int32_t number = 0;
    std::string userText;
};

// Keeps every call in a shared list; for tests and for hosts that show errors themselves.
class RecordingErrorReporter : public ErrorReporter {
public:
    explicit RecordingErrorReporter(std::shared_ptr<std::vector<ReportedCall>> sink)
        : sink_(std::move(sink)) {}

    void ReportError(std::string& source, std::string& component, std::string& module,
                     std::string& procedure, std::string& message) override;
    void BeginReconnect(void* form) override;
    void EndReconnect(void* form) override;
    void ReconnectSucceeded(void* form) override;
    void ReconnectFailed(void* form) override;

private:
    void note(const char* kind, void* form);
    std::shared_ptr<std::vector<ReportedCall>> sink_;
};

// Installs a RecordingErrorReporter factory for the life of the object and
// restores the previous factory afterwards.
class ScopedRecordingReporter {
public:
    ScopedRecordingReporter();
    ~ScopedRecordingReporter();
    ScopedRecordingReporter(const ScopedRecordingReporter&) = delete;
    ScopedRecordingReporter& operator=(const ScopedRecordingReporter&) = delete;

    const std::vector<ReportedCall>& calls() const { return *calls_; }
    void clear() { calls_->clear(); }

private:
    std::shared_ptr<std::vector<ReportedCall>> calls_;
    ErrorReporterFactory previous_;
};

// The factory currently installed (empty for the default).
ErrorReporterFactory currentErrorReporterFactory();

}  // namespace quarv
