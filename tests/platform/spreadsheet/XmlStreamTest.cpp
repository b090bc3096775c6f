// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "XmlStream.h"
#include "errors/VbError.h"

using namespace quarv;
using namespace quarv::sheet;

namespace {

// Notes every element with the length and the first and last bytes of its
// attribute "v", and the text between tags.
class Notes : public XmlHandler {
public:
    void startElement(const char* name, const char** attrs) override {
        std::string line = name;
        if (const char* v = attribute(attrs, "v")) {
            const std::size_t n = std::strlen(v);
            line += " v=" + std::to_string(n) + ":" + (n ? std::string(1, v[0]) + v[n - 1] : "");
        }
        seen.push_back(line);
    }
    void endElement(const char* name) override { seen.push_back(std::string("/") + name); }
    void characters(const char* data, int length) override { text.append(data, static_cast<std::size_t>(length)); }
    std::vector<std::string> seen;
    std::string text;
};

std::string document(std::size_t attributeBytes) {
    return "<doc><a v=\"[" + std::string(attributeBytes, 'x') + "]\"/>tail<b v=\"\"/></doc>";
}

}  // namespace

// Long tags are held back until enough bytes have come; whatever the pieces'
// sizes, the parse sees the same elements, attributes and text.
TEST(XmlParser, LongTagsReadTheSameWhateverThePieces) {
    const std::vector<std::size_t> pieceSizes = {1, 7, 4096, 300000, 1u << 20};
    const std::vector<std::size_t> tagSizes = {10, (256u << 10) - 3, 3u << 20};
    for (std::size_t tag : tagSizes) {
        const std::string doc = document(tag);
        for (std::size_t piece : pieceSizes) {
            if (piece < 4096 && tag > 1000) continue;  // a byte at a time over megabytes proves nothing more
            SCOPED_TRACE("tag " + std::to_string(tag) + ", pieces of " + std::to_string(piece));
            Notes notes;
            XmlParser parser(notes, "test.xml");
            for (std::size_t at = 0; at < doc.size(); at += piece) {
                const std::size_t n = std::min(piece, doc.size() - at);
                ASSERT_TRUE(parser.feed(doc.data() + at, n, at + n == doc.size()));
            }
            const std::vector<std::string> expected = {
                "doc", "a v=" + std::to_string(tag + 2) + ":[]", "/a", "b v=0:", "/b", "/doc"};
            EXPECT_EQ(notes.seen, expected);
            EXPECT_EQ(notes.text, "tail");
        }
    }
}

// A tag longer than the limit is refused as soon as it is seen to be, with 321.
TEST(XmlParser, TagOverTheLimitIsError321) {
    Notes notes;
    XmlParser parser(notes, "big.xml");
    const std::string head = "<doc><a v=\"";
    const std::string chunk(1u << 20, 'y');
    std::int32_t number = 0;
    std::size_t fed = 0;
    try {
        parser.feed(head.data(), head.size(), false);
        while (fed <= 2 * kMaxXmlTokenBytes) {
            parser.feed(chunk.data(), chunk.size(), false);
            fed += chunk.size();
        }
    } catch (const VbError& e) {
        number = e.number();
        EXPECT_NE(e.description().find("big.xml"), std::string::npos) << e.description();
    }
    EXPECT_EQ(number, 321);
    EXPECT_LE(fed, kMaxXmlTokenBytes + (4u << 20));
    EXPECT_EQ(notes.seen, std::vector<std::string>{"doc"});
}
