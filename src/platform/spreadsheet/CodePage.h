// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quarv::sheet {

// Turns 8-bit text in a Windows code page (as older workbooks give it by
// number: 1252, 1251, 10000 for Mac Roman, 932 ...) into UTF-8, through
// iconv. A code page iconv does not know is an error only once text that is
// not plain ASCII must be converted; a byte sequence that is not one of the
// code page's characters becomes U+FFFD.
class CodePageText {
public:
    explicit CodePageText(std::uint16_t codePage = 1252);
    ~CodePageText();
    CodePageText(const CodePageText&) = delete;
    CodePageText& operator=(const CodePageText&) = delete;

    std::uint16_t codePage() const noexcept { return codePage_; }
    void append(std::string_view bytes, std::string& out);

    // The name iconv gives the code page, "" when the number names none.
    static std::string iconvName(std::uint16_t codePage);

    // Loads iconv's converter of every code page a workbook may name, and
    // keeps them loaded for the life of the process. For a process that may
    // not open files later (the confined sheet reader): iconv loads each
    // converter from a file the first time it is asked for it.
    static void preloadConverters();

private:
    std::uint16_t codePage_;
    struct Converter;
    std::unique_ptr<Converter> converter_;
};

}  // namespace quarv::sheet
