// SPDX-License-Identifier: MIT
#include "OpenWorkbook.h"

#include <charconv>
#include <cstring>

#include "FileBytes.h"
#include "Readers.h"
#include "ZipArchive.h"
#include "errors/VbError.h"
#include "reading/SpreadsheetDriver.h"

namespace quarv {

namespace sheet {

void failFormat(const std::string& description) { throw VbError(vberr::BadFileFormat, description); }

void checkCellText(std::size_t size, std::size_t more) {
    if (size + more > kMaxCellTextBytes) {
        failFormat("A cell of the sheet holds more than " + std::to_string(kMaxCellTextBytes >> 20) + " MB of text.");
    }
}

void failBeyondSheet(std::string_view ref) {
    failFormat("The workbook refers to " + std::string(ref.substr(0, 40)) +
               ", beyond the last cell a sheet may have (XFD1048576).");
}

bool parseNumber(std::string_view text, double& value) noexcept {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                             text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' ||
                             text.back() == '\r')) {
        text.remove_suffix(1);
    }
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    // Most numbers in a sheet are small whole numbers: read them directly.
    if (text.size() <= 15) {
        std::size_t i = text.front() == '-' ? 1 : 0;
        std::int64_t whole = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) whole = whole * 10 + (text[i] - '0');
        if (i == text.size() && text.size() > (text.front() == '-' ? 1u : 0u)) {
            value = static_cast<double>(text.front() == '-' ? -whole : whole);
            return true;
        }
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

namespace {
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

bool parseIsoDate(std::string_view text, double& days1899) noexcept {
    unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!digitsAt(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || text[7] != '-' ||
        !digitsAt(text, 5, 2, mo) || !digitsAt(text, 8, 2, d) || mo < 1 || mo > 12 || d < 1 || d > 31) {
        return false;
    }
    double fraction = 0;
    if (text.size() > 10 && text[10] == 'T') {
        if (!digitsAt(text, 11, 2, h) || text.size() < 19 || text[13] != ':' || !digitsAt(text, 14, 2, mi) ||
            text[16] != ':' || !digitsAt(text, 17, 2, s) || h > 24 || mi > 59 || s > 60) {
            return false;
        }
        double sub = 0;
        if (text.size() > 19 && text[19] == '.') {
            double scale = 0.1;
            for (std::size_t i = 20; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
                sub += (text[i] - '0') * scale;
                scale /= 10;
            }
        }
        fraction = (h * 3600.0 + mi * 60.0 + s + sub) / 86400.0;
    }
    days1899 = static_cast<double>(daysFromCivil(y, mo, d)) + fraction;
    return true;
}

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
    if (i == 0 || i == ref.size()) return false;
    row = 0;
    std::size_t digits = 0;
    for (; i < ref.size(); ++i, ++digits) {
        if (ref[i] < '0' || ref[i] > '9' || digits > 12) return false;
        row = row * 10 + static_cast<std::uint64_t>(ref[i] - '0');
    }
    return true;
}

}  // namespace sheet

namespace {

constexpr unsigned char kOleSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::string_view kOdsMime = "application/vnd.oasis.opendocument.spreadsheet";

}  // namespace

std::unique_ptr<SheetGrid> openWorkbookBytes(std::string_view bytes, std::uint32_t columns,
                                             const WorkbookLimits& limits) {
    if (columns == 0 || columns > kMaxSheetColumns) {
        throw VbError(vberr::InvalidArgument, "Columns to read must lie between 1 and 16384.");
    }
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), kOleSignature, 8) == 0) {
        return sheet::readXls(bytes, columns, limits);
    }
    if (bytes.size() >= 4 && bytes.substr(0, 2) == "PK") {
        sheet::ZipArchive archive(bytes, limits.maxPartBytes, limits.maxTotalBytes);
        if (auto mime = archive.readSmall("mimetype", 256)) {
            if (mime->rfind(kOdsMime, 0) == 0) return sheet::readOds(archive, columns, limits);
            sheet::failFormat("The file is an OpenDocument file but not a spreadsheet (" +
                              mime->substr(0, 80) + ").");
        }
        if (archive.has("xl/workbook.xml") || archive.has("_rels/.rels")) {
            return sheet::readXlsx(archive, columns, limits);
        }
        sheet::failFormat("The file is a zip archive that holds no workbook.");
    }
    sheet::failFormat("The file is not a workbook (.xlsx, .xlsm, .ods or .xls).");
}

std::unique_ptr<SheetGrid> openWorkbook(const std::string& path, std::uint32_t columns,
                                        const WorkbookLimits& limits) {
    const std::string bytes = sheet::readWholeFile(path, limits.maxFileBytes);
    return openWorkbookBytes(bytes, columns, limits);
}

WorkbookReader workbookReader() {
    return spreadsheetReader(
        [](const std::string& path, std::uint32_t columns) { return openWorkbook(path, columns); });
}

}  // namespace quarv
