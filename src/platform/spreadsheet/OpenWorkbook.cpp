// SPDX-License-Identifier: MIT
#include "OpenWorkbook.h"

#include <charconv>
#include <cstring>
#include <optional>

#include "CompoundFile.h"
#include "FileBytes.h"
#include "Readers.h"
#include "ZipArchive.h"
#include "errors/VbError.h"
#include "reading/SpreadsheetDriver.h"

namespace quarv {

namespace sheet {

// Works out which spreadsheet format a byte buffer holds and hands it to the matching reader, and
// gives those readers shared helpers: errors that throw, and parsers for numbers, ISO dates and
// cell references. openWorkbook reads the file under a size cap and passes the bytes to
// openWorkbookBytes. That function tries, in order, the compound-file signature (.xls), a zip
// archive (OpenDocument by its mimetype or manifest, then Open XML parts, content.xml and
// Numbers), XML Spreadsheet 2003, and older record formats that are named only in an error. Each
// failure throws VbError with BadFileFormat, and some carry a Portuguese message for the user.
void failFormat(const std::string& description) { throw VbError(vberr::BadFileFormat, description); }

// The user text is the generic BadFileFormat description, then ": " and the detail, while
// description stays in English.
void failFormat(const std::string& description, std::string_view userDetail) {
    std::string user = userDescription(vberr::BadFileFormat);
    user.append(": ").append(userDetail);
    throw VbError(vberr::BadFileFormat, description, std::move(user));
}

// Called with an English description of where the protection was found, and always throws.
void failPasswordProtected(const std::string& description) {
    failFormat(description,
               "o livro está protegido por uma palavra-passe e não pode ser lido; "
               "guarde-o sem palavra-passe e tente de novo.");
}

// Reached only after every known zip layout has been ruled out.
void failNoWorkbookInZip() {
    failFormat("The file is a zip archive that holds no workbook.",
               "o ficheiro é um arquivo zip que não contém nenhum livro de folha de cálculo.");
}

// kind goes into the English description and userKind into the Portuguese one.
void failFirstSheetNotWorksheet(std::string_view kind, std::string_view userKind) {
    std::string description = "The workbook's first sheet is ";
    description.append(kind).append(
        ", not a worksheet: it holds no cells to read. Move a worksheet to the first place.");
    std::string user = "a primeira folha do livro é ";
    user.append(userKind).append(", sem células para ler; mova uma folha de dados para o primeiro lugar.");
    failFormat(description, user);
}

// Compares only the suffix of the relationship type URI, so a chart sheet URI of any namespace
// ending in "/chartsheet" throws. Any other type, worksheets included, returns without effect.
void checkFirstSheetRelation(std::string_view type) {
    auto endsWith = [&](std::string_view tail) {
        return type.size() >= tail.size() && type.substr(type.size() - tail.size()) == tail;
    };
    if (endsWith("/chartsheet")) failFirstSheetNotWorksheet("a chart sheet", "uma folha de gráfico");
    if (endsWith("/dialogsheet")) failFirstSheetNotWorksheet("a dialog sheet", "uma folha de caixa de diálogo");
    if (endsWith("/macrosheet") || endsWith("/xlMacrosheet"))
        failFirstSheetNotWorksheet("a macro sheet", "uma folha de macros");
}

// Throws when appending more bytes to a cell that already holds size would pass kMaxCellTextBytes.
// The shift by 20 gives the limit in whole MiB for the message.
void checkCellText(std::size_t size, std::size_t more) {
    if (size + more > kMaxCellTextBytes) {
        failFormat("A cell of the sheet holds more than " + std::to_string(kMaxCellTextBytes >> 20) + " MB of text.");
    }
}

// Only the first 40 characters of ref go into the message, so a very long reference cannot blow up
// the text.
void failBeyondSheet(std::string_view ref) {
    failFormat("The workbook refers to " + std::string(ref.substr(0, 40)) +
               ", beyond the last cell a sheet may have (XFD1048576).");
}

// Trims ASCII spaces, tabs and line breaks and drops one leading '+'. It then needs the whole
// remainder to parse, so "12abc" fails rather than giving 12.
bool parseNumber(std::string_view text, double& value) noexcept {
    while (!text.empty() &&
           (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    // Most numbers in a sheet are small whole numbers: read them directly.
    if (text.size() <= 15) {
        // At most 15 characters keeps whole below 10^15, which fits int64 and converts to double
        // exactly. For "-42", i starts at 1 and value is -42.
        std::size_t i = text.front() == '-' ? 1 : 0;
        std::int64_t whole = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) whole = whole * 10 + (text[i] - '0');
        // A lone "-" or any non-digit, such as "1e3", leaves this path and goes to from_chars,
        // which reads "1e3" as 1000.
        if (i == text.size() && text.size() > (text.front() == '-' ? 1u : 0u)) {
            value = static_cast<double>(text.front() == '-' ? -whole : whole);
            return true;
        }
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

namespace {
// Reads exactly count decimal digits starting at pos. It fails when the range runs past the end or
// holds a non-digit, and out may then be partly written.
bool digitsAt(std::string_view s, std::size_t pos, std::size_t count, unsigned& out) noexcept {
    if (pos + count > s.size()) return false;
    out = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + static_cast<unsigned>(s[i] - '0');
    }
    return true;
}
}  // namespace

// Accepts YYYY-MM-DD with month 1–12 and day 1–31, not checked against the month's length. An
// optional "THH:MM:SS[.fff]" adds a fraction of a day. Anything after the time, such as a zone
// suffix, is ignored.
bool parseIsoDate(std::string_view text, double& days1899) noexcept {
    unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // digitsAt does its own bounds check, so testing the year before the length check is in range.
    if (!digitsAt(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || text[7] != '-' || !digitsAt(text, 5, 2, mo) ||
        !digitsAt(text, 8, 2, d) || mo < 1 || mo > 12 || d < 1 || d > 31) {
        return false;
    }
    double fraction = 0;
    // Only a 'T' at index 10 starts a time. A space separator leaves the value at whole days.
    if (text.size() > 10 && text[10] == 'T') {
        if (!digitsAt(text, 11, 2, h) || text.size() < 19 || text[13] != ':' || !digitsAt(text, 14, 2, mi) ||
            text[16] != ':' || !digitsAt(text, 17, 2, s) || h > 24 || mi > 59 || s > 60) {
            return false;
        }
        double sub = 0;
        // Each fractional digit is weighted 0.1, 0.01 and so on: ".25" adds 0.25 seconds.
        if (text.size() > 19 && text[19] == '.') {
            double scale = 0.1;
            for (std::size_t i = 20; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
                sub += (text[i] - '0') * scale;
                scale /= 10;
            }
        }
        // For example, 12:00:00 gives 43200 / 86400 = 0.5 of a day.
        fraction = (h * 3600.0 + mi * 60.0 + s + sub) / 86400.0;
    }
    days1899 = static_cast<double>(daysFromCivil(y, mo, d)) + fraction;
    return true;
}

// Letters are read case-insensitively in bijective base 26, so "AB" gives 1*26+2 = 28 and columns
// count from 1. At most 8 letters are read, and a ninth letter is then rejected by the digit loop.
// A leading '$' fails because no letter comes first.
bool parseCellReference(std::string_view ref, std::uint64_t& row, std::uint64_t& column) noexcept {
    std::size_t i = 0;
    column = 0;
    while (i < ref.size() && i < 8) {
        const char c = ref[i];
        if (c >= 'A' && c <= 'Z') {
            column = column * 26 + static_cast<std::uint64_t>(c - 'A' + 1);
        } else if (c >= 'a' && c <= 'z') {
            column = column * 26 + static_cast<std::uint64_t>(c - 'a' + 1);
        } else {
            break;
        }
        ++i;
    }
    // Letters alone, as in "AB", or no letters at all, are not a cell reference.
    if (i == 0 || i == ref.size()) return false;
    row = 0;
    std::size_t digits = 0;
    for (; i < ref.size(); ++i, ++digits) {
        // digits counts the digits already read, so at most 13 digits are accepted. Row 0 is not
        // rejected here.
        if (ref[i] < '0' || ref[i] > '9' || digits > 12) return false;
        row = row * 10 + static_cast<std::uint64_t>(ref[i] - '0');
    }
    return true;
}

}  // namespace sheet

namespace {

constexpr std::string_view kOdsMime = "application/vnd.oasis.opendocument.spreadsheet";

// The media type the manifest gives the package as a whole (its entry whose
// full-path is "/"), or "" when it gives none.
std::string packageMediaType(const std::string& manifest) {
    // Finds the manifest entry for "/" and takes its whole tag, from the '<' before it to the '>'
    // after it, so the attributes may come in either order.
    std::size_t at = manifest.find("full-path=\"/\"");
    if (at == std::string::npos) return {};
    const std::size_t open = manifest.rfind('<', at);
    const std::size_t close = manifest.find('>', at);
    if (open == std::string::npos || close == std::string::npos) return {};
    const std::string entry = manifest.substr(open, close - open);
    const std::size_t type = entry.find("media-type=\"");
    if (type == std::string::npos) return {};
    // 12 is the length of media-type=" and skips to the first character of the value.
    const std::size_t start = type + 12;
    const std::size_t end = entry.find('"', start);
    return end == std::string::npos ? std::string() : entry.substr(start, end - start);
}

// Little-endian 16-bit read. The caller must make sure that at + 1 is in range.
std::uint16_t le16At(std::string_view b, std::size_t at) noexcept {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

// A spreadsheet format that is recognised but not read, named for the log
// and for the user.
struct UnreadFormat {
    std::string_view english, portuguese;
};

// The format of a file that is recognised but not read, from its first
// record; nullopt when the file is none of them.
std::optional<UnreadFormat> unreadFormat(std::string_view b) {
    // The first record header is read as type, size and version at offsets 0, 2 and 4.
    if (b.size() < 6) return std::nullopt;
    const std::uint16_t type = le16At(b, 0);
    const std::uint16_t size = le16At(b, 2);
    const std::uint16_t version = le16At(b, 4);
    // Excel before 5.0 wrote its records straight into the file, a BOF first.
    if (size >= 4 && size <= 16) {
        // A pre-5.0 BOF record is told apart by its type, and only when its size is between 4 and
        // 16.
        if (type == 0x0009) return UnreadFormat{"an Excel 2.x worksheet (BIFF2)", "uma folha do Excel 2.x (BIFF2)"};
        if (type == 0x0209) return UnreadFormat{"an Excel 3.0 worksheet (BIFF3)", "uma folha do Excel 3.0 (BIFF3)"};
        if (type == 0x0409) return UnreadFormat{"an Excel 4.0 worksheet (BIFF4)", "uma folha do Excel 4.0 (BIFF4)"};
    }
    // Lotus 1-2-3 and Quattro Pro start with a BOF record of type 0.
    if (type == 0x0000 && size == 2) {
        if (version >= 0x0404 && version <= 0x0406)
            return UnreadFormat{"a Lotus 1-2-3 worksheet (.wks, .wk1)", "uma folha do Lotus 1-2-3 (.wks, .wk1)"};
        if (version == 0x5120 || version == 0x5121)
            return UnreadFormat{"a Quattro Pro worksheet (.wq1, .wq2)", "uma folha do Quattro Pro (.wq1, .wq2)"};
        if (version >= 0x1001 && version <= 0x1007)
            return UnreadFormat{"a Quattro Pro for Windows notebook (.wb1, .wb2)",
                                "um bloco do Quattro Pro para Windows (.wb1, .wb2)"};
    }
    // Later Lotus files use the same type 0 BOF with a 0x1A-byte body.
    if (type == 0x0000 && size == 0x1A && version >= 0x1000 && version <= 0x1005) {
        return UnreadFormat{"a Lotus 1-2-3 workbook (.wk3, .wk4, .123)", "um livro do Lotus 1-2-3 (.wk3, .wk4, .123)"};
    }
    return std::nullopt;
}

// An XML Spreadsheet 2003 document: XML whose start names the namespace
// (or the program) of that format.
bool isSpreadsheetMl(std::string_view b) {
    // Skips a UTF-8 byte order mark and leading whitespace, then looks for either marker only in
    // the first 4096 bytes.
    std::size_t start = b.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (start < b.size() && (b[start] == ' ' || b[start] == '\t' || b[start] == '\r' || b[start] == '\n')) ++start;
    if (start >= b.size() || b[start] != '<') return false;
    const std::string_view head = b.substr(start, 4096);
    return head.find("urn:schemas-microsoft-com:office:spreadsheet") != std::string_view::npos ||
           head.find("progid=\"Excel.Sheet\"") != std::string_view::npos;
}

}  // namespace

std::unique_ptr<SheetGrid> openWorkbookBytes(std::string_view bytes, std::uint32_t columns,
                                             const WorkbookLimits& limits) {
    // Zero columns is rejected before any bytes are looked at.
    if (columns == 0 || columns > kMaxSheetColumns) {
        throw VbError(vberr::InvalidArgument, "Columns to read must lie between 1 and 16384.");
    }
    if (sheet::CompoundFile::hasSignature(bytes)) {
        return sheet::readXls(bytes, columns, limits);
    }
    // Every zip branch below either returns a grid or throws, so a "PK" file never reaches the XML
    // or legacy checks.
    if (bytes.size() >= 4 && bytes.substr(0, 2) == "PK") {
        sheet::ZipArchive archive(bytes, limits.maxPartBytes, limits.maxTotalBytes);
        // An OpenDocument package names its kind in its mimetype entry, or
        // else (the entry is optional) in its manifest.
        std::optional<std::string> mime = archive.readSmall("mimetype", 256);
        // The manifest, capped at 1 MiB, is read only when the mimetype entry is missing.
        if (!mime) {
            if (auto manifest = archive.readSmall("META-INF/manifest.xml", 1u << 20))
                mime = packageMediaType(*manifest);
        }
        // An empty media type, for example from a manifest with no "/" entry, falls through to the
        // checks on part names.
        if (mime && !mime->empty()) {
            // This is a prefix test, so any media type that starts with the ODS type is also read
            // as ODS.
            if (mime->rfind(kOdsMime, 0) == 0) return sheet::readOds(archive, columns, limits);
            sheet::failFormat("The file is an OpenDocument file but not a spreadsheet (" + mime->substr(0, 80) + ").",
                              "o ficheiro é um documento OpenDocument, mas não uma folha de cálculo.");
        }
        // "_rels/.rels" alone is enough to pick the Open XML reader.
        if (archive.has("xl/workbook.xml") || archive.has("xl/workbook.bin") || archive.has("_rels/.rels")) {
            return sheet::readXlsx(archive, columns, limits);
        }
        // Neither: the content of a spreadsheet is recognised by itself.
        if (archive.has("content.xml")) return sheet::readOds(archive, columns, limits);
        // Apple Numbers packages are recognised by this part only so that they can be refused with
        // advice.
        if (archive.has("Index/Document.iwa")) {
            sheet::failFormat("The file is an Apple Numbers document, which is not read; export it as .xlsx.",
                              "o ficheiro é um documento do Apple Numbers, que não é lido; exporte-o como .xlsx.");
        }
        sheet::failNoWorkbookInZip();
    }
    // Tried after the binary signatures, because this test only looks for markers in leading text.
    if (isSpreadsheetMl(bytes)) return sheet::readSpreadsheetMl(bytes, columns, limits);
    // Older formats are recognised only to name them in the error.
    if (const auto format = unreadFormat(bytes)) {
        std::string description = "The file is ";
        description.append(format->english).append(", a format that is not read; save it as .xlsx.");
        std::string user = "o ficheiro é ";
        user.append(format->portuguese).append(", um formato que não é lido; guarde-o como .xlsx.");
        sheet::failFormat(description, user);
    }
    // Last fallback for bytes that match no known signature.
    sheet::failFormat("The file is not a workbook (.xlsx, .xlsm, .xlsb, .ods, .xls or an XML Spreadsheet .xml).",
                      "o ficheiro não é um livro de folha de cálculo (.xlsx, .xlsm, .xlsb, .ods, .xls ou XML "
                      "Spreadsheet .xml).");
}

// The whole file is loaded under maxFileBytes before its format is checked.
std::unique_ptr<SheetGrid> openWorkbook(const std::string& path, std::uint32_t columns, const WorkbookLimits& limits) {
    const std::string bytes = sheet::readWholeFile(path, limits.maxFileBytes);
    return openWorkbookBytes(bytes, columns, limits);
}

// The lambda passes only path and columns, so openWorkbook uses the default value for its limits
// parameter.
std::shared_ptr<const FormatReader> workbookReader() {
    return spreadsheetReader(
        [](const std::string& path, std::uint32_t columns) { return openWorkbook(path, columns); });
}

}  // namespace quarv
