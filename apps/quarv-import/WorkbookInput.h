// SPDX-License-Identifier: MIT
#pragma once

#include "reading/SpreadsheetDriver.h"

namespace quarv {

// A workbook opener that also takes a workbook through standard input ("-"),
// a pipe, a FIFO or /dev/stdin: such an input is copied whole into a
// temporary file first, which `open` then reads (the workbook formats need to
// seek, and the confined reader opens its file by name). The copy stops at the
// largest workbook the readers take. Regular files go to `open` as they are.
WorkbookOpener withStreamedWorkbooks(WorkbookOpener open);

}  // namespace quarv
