// SPDX-License-Identifier: MIT
#include "reading/Formats.h"

#include "errors/VbError.h"
#include "reading/TextReaders.h"
#include "text/Spaces.h"

namespace quarv {

namespace {

// The check of the formats that need only field names. Definitions without fields give
// msg::NoFields, which ends the reading. Otherwise the empty view lets the reading go on.
std::string_view needsFields(const Definitions& defs) {
    return defs.fields.empty() ? msg::NoFields : std::string_view();
}

// A delimiter that IsBlankOfSpaces rejects is reported before the fields are looked at. So
// definitions lacking both show only msg::NoDelimiter.
std::string_view needsDelimiterAndFields(const Definitions& defs) {
    if (IsBlankOfSpaces(defs.delimiter())) return msg::NoDelimiter;
    return needsFields(defs);
}

}  // namespace

// The EXCEL entry has no reader. find still returns it and its check still runs. Run_Lista then
// raises kNoWorkbookReader unless setReader has installed a reader first.
FormatTable::FormatTable()
    : formats_{
          {format::Texto, "posições fixas", needsFields, fixedPositionReader()},
          {format::Dcsv, "valores separados por ';'", needsFields, semicolonReader()},
          {format::SpecialChar, "delimitador próprio", needsDelimiterAndFields, specialCharReader()},
          {format::Excel, "primeira folha de um livro", needsFields, nullptr},
      } {}

const Format* FormatTable::find(std::string_view name) const noexcept {
    for (const Format& f : formats_)
        if (f.name == name) return &f;
    return nullptr;
}

FormatTable& FormatTable::setReader(std::string_view name, std::shared_ptr<const FormatReader> reader) {
    for (Format& f : formats_) {
        if (f.name == name) {
            f.reader = std::move(reader);
            return *this;
        }
    }
    // An unknown name adds nothing: the table keeps its four formats, and the error text quotes
    // the name.
    throw VbError(vberr::InvalidArgument, "No format is named '" + std::string(name) + "'");
}

}  // namespace quarv
