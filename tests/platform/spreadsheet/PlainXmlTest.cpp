// SPDX-License-Identifier: MIT
// The plain scanner against expat: for every document it reads, the events
// must be expat's, in whatever pieces the bytes come; what it cannot read it
// leaves to expat, among it everything that is not well-formed.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "OpenWorkbook.h"
#include "PlainXml.h"
#include "TestFiles.h"
#include "XmlStream.h"
#include "errors/VbError.h"

using namespace quarv;
using namespace quarv::sheet;

namespace {

// Every event as one line; adjacent text pieces joined.
class Events : public XmlHandler {
public:
    void startElement(const char* name, const char** attrs) override {
        std::string line = std::string("<") + name;
        for (const char** a = attrs; *a != nullptr; a += 2) line += std::string(" ") + a[0] + "=[" + a[1] + "]";
        push(line);
        if (stopAt > 0 && --stopAt == 0) finish();
    }
    void endElement(const char* name) override { push(std::string("</") + name); }
    void characters(const char* data, int length) override {
        if (!inText_) {
            lines.emplace_back("#");
            inText_ = true;
        }
        lines.back().append(data, static_cast<std::size_t>(length));
    }
    std::vector<std::string> lines;
    int stopAt = 0;  // finish after that many start tags (0: never)

private:
    void push(std::string line) {
        lines.push_back(std::move(line));
        inText_ = false;
    }
    bool inText_ = false;
};

struct Outcome {
    bool gaveUp = false;
    bool expatFailed = false;
    std::vector<std::string> events;
};

Outcome expat(const std::string& doc, int stopAt = 0) {
    Outcome o;
    Events e;
    e.stopAt = stopAt;
    try {
        XmlParser parser(e, "test.xml");
        parser.feed(doc.data(), doc.size(), true);
    } catch (const VbError&) {
        o.expatFailed = true;
    }
    o.events = e.lines;
    return o;
}

Outcome plain(const std::string& doc, std::size_t piece, int stopAt = 0) {
    Outcome o;
    Events e;
    e.stopAt = stopAt;
    PlainXmlScanner scanner(e);
    try {
        std::size_t at = 0;
        bool going = true;
        while (going && at < doc.size()) {
            const std::size_t n = std::min(piece, doc.size() - at);
            going = scanner.feed(doc.data() + at, n, false);
            at += n;
        }
        if (going) scanner.feed(nullptr, 0, true);
    } catch (const PlainXmlGivesUp&) {
        o.gaveUp = true;
    }
    o.events = e.lines;
    return o;
}

const std::vector<std::size_t> kPieces = {1, 2, 3, 7, 64, 1u << 20};

// The scanner reads `doc` and sends expat's events, in pieces of any size.
void expectReadAsExpat(const std::string& doc, int stopAt = 0) {
    const Outcome reference = expat(doc, stopAt);
    ASSERT_FALSE(reference.expatFailed) << doc;
    for (std::size_t piece : kPieces) {
        SCOPED_TRACE("pieces of " + std::to_string(piece) + ": " + doc);
        const Outcome o = plain(doc, piece, stopAt);
        EXPECT_FALSE(o.gaveUp);
        EXPECT_EQ(o.events, reference.events);
    }
}

// The scanner gives up on `doc`, having sent only events expat sends too.
void expectGivesUp(const std::string& doc) {
    const Outcome reference = expat(doc);
    for (std::size_t piece : kPieces) {
        SCOPED_TRACE("pieces of " + std::to_string(piece) + ": " + doc);
        const Outcome o = plain(doc, piece);
        EXPECT_TRUE(o.gaveUp);
        // The text sent last may reach past where expat stopped ("x]" of
        // "x]]>" in two pieces); the events before it are expat's.
        std::size_t same = o.events.size();
        if (same > 0 && o.events.back()[0] == '#') --same;
        ASSERT_LE(same, reference.events.size());
        for (std::size_t i = 0; i < same; ++i) EXPECT_EQ(o.events[i], reference.events[i]);
    }
}

}  // namespace

