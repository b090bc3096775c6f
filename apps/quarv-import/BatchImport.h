// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "reading/Progress.h"
#include "reading/ReadingDriver.h"

namespace quarv {

// Exit statuses of quarv-import.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // a message ended the reading, or an error
inline constexpr int kExitUsage = 2;

// What the command does for a person at a terminal.
struct BatchTerminal {
    bool summary = false;  // a line with the records, bytes and time at the end
    bool quiet = false;    // no progress display whatever `progress` is
};

// Runs the batch command with its arguments (without the program name).
// Messages and errors go to `err`; the records to --output or to standard output;
// --help, --version and --check write to standard output.
// `formats` are the formats read, with their readers ("EXCEL" needs one installed).
int runBatchImport(const std::vector<std::string>& args, std::FILE* err, const ProgressFactory& progress,
                   const FormatTable& formats = {}, const BatchTerminal& terminal = {});

}  // namespace quarv
