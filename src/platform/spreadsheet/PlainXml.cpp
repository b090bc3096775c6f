// SPDX-License-Identifier: MIT
#include "PlainXml.h"

#include <array>
#include <cstring>

#include "ZipArchive.h"
#include "text/Unicode.h"

namespace quarv::sheet {

namespace {

[[noreturn]] void giveUp() { throw PlainXmlGivesUp{}; }

// A token (a tag, a reference) left unfinished by more than this is left to expat.
constexpr std::size_t kMaxCarry = 1u << 20;
// More attributes than this in one tag are left to expat (duplicates are looked for pairwise).
constexpr std::size_t kMaxAttributes = 64;

enum : unsigned char { Plain = 0, Special = 1 };

// Bytes that text passes on as they are: printable ASCII, tab and line feed;
// '&', '<', '>' and ']' (for "]]>") need a look, and so does a carriage
// return (a line end, as a line feed); the rest is a control character or the
// start of a UTF-8 sequence.
constexpr std::array<unsigned char, 256> textClasses() {
    std::array<unsigned char, 256> t{};
    for (std::size_t c = 0; c < 256; ++c) t[c] = (c >= 0x20 && c < 0x80) || c == '\t' || c == '\n' ? Plain : Special;
    t['&'] = t['<'] = t['>'] = t[']'] = Special;
    return t;
}
// Bytes an attribute value keeps as they are (a tab or line feed becomes a space).
constexpr std::array<unsigned char, 256> valueClasses() {
    std::array<unsigned char, 256> t{};
    for (std::size_t c = 0; c < 256; ++c) t[c] = c >= 0x20 && c < 0x80 ? Plain : Special;
    t['&'] = t['<'] = t['"'] = t['\''] = Special;
    return t;
}
constexpr auto kText = textClasses();
constexpr auto kValue = valueClasses();

// The length of the UTF-8 sequence at p that is an XML character, -1 when
// the piece ends within it; gives up on anything else.
int utf8Char(const char* p, const char* end) {
    const auto c0 = static_cast<unsigned char>(p[0]);
    int need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c0 >= 0xC2 && c0 <= 0xDF) need = 2;
    else if (c0 >= 0xE0 && c0 <= 0xEF) {
        need = 3;
        if (c0 == 0xE0) lo = 0xA0;
        if (c0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (c0 >= 0xF0 && c0 <= 0xF4) {
        need = 4;
        if (c0 == 0xF0) lo = 0x90;
        if (c0 == 0xF4) hi = 0x8F;
    } else {
        giveUp();
    }
    for (int i = 1; i < need; ++i) {
        if (p + i >= end) return -1;
        const auto c = static_cast<unsigned char>(p[i]);
        if (c < (i == 1 ? lo : 0x80) || c > (i == 1 ? hi : 0xBF)) giveUp();
    }
    // U+FFFE and U+FFFF are not characters.
    if (need == 3 && c0 == 0xEF && static_cast<unsigned char>(p[1]) == 0xBF &&
        static_cast<unsigned char>(p[2]) >= 0xBE) {
        giveUp();
    }
    return need;
}

bool isXmlChar(std::uint32_t cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

}  // namespace

const char* PlainXmlScanner::reference(const char* p, const char* end, std::string& out) {
    const char* q = p + 1;
    while (q < end && *q != ';') {
        if (q - p > 12) giveUp();
        ++q;
    }
    if (q == end) return nullptr;
    const std::string_view name(p + 1, static_cast<std::size_t>(q - p - 1));
    if (name == "lt") out += '<';
    else if (name == "gt") out += '>';
    else if (name == "amp") out += '&';
    else if (name == "apos") out += '\'';
    else if (name == "quot") out += '"';
    else if (name.size() >= 2 && name[0] == '#') {
        const bool hex = name[1] == 'x';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty()) giveUp();
        std::uint32_t cp = 0;
        for (char c : digits) {
            unsigned d;
            if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
            else if (hex && c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
            else giveUp();
            cp = cp * (hex ? 16 : 10) + d;
            if (cp > 0x10FFFF) giveUp();
        }
        if (!isXmlChar(cp)) giveUp();
        appendUtf8(out, static_cast<char32_t>(cp));
    } else {
        giveUp();  // an entity of a DTD, which plain XML does not have
    }
    return q + 1;
}

void PlainXmlScanner::emitText(const char* data, std::size_t size) {
    if (size > 0) handler_.characters(data, static_cast<int>(size));
}

// Text up to the next '<' (returned), or up to an unfinished reference or
// character at the end of the piece (returned: the caller keeps it).
const char* PlainXmlScanner::text(const char* p, const char* end, bool last) {
    const bool outside = openAt_.empty();
    if (lineFeedDue_ && p < end) {
        lineFeedDue_ = false;
        if (*p == '\n') ++p;
    }
    const char* run = p;  // bytes not yet sent
    const char* q = p;
    // How many ']' stand right before q (two are enough), counting those the
    // previous piece of the same text ended with.
    auto bracketsBefore = [&] {
        int k = 0;
        while (k < 2 && q - k - 1 >= p && q[-k - 1] == ']') ++k;
        return q - k == p ? k + brackets_ : k;
    };
    while (q < end) {
        const auto c = static_cast<unsigned char>(*q);
        if (outside) {
            // Before and after the root element only white space may stand.
            if (c == '<') break;
            if (!isXmlSpace(static_cast<char>(c))) giveUp();
            ++q;
            continue;
        }
        if (kText[c] == Plain) {
            ++q;
            continue;
        }
        if (c == '<') break;
        if (c == ']') {
            ++q;
            continue;
        }
        if (c == '>') {
            if (bracketsBefore() >= 2) giveUp();  // "]]>" may not stand in text
            ++q;
            continue;
        }
        if (c == '&') {
            emitText(run, static_cast<std::size_t>(q - run));
            decoded_.clear();
            const char* next = reference(q, end, decoded_);
            if (next == nullptr) {
                if (last) giveUp();
                brackets_ = 0;
                return q;
            }
            emitText(decoded_.data(), decoded_.size());
            q = run = next;
            continue;
        }
        if (c == '\r') {
            // A line end of CR LF, or CR alone, is one line feed.
            emitText(run, static_cast<std::size_t>(q - run));
            emitText("\n", 1);
            if (++q == end) {
                lineFeedDue_ = true;  // a line feed starting the next piece belongs to this line end
            } else if (*q == '\n') {
                ++q;
            }
            run = q;
            continue;
        }
        if (c < 0x80) giveUp();  // a control character
        const int n = utf8Char(q, end);
        if (n < 0) {
            if (last) giveUp();
            emitText(run, static_cast<std::size_t>(q - run));
            brackets_ = 0;
            return q;
        }
        q += n;
    }
    if (!outside) emitText(run, static_cast<std::size_t>(q - run));
    brackets_ = bracketsBefore();  // "]]" and its ">" may lie in two pieces
    return q;
}

const char* PlainXmlScanner::startTag(const char* p, const char* end, bool last) {
    auto unfinished = [&]() -> const char* {
        if (last) giveUp();
        return nullptr;
    };
    const char* q = p + 1;
    if (!isNameStart(*q)) giveUp();
    while (q < end && isNameChar(*q)) ++q;
    if (q == end) return unfinished();
    tag_.assign(p + 1, q);
    tag_ += '\0';
    attrAt_.clear();
    bool selfClosing = false;
    for (;;) {
        bool spaced = false;
        while (q < end && isXmlSpace(*q)) {
            ++q;
            spaced = true;
        }
        if (q == end) return unfinished();
        if (*q == '>') {
            ++q;
            break;
        }
        if (*q == '/') {
            if (q + 1 == end) return unfinished();
            if (q[1] != '>') giveUp();
            q += 2;
            selfClosing = true;
            break;
        }
        if (!spaced || !isNameStart(*q)) giveUp();
        const char* name = q;
        while (q < end && isNameChar(*q)) ++q;
        const std::size_t nameAt = tag_.size();
        tag_.append(name, q);
        tag_ += '\0';
        while (q < end && isXmlSpace(*q)) ++q;
        if (q == end) return unfinished();
        if (*q != '=') giveUp();
        ++q;
        while (q < end && isXmlSpace(*q)) ++q;
        if (q == end) return unfinished();
        const char quote = *q;
        if (quote != '"' && quote != '\'') giveUp();
        ++q;
        const std::size_t valueAt = tag_.size();
        for (;;) {
            const char* run = q;
            while (q < end && kValue[static_cast<unsigned char>(*q)] == Plain) ++q;
            tag_.append(run, q);
            if (q == end) return unfinished();
            const auto c = static_cast<unsigned char>(*q);
            if (c == static_cast<unsigned char>(quote)) break;
            if (c == '"' || c == '\'') {
                tag_ += static_cast<char>(c);
                ++q;
            } else if (c == '&') {
                const char* next = reference(q, end, tag_);
                if (next == nullptr) return unfinished();
                q = next;
            } else if (c == '\t' || c == '\n') {
                tag_ += ' ';  // as an attribute value is normalised
                ++q;
            } else if (c == '\r') {
                tag_ += ' ';  // CR LF, or CR alone, is one line end
                if (++q == end) return unfinished();
                if (*q == '\n') ++q;
            } else if (c >= 0x80) {
                const int n = utf8Char(q, end);
                if (n < 0) return unfinished();
                tag_.append(q, static_cast<std::size_t>(n));
                q += n;
            } else {
                giveUp();  // '<', a control character
            }
        }
        ++q;
        tag_ += '\0';
        if (attrAt_.size() / 2 >= kMaxAttributes) giveUp();
        for (std::size_t i = 0; i < attrAt_.size(); i += 2) {
            if (std::strcmp(tag_.data() + attrAt_[i], tag_.data() + nameAt) == 0) giveUp();  // twice in one tag
        }
        attrAt_.push_back(nameAt);
        attrAt_.push_back(valueAt);
    }
    if (rootClosed_) giveUp();  // a second root element
    attrs_.clear();
    for (std::size_t at : attrAt_) attrs_.push_back(tag_.data() + at);
    attrs_.push_back(nullptr);
    handler_.startElement(tag_.data(), attrs_.data());
    if (selfClosing) {
        // An empty element ends with its start, even when the handler finished there (as with expat).
        handler_.endElement(tag_.data());
        if (openAt_.empty()) rootClosed_ = true;
    } else if (!handler_.finished()) {
        openAt_.push_back(names_.size());
        names_.append(tag_.data(), std::strlen(tag_.data()) + 1);
    }
    return q;
}

const char* PlainXmlScanner::endTag(const char* p, const char* end, bool last) {
    const char* q = p + 2;
    while (q < end && isNameChar(*q)) ++q;
    const char* nameEnd = q;
    while (q < end && isXmlSpace(*q)) ++q;
    if (q == end) {
        if (last) giveUp();
        return nullptr;
    }
    if (*q != '>' || openAt_.empty()) giveUp();
    const char* open = names_.data() + openAt_.back();
    const std::size_t length = names_.size() - openAt_.back() - 1;
    if (static_cast<std::size_t>(nameEnd - (p + 2)) != length || std::memcmp(open, p + 2, length) != 0) giveUp();
    handler_.endElement(open);
    names_.resize(openAt_.back());
    openAt_.pop_back();
    if (openAt_.empty()) rootClosed_ = true;
    return q + 1;
}

// The byte-order mark and the XML declaration, when there: version 1.0, UTF-8.
const char* PlainXmlScanner::declaration(const char* p, const char* end, bool last) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    constexpr std::string_view kOpen = "<?xml";
    const auto have = static_cast<std::size_t>(end - p);
    const std::string_view head(p, have < 8 ? have : 8);
    if (!last && have < kBom.size() + kOpen.size() + 1) return p;  // too little to tell
    if (head.substr(0, kBom.size()) == kBom) p += kBom.size();
    const std::string_view rest(p, static_cast<std::size_t>(end - p));
    if (rest.substr(0, kOpen.size()) != kOpen || rest.size() <= kOpen.size() || !isXmlSpace(rest[kOpen.size()])) {
        started_ = true;
        return p;
    }
    const std::size_t close = rest.find("?>");
    if (close == std::string_view::npos) {
        if (last || rest.size() > 1024) giveUp();
        return p - (head.substr(0, kBom.size()) == kBom ? kBom.size() : 0);
    }
    // Pseudo-attributes in their order: version, then encoding and standalone when given.
    std::string_view body = rest.substr(kOpen.size(), close - kOpen.size());
    int step = 0;
    for (;;) {
        std::size_t i = 0;
        while (i < body.size() && isXmlSpace(body[i])) ++i;
        if (i == body.size()) break;
        if (i == 0) giveUp();
        body.remove_prefix(i);
        const std::size_t eq = body.find('=');
        if (eq == std::string_view::npos || eq + 1 >= body.size()) giveUp();
        const std::string_view name = body.substr(0, eq);
        const char quote = body[eq + 1];
        if (quote != '"' && quote != '\'') giveUp();
        const std::size_t stop = body.find(quote, eq + 2);
        if (stop == std::string_view::npos) giveUp();
        const std::string_view value = body.substr(eq + 2, stop - eq - 2);
        body.remove_prefix(stop + 1);
        if (step == 0 && name == "version" && value == "1.0") {
            step = 1;
        } else if (step == 1 && name == "encoding" && value.size() == 5 && (value[0] | 0x20) == 'u' &&
                   (value[1] | 0x20) == 't' && (value[2] | 0x20) == 'f' && value.substr(3) == "-8") {
            step = 2;
        } else if (step >= 1 && step < 3 && name == "standalone" && (value == "yes" || value == "no")) {
            step = 3;
        } else {
            giveUp();
        }
    }
    if (step == 0) giveUp();
    started_ = true;
    return p + close + 2;
}

const char* PlainXmlScanner::scan(const char* p, const char* end, bool last) {
    if (!started_) {
        p = declaration(p, end, last);
        if (!started_) return p;
    }
    while (p < end) {
        if (*p != '<') {
            p = text(p, end, last);
            if (p == end || *p != '<') return p;
        }
        if (end - p < 2) {
            if (last) giveUp();
            return p;
        }
        const char* next;
        if (p[1] == '/') next = endTag(p, end, last);
        else if (p[1] == '!' || p[1] == '?') giveUp();  // comments, CDATA, DOCTYPE, instructions
        else next = startTag(p, end, last);
        if (next == nullptr) return p;
        brackets_ = 0;
        lineFeedDue_ = false;
        if (handler_.finished()) return end;
        p = next;
    }
    return end;
}

void PlainXmlScanner::startInside(std::string_view name) {
    started_ = true;
    openAt_.push_back(names_.size());
    names_.append(name);
    names_ += '\0';
}

bool PlainXmlScanner::feed(const char* data, std::size_t size, bool last) {
    if (handler_.finished()) return false;
    const char* rest;
    const char* end;
    std::string held;
    if (carry_.empty()) {
        rest = scan(data, data + size, last);
        end = data + size;
    } else {
        carry_.append(data, size);
        // A long unfinished token is scanned again only once its bytes have
        // doubled, so each byte is scanned a bounded number of times.
        if (carry_.size() < waitFor_ && !last) return true;
        held.swap(carry_);
        rest = scan(held.data(), held.data() + held.size(), last);
        end = held.data() + held.size();
    }
    if (handler_.finished()) return false;
    carry_.assign(rest, end);
    if (carry_.size() > kMaxCarry) giveUp();
    waitFor_ = 2 * carry_.size();
    if (last && (!carry_.empty() || !rootClosed_)) giveUp();  // unfinished, or no root element
    return true;
}

bool parsePlainXmlPart(ZipArchive& archive, const std::string& part, XmlHandler& handler) {
    PlainXmlScanner scanner(handler);
    std::uint64_t inflated = 0;
    try {
        bool going = true;
        archive.read(
            part,
            [&](char* data, std::size_t size) {
                going = scanner.feed(data, size, false);
                return going;
            },
            &inflated);
        if (going) scanner.feed(nullptr, 0, true);
    } catch (const PlainXmlGivesUp&) {
        archive.uncount(inflated);
        return false;
    }
    return true;
}

}  // namespace quarv::sheet
