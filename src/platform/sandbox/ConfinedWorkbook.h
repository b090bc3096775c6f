// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Confinement.h"
#include "reading/FormatReader.h"
#include "reading/Workbook.h"

namespace quarv {

// How a workbook is handed to the sheet reader, the small program that parses
// it in a process of its own under the bounds of `limits`, so that whatever a
// file does to a parser costs an error, never the calling program.
struct ConfinedReading {
    sandbox::ReaderLimits limits;
    // Seconds the reader may take in all, waiting included; it is killed after.
    std::uint32_t wallSeconds = 900;
    // The reader program; empty: findSheetReader().
    std::string readerPath;
};

// The name of the sheet reader program.
inline constexpr const char* kSheetReaderName = "quarv-sheet-reader";
// The environment variable that names the reader program, ahead of the search.
inline constexpr const char* kSheetReaderVariable = "QUARV_SHEET_READER";

// Where the sheet reader is: $QUARV_SHEET_READER when set, else beside the
// library or program holding this code, else in the libexec folder relative to
// it (<prefix>/libexec/quarv/ for a library in <prefix>/lib/... or a program
// in <prefix>/bin). Empty when none of them is an executable file.
std::string findSheetReader();

// Reads the first sheet's columns 1..columns of the workbook at `path` as
// openWorkbook does, in the sheet reader. Raises the same VbError the readers
// raise (53, 75, 70, 321 with the same description); when the reader fails
// otherwise (ends by a signal, runs out of memory or processor time, answers
// with damaged data, is missing) raises 321 "O livro não pôde ser lido: "
// followed by the cause.
std::unique_ptr<SheetGrid> openWorkbookConfined(const std::string& path, std::uint32_t columns,
                                                const ConfinedReading& reading = {});

// The "EXCEL" reader over openWorkbookConfined, for the format table of the
// wizard and quarv-import (FormatTable::setReader).
std::shared_ptr<const FormatReader> confinedWorkbookReader(ConfinedReading reading = {});

}  // namespace quarv
