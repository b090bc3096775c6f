// SPDX-License-Identifier: MIT
#include "errors/Trap.h"

#include <cstdio>

#include "errors/ErrorReporter.h"

namespace quarv {

std::string composedMessage(std::int32_t number, std::string_view description) {
    std::string out = "Error Number = ";
    out += std::to_string(number);
    out += " | Description = ";
    out += description;
    return out;
}

namespace {
// An empty description also counts as blank, because find_first_not_of returns npos.
bool blankOfSpaces(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }
}  // namespace

namespace {
// The pointer is per thread, so a report on one thread is never visible to errorBeingReported() on
// another.
thread_local const TrappedError* inFlight = nullptr;

// Publishes `error` to errorBeingReported() while alive.
class InFlight {
public:
    // The previous pointer is saved so that a nested report, raised from inside a reporter,
    // restores the outer error when it ends.
    explicit InFlight(const TrappedError& error) : previous_(inFlight) { inFlight = &error; }
    ~InFlight() { inFlight = previous_; }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;

private:
    const TrappedError* previous_;
};
}  // namespace

const TrappedError* errorBeingReported() noexcept { return inFlight; }

void reportTrapped(const TrapSite& site, std::int32_t number, std::string_view description,
                   TrapMessage style) noexcept {
    reportTrapped(site, number, description, {}, style);
}

void reportTrapped(const TrapSite& site, std::int32_t number, std::string_view description, std::string_view userText,
                   TrapMessage style) noexcept {
    // Built once, this lambda calls createErrorReporter on every report, so a factory installed
    // later still takes effect.
    static const ErrorReporterFactory current = [] { return createErrorReporter(); };
    reportTrapped(current, site, number, description, userText, style);
}

void reportTrapped(const ErrorReporterFactory& reporters, const TrapSite& site, std::int32_t number,
                   std::string_view description, std::string_view userText, TrapMessage style) noexcept {
    // The number filter runs before the reporter is created, so dropped errors never build a
    // reporter.
    if (number == vberr::None || number == vberr::ClosedConnection) return;
    if (style == TrapMessage::Composed && blankOfSpaces(description)) return;
    if (!reporters) return;
    try {
        auto reporter = reporters();
        if (!reporter) return;
        // The site texts are copied because ReportError takes non-const references.
        std::string source(site.source), component(site.component), module(site.module), procedure(site.procedure);
        std::string message =
            style == TrapMessage::Composed ? composedMessage(number, description) : std::string(description);
        // `made` is declared before `trapped` and outlives it, so the view stored in `trapped`
        // stays valid during ReportError.
        const std::string made = userText.empty() ? userMessage(number, description) : std::string();
        const TrappedError trapped{number, description, userText.empty() ? std::string_view(made) : userText};
        // The error is published only for the ReportError call and is cleared even if the reporter
        // throws.
        const InFlight publish(trapped);
        reporter->ReportError(source, component, module, procedure, message);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quarv: the error reporter failed: %s\n", e.what());
    } catch (...) {
        std::fputs("quarv: the error reporter failed\n", stderr);
    }
}

}  // namespace quarv
