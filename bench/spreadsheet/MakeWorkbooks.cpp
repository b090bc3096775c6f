// SPDX-License-Identifier: MIT
// Writes the benchmark workbooks into a folder: bench.xlsx and bench.ods
// (200,000 data rows of 8 columns: integers, unique and repeated strings,
// decimals, dates) and bench.xls (65,000 such rows, BIFF8).
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "CompoundFileWriter.h"

namespace {

// Rows pick a city with i % 10 and a state with i % 5. That is why the sheet writers index these
// arrays with the same modulus.
const char* kCities[] = {"Lisboa", "Porto",  "Braga", "Coimbra", "Faro",
                         "Évora",  "Aveiro", "Viseu", "Leiria",  "Setúbal"};
const char* kStates[] = {"ativo", "suspenso", "em análise", "fechado", "novo"};
const char* kHeader[] = {"Codigo", "Nome", "Cidade", "Valor", "Data", "Quantidade", "Preco", "Estado"};

// One generated data row, shared by all three writers so every workbook holds the same values for
// the same i.
struct Row {
    long id;
    std::string name;
    const char* city;
    double amount;
    long date;  // serial, 1900 system
    long quantity;
    double price;
    const char* state;
};

// Every field is a function of i alone. For example, i = 3 gives amount (3*37) % 100000 / 100 =
// 1.11, date serial 40003, quantity 3 and price 0.039. Only the name is unique per row.
Row makeRow(long i) {
    return {i,
            "Cliente " + std::to_string(i) + " Conceição",
            kCities[i % 10],
            static_cast<double>((i * 37) % 100000) / 100.0,
            40000 + i % 5000,
            i % 1000,
            static_cast<double>(i) * 0.013,
            kStates[i % 5]};
}

// %.15g prints up to 15 significant digits and drops trailing zeros, so 1.11 is written as "1.11"
// rather than in a fixed-width form.
std::string num(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

// Worked through for serial 40000: z = 733899, era = 5, doe = 3414, yoe = 9, doy = 127, mp = 4, so
// m = 7, d = 6 and y = 2009. The month arithmetic counts from March, which is why January and
// February add one to the year.
std::string isoDate(long serial) {
    // Days since 1899-12-30 to a civil date (serials here are past 1900-03-01).
    long z = serial - 25569 + 719468;
    const long era = z / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const long d = doy - (153 * mp + 2) / 5 + 1;
    const long m = mp < 10 ? mp + 3 : mp - 9;
    const long y = yoe + era * 400 + (m <= 2);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04ld-%02ld-%02ld", y, m, d);
    return buf;
}

// Gives a single letter only, enough for the 8 columns A to H.
std::string colName(int c) { return std::string(1, static_cast<char>('A' + c)); }

std::string xmlEscape(const std::string& s) { return s; }  // the texts above need none

void writeXlsx(const std::string& path, long rows) {
    // Shared-string indices follow insertion order: header 0..7, cities 8..17 (cityBase), states
    // 18..22 (stateBase), then one name per row from 23 (nameBase). The cell indices below rely on
    // this order.
    std::vector<std::string> strings;
    for (const char* h : kHeader) strings.emplace_back(h);
    for (const char* c : kCities) strings.emplace_back(c);
    for (const char* s : kStates) strings.emplace_back(s);
    const long cityBase = 8, stateBase = 18, nameBase = 23;

    std::string sheet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><dimension ref=\"A1:H" +
        std::to_string(rows + 1) + "\"/><sheetData>";
    sheet += "<row r=\"1\">";
    // Header cell c refers to shared string c, since the header texts were added first.
    for (int c = 0; c < 8; ++c) sheet += "<c r=\"" + colName(c) + "1\" t=\"s\"><v>" + std::to_string(c) + "</v></c>";
    sheet += "</row>";
    for (long i = 1; i <= rows; ++i) {
        const Row r = makeRow(i);
        const std::string n = std::to_string(i + 1);
        strings.push_back(r.name);
        sheet += "<row r=\"" + n + "\" spans=\"1:8\">";
        sheet += "<c r=\"A" + n + "\"><v>" + std::to_string(r.id) + "</v></c>";
        // Row i's name was just pushed at index nameBase + i - 1. For example, row 1 refers to
        // string 23.
        sheet += "<c r=\"B" + n + "\" t=\"s\"><v>" + std::to_string(nameBase + i - 1) + "</v></c>";
        sheet += "<c r=\"C" + n + "\" t=\"s\"><v>" + std::to_string(cityBase + i % 10) + "</v></c>";
        // s selects an entry of the cellXfs list in styles.xml: 2 is the numFmtId 164 currency
        // format for the amount, and 1 (the date column) is numFmtId 14.
        sheet += "<c r=\"D" + n + "\" s=\"2\"><v>" + num(r.amount) + "</v></c>";
        sheet += "<c r=\"E" + n + "\" s=\"1\"><v>" + std::to_string(r.date) + "</v></c>";
        sheet += "<c r=\"F" + n + "\"><v>" + std::to_string(r.quantity) + "</v></c>";
        sheet += "<c r=\"G" + n + "\"><v>" + num(r.price) + "</v></c>";
        sheet += "<c r=\"H" + n + "\" t=\"s\"><v>" + std::to_string(stateBase + i % 5) + "</v></c>";
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";

    std::string sst =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"" +
        std::to_string(strings.size()) + "\" uniqueCount=\"" + std::to_string(strings.size()) + "\">";
    for (const auto& s : strings) sst += "<si><t>" + xmlEscape(s) + "</t></si>";
    sst += "</sst>";

    const std::string workbook =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<workbook "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet "
        "name=\"Dados\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
        "Target=\"sharedStrings.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/>"
        "</Relationships>";
    const std::string rootRels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"xl/workbook.xml\"/></Relationships>";
    const std::string styles =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<styleSheet "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><numFmts count=\"1\"><numFmt "
        "numFmtId=\"164\" formatCode=\"#,##0.00\\ &quot;€&quot;\"/></numFmts><cellXfs count=\"3\"><xf numFmtId=\"0\"/>"
        "<xf numFmtId=\"14\" applyNumberFormat=\"1\"/><xf numFmtId=\"164\" "
        "applyNumberFormat=\"1\"/></cellXfs></styleSheet>";
    const std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "</Types>";

    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    // The buffers are handed to zip_source_buffer without ownership, and libzip reads them when
    // zip_close runs. The strings these pointers refer to must therefore stay alive until
    // zip_close.
    const std::vector<std::pair<const char*, const std::string*>> parts = {
        {"[Content_Types].xml", &types},       {"_rels/.rels", &rootRels}, {"xl/workbook.xml", &workbook},
        {"xl/_rels/workbook.xml.rels", &rels}, {"xl/styles.xml", &styles}, {"xl/sharedStrings.xml", &sst},
        {"xl/worksheets/sheet1.xml", &sheet}};
    for (const auto& [name, data] : parts) {
        zip_file_add(za, name, zip_source_buffer(za, data->data(), data->size(), 0), ZIP_FL_OVERWRITE);
    }
    zip_close(za);
}

void writeOds(const std::string& path, long rows) {
    auto text = [](const std::string& s) {
        return "<table:table-cell office:value-type=\"string\" calcext:value-type=\"string\"><text:p>" + s +
               "</text:p></table:table-cell>";
    };
    // A float cell repeats its value as the shown paragraph. The optional style name is used only
    // for the amount ("ce1").
    auto number = [](double v, const char* style = nullptr) {
        const std::string n = num(v);
        return std::string("<table:table-cell ") + (style ? std::string("table:style-name=\"") + style + "\" " : "") +
               "office:value-type=\"float\" office:value=\"" + n + "\" calcext:value-type=\"float\"><text:p>" + n +
               "</text:p></table:table-cell>";
    };
    std::string content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\" "
        "office:version=\"1.3\"><office:body><office:spreadsheet><table:table table:name=\"Dados\">"
        "<table:table-column table:number-columns-repeated=\"8\"/>";
    content += "<table:table-row table:style-name=\"ro1\">";
    for (const char* h : kHeader) content += text(h);
    content += "</table:table-row>";
    for (long i = 1; i <= rows; ++i) {
        const Row r = makeRow(i);
        content += "<table:table-row table:style-name=\"ro1\">";
        content += number(static_cast<double>(r.id));
        content += text(r.name);
        content += text(r.city);
        content += number(r.amount, "ce1");
        const std::string d = isoDate(r.date);
        content += "<table:table-cell table:style-name=\"ce2\" office:value-type=\"date\" office:date-value=\"" + d +
                   "\" calcext:value-type=\"date\"><text:p>" + d + "</text:p></table:table-cell>";
        content += number(static_cast<double>(r.quantity));
        content += number(r.price);
        content += text(r.state);
        content += "</table:table-row>";
    }
    // A single repeated empty row closes the table, with 8 empty cells per row.
    content +=
        "<table:table-row table:number-rows-repeated=\"1048375\"><table:table-cell "
        "table:number-columns-repeated=\"8\"/></table:table-row>";
    content += "</table:table></office:spreadsheet></office:body></office:document-content>";
    const std::string mime = "application/vnd.oasis.opendocument.spreadsheet";
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    // The mimetype entry is added first and stored uncompressed (ZIP_CM_STORE), the position and
    // form the OpenDocument package format expects.
    zip_int64_t m = zip_file_add(za, "mimetype", zip_source_buffer(za, mime.data(), mime.size(), 0), ZIP_FL_OVERWRITE);
    zip_set_file_compression(za, static_cast<zip_uint64_t>(m), ZIP_CM_STORE, 0);
    zip_file_add(za, "content.xml", zip_source_buffer(za, content.data(), content.size(), 0), ZIP_FL_OVERWRITE);
    zip_close(za);
}

// --- BIFF8
std::string le16(unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
// Little-endian 32-bit value built from two 16-bit halves. Bits above 32 in v are dropped.
std::string le32(unsigned long v) { return le16(v & 0xFFFF) + le16((v >> 16) & 0xFFFF); }
std::string leDouble(double v) {
    std::string out(8, '\0');
    std::memcpy(out.data(), &v, 8);
    return out;
}
// Every record is its 16-bit type, its 16-bit data length and the data. The length field limits
// data to 65535 bytes.
std::string record(unsigned type, const std::string& data) {
    return le16(type) + le16(static_cast<unsigned>(data.size())) + data;
}

// UTF-8 (Latin-1 range only, as the texts above) to one byte a character.
std::string latin1(const std::string& s) {
    // Assumes each non-ASCII character is exactly two UTF-8 bytes and joins the lead byte's low 5
    // bits with the next byte's low 6 bits. For example, "é" (C3 A9) becomes 0xE9.
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F));
            ++i;
        }
    }
    return out;
}

