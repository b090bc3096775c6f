// SPDX-License-Identifier: MIT
#include "ReaderProbes.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "SheetWire.h"

namespace quarv::test {

namespace {

// Reads the variable at each call; when it is unset the result is empty, which matches no probe,
// so runProbe and damageAnswer leave the reader unchanged.
std::string_view probe() {
    const char* name = std::getenv("QUARV_SHEET_READER_PROBE");
    return name != nullptr ? name : "";
}

// A call the filter did not end the process for: say in the answer whether
// it was refused.
[[noreturn]] void report(const char* call, bool refused) {
    // Sent as a failure frame on standard output, which the filter allows, then _exit(0), so the
    // calling side gets this text in place of a grid.
    const std::string frame =
        sandbox::encodeFailureFrame(std::string(call) + (refused ? " was refused" : " was allowed"));
    (void)!::write(1, frame.data(), frame.size());
    ::_exit(0);
}

}  // namespace

// The stage is not looked at; it runs right after the filter is installed and before the workbook
// is parsed.
void runProbe(ProbeStage) {
    const std::string_view p = probe();
    if (p == "crash") {
        // As a bad pointer would, with no sanitizer's handler in between.
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
    } else if (p == "abort") {
        std::abort();
    } else if (p == "memory") {
        std::vector<std::unique_ptr<char[]>> kept;
        for (;;) {
            // Each 64 MiB block is filled so that its pages are really used; the loop ends when
            // the address-space bound makes new throw std::bad_alloc.
            kept.emplace_back(new char[64 << 20]);
            std::memset(kept.back().get(), 1, 64 << 20);
        }
    } else if (p == "spin") {
        // volatile keeps the loop from being dropped, so processor time is used until RLIMIT_CPU
        // sends SIGXCPU.
        volatile std::uint64_t n = 0;
        for (;;) n = n + 1;
    } else if (p == "sleep") {
        // Uses no processor time, so only the caller's wall-clock bound can end it.
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    } else if (p == "socket") {
        report("socket", ::socket(AF_INET, SOCK_STREAM, 0) < 0);
    } else if (p == "open") {
        report("open", ::open("/etc/hostname", O_RDONLY) < 0);
    } else if (p == "exec") {
        char* const argv[] = {const_cast<char*>("true"), nullptr};
        report("execve", ::execv("/bin/true", argv) < 0);
    } else if (p == "fork") {
        // The child ends at once; report is reached only if the filter let the call return.
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        report("fork", child < 0);
    }
}

void damageAnswer(std::string& frame) {
    const std::string_view p = probe();
    // Gives a frame without its opening mark; short keeps the header, whose length then no longer
    // matches the bytes that follow.
    if (p == "garbage") {
        frame = "not a frame at all";
    } else if (p == "short") {
        frame.resize(frame.size() / 2);
    }
}

}  // namespace quarv::test
