// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "reading/FormatReader.h"
#include "reading/Workbook.h"

namespace quarv {

// Reads the first sheet of a workbook (.xlsx/.xlsm, .xlsb, .ods, .xls of Excel 97
// and later or of Excel 5.0/95, or an XML Spreadsheet 2003 .xml, told apart
// by their content, not by the file name) into a grid of the columns
// 1..`columns`. The first sheet is sheet number 1 in the workbook's order,
// whichever sheet was active when it was saved; formula cells give their
// saved results.
//
// Raises VbError: 53 when the file is missing, 75 when the path is not a
// regular file, 70 when it cannot be read, 321 (bad file format) when it is
// not a workbook, is damaged, is password-protected or exceeds `limits`;
// the description names the problem.
std::unique_ptr<SheetGrid> openWorkbook(const std::string& path, std::uint32_t columns,
                                        const WorkbookLimits& limits = {});

// The same over the bytes of a workbook already in memory.
std::unique_ptr<SheetGrid> openWorkbookBytes(std::string_view bytes, std::uint32_t columns,
                                             const WorkbookLimits& limits = {});

// The "EXCEL" reader over openWorkbook, parsing in this process, for a format
// table (FormatTable::setReader). The wizard and quarv-import install the
// confined one instead (confinedWorkbookReader), whose reader program runs
// openWorkbook; this one serves tests, fuzzing and benchmarks.
std::shared_ptr<const FormatReader> workbookReader();

}  // namespace quarv