TEST(PlainXml, ReadsWhatSpreadsheetProgramsWriteAsExpatDoes) {
    const std::vector<std::string> docs = {
        "<a/>", "\xEF\xBB\xBF<a/>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r x='1' y=\"2\"><c/></r>\n",
        "<?xml version='1.0' encoding='utf-8' standalone='yes'?><r/>", "<?xml version=\"1.0\"?>  <r>  </r>  ",
        "<office:document-content xmlns:office=\"urn:x\" office:version=\"1.3\"><table:table-cell "
        "office:value-type=\"float\" office:value=\"1.5\" calcext:value-type=\"float\"><text:p>1,5</text:p>"
        "</table:table-cell></office:document-content>",
        "<p>a<text:s text:c=\"3\"/>b<span>c</span>\td\n e</p>",
        "<p>&lt;&gt;&amp;&apos;&quot; &#65;&#x42;&#xe9;&#233;&#x1F600;&#13; x</p>",
        "<p v=\"a&lt;b&#10;c\td\ne &gt; f 'q' &quot;\" w='\"'/>",
        "<p>caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBD ]] ] >x</p>", "<p>]]&gt; ]&gt;</p>",
        "<a\n b = \"1\"\t/>", "<a><b><c/></b ><b/></a>", "<a.b-c_d:e x.y-z=\"\"/>",
        // line ends of CR LF or CR alone, in text, attribute values and between tags
        "<?xml version=\"1.0\"?>\r\n<a\r\n v=\"x\r\ny\rz\">line\r\nend\rx\r\r\n\n<b/>\r</a>\r\n",
        "<a>xxxxxx=\r\n\n</a>",  // in pieces of 3 a piece ends with the CR LF
    };
    for (const std::string& doc : docs) expectReadAsExpat(doc);
}

TEST(PlainXml, StopsWhereTheHandlerFinishes) {
    // What follows the finish is not looked at, well-formed or not.
    expectReadAsExpat("<a><b/><c/><d>text</d><e><<<", 3);
}

TEST(PlainXml, LeavesToExpatWhatItDoesNotRead) {
    const std::vector<std::string> docs = {
        // beyond it, though well-formed
        "<a><!-- note --></a>",
        "<a><![CDATA[x]]></a>",
        "<a><?pi x?></a>",
        "<!DOCTYPE a><a/>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>",
        "<?xml version=\"1.1\"?><a/>",
        "<caf\xC3\xA9/>",
        "<a>&nbsp;</a>",
        // not well-formed
        "",
        "  ",
        "<a>",
        "<a></b>",
        "<a/><b/>",
        "<a/>x",
        "text<a/>",
        "<a b=\"1\" b=\"2\"/>",
        "<a b=\"1\"c=\"2\"/>",
        "<a b=1/>",
        "<a b/>",
        "<a v=\"<\"/>",
        "<a>x]]>y</a>",
        "<a>A[x]]><?p i?></a>",
        "<a>]]]></a>",
        "<a>\x01</a>",
        "<a>&#0;</a>",
        "<a>&#xD800;</a>",
        "<a>&#x110000;</a>",
        "<a>&amp</a>",
        "<a>&#x;</a>",
        "<a>\xC3(</a>",
        "<a>\xC0\x80</a>",
        "<a>\xED\xA0\x80</a>",
        "<a>\xEF\xBF\xBE</a>",
        "<a>\xF5\x80\x80\x80</a>",
        "<a>\xC3",
        "</a>",
        "<1a/>",
        "<a></a >x",
        "<a/ >",
        "<?xml version=\"1.0\" ?><?xml version=\"1.0\"?><a/>",
        " <?xml version=\"1.0\"?><a/>",
    };
    for (const std::string& doc : docs) expectGivesUp(doc);
}

