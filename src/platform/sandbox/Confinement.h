// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace quarv::sandbox {

// The bounds the sheet reader runs under.
struct ReaderLimits {
    std::uint64_t memoryBytes = 2ull << 30;  // address space (RLIMIT_AS)
    std::uint32_t cpuSeconds = 300;          // processor time (RLIMIT_CPU)
};

// Exit status of the sheet reader when it ran out of memory.
inline constexpr int kOutOfMemoryStatus = 3;
// Exit status of the sheet reader when it was started the wrong way.
inline constexpr int kUsageStatus = 2;

// Bounds this process: address space and processor time as `limits` say, no
// core dump, no file may be written or grown, at most a handful of open files.
// Returns an empty text, or what could not be set.
std::string applyResourceLimits(const ReaderLimits& limits);

// Closes every descriptor above standard error that the process inherited.
void closeInheritedDescriptors();

// Installs the system-call filter: from here on the process may compute,
// manage its memory (no executable mappings), run threads, write to standard
// output and standard error, and end. Opening a file fails with EACCES; any
// other call (socket, exec, fork, ...) ends the process with SIGSYS. Returns an empty text, or why the
// filter could not be installed.
std::string installSyscallFilter();

}  // namespace quarv::sandbox