void writeXls(const std::string& path, long rows) {
    std::vector<std::string> strings;
    for (const char* h : kHeader) strings.emplace_back(h);
    for (const char* c : kCities) strings.emplace_back(c);
    for (const char* s : kStates) strings.emplace_back(s);
    // The same index layout as in writeXlsx, with names from 23 onward, so the cells below can use
    // the same offsets.
    for (long i = 1; i <= rows; ++i) strings.push_back(makeRow(i).name);

    std::string sst;
    {
        // The first record's data begins with two 32-bit counts, both the list size, as every
        // string is unique in the list.
        std::string current = le32(strings.size()) + le32(strings.size());
        bool first = true;
        for (const auto& s : strings) {
            const std::string l = latin1(s);
            // Each string is written as its 16-bit length, a zero byte, then one byte per
            // character from latin1.
            const std::string piece = le16(static_cast<unsigned>(l.size())) + std::string(1, '\0') + l;
            // A string that would take the record past 8224 data bytes starts a new record. The
            // first record written is typed 0x00FC and every later one 0x003C, and no string is
            // split between records.
            if (current.size() + piece.size() > 8224) {
                sst += record(first ? 0x00FC : 0x003C, current);
                first = false;
                current.clear();
            }
            current += piece;
        }
        sst += record(first ? 0x00FC : 0x003C, current);
    }
    std::string globals = record(0x0809, le16(0x0600) + le16(0x0005) + std::string(12, '\0'));
    globals += record(0x0042, le16(1200));
    globals += record(0x0022, le16(0));
    globals += record(0x00E0, le16(0) + le16(0) + std::string(16, '\0'));
    globals += record(0x00E0, le16(0) + le16(14) + std::string(16, '\0'));
    const std::string name = std::string(1, '\x05') + std::string(1, '\0') + "Dados";
    const std::string eof = record(0x000A, "");
    // The sheet stream's offset is where the globals will end: the current globals plus this
    // record's 4-byte header, its 4-byte position and 2 zero bytes (the 6), the name, then the
    // string records and the end record that follow it.
    const unsigned long sheetPos = globals.size() + 4 + 6 + name.size() + sst.size() + eof.size();
    globals += record(0x0085, le32(sheetPos) + std::string(2, '\0') + name) + sst + eof;

    std::string sheet = record(0x0809, le16(0x0600) + le16(0x0010) + std::string(12, '\0'));
    auto at = [](long row, int col, int xf) {
        return le16(static_cast<unsigned>(row)) + le16(static_cast<unsigned>(col)) + le16(static_cast<unsigned>(xf));
    };
    // Row 0 is the header: column c refers to string c.
    for (int c = 0; c < 8; ++c) sheet += record(0x00FD, at(0, c, 0) + le32(static_cast<unsigned long>(c)));
    for (long i = 1; i <= rows; ++i) {
        const Row r = makeRow(i);
        // The integer is stored shifted left two bits with the 2 bit set. For example, id 5
        // becomes 22. Rows are written as 16 bits, which the default of 65000 rows fits.
        sheet += record(0x027E, at(i, 0, 0) + le32((static_cast<unsigned long>(r.id) << 2) | 2u));
        sheet += record(0x00FD, at(i, 1, 0) + le32(static_cast<unsigned long>(23 + i - 1)));
        sheet += record(0x00FD, at(i, 2, 0) + le32(static_cast<unsigned long>(8 + i % 10)));
        sheet += record(0x0203, at(i, 3, 0) + leDouble(r.amount));
        // The date column uses XF index 1, the second of the XF records written into the globals,
        // the one carrying 14.
        sheet += record(0x027E, at(i, 4, 1) + le32((static_cast<unsigned long>(r.date) << 2) | 2u));
        sheet += record(0x027E, at(i, 5, 0) + le32((static_cast<unsigned long>(r.quantity) << 2) | 2u));
        sheet += record(0x0203, at(i, 6, 0) + leDouble(r.price));
        sheet += record(0x00FD, at(i, 7, 0) + le32(static_cast<unsigned long>(18 + i % 5)));
    }
    sheet += eof;
    const std::string stream = globals + sheet;

    // The whole BIFF stream goes into a compound file as its only stream, "Workbook".
    const std::string file = quarv::test::makeCompoundFile({{"Workbook", stream}});
    std::ofstream(path, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_make_workbooks FOLDER [XLSX_ROWS] [XLS_ROWS]\n");
        return 2;
    }
    const std::string dir = argv[1];
    // Optional row counts: 200000 for .xlsx and .ods, and 65000 for .xls. std::stol throws if the
    // text is not a number.
    const long rows = argc > 2 ? std::stol(argv[2]) : 200000;
    const long xlsRows = argc > 3 ? std::stol(argv[3]) : 65000;
    writeXlsx(dir + "/bench.xlsx", rows);
    writeOds(dir + "/bench.ods", rows);
    writeXls(dir + "/bench.xls", xlsRows);
    return 0;
}
