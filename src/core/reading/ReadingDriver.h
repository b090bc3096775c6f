// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "definitions/ReadingState.h"
#include "reading/Progress.h"

namespace quarv {

class Dialogs;
class ReadingContext;
class RecordSet;
class ReviewList;
struct TextStream;

// Reads the workbook of an "EXCEL" definitions file into the context (the
// spreadsheet driver). It does what the text driver does in its own order:
// ctx.startProgress(), ctx.recordSet().Open(), ctx.startLine(),
// ctx.setProgressTotal(rows + 1), the record services per row, and
// ctx.finishProgress() at the end. Raises VbError on failure; the driver's
// error path then ends the progress and keeps the rows stored.
using WorkbookReader = std::function<void(ReadingContext&)>;

// What a reading needs from around it.
struct ReadingServices {
    Dialogs& dialogs;             // message boxes
    ProgressFactory progress;     // one progress display per reading; empty: none
    WorkbookReader readWorkbook;  // empty: "EXCEL" raises an error
    // Set: text files are read front to back in pieces, their records handed
    // on as they are read (runStreamedTextDriver); unset: read whole.
    const TextStream* stream = nullptr;
};

// How a reading ended; the wizard moves to step 4 whatever it is.
enum class ListaOutcome {
    Read,     // the data file was read to its end
    Message,  // a message box ended the reading (format, delimiter, no fields, duplicate names)
    Error,    // an error took the error path (and was reported unless numbered 0 or 3709)
};

// Run_Lista: the definitions phase, then the reading of the data file.
//
//   state           the reading state; lives as long as the wizard
//   definitionsPath the definitions file to read
//   definitionsFile its name as chosen in the list (named by the duplicate message)
//   dataPath        the data file (Text1)
//   text2           the start-line text (Text2)
//   rsTemp          replaced by a new record set that receives the rows
//   list            rebound to the new rsTemp; gets the columns and one ticked item per record
//
// Format dispatch: "EXCEL" -> services.readWorkbook; "TEXTO" -> fixed positions;
// "DCSV" -> ";"; "SpecialCharSeparatedValue" -> Delimiter with the quote clean-up;
// anything else -> msg::NoValidFormat. A definitions file without fields shows
// msg::NoFields and reads nothing.
//
// Error path (any VbError or other exception): the files are closed, the
// progress display ended, error 3367 shown as the duplicate message (OK,
// information icon), any other error reported through
// reportTrapped(wizardSite("Run_Lista"), ...) (0 and 3709 dropped there). Rows
// and items stored before the error stay, paired. Never throws.
ListaOutcome Run_Lista(ReadingState& state, const std::string& definitionsPath,
                       std::string_view definitionsFile, const std::string& dataPath, std::string_view text2,
                       const ReadingServices& services, std::shared_ptr<RecordSet>& rsTemp,
                       ReviewList& list) noexcept;

// The description of the error raised for "EXCEL" when no workbook reader is installed.
inline constexpr std::string_view kNoWorkbookReader = "Reading spreadsheets is not available in this program";

}  // namespace quarv
