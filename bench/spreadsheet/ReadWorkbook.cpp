// SPDX-License-Identifier: MIT
// Reads a workbook's first sheet as the import does (columns 1..N into the
// grid, every cell turned into its text) and prints what it read, so that
// run.sh can time it and measure its peak memory from outside. With a third
// argument "confined" the workbook is parsed by the sheet reader program
// (found beside this one) instead of in this process.
#include <chrono>
#include <cstdio>
#include <string>

#include "ConfinedWorkbook.h"
#include "OpenWorkbook.h"
#include "errors/VbError.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_read_workbook FILE COLUMNS [confined]\n");
        return 2;
    }
    const auto t0 = std::chrono::steady_clock::now();
    try {
        const auto columns = static_cast<std::uint32_t>(std::stoul(argv[2]));
        const bool confined = argc > 3 && std::string(argv[3]) == "confined";
        auto grid = confined ? quarv::openWorkbookConfined(argv[1], columns) : quarv::openWorkbook(argv[1], columns);
        const auto t1 = std::chrono::steady_clock::now();
        std::size_t bytes = 0;
        for (std::uint32_t r = 1; r <= grid->lastRow(); ++r) {
            for (std::uint32_t c = 1; c <= columns; ++c) {
                bytes += quarv::cellText(grid->cell(r, c), grid->dateSystem()).size();
            }
        }
        const auto t2 = std::chrono::steady_clock::now();
        std::printf("rows %u, text %zu bytes: read %.3f s, texts %.3f s\n", grid->lastRow(), bytes,
                    std::chrono::duration<double>(t1 - t0).count(), std::chrono::duration<double>(t2 - t1).count());
    } catch (const quarv::VbError& e) {
        std::fprintf(stderr, "error %d: %s\n", e.number(), e.description().c_str());
        return 1;
    }
    return 0;
}
