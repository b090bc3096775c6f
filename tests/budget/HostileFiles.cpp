// SPDX-License-Identifier: MIT
#include "HostileFiles.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace quarv::test {

namespace {

// Owns its own copy of one GeneratedPart plus a read cursor. libzip keeps it as the callback state
// from zip_source_function until ZIP_SOURCE_FREE deletes it.
struct Source {
    GeneratedPart part;
    std::uint64_t position = 0;
    // The default branch of generate fills this in, and it is handed back to libzip on
    // ZIP_SOURCE_ERROR.
    zip_error_t error{};

    // Gives the total length without building the content: for head "ab", unit "xyz", repeats 2
    // and tail "!" it is 2 + 3*2 + 1 = 9.
    std::uint64_t size() const { return part.head.size() + part.unit.size() * part.repeats + part.tail.size(); }

    // Copies up to `n` bytes from `position` on.
    std::uint64_t read(char* out, std::uint64_t n) {
        std::uint64_t done = 0;
        const std::uint64_t body = part.unit.size() * part.repeats;
        // Each pass copies from one segment only (the head, one copy of the unit, or the tail), so
        // a single read can take several passes.
        while (done < n && position < size()) {
            const std::uint64_t at = position;
            std::string_view from;
            if (at < part.head.size()) {
                from = std::string_view(part.head).substr(at);
            } else if (at < part.head.size() + body) {
                // For the example above at position 4: (4 - 2) % 3 = 2, so the pass copies "z",
                // and the next pass at 5 starts the second copy of the unit.
                const std::uint64_t inUnit = (at - part.head.size()) % part.unit.size();
                from = std::string_view(part.unit).substr(inUnit);
            } else {
                from = std::string_view(part.tail).substr(at - part.head.size() - body);
            }
            // The copy stops at the end of the current segment or at the end of the request,
            // whichever comes first.
            const std::uint64_t take = std::min<std::uint64_t>(from.size(), n - done);
            std::memcpy(out + done, from.data(), take);
            done += take;
            position += take;
        }
        // This is less than n only at the end of the data, and 0 once the end is reached, which
        // tells libzip the part is over.
        return done;
    }
};

zip_int64_t generate(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* s = static_cast<Source*>(state);
    switch (command) {
    // Opening rewinds the cursor, so a source that is opened again reads from the start.
    case ZIP_SOURCE_OPEN: s->position = 0; return 0;
    case ZIP_SOURCE_READ: return static_cast<zip_int64_t>(s->read(static_cast<char*>(data), length));
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = s->size();
        // Setting mtime to 0 gives every entry the same timestamp, whenever the archive is
        // written.
        st->mtime = 0;
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&s->error, data, length);
    // libzip sends FREE when it drops the source. On the success path this is the only place the
    // state is released.
    case ZIP_SOURCE_FREE: delete s; return 0;
    case ZIP_SOURCE_SUPPORTS:
        // Only these commands are advertised; any other command falls to the default branch and
        // fails.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default: zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

}  // namespace

void writeZip(const std::string& path, const std::vector<GeneratedPart>& parts) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw std::runtime_error("cannot create " + path);
    for (const GeneratedPart& part : parts) {
        // The part is copied, so the caller's vector does not need to outlive the data that
        // zip_close reads later.
        auto* state = new Source{part};
        zip_error_init(&state->error);
        zip_source_t* source = zip_source_function(archive, generate, state);
        if (source == nullptr) {
            // No source was made, so libzip does not own the state and it is deleted here.
            delete state;
            zip_discard(archive);
            throw std::runtime_error("cannot make a zip source");
        }
        // On success the archive owns the source, so nothing is freed in this branch.
        const zip_int64_t index = zip_file_add(archive, part.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // After a failed add the caller still owns the source. Freeing it sends FREE, which
            // deletes the state.
            zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("cannot add " + part.name);
        }
        // Deflate at level 1. The content is generated and compressed only during zip_close, so
        // memory holds just the strings of each part.
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
    }
    // All the reading and compressing happens here. If it fails, the archive stays open, so the
    // message is taken before the archive is discarded.
    if (zip_close(archive) != 0) {
        const std::string why = zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error("cannot write " + path + ": " + why);
    }
}

namespace {
// A part with no repeated body: the whole content is in head, and unit stays empty with repeats at
// 0.
GeneratedPart small(std::string name, std::string content) {
    GeneratedPart p;
    p.name = std::move(name);
    p.head = std::move(content);
    return p;
}
const char* const kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const kRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
}  // namespace

// Parts are written in this order: package relationships, a workbook with one sheet "S", an
// optional shared strings part, the workbook relationships, then the sheet.
std::vector<GeneratedPart> xlsxParts(GeneratedPart sheet, GeneratedPart strings) {
    std::vector<GeneratedPart> parts;
    parts.push_back(small("_rels/.rels",
                          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                          "<Relationship Id=\"rId1\" Type=\"" +
                              std::string(kRels) + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"));
    parts.push_back(
        small("xl/workbook.xml", "<workbook xmlns=\"" + std::string(kMain) + "\" xmlns:r=\"" + kRels +
                                     "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"));
    std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"" +
        std::string(kRels) + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
    // An empty name means there is no shared strings part, and then no relationship for it is
    // written either. A non-empty name is replaced by the fixed path.
    if (!strings.name.empty()) {
        rels += "<Relationship Id=\"rId2\" Type=\"" + std::string(kRels) +
                "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        strings.name = "xl/sharedStrings.xml";
        parts.push_back(std::move(strings));
    }
    parts.push_back(small("xl/_rels/workbook.xml.rels", rels + "</Relationships>"));
    // The sheet's name is overwritten, whatever the caller set.
    sheet.name = "xl/worksheets/sheet1.xml";
    parts.push_back(std::move(sheet));
    return parts;
}

std::vector<GeneratedPart> odsParts(GeneratedPart table) {
    table.name = "content.xml";
    // The caller's head is kept after the document prologue, and the closing elements go after its
    // tail, so any repeated unit ends up inside the table.
    table.head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\">"
        "<office:body><office:spreadsheet><table:table table:name=\"A\">" +
        table.head;
    table.tail += "</table:table></office:spreadsheet></office:body></office:document-content>";
    // The mimetype part comes first in the archive and is deflated like the others.
    return {small("mimetype", "application/vnd.oasis.opendocument.spreadsheet"), std::move(table)};
}

}  // namespace quarv::test
