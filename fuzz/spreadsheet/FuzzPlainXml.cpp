// SPDX-License-Identifier: MIT
// The plain XML scanner against expat on arbitrary bytes: when the scanner
// reads a document, expat must read it too and send the same events; when it
// gives up, what it sent before its last text must be what expat sent first. The first byte
// chooses the size of the pieces the scanner is fed, and whether the bytes
// are read from the middle: as the content of an element whose start the
// scanner is told of, as the .xlsx reader reads the pieces of a sheet. Content
// the scanner says ends between tags must then close with the element's end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "PlainXml.h"
#include "XmlStream.h"
#include "errors/VbError.h"

namespace {

// Every event as one string; text between two tags as one string.
class Log : public quarv::sheet::XmlHandler {
public:
    void startElement(const char* name, const char** attrs) override {
        std::string e = std::string("<") + name;
        for (const char** a = attrs; *a != nullptr; a += 2) {
            e += '\x01';
            e += a[0];
            e += '\x02';
            e += a[1];
        }
        add(std::move(e));
    }
    void endElement(const char* name) override { add(std::string("/") + name); }
    void characters(const char* data, int length) override {
        if (!text_) events.emplace_back("#");
        text_ = true;
        events.back().append(data, static_cast<std::size_t>(length));
    }
    std::vector<std::string> events;

private:
    void add(std::string e) {
        events.push_back(std::move(e));
        text_ = false;
    }
    bool text_ = false;
};

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const bool inside = (data[0] & 0x80) != 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string doc = inside ? "<r>" + std::string(bytes) + "</r>" : std::string(bytes);

    Log byExpat;
    bool expatRead = true;
    try {
        quarv::sheet::XmlParser parser(byExpat, "fuzz.xml");
        parser.feed(doc.data(), doc.size(), true);
    } catch (const quarv::VbError&) {
        expatRead = false;
    }
    // From the middle, the scanner is not sent the element's start.
    if (inside && !byExpat.events.empty()) byExpat.events.erase(byExpat.events.begin());

    Log byScanner;
    bool gaveUp = false;
    bool rested = false;
    try {
        quarv::sheet::PlainXmlScanner scanner(byScanner);
        if (inside) scanner.startInside("r");
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            scanner.feed(bytes.data() + at, std::min(piece, bytes.size() - at), false);
        }
        if (inside) {
            rested = scanner.restsAt(1);
            scanner.feed("</r>", 4, true);
        } else {
            scanner.feed(nullptr, 0, true);
        }
    } catch (const quarv::sheet::PlainXmlGivesUp&) {
        gaveUp = true;
    }
    check(!(rested && gaveUp));

    if (!gaveUp) {
        check(expatRead);
        check(byScanner.events == byExpat.events);
        return 0;
    }
    // The text sent last may reach past where expat stopped at the same
    // error ("x]" of "x]]>", sent before the next piece showed the ">"):
    // only the events before it must be expat's.
    std::size_t same = byScanner.events.size();
    if (same > 0 && byScanner.events.back()[0] == '#') --same;
    check(same <= byExpat.events.size());
    for (std::size_t i = 0; i < same; ++i) check(byScanner.events[i] == byExpat.events[i]);
    return 0;
}
