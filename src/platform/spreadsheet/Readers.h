// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "reading/Workbook.h"

namespace quarv::sheet {

class ZipArchive;

std::unique_ptr<SheetGrid> readXlsx(ZipArchive& archive, std::uint32_t columns, const WorkbookLimits& limits);
std::unique_ptr<SheetGrid> readOds(ZipArchive& archive, std::uint32_t columns, const WorkbookLimits& limits);
std::unique_ptr<SheetGrid> readXls(std::string_view bytes, std::uint32_t columns, const WorkbookLimits& limits);
std::unique_ptr<SheetGrid> readSpreadsheetMl(std::string_view bytes, std::uint32_t columns,
                                             const WorkbookLimits& limits);

[[noreturn]] void failFormat(const std::string& description);
// The same for a refusal the user can act on (the file is no workbook, is
// protected, starts with a chart): `userDetail` says it in Portuguese after
// the standard text of error 321, where the English description is for the log.
[[noreturn]] void failFormat(const std::string& description, std::string_view userDetail);
// A workbook protected by a password other than the one read without asking.
[[noreturn]] void failPasswordProtected(const std::string& description);
// A zip archive that holds no workbook part.
[[noreturn]] void failNoWorkbookInZip();

// The most text one cell (or one shared string) may hold; longer is error 321,
// raised while the text is gathered, before it is kept.
inline constexpr std::size_t kMaxCellTextBytes = 32u << 20;
// Raises error 321 when a cell's text of `size` bytes would grow by `more`.
void checkCellText(std::size_t size, std::size_t more);

// Parses a decimal number written by a spreadsheet ("1234.5", "-7", "1E+20");
// false when the text is not one.
bool parseNumber(std::string_view text, double& value) noexcept;

// A date written as ISO 8601 ("2024-12-31", "2024-06-01T13:45:00.5",
// a zone suffix ignored) as days since 1899-12-30; false when not a date.
bool parseIsoDate(std::string_view text, double& days1899) noexcept;

// A cell reference "B3" (letters then digits); false when it is not one.
// The numbers are checked against XFD1048576 by the caller.
bool parseCellReference(std::string_view ref, std::uint64_t& row, std::uint64_t& column) noexcept;

// Raises the error for a first sheet that is no worksheet; `kind` names
// what it is ("a chart sheet"), `userKind` the same for the user ("uma folha de gráfico").
[[noreturn]] void failFirstSheetNotWorksheet(std::string_view kind, std::string_view userKind);
// The same for a package's first sheet, by the type of its relationship
// (".../chartsheet"); nothing when it is a worksheet.
void checkFirstSheetRelation(std::string_view relationType);

// A relationship of a package part, its target resolved to a part name
// (empty when external).
struct PartRelation {
    std::string id, type, part;
    bool external = false;
};
// .xlsb: `workbookPart` is the workbook's binary part, `rels` its relationships.
std::unique_ptr<SheetGrid> readXlsb(ZipArchive& archive, const std::string& workbookPart,
                                    const std::vector<PartRelation>& rels, std::uint32_t columns,
                                    const WorkbookLimits& limits);

// Raises the error for a cell beyond the largest sheet.
[[noreturn]] void failBeyondSheet(std::string_view ref);

}  // namespace quarv::sheet
