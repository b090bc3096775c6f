// SPDX-License-Identifier: MIT
// quarv-import: reads a data file with an import definitions file, as the
// wizard does when leaving step 3, and writes the records as JSON Lines or CSV.
// With --scramble it scrambles one line of standard input with this machine's
// key instead (the form a host hands passwords to SQLConnect in).
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "BatchImport.h"
#include "ConfinedWorkbook.h"
#include "ScrambleCommand.h"
#include "TerminalProgress.h"
#include "WorkbookInput.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--scramble") return quarv::runScrambleCommand(stdin, stdout, stderr);
    quarv::BatchTerminal terminal;
    terminal.summary = ::isatty(STDERR_FILENO) != 0;
    // Workbooks are parsed by the confined reader; one given through standard
    // input or a pipe is copied into a temporary file for it first.
    quarv::FormatTable formats;
    formats.setReader(
        quarv::format::Excel,
        quarv::spreadsheetReader(quarv::withStreamedWorkbooks([](const std::string& path, std::uint32_t columns) {
            return quarv::openWorkbookConfined(path, columns);
        })));
    return quarv::runBatchImport(args, stderr, quarv::batchProgressFactory(), formats, terminal);
}
