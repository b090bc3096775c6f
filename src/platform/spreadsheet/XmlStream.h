// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace quarv::sheet {

class ZipArchive;

// Receives the events of one XML part. Names are given as written (with a
// prefix when the document uses one); localName() drops the prefix.
// Handlers may throw: the error is carried out of the parser and raised
// once parsing has stopped.
class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    virtual void startElement(const char* name, const char** attributes) = 0;
    virtual void endElement(const char* name) = 0;
    virtual void characters(const char* /*data*/, int /*length*/) {}

    // Ends the parsing early and quietly, once the handler has what it needs.
    void finish() noexcept { finished_ = true; }
    bool finished() const noexcept { return finished_; }

private:
    bool finished_ = false;
};

// The name after its prefix ("table:table-cell" -> "table-cell").
// Whether two names (or attribute values) given by expat are the same text.
inline bool same(const char* a, const char* b) noexcept { return std::strcmp(a, b) == 0; }

inline const char* localName(const char* name) noexcept {
    for (const char* p = name; *p != 0; ++p) {
        if (*p == ':') return p + 1;
    }
    return name;
}

// The value of an attribute, by its name as written, or nullptr.
const char* attribute(const char** attributes, std::string_view name) noexcept;
// The value of an attribute, by its name without prefix, or nullptr.
const char* attributeLocal(const char** attributes, std::string_view local) noexcept;

// The longest single token (a tag with its attributes, a comment...) a part
// may hold; a longer one is refused with VbError 321.
inline constexpr std::uint64_t kMaxXmlTokenBytes = 64ull << 20;

// One expat parser fed a document in pieces. Documents with a DOCTYPE or any
// entity declaration are refused (nothing is expanded, nothing outside the
// file is read). `part` names the document in messages; `encoding` overrides
// what the document declares (nullptr: as declared, UTF-8 by default). The
// time to parse a document grows in proportion to its size whatever the
// length of its tokens.
class XmlParser {
public:
    XmlParser(XmlHandler& handler, std::string part, const char* encoding = nullptr);
    ~XmlParser();
    XmlParser(const XmlParser&) = delete;
    XmlParser& operator=(const XmlParser&) = delete;

    // Parses the next piece (`last` for the end of the document). Returns
    // false once the handler has finished; raises what the handler raised, or
    // VbError 321 naming the part on malformed XML.
    bool feed(const char* data, std::size_t size, bool last);

private:
    bool parseSlice(const char* data, std::size_t size, bool final);

    struct State;
    std::unique_ptr<State> state_;
};

// Parses one part of `archive` with expat. Documents with a DOCTYPE or any
// entity declaration are refused (nothing is expanded, nothing outside the
// file is read). Raises VbError 321 naming the part on malformed XML.
void parseXmlPart(ZipArchive& archive, const std::string& part, XmlHandler& handler);

}  // namespace quarv::sheet
