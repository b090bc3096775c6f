// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CompoundFileWriter.h"
#include "reading/Workbook.h"

namespace quarv::test {

using Part = std::pair<std::string, std::string>;  // name, content

// Bytes of a file in tests/platform/spreadsheet/data.
std::string fixtureBytes(const std::string& name);
std::string fixturePath(const std::string& name);

// A zip archive (deflated parts) holding `parts`, in memory.
std::string makeZip(const std::vector<Part>& parts);

// A minimal .xlsx whose first sheet has `sheetData` (the inside of
// <sheetData>), with the given shared strings part and styles part content
// (empty: part left out), and the workbook's <workbookPr> attributes.
std::string makeXlsx(const std::string& sheetData, const std::string& sharedStrings = {},
                     const std::string& styles = {}, const std::string& workbookPr = {});

// What a minimal .ods holds beside its first table.
struct OdsExtras {
    std::string automaticStyles;       // the inside of content.xml's <office:automatic-styles>
    std::string commonStyles;          // the inside of styles.xml's <office:styles>; empty: no styles.xml
    bool mimetype = true;              // whether the package starts with its mimetype entry
    std::string manifest;              // META-INF/manifest.xml; empty: none
    std::string body = "spreadsheet";  // the kind of document (office:spreadsheet, office:text)
};

// A minimal .ods whose first table holds `rows` (the inside of <table:table>).
std::string makeOds(const std::string& rows, const OdsExtras& extras = {});

// BIFF8 records.
std::string biffRecord(std::uint16_t type, const std::string& data);
std::string le16(std::uint16_t v);
std::string le32(std::uint32_t v);
std::string leDouble(double v);
// A BIFF8 workbook stream: globals (BOF, `globals`, BOUNDSHEET, EOF) then a
// worksheet substream with `cells`; the sheet offset is patched in.
// `version` 0x0500 makes a BIFF5 (Excel 5.0/95) stream.
std::string makeBiffStream(const std::string& globals, const std::string& cells, std::uint16_t version = 0x0600);
// The same wrapped in a compound document as stream "Workbook".
std::string makeXls(const std::string& globals, const std::string& cells);
// A BIFF5 stream wrapped as Excel 5.0/95 does, as stream "Book".
std::string makeXls5(const std::string& globals, const std::string& cells);

// The ten records of clientes.xlsx / .xls / .ods, fields joined by '|', as
// the fixtures' README lists them.
const std::vector<std::string>& clientesRecords();

// Each row of the grid from 1 to lastRow as "a|b|c" texts.
std::vector<std::string> gridRows(const SheetGrid& grid);

}  // namespace quarv::test
