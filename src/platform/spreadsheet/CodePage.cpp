// SPDX-License-Identifier: MIT
#include "CodePage.h"

#include <iconv.h>

#include <cerrno>

#include "Readers.h"

namespace quarv::sheet {

// Holds the iconv descriptor of one CodePageText; -1, which iconv_open returns on failure, means
// none is open, so the destructor closes only a real one. `tried` makes append() attempt the open
// once, even when that attempt fails.
struct CodePageText::Converter {
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    bool tried = false;
    ~Converter() {
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
};

// The converter is allocated here but opened only by append(), the first time it meets a byte of
// 0x80 or above.
CodePageText::CodePageText(std::uint16_t codePage) : codePage_(codePage), converter_(new Converter) {}
CodePageText::~CodePageText() = default;

std::string CodePageText::iconvName(std::uint16_t cp) {
    switch (cp) {
    case 367:
    case 20127: return "ASCII";
    case 10000:
    case 32768: return "MACINTOSH";  // Mac Roman; 32768 is how Excel names it
    case 32769: return "CP1252";
    case 10007: return "MAC-CYRILLIC";
    case 10017: return "MAC-UK";  // Mac Ukrainian
    case 10029: return "MAC-CENTRALEUROPE";
    case 10079: return "MAC-IS";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 65001: return "UTF-8";
    default: break;
    }
    // Numbers 28591 to 28606 become ISO-8859 names by subtracting 28590, so 28592 gives
    // "ISO-8859-2". Any other nonzero number falls through to "CP" plus the number, so 1251 gives
    // "CP1251".
    if (cp >= 28591 && cp <= 28606) return "ISO-8859-" + std::to_string(cp - 28590);
    if (cp == 0) return {};
    return "CP" + std::to_string(cp);
}

namespace {

// The code pages older workbooks name in their CODEPAGE record.
constexpr std::uint16_t kWorkbookCodePages[] = {
    367,   437,   720,   737,   775,   850,   852,   855,   857,   858,   860,   861,   862,   863,
    864,   865,   866,   869,   874,   932,   936,   949,   950,   1250,  1251,  1252,  1253,  1254,
    1255,  1256,  1257,  1258,  1361,  10000, 10004, 10005, 10006, 10007, 10008, 10017, 10021, 10029,
    10079, 10081, 10082, 20866, 21866, 28591, 28592, 28595, 28597, 32768, 32769};

iconv_t openConverter(std::uint16_t codePage) {
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    const std::string name = CodePageText::iconvName(codePage);
    if (!name.empty()) cd = iconv_open("UTF-8", name.c_str());
    // When the first name fails and the number is below 1000, an "IBM" name is tried as well. For
    // example, 850 tries "CP850" and then "IBM850", and the result stays -1 if both fail.
    if (cd == reinterpret_cast<iconv_t>(-1) && codePage < 1000) {
        cd = iconv_open("UTF-8", ("IBM" + std::to_string(codePage)).c_str());
    }
    return cd;
}

}  // namespace

// The static's initialiser runs once per process, and C++ runs it only once even if several
// threads call this together.
void CodePageText::preloadConverters() {
    // Never closed: an open converter keeps its module loaded, so later
    // iconv_open calls for the same code page find it without opening a file.
    static const bool loaded = [] {
        for (const std::uint16_t cp : kWorkbookCodePages) (void)openConverter(cp);
        return true;
    }();
    (void)loaded;
}

void CodePageText::append(std::string_view bytes, std::string& out) {
    std::size_t ascii = 0;
    while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80) ++ascii;
    // Input that is all ASCII, including empty input, is copied unchanged without opening the
    // converter, so an unknown code page fails only on text that needs it.
    if (ascii == bytes.size()) {
        out.append(bytes);
        return;
    }
    Converter& c = *converter_;
    if (!c.tried) {
        c.tried = true;
        c.cd = openConverter(codePage_);
    }
    if (c.cd == reinterpret_cast<iconv_t>(-1)) {
        failFormat("The workbook's texts are written in code page " + std::to_string(codePage_) +
                   ", which this system cannot convert.");
    }
    // Resets the converter's shift state, which may be left over from an earlier call.
    iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char buffer[1024];
    while (inLeft > 0) {
        char* to = buffer;
        std::size_t toLeft = sizeof buffer;
        const std::size_t r = iconv(c.cd, &in, &inLeft, &to, &toLeft);
        out.append(buffer, static_cast<std::size_t>(to - buffer));
        if (r != static_cast<std::size_t>(-1)) continue;
        // E2BIG only means the buffer filled; what it held is already appended, so the loop goes
        // on with an empty buffer.
        if (errno == E2BIG) continue;
        // Not a character of the code page, or cut short: one replacement
        // character for the byte, and on with the next.
        out += "\xEF\xBF\xBD";
        ++in;
        --inLeft;
        iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    }
    // With no input, iconv writes into the buffer whatever closing sequence its state still owes.
    char* to = buffer;
    std::size_t toLeft = sizeof buffer;
    iconv(c.cd, nullptr, nullptr, &to, &toLeft);
    out.append(buffer, static_cast<std::size_t>(to - buffer));
}

}  // namespace quarv::sheet
