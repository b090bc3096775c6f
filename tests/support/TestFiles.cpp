// SPDX-License-Identifier: MIT
#include "TestFiles.h"

#include <zip.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quarv::test {

// The prefix comes from the QUARV_SOURCE_DIR macro, so fixtures resolve against the source tree
// rather than the working directory.
std::string fixturePath(const std::string& name) {
    return std::string(QUARV_SOURCE_DIR) + "/tests/platform/spreadsheet/data/" + name;
}

// Returns the whole file byte for byte and throws, naming the file, when it cannot be opened.
std::string fixtureBytes(const std::string& name) {
    std::ifstream in(fixturePath(name), std::ios::binary);
    if (!in) throw std::runtime_error("missing test file " + name);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Builds the archive in memory. An empty buffer source is opened as a zip with ZIP_TRUNCATE, and
// zip_source_keep adds a reference so the source survives zip_close. Once closed, the source holds
// the finished archive, which is sized by seeking to its end and then read back from the start.
// With ZIP_FL_OVERWRITE, a later part with the same name replaces an earlier one.
std::string makeZip(const std::vector<Part>& parts) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &error);
    if (za == nullptr) throw std::runtime_error("zip open");
    zip_source_keep(src);
    for (const auto& [name, content] : parts) {
        // libzip takes the buffer (freep is 1) and releases it with free, hence malloc. The extra
        // byte keeps an empty part from asking for malloc(0), which may return null.
        char* copy = static_cast<char*>(std::malloc(content.size() + 1));
        std::memcpy(copy, content.data(), content.size());
        zip_source_t* s = zip_source_buffer(za, copy, content.size(), 1);
        if (zip_file_add(za, name.c_str(), s, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            throw std::runtime_error("zip add");
        }
    }
    if (zip_close(za) < 0) throw std::runtime_error("zip close");
    zip_source_open(src);
    zip_source_seek(src, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(src);
    zip_source_seek(src, 0, SEEK_SET);
    std::string out(static_cast<std::size_t>(size), '\0');
    zip_source_read(src, out.data(), static_cast<zip_uint64_t>(size));
    zip_source_close(src);
    zip_source_free(src);
    zip_error_fini(&error);
    return out;
}

// The data sheet's relationship target is absolute and contains "..", so a reader must resolve
// both to reach data.xml. A decoy sheet holding "other" checks that the reader picks the sheet the
// workbook names first. `workbookPr` is pasted verbatim as the attributes of the workbookPr
// element.
std::string makeXlsx(const std::string& sheetData, const std::string& sharedStrings, const std::string& styles,
                     const std::string& workbookPr) {
    const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    std::vector<Part> parts;
    // The second sheet is listed first in the archive and in the relationships:
    // only the workbook's order says which sheet is the first.
    parts.push_back(
        {"xl/worksheets/sheet2.xml", "<worksheet " + ns +
                                         "><sheetData><row r=\"1\"><c r=\"A1\" "
                                         "t=\"inlineStr\"><is><t>other</t></is></c></row></sheetData></worksheet>"});
    parts.push_back(
        {"xl/workbook.xml", "<workbook " + ns +
                                " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                                "<workbookPr " +
                                workbookPr +
                                "/><sheets><sheet name=\"First\" sheetId=\"1\" r:id=\"rId7\"/>"
                                "<sheet name=\"Other\" sheetId=\"2\" r:id=\"rId1\"/></sheets></workbook>"});
    std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet2.xml\"/>"
        "<Relationship Id=\"rId7\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"/xl/worksheets/../worksheets/data.xml\"/>";
    // Shared strings and styles enter the archive, together with their relationships, only when
    // given non-empty, so tests can also build workbooks without them.
    if (!sharedStrings.empty()) {
        rels +=
            "<Relationship Id=\"rId8\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
            "Target=\"strings.xml\"/>";
        parts.push_back({"xl/strings.xml", sharedStrings});
    }
    if (!styles.empty()) {
        rels +=
            "<Relationship Id=\"rId9\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
            "Target=\"styles.xml\"/>";
        parts.push_back({"xl/styles.xml", styles});
    }
    rels += "</Relationships>";
    // The package-level relationships point at xl/workbook.xml, the entry point a reader looks up
    // first.
    parts.push_back({"xl/_rels/workbook.xml.rels", rels});
    parts.push_back({"_rels/.rels",
                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                     "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"});
    // Caller rows are wrapped in sheetData and stored under the name the absolute relationship
    // target resolves to.
    parts.push_back(
        {"xl/worksheets/data.xml", "<worksheet " + ns + "><sheetData>" + sheetData + "</sheetData></worksheet>"});
    return makeZip(parts);
}

// Builds content.xml with table A holding `rows` and table B holding one "other" cell, so a reader
// must take the first table. `extras.body` names the office element that wraps both tables. The
// mimetype, manifest, common styles and automatic styles are included only when `extras` asks for
// them.
std::string makeOds(const std::string& rows, const OdsExtras& extras) {
    const std::string ns =
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
        "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"";
    std::vector<Part> parts;
    // When present, mimetype is added before any other part, so it becomes the archive's first
    // entry.
    if (extras.mimetype) parts.push_back({"mimetype", "application/vnd.oasis.opendocument.spreadsheet"});
    if (!extras.manifest.empty()) parts.push_back({"META-INF/manifest.xml", extras.manifest});
    if (!extras.commonStyles.empty()) {
        parts.push_back({"styles.xml", "<office:document-styles " + ns + "><office:styles>" + extras.commonStyles +
                                           "</office:styles></office:document-styles>"});
    }
    parts.push_back({"content.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content " + ns + ">" +
                         (extras.automaticStyles.empty()
                              ? ""
                              : "<office:automatic-styles>" + extras.automaticStyles + "</office:automatic-styles>") +
                         "<office:body><office:" + extras.body + "><table:table table:name=\"A\">" + rows +
                         "</table:table><table:table table:name=\"B\"><table:table-row><table:table-cell "
                         "office:value-type=\"string\"><text:p>other</text:p></table:table-cell></table:table-row>"
                         "</table:table></office:" +
                         extras.body + "></office:body></office:document-content>"});
    return makeZip(parts);
}

// Low byte first: 0x0809 becomes the bytes 09 08. le32 joins two halves, low half first, so
// 0x00010203 becomes 03 02 01 00.
std::string le16(std::uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string le32(std::uint32_t v) {
    return le16(static_cast<std::uint16_t>(v & 0xFFFF)) + le16(static_cast<std::uint16_t>(v >> 16));
}
std::string leDouble(double v) {
    std::string out(8, '\0');
    std::memcpy(out.data(), &v, 8);  // the test machines are little-endian, as the format
    return out;
}

// Each record has a header of its type and data length, two little-endian bytes each, followed by
// the data; biffRecord(0x000A, "") is the four bytes 0A 00 00 00.
std::string biffRecord(std::uint16_t type, const std::string& data) {
    return le16(type) + le16(static_cast<std::uint16_t>(data.size())) + data;
}

// The stream is laid out as globals BOF, the caller's globals, one BOUNDSHEET, EOF, then the
// sheet's BOF, the caller's cells, EOF. In the BOF data, 0x0005 marks workbook globals and 0x0010
// a worksheet.
std::string makeBiffStream(const std::string& globals, const std::string& cells, std::uint16_t version) {
    const std::string bofGlobals = biffRecord(0x0809, le16(version) + le16(0x0005) + std::string(12, '\0'));
    const std::string eof = biffRecord(0x000A, "");
    // The sheet's name: its length, then (BIFF8) a flags byte, then its characters.
    const std::string sheetName = std::string(1, '\5') + (version == 0x0600 ? std::string(1, '\0') : "") + "Sheet";
    // BOUNDSHEET: position (patched below), visible, worksheet, name.
    std::string head = bofGlobals + globals;
    // BOUNDSHEET size is a 4-byte header, a 4-byte position, 2 flag bytes and the name. The
    // position is the offset of the sheet's BOF. For BIFF8 with empty globals: BOF 20 + BOUNDSHEET
    // 17 + EOF 4 = 41; BIFF5 has no flags byte in the name, giving 40.
    const std::size_t boundSheetSize = 4 + 4 + 2 + sheetName.size();
    const auto sheetPos = static_cast<std::uint32_t>(head.size() + boundSheetSize + eof.size());
    head += biffRecord(0x0085, le32(sheetPos) + std::string(2, '\0') + sheetName) + eof;
    const std::string bofSheet = biffRecord(0x0809, le16(version) + le16(0x0010) + std::string(12, '\0'));
    return head + bofSheet + cells + eof;
}

// BIFF8 streams live in a compound-file stream named "Workbook", BIFF5 ones in "Book", as makeXls5
// below does.
std::string makeXls(const std::string& globals, const std::string& cells) {
    return makeCompoundFile({{"Workbook", makeBiffStream(globals, cells)}});
}

std::string makeXls5(const std::string& globals, const std::string& cells) {
    return makeCompoundFile({{"Book", makeBiffStream(globals, cells, 0x0500)}});
}

// Pipe-separated records built once and shared by every call. They include an empty field, a value
// with a time of day, padded and accented text, and a very large number.
const std::vector<std::string>& clientesRecords() {
    static const std::vector<std::string> records = {
        "1001|João Conceição|1234.5|2024-12-31|True", "1002|Maria Antónia|0.25|2025-01-02|False",
        "1003|Zé Povinho|1000000|2000-02-29|True",    "1004|Ana Lúcia||1999-12-31|True",
        "1005|Ângela|-7|2024-06-01 13:45:00|True",    "1006|Luís|2012|2024-01-01|True",
        "1007|  espaços  |3.14159|2024-01-01|True",   "1008|0|0.1|2024-01-01|True",
        "1009|Çá|123456789012345|2024-01-01|True",    "1010|Fim|42|2024-01-01|True",
    };
    return records;
}

// Rows and columns are 1-based, from row 1 to lastRow. Every line has columns() fields joined by
// "|", rendered by cellText with the grid's date system. A grid whose lastRow is 0 gives no lines.
std::vector<std::string> gridRows(const SheetGrid& grid) {
    std::vector<std::string> rows;
    for (std::uint32_t r = 1; r <= grid.lastRow(); ++r) {
        std::string line;
        for (std::uint32_t c = 1; c <= grid.columns(); ++c) {
            if (c > 1) line += '|';
            line += cellText(grid.cell(r, c), grid.dateSystem());
        }
        rows.push_back(line);
    }
    return rows;
}

}  // namespace quarv::test
