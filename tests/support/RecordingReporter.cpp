// SPDX-License-Identifier: MIT
#include "RecordingReporter.h"

#include "errors/Trap.h"

namespace quarv {

// All five strings are copied. The number and user text are filled in only when
// errorBeingReported() yields an error at that moment; otherwise they stay 0 and empty.
void RecordingErrorReporter::ReportError(std::string& source, std::string& component, std::string& module,
                                         std::string& procedure, std::string& message) {
    ReportedCall call;
    call.kind = "ReportError";
    call.source = source;
    call.component = component;
    call.module = module;
    call.procedure = procedure;
    call.message = message;
    if (const TrappedError* error = errorBeingReported()) {
        call.number = error->number;
        call.userText = error->userText;
    }
    sink_->push_back(std::move(call));
}

// Reconnect calls keep only their kind and form pointer; the four methods below differ just in the
// kind string.
void RecordingErrorReporter::note(const char* kind, void* form) {
    ReportedCall call;
    call.kind = kind;
    call.form = form;
    sink_->push_back(std::move(call));
}

void RecordingErrorReporter::BeginReconnect(void* form) { note("BeginReconnect", form); }
void RecordingErrorReporter::EndReconnect(void* form) { note("EndReconnect", form); }
void RecordingErrorReporter::ReconnectSucceeded(void* form) { note("ReconnectSucceeded", form); }
void RecordingErrorReporter::ReconnectFailed(void* form) { note("ReconnectFailed", form); }

// The current factory is saved before the recording one is installed, so the destructor can put it
// back. The lambda holds its own copy of the shared list, so reporters it makes can outlive this
// object.
ScopedRecordingReporter::ScopedRecordingReporter()
    : calls_(std::make_shared<std::vector<ReportedCall>>()), previous_(currentErrorReporterFactory()) {
    auto calls = calls_;
    setErrorReporterFactory([calls] { return std::make_unique<RecordingErrorReporter>(calls); });
}

ScopedRecordingReporter::~ScopedRecordingReporter() { setErrorReporterFactory(std::move(previous_)); }

// In both constructor and destructor the source is switched first and the cached serial forgotten
// second, so nothing read before the switch is reused after it.
ScopedMachineKeySource::ScopedMachineKeySource(std::shared_ptr<MachineKeySource> source)
    : previous_(currentMachineKeySource()) {
    setMachineKeySource(std::move(source));
    forgetSerialNumber();
}

ScopedMachineKeySource::~ScopedMachineKeySource() {
    setMachineKeySource(std::move(previous_));
    forgetSerialNumber();
}

}  // namespace quarv
