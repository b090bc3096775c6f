// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "reading/FormatReader.h"

namespace quarv {

// A format's check of the definitions before its data is read: the text of
// the message box (OK, stop icon) that ends the reading, or empty to read.
using FormatCheck = std::string_view (*)(const Definitions& defs);

// One format a definitions file may name.
struct Format {
    std::string_view name;     // the "Formato=" value, compared exactly
    std::string_view summary;  // what it reads, for people (Portuguese)
    FormatCheck check;
    std::shared_ptr<const FormatReader> reader;  // null: this program cannot read it
};

// The formats of definitions files, each with its check and its reader.
// The text formats come with their readers; the workbook reader lives with
// the spreadsheet code and is installed by the programs that link it.
class FormatTable {
public:
    // "TEXTO", "DCSV", "SpecialCharSeparatedValue" and "EXCEL" (without reader).
    FormatTable();

    // The format named exactly `name` (letter case and spaces count), or nullptr.
    const Format* find(std::string_view name) const noexcept;
    // Installs the reader of the format `name` of the table; VbError 5 for a name not in it.
    FormatTable& setReader(std::string_view name, std::shared_ptr<const FormatReader> reader);

    const std::vector<Format>& formats() const noexcept { return formats_; }

private:
    std::vector<Format> formats_;
};

}  // namespace quarv
