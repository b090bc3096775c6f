// SPDX-License-Identifier: MIT
// quarv-import: reads a data file with an import definitions file, as the
// wizard does when leaving step 3, and writes the records as JSON Lines or CSV.
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "BatchImport.h"
#include "TerminalProgress.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    const std::vector<std::string> args(argv + 1, argv + argc);
    return quarv::runBatchImport(args, stderr, quarv::batchProgressFactory());
}
