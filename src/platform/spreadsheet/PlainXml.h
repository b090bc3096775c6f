// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "XmlStream.h"

namespace quarv::sheet {

class ZipArchive;

// A scanner for the plain XML that spreadsheet programs write: UTF-8
// elements, attributes, text, the five predefined entities and character
// references, and an XML declaration. It sends a handler the same events as
// expat does, at a fraction of expat's cost. Whatever lies beyond it (a
// comment, CDATA, a processing instruction, a DOCTYPE,
// another encoding, a name outside ASCII, a tag longer than a megabyte) or is
// not well-formed makes it give up, by throwing PlainXmlGivesUp, before any
// event past that point is sent: the caller then reads the document again
// with expat, which reads all of XML and names what is wrong.
struct PlainXmlGivesUp {};

// The characters of plain XML's white space and names (ASCII names only).
inline bool isXmlSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool isNameStart(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}
inline bool isNameChar(char c) noexcept { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

class PlainXmlScanner {
public:
    explicit PlainXmlScanner(XmlHandler& handler) : handler_(handler) {}

    // Scans the next piece (`last` for the end of the document). Returns
    // false once the handler has finished; raises what the handler raised,
    // or PlainXmlGivesUp.
    bool feed(const char* data, std::size_t size, bool last);

    // Reads a document from the middle: the bytes fed next are the content of
    // an element (`name` as written) whose start the handler has been given,
    // so no declaration is looked for and that element's end tag is the one
    // awaited. Call before the first feed.
    void startInside(std::string_view name);
    // Whether the bytes fed so far have all been scanned and end between two
    // tags at `depth` elements deep. Bytes held back for a later feed count
    // against, even when they would have made a whole tag: a piece of content
    // fed at once is judged exactly.
    bool restsAt(std::size_t depth) const noexcept { return carry_.empty() && openAt_.size() == depth; }

private:
    // Scans [p, end); returns where an unfinished token starts (end when none).
    const char* scan(const char* p, const char* end, bool last);
    const char* text(const char* p, const char* end, bool last);
    const char* startTag(const char* p, const char* end, bool last);
    const char* endTag(const char* p, const char* end, bool last);
    const char* declaration(const char* p, const char* end, bool last);
    // Decodes the reference at p ('&'), appending its UTF-8 to out; returns
    // the byte after its ';', or nullptr when the piece ends within it.
    const char* reference(const char* p, const char* end, std::string& out);
    void emitText(const char* data, std::size_t size);

    XmlHandler& handler_;
    bool started_ = false;             // the byte-order mark and declaration are behind
    bool rootClosed_ = false;          // the root element has ended
    int brackets_ = 0;                 // ']' that ended the text scanned last
    bool lineFeedDue_ = false;         // the text scanned last ended with a CR
    std::string carry_;                // an unfinished token, waiting for more bytes
    std::size_t waitFor_ = 0;          // bytes the carry must reach before it is scanned again
    std::string names_;                // the open elements' names, each ended by a NUL
    std::vector<std::size_t> openAt_;  // where each open element's name starts in names_
    std::string tag_;                  // the start tag being built: names and values, each ended by a NUL
    std::vector<std::size_t> attrAt_;
    std::vector<const char*> attrs_;
    std::string decoded_;  // text with references decoded
};

// Parses one part of `archive` with the plain scanner; false when it gave up
// (the bytes it inflated are taken off the archive's total, so that the part
// can be read again with parseXmlPart).
bool parsePlainXmlPart(ZipArchive& archive, const std::string& part, XmlHandler& handler);

}  // namespace quarv::sheet
