// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "reading/FormatReader.h"
#include "reading/Workbook.h"

namespace quarv {

class ReadingContext;

// The "EXCEL" driver over the context's data file:
//  1. starts the progress display (total 1), opens the workbook with `open`
//     (columns 1 to ctx.fieldCount() of its first sheet);
//  2. takes the start row S (CLng of the start-line text: 13 when not a
//     number), opens the record set;
//  3. from row S looks at every cell of columns 1..ctx.fieldCount() of each row;
//     the first row whose cells all equal the empty value (blank, "", 0,
//     false) ends the data; R rows were met before it. A start row below 1
//     raises 1004, a cell holding an error value raises 13 naming the cell;
//  4. sets the progress total to R + 1;
//  5. makes one record and one ticked item per row S..S+R-1, storing every
//     field (a blank cell as the empty text, values as cellText gives them);
//  6. ends the progress display.
// Raises VbError; the caller's error path keeps what was stored.
void runSpreadsheetDriver(ReadingContext& ctx, const WorkbookOpener& open);

// The "EXCEL" reader: the driver bound to an opener, for the format table
// (FormatTable::setReader) of the programs that link a workbook opener.
std::shared_ptr<const FormatReader> spreadsheetReader(WorkbookOpener open);

}  // namespace quarv
