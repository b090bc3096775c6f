// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "ReadingSupport.h"
#include "definitions/DefinitionsReader.h"

using namespace quarv;
using test::runLista;

TEST(BadInput, NulBytesStayInsideTheirValues) {
    const auto r = runLista("Formato=DCSV\nnome_campo=A\nnome_campo=B\n", std::string("a\0b;c\0\nd;e\n", 11), "1");
    EXPECT_EQ(r.outcome, ListaOutcome::Read);
    EXPECT_EQ(r.rows, (std::vector<std::string>{std::string("a\0b|c\0", 6), "d|e"}));
}

TEST(BadInput, InvalidUtf8IsReadAsWindows1252) {
    const auto r = runLista("Formato=DCSV\nnome_campo=Nome\nnome_campo=Terra\n", "Jo\xE3o;\xC9vora\r\n", "1");
    EXPECT_EQ(r.rows, std::vector<std::string>{"Jo\xC3\xA3o|\xC3\x89vora"});
}

TEST(BadInput, DefinitionsInWindows1252AndUtf16) {
    // Field names with accents come out as UTF-8 whichever way the file was saved.
    auto r = runLista("Formato=DCSV\r\nnome_campo=Descri\xE7\xE3o\r\n", "x\n", "1");
    ASSERT_EQ(r.rs->FieldCount(), 1u);
    EXPECT_EQ(r.rs->FieldName(0), "Descri\xC3\xA7\xC3\xA3o");
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("Formato=DCSV\r\nnome_campo=Nome\r\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    r = runLista(utf16, "x\n", "1");
    EXPECT_EQ(r.rows, std::vector<std::string>{"x"});
}

TEST(BadInput, ALongLineIsOneRecord) {
    const std::string line(8u << 20, 'q');
    const auto r = runLista("Formato=DCSV\nnome_campo=A\nnome_campo=B\n", line + ";z", "1");
    ASSERT_EQ(r.rs->RecordCount(), 1u);
    EXPECT_EQ(r.rs->ValueAt(0, 0)->size(), line.size());
    EXPECT_EQ(*r.rs->ValueAt(0, 1), "z");
}

// Five thousand fields defined, two values a line: the rest of each row stays
// without a value (the time and memory this costs are the benchmarks' business).
TEST(BadInput, FieldsBeyondWhatTheLineHoldsStayWithoutAValue) {
    std::string defs = "Formato=DCSV\n";
    for (int k = 1; k <= 5000; ++k) defs += "nome_campo=Campo" + std::to_string(k) + "\n";
    std::string data;
    for (int i = 0; i < 2000; ++i) data += "a;b\n";
    const auto r = runLista(defs, data, "1");
    EXPECT_EQ(r.outcome, ListaOutcome::Read);
    ASSERT_EQ(r.rs->RecordCount(), 2000u);
    EXPECT_EQ(*r.rs->ValueAt(1999, 1), "b");
    EXPECT_FALSE(r.rs->ValueAt(1999, 4999).has_value());
}

// The line is a million 'a's, so the delimiter's first 999 characters match at
// almost every place; the one full match is at the end, and the split comes there alone.
TEST(BadInput, ALongDelimiterSplitsOnlyAtItsOneFullMatch) {
    const std::string delimiter = std::string(999, 'a') + "b";
    const std::string defs =
        "Formato=SpecialCharSeparatedValue\nSpecialCharSeparatedValue=" + delimiter + "\nnome_campo=A\nnome_campo=B\n";
    const std::string line = std::string(1000000, 'a') + "b" + "tail";
    const auto r = runLista(defs, line, "1");
    ASSERT_EQ(r.rs->RecordCount(), 1u);
    EXPECT_EQ(r.rs->ValueAt(0, 0)->size(), 1000000u - 999u);
    EXPECT_EQ(*r.rs->ValueAt(0, 1), "tail");
}

TEST(BadInput, AHugeStartLineStopsAtTheEndOfTheFile) {
    const auto r = runLista("Formato=DCSV\nnome_campo=A\n", "a\nb\n", "2147483647");
    EXPECT_EQ(r.reports, std::vector<std::string>{
                             "Run_Lista: Input past end of file: the data file ends before the start line 2147483647"});
}

TEST(BadInput, ADefinitionsFileWithOnlyGarbage) {
    std::string garbage;
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) & 0xFF);
    const auto r = runLista(garbage, "x\n", "1");
    EXPECT_EQ(r.outcome, ListaOutcome::Message);
    EXPECT_EQ(r.shown.at(0).text, msg::NoValidFormat);
}
