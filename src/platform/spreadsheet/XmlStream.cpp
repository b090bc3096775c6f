// SPDX-License-Identifier: MIT
#include "XmlStream.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "ZipArchive.h"
#include "errors/VbError.h"

namespace quarv::sheet {

const char* attribute(const char** attributes, std::string_view name) noexcept {
    for (const char** a = attributes; a[0] != nullptr; a += 2) {
        if (name == a[0]) return a[1];
    }
    return nullptr;
}

const char* attributeLocal(const char** attributes, std::string_view local) noexcept {
    for (const char** a = attributes; a[0] != nullptr; a += 2) {
        if (local == localName(a[0])) return a[1];
    }
    return nullptr;
}

namespace {

// expat copies what it is given into a buffer of its own: it is handed
// slices, so that the buffer stays small whatever the size of the piece.
constexpr std::size_t kSlice = 256u << 10;

struct Context {
    XML_Parser parser;
    XmlHandler* handler;
    std::exception_ptr error;
    bool refusedDoctype = false;
};

void stopWith(Context* c, std::exception_ptr e) {
    if (!c->error) c->error = std::move(e);
    XML_StopParser(c->parser, XML_FALSE);
}

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* c = static_cast<Context*>(data);
    try {
        c->handler->startElement(name, attributes);
        if (c->handler->finished()) XML_StopParser(c->parser, XML_FALSE);
    } catch (...) {
        stopWith(c, std::current_exception());
    }
}

void XMLCALL onEnd(void* data, const XML_Char* name) {
    auto* c = static_cast<Context*>(data);
    try {
        c->handler->endElement(name);
        if (c->handler->finished()) XML_StopParser(c->parser, XML_FALSE);
    } catch (...) {
        stopWith(c, std::current_exception());
    }
}

void XMLCALL onCharacters(void* data, const XML_Char* s, int len) {
    auto* c = static_cast<Context*>(data);
    try {
        c->handler->characters(s, len);
    } catch (...) {
        stopWith(c, std::current_exception());
    }
}

void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto* c = static_cast<Context*>(data);
    c->refusedDoctype = true;
    XML_StopParser(c->parser, XML_FALSE);
}

void XMLCALL onEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                      const XML_Char*, const XML_Char*) {
    auto* c = static_cast<Context*>(data);
    c->refusedDoctype = true;
    XML_StopParser(c->parser, XML_FALSE);
}

int XMLCALL onExternalEntity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
    return XML_STATUS_ERROR;  // never read anything a document points at
}

struct ParserFree {
    void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};

}  // namespace

struct XmlParser::State {
    std::unique_ptr<XML_ParserStruct, ParserFree> parser;
    Context context;
    std::string part;
    std::uint64_t fed = 0;     // bytes handed to expat so far
    std::string carry;         // bytes held back while a long token is unfinished
    std::size_t holdBack = 0;  // how many new bytes to gather before the next call
};

XmlParser::XmlParser(XmlHandler& handler, std::string part, const char* encoding) : state_(new State) {
    state_->parser.reset(XML_ParserCreate(encoding));
    if (!state_->parser) throw VbError(vberr::OutOfMemory);
    XML_Parser p = state_->parser.get();
    state_->context = Context{p, &handler, nullptr};
    state_->part = std::move(part);
    XML_SetUserData(p, &state_->context);
    XML_SetElementHandler(p, onStart, onEnd);
    XML_SetCharacterDataHandler(p, onCharacters);
    XML_SetStartDoctypeDeclHandler(p, onDoctype);
    XML_SetEntityDeclHandler(p, onEntity);
    XML_SetExternalEntityRefHandler(p, onExternalEntity);
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlParser::~XmlParser() = default;

bool XmlParser::feed(const char* data, std::size_t size, bool last) {
    State& st = *state_;
    if (st.context.handler->finished()) return false;
    // While a token is unfinished, expat scans it again from its start on every
    // call. Bytes are therefore held back until at least as many new bytes as
    // the unfinished token has arrived, so each byte is scanned a bounded
    // number of times whatever the length of a tag.
    while (size > 0 || last) {
        if (st.carry.empty() && st.holdBack == 0) {
            const std::size_t n = size < kSlice ? size : kSlice;
            const bool final = last && n == size;
            if (!parseSlice(data, n, final)) return false;
            data += n;
            size -= n;
            if (final) return true;
            continue;
        }
        const std::size_t room = st.holdBack > st.carry.size() ? st.holdBack - st.carry.size() : 0;
        const std::size_t n = size < room ? size : room;
        st.carry.append(data, n);
        data += n;
        size -= n;
        if (st.carry.size() < st.holdBack && !last) return true;  // wait for more
        const bool final = last && size == 0;
        std::string held;
        held.swap(st.carry);
        st.holdBack = 0;
        if (!parseSlice(held.data(), held.size(), final)) return false;
        if (final) return true;
    }
    return true;
}

bool XmlParser::parseSlice(const char* data, std::size_t size, bool final) {
    State& st = *state_;
    Context& c = st.context;
    const XML_Status status = XML_Parse(c.parser, data, static_cast<int>(size), final ? XML_TRUE : XML_FALSE);
    if (c.error) std::rethrow_exception(c.error);
    if (c.refusedDoctype) {
        throw VbError(vberr::BadFileFormat,
                      "The workbook's part " + st.part + " declares a DOCTYPE or entities, which are refused.");
    }
    if (c.handler->finished()) return false;
    if (status != XML_STATUS_OK) {
        throw VbError(vberr::BadFileFormat, "The workbook's part " + st.part + " is not well-formed XML (" +
                                                XML_ErrorString(XML_GetErrorCode(c.parser)) + " at line " +
                                                std::to_string(XML_GetCurrentLineNumber(c.parser)) + ").");
    }
    st.fed += size;
    if (final) return true;
    // After a call, expat's position is the start of the token it could not finish.
    const XML_Index at = XML_GetCurrentByteIndex(c.parser);
    const std::uint64_t unfinished =
        at >= 0 && static_cast<std::uint64_t>(at) <= st.fed ? st.fed - static_cast<std::uint64_t>(at) : 0;
    if (unfinished > kMaxXmlTokenBytes) {
        throw VbError(vberr::BadFileFormat, "The workbook's part " + st.part + " has a tag or a text of more than " +
                                                std::to_string(kMaxXmlTokenBytes >> 20) + " MB, which is refused.");
    }
    // Wait for as many new bytes as are unfinished (so the scans add up to
    // twice the token at most), but no further than the limit.
    if (unfinished > kSlice)
        st.holdBack = static_cast<std::size_t>(std::min(unfinished, kMaxXmlTokenBytes + 1 - unfinished));
    return true;
}

void parseXmlPart(ZipArchive& archive, const std::string& part, XmlHandler& handler) {
    XmlParser parser(handler, part);
    bool going = true;
    archive.read(part, [&](char* data, std::size_t size) {
        going = parser.feed(data, size, false);
        return going;
    });
    if (going) parser.feed(nullptr, 0, true);
}

}  // namespace quarv::sheet
