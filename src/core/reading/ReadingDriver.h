// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <quarv/ErrorReporter.h>

#include "definitions/DefinitionsReader.h"
#include "reading/Formats.h"
#include "reading/Progress.h"

namespace quarv {

class Dialogs;
class RecordSet;
class ReviewList;
struct TextStream;

// What a reading needs from around it.
struct ReadingServices {
    Dialogs& dialogs;                  // message boxes
    ProgressFactory progress{};        // one progress display per reading; empty: none
    ErrorReporterFactory reporters{};  // the reporter of an error; empty: errors are not reported
    FormatTable formats{};             // the formats the reading knows, with their readers
    // Set: text files are read front to back in pieces, their records handed
    // on as they are read (TextReader::read); unset: read whole.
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
//   state            the reading state; lives as long as the wizard
//   definitionsPath  the definitions file to read
//   definitionsFile  its name as chosen in the list (named by the duplicate message)
//   dataPath         the data file (Text1)
//   startLineText    the start line (or row) as typed (Text2)
//   rsTemp           replaced by a new record set that receives the rows
//   list             rebound to the new rsTemp; gets the columns and one ticked item per record
//
// The definitions (readDefinitions) update `state`; the format they name is
// looked up in services.formats, whose reader declares the fields (in rsTemp
// and as the list's columns, with the definitions' message boxes, see
// declareFields); then an unknown format shows msg::NoValidFormat, a format
// whose check fails shows its message (msg::NoDelimiter, msg::NoFields), and
// otherwise the format's reader reads the data file (a format without reader
// raises kNoWorkbookReader).
//
// Error path (any VbError or other exception): the files are closed, the
// progress display ended, error 3367 shown as the duplicate message (OK,
// information icon), any other error reported through services.reporters at
// wizardSite("Run_Lista") (0 and 3709 dropped). Rows and items stored before
// the error stay, paired. Never throws.
ListaOutcome Run_Lista(ReadingState& state, const std::string& definitionsPath, std::string_view definitionsFile,
                       const std::string& dataPath, std::string_view startLineText, const ReadingServices& services,
                       std::shared_ptr<RecordSet>& rsTemp, ReviewList& list) noexcept;

// Declares the fields `names` of a reading: the list's columns are removed,
// then each name is appended to `rs` (VbError 3367 for a repeated name, the
// fields before it staying) and as a column of `list`, and the definitions'
// notices are shown once the fields they follow are declared (the others at
// the end). Then raises defs.stoppedBy, if set.
void declareFields(const Definitions& defs, const std::vector<std::string>& names, RecordSet& rs, ReviewList& list,
                   Dialogs& dialogs);

// The description of the error raised for a format this program has no reader for.
inline constexpr std::string_view kNoWorkbookReader = "Reading spreadsheets is not available in this program";

}  // namespace quarv
