// SPDX-License-Identifier: MIT
// The reporter interface is public; what follows are the component's own
// helpers around it (tests and hosts that keep the reports).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <quarv/ErrorReporter.h>

namespace quarv {

// Installs the reporter used while no factory is installed by the host; the Qt
// platform installs one that also shows the user the error. An empty function
// restores `LogErrorReporter`.
void setDefaultErrorReporterFactory(ErrorReporterFactory factory);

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
