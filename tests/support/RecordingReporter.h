// SPDX-License-Identifier: MIT
// Reporters and key sources the tests install in place of the real ones.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "errors/ErrorReporter.h"
#include "modEncriptSerial/modEncriptSerial.h"

namespace quarv {

// One call received by a RecordingErrorReporter.
struct ReportedCall {
    std::string kind;  // "ReportError", "BeginReconnect", ...
    std::string source, component, module, procedure, message;
    void* form = nullptr;
    // Of a report made by a trap: the error number and the text for the user.
    std::int32_t number = 0;
    std::string userText;
};

// Keeps every call in a shared list.
class RecordingErrorReporter : public ErrorReporter {
public:
    explicit RecordingErrorReporter(std::shared_ptr<std::vector<ReportedCall>> sink) : sink_(std::move(sink)) {}

    void ReportError(std::string& source, std::string& component, std::string& module, std::string& procedure,
                     std::string& message) override;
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

// Installs `source` for the life of the object, restoring the previous source
// afterwards; forgets this thread's cached key on entry and on exit.
class ScopedMachineKeySource {
public:
    explicit ScopedMachineKeySource(std::shared_ptr<MachineKeySource> source);
    ~ScopedMachineKeySource();
    ScopedMachineKeySource(const ScopedMachineKeySource&) = delete;
    ScopedMachineKeySource& operator=(const ScopedMachineKeySource&) = delete;

private:
    std::shared_ptr<MachineKeySource> previous_;
};

}  // namespace quarv