// Random documents over a small alphabet that makes mistakes likely: the
// scanner either gives up or agrees with expat, and never accepts what
// expat refuses.
TEST(PlainXml, AgreesWithExpatOnRandomDocuments) {
    const std::vector<std::string> atoms = {"<a>",   "</a>", "<b x=\"1\">", "</b>", "<c/>",     "t",    " ",
                                            "&amp;", "&",    "]",           ">",    "\xC3\xA9", "\xC3", "<",
                                            "\"",    "=",    "y='2'",       "\n",   "\r"};
    std::mt19937 random(7);
    int read = 0;
    for (int n = 0; n < 4000; ++n) {
        std::string doc = "<r>";
        const int length = static_cast<int>(random() % 12);
        for (int i = 0; i < length; ++i) doc += atoms[random() % atoms.size()];
        doc += "</r>";
        const Outcome reference = expat(doc);
        const Outcome o = plain(doc, 1 + random() % 5);
        if (!o.gaveUp) {
            ++read;
            EXPECT_FALSE(reference.expatFailed) << doc;
            EXPECT_EQ(o.events, reference.events) << doc;
        }
    }
    EXPECT_GT(read, 400);  // the alphabet gives well-formed documents too
}

TEST(PlainXml, AnOdsThatTheScannerLeavesReadsTheSameThroughExpat) {
    const std::string rows =
        "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>a&amp;b</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"float\" office:value=\"2\"/></table:table-row>";
    const std::vector<std::string> expected = {"a&b|2"};
    auto plainGrid = openWorkbookBytes(test::makeOds(rows), 2);
    EXPECT_EQ(test::gridRows(*plainGrid), expected);
    // A comment in the middle of the sheet: the scanner reads half the sheet, gives up, and expat reads it all again.
    auto expatGrid = openWorkbookBytes(test::makeOds("<!-- a note -->" + rows), 2);
    EXPECT_EQ(test::gridRows(*expatGrid), expected);
}

// Read from the middle: the content of an element whose start was given
// before, in pieces of any size, then its end tag as the last piece.
Outcome inside(const std::string& content, std::size_t piece, bool& restedBetweenTags) {
    Outcome o;
    Events e;
    PlainXmlScanner scanner(e);
    scanner.startInside("x:r");
    try {
        for (std::size_t at = 0; at < content.size(); at += piece) {
            scanner.feed(content.data() + at, std::min(piece, content.size() - at), false);
        }
        restedBetweenTags = scanner.restsAt(1);
        scanner.feed("</x:r>", 6, true);
    } catch (const PlainXmlGivesUp&) {
        o.gaveUp = true;
    }
    o.events = e.lines;
    return o;
}

TEST(PlainXml, ReadsAnElementsContentAsExpatDoesWithinTheElement) {
    const std::vector<std::string> contents = {
        "",
        "<c/>",
        "<row r=\"1\"><c r=\"A1\" t='s'><v>12</v></c></row>\n<row/>",
        "text &amp; &#xE9;\xC3\xA9 \r\n<a v=\"1&#10;2\">]]&gt;</a>tail",
    };
    for (const std::string& content : contents) {
        Outcome reference = expat("<x:r xmlns:x=\"m\">" + content + "</x:r>");
        ASSERT_FALSE(reference.expatFailed) << content;
        reference.events.erase(reference.events.begin());  // the start tag the scanner is told of
        for (std::size_t piece : kPieces) {
            SCOPED_TRACE("pieces of " + std::to_string(piece) + ": " + content);
            bool rested = false;
            const Outcome o = inside(content, piece, rested);
            EXPECT_FALSE(o.gaveUp);
            // Fed at once, the content ends between tags; in pieces the last may be held back.
            if (piece >= content.size()) {
                EXPECT_TRUE(rested);
            }
            EXPECT_EQ(o.events, reference.events);
        }
    }
    // Content that does not close what it opens, closes more, or is beyond the scanner.
    for (const std::string content : {"<c>", "<c></c></x:r><c/>", "</c>", "<!-- c -->", "<c", "&amp"}) {
        for (std::size_t piece : kPieces) {
            SCOPED_TRACE("pieces of " + std::to_string(piece) + ": " + content);
            bool rested = true;
            EXPECT_TRUE(inside(content, piece, rested).gaveUp);
            if (content == "<c>" || content == "<c" || content == "&amp") {
                EXPECT_FALSE(rested);  // an element or a token left open
            }
        }
    }
}
