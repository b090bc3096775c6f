// SPDX-License-Identifier: MIT
/// @file
/// @brief The receiver of the component's error reports; a host installs its
/// own with quarv::setErrorReporterFactory.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <quarv/Export.h>

namespace quarv {

/// Receiver of every error the component traps, and of the notifications of
/// the connection check while it re-opens a dropped connection. A trap creates
/// one instance per report and drops it after the call. `form` is the window
/// the notification concerns, or nullptr.
///
/// The texts are passed by reference for compatibility with reporters written
/// for the original interface; a reporter may change them, the component does
/// not look at them afterwards.
class QUARV_API ErrorReporter {
public:
    virtual ~ErrorReporter() = default;

    /// One trapped error: where it happened (`source`, `component`, `module`,
    /// `procedure`) and its description (`message`).
    virtual void ReportError(std::string& source, std::string& component, std::string& module, std::string& procedure,
                             std::string& message) = 0;

    /// The connection check begins to re-open a dropped connection.
    virtual void BeginReconnect(void* form) { (void)form; }
    /// The connection check has ended, whatever the outcome.
    virtual void EndReconnect(void* form) { (void)form; }
    /// The connection was re-opened.
    virtual void ReconnectSucceeded(void* form) { (void)form; }
    /// The connection could not be re-opened.
    virtual void ReconnectFailed(void* form) { (void)form; }
};

/// Makes one reporter per report.
using ErrorReporterFactory = std::function<std::unique_ptr<ErrorReporter>()>;

/// Installs the factory used by every trap from now on (process-wide); an empty
/// function restores the default, LogErrorReporter.
QUARV_API void setErrorReporterFactory(ErrorReporterFactory factory);

/// A new reporter from the installed factory. Never throws: a factory that
/// throws or returns nothing gives nullptr, after a line on standard error.
QUARV_API std::unique_ptr<ErrorReporter> createErrorReporter() noexcept;

/// The default: one line per report appended to
/// $XDG_STATE_HOME/quarv/makeimport.log (else ~/.local/state/quarv/makeimport.log)
/// and to standard error.
class QUARV_API LogErrorReporter : public ErrorReporter {
public:
    void ReportError(std::string& source, std::string& component, std::string& module, std::string& procedure,
                     std::string& message) override;
    void BeginReconnect(void* form) override;
    void EndReconnect(void* form) override;
    void ReconnectSucceeded(void* form) override;
    void ReconnectFailed(void* form) override;

    /// The log file path in force now (may not exist yet).
    static std::string logPath();

private:
    static void writeLine(const std::string& line);
};

}  // namespace quarv
