// SPDX-License-Identifier: MIT
// The streamed reading against the whole-file reading: the same records, the
// same bytes written, the same outcome and reports, wherever the pieces end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "ReadingSupport.h"
#include "RecordWriter.h"
#include "RecordingReporter.h"
#include "TestSupport.h"
#include "errors/ErrorReporter.h"
#include "errors/VbError.h"
#include "reading/ReadingDriver.h"
#include "reading/RecordSet.h"
#include "reading/ReviewList.h"
#include "reading/TextReaders.h"
#include "text/Decode.h"
#include "text/StreamDecode.h"
#include "text/Unicode.h"

using namespace quarv;

namespace {

struct Result {
    ListaOutcome outcome;
    std::string out;
    std::vector<std::string> shown;
    std::vector<std::string> reports;
};

// Runs Run_Lista and writes the records as JSON Lines; with `stream` the
// reading streams and its pieces are written as they come.
Result read(const std::string& defs, const std::string& data, const std::string& start, TextStream* stream,
            const test::TempFolder& dir) {
    const std::string outPath = dir.file(stream ? "streamed.jsonl" : "whole.jsonl");
    Result r{};
    {
        auto reports = std::make_shared<std::vector<ReportedCall>>();
        test::RecordingDialogs dialogs;
        const int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        OutputBuffer out(fd);
        RecordStreamWriter writer(OutputFormat::JsonLines, out);
        if (stream) stream->rows = [&](const RecordSet& rs) { writer.write(rs); };
        const ReadingServices services{
            .dialogs = dialogs, .reporters = test::recordingReporters(reports), .stream = stream};
        ReadingState state;
        ReviewList list;
        std::shared_ptr<RecordSet> rs;
        r.outcome = Run_Lista(state, defs, "d.inf", data, start, services, rs, list);
        writer.write(*rs);
        out.flush();
        ::close(fd);
        r.shown = dialogs.texts();
        for (const auto& c : *reports) r.reports.push_back(c.procedure + ": " + c.message);
    }
    r.out = test::TempFolder::read(outPath);
    return r;
}

void expectSame(const std::string& defs, const std::string& data, const std::string& start, const test::TempFolder& dir,
                std::initializer_list<std::size_t> pieces) {
    const Result whole = read(defs, data, start, nullptr, dir);
    for (const std::size_t piece : pieces) {
        SCOPED_TRACE("pieces of " + std::to_string(piece) + " bytes");
        TextStream stream;
        stream.pieceBytes = piece;
        const Result streamed = read(defs, data, start, &stream, dir);
        EXPECT_EQ(streamed.out, whole.out);
        EXPECT_EQ(streamed.outcome, whole.outcome);
        EXPECT_EQ(streamed.shown, whole.shown);
        EXPECT_EQ(streamed.reports, whole.reports);
    }
}

std::string sample(const std::string& name) { return std::string(QUARV_SOURCE_DIR) + "/samples/" + name; }

// --- a generator of data files

const std::vector<std::string> kPieces = {"a",
                                          "b",
                                          "Z",
                                          "0",
                                          "9",
                                          " ",
                                          "  ",
                                          ";",
                                          "|",
                                          "||",
                                          "\"",
                                          "-",
                                          "\xC3\xA9",
                                          "\xC3\xA3",
                                          "\xC3\x87",
                                          "\xE2\x82\xAC",
                                          "\xF0\x9F\x98\x80",
                                          "\t"};
const std::vector<std::string> kEnds = {"\n", "\r", "\r\n"};

std::string randomLine(std::mt19937& rng) {
    std::string line;
    const int n = std::uniform_int_distribution<int>(0, 24)(rng);
    for (int i = 0; i < n; ++i) line += kPieces[std::uniform_int_distribution<std::size_t>(0, kPieces.size() - 1)(rng)];
    return line;
}

// UTF-8 text to the bytes of an encoding.
std::string encode(const std::string& utf8, TextEncoding encoding, bool bom) {
    if (encoding == TextEncoding::Utf8) return (bom ? "\xEF\xBB\xBF" : "") + utf8;
    std::u32string chars;
    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Char c = decodeUtf8At(utf8, i);
        chars += c.cp;
        i += c.length;
    }
    std::string out;
    if (encoding == TextEncoding::Windows1252) {
        for (const char32_t c : chars) {
            if (c < 0x80 || (c >= 0xA0 && c < 0x100)) {
                out += static_cast<char>(c);
            } else {
                const auto at = std::find(kWindows1252High.begin(), kWindows1252High.end(), static_cast<char16_t>(c));
                out += at == kWindows1252High.end() ? '?' : static_cast<char>(0x80 + (at - kWindows1252High.begin()));
            }
        }
        return out;
    }
    const bool big = encoding == TextEncoding::Utf16BE;
    const auto unit = [&](std::uint32_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += big ? hi : lo;
        out += big ? lo : hi;
    };
    if (bom) unit(0xFEFF);
    for (const char32_t c : chars) {
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

}  // namespace

TEST(Streaming, EverySampleGivesTheSameBytesAsTheWholeReading) {
    test::TempFolder dir;
    for (const char* name : {"clientes_fixo", "clientes_csv", "clientes_barra"}) {
        SCOPED_TRACE(name);
        const std::string data = std::string(name) == "clientes_csv" ? "clientes_csv.csv" : std::string(name) + ".txt";
        expectSame(sample(std::string(name) + ".inf"), sample(data), "2", dir, {1, 2, 3, 5, 64, 1 << 20});
        // The same records many times over: pieces now end inside the lines.
        const std::string body = test::TempFolder::read(sample(data));
        std::string longer;
        while (longer.size() < 4 * kUtf16SniffBytes) longer += body;
        expectSame(sample(std::string(name) + ".inf"), dir.write("long.txt", longer), "2", dir, {1, 3, 64, 1 << 20});
    }
}

TEST(Streaming, ARandomCorpusGivesTheSameBytesAsTheWholeReading) {
    test::TempFolder dir;
    std::mt19937 rng(20261213);
    const std::vector<std::string> definitions = {
        "Formato=DCSV\nnome_campo=A\nnome_campo=B\nnome_campo=C\n",
        "Formato=SpecialCharSeparatedValue\nSpecialCharSeparatedValue=|\nnome_campo=A\nnome_campo=B\n",
        "Formato=SpecialCharSeparatedValue\nSpecialCharSeparatedValue=||\nnome_campo=A\nnome_campo=B\nnome_campo=C\n",
        "Formato=TEXTO\nnome_campo=A\nini=1\nfim=3\nnome_campo=B\nini=4\nfim=9\nnome_campo=C\nini=8\nfim=30\n",
        // The second field's positions fail on the first line read: the same error, the same rows before it.
        "Formato=TEXTO\nnome_campo=A\nini=1\nfim=2\nnome_campo=B\nini=5\nfim=2\n",
    };
    const std::vector<TextEncoding> encodings = {TextEncoding::Utf8, TextEncoding::Windows1252, TextEncoding::Utf16LE,
                                                 TextEncoding::Utf16BE};
    for (int round = 0; round < 120; ++round) {
        const std::string& defs = definitions[static_cast<std::size_t>(round) % definitions.size()];
        const TextEncoding encoding = encodings[std::uniform_int_distribution<std::size_t>(0, 3)(rng)];
        const bool bom = encoding != TextEncoding::Windows1252 && rng() % 2 == 0;
        // Half the files begin with a line longer than the bytes the decoder
        // looks at before it hands text on, so that the pieces also end
        // inside what the line splitting sees.
        std::string text = round % 2 ? std::string(kUtf16SniffBytes + 7, 'x') + kEnds[rng() % kEnds.size()] : "";
        const int lines = std::uniform_int_distribution<int>(0, 12)(rng);
        for (int i = 0; i < lines; ++i) text += randomLine(rng) + kEnds[rng() % kEnds.size()];
        if (rng() % 3 == 0) text += randomLine(rng);  // a last line without its end
        const std::string bytes = encode(text, encoding, bom);
        const std::string start = std::to_string(std::uniform_int_distribution<int>(1, 4)(rng));
        SCOPED_TRACE("round " + std::to_string(round) + ", start line " + start);
        expectSame(dir.write("d.inf", defs), dir.write("d.txt", bytes), start, dir, {1, 2, 3, 7, 4096});
    }
}

TEST(Streaming, TheDecoderGivesTheWholeDecodingWhereverThePiecesEnd) {
    std::mt19937 rng(7);
    const std::vector<std::string> fixed = {
        "",
        "abc",
        "\xEF\xBB\xBF"
        "abc\xC3\xA9",  // UTF-8 with its mark
        "\xEF\xBB\xBF"
        "abc\xE9",                  // the mark, then Windows-1252: the mark is text
        "caf\xC3\xA9 na \xE9poca",  // valid UTF-8 first, invalid later: all Windows-1252
        "\xFF\xFE"
        "a\0\x3D\xD8\x00\xDE"
        "b",                                             // UTF-16LE, a pair, an odd last byte
        "\xFE\xFF\xD8\x3D",                              // a high surrogate left alone at the end
        std::string("a\0b\0c\0\xE9\0", 8),               // UTF-16LE without its mark
        std::string("\0a\0b\0c\0\xE9", 8),               // UTF-16BE without its mark
        std::string("a\0b\0cd", 6),                      // NULs on one side, but a unit without: not UTF-16
        std::string("\x81\x8D\x8F\x90\x9D\x80\x9F", 7),  // Windows-1252's undefined codes
    };
    std::vector<std::string> inputs = fixed;
    // Past the bytes looked at before the first text is handed on.
    for (const std::string& f : fixed) inputs.push_back(std::string(kUtf16SniffBytes, 'y') + f);
    for (int i = 0; i < 200; ++i) {
        std::string bytes;
        const int n = std::uniform_int_distribution<int>(0, 40)(rng);
        for (int k = 0; k < n; ++k) {
            const auto pick = rng() % 4;
            bytes += pick == 0 ? static_cast<char>(rng() % 256) : kPieces[rng() % kPieces.size()][0];
            if (pick == 1) bytes += kPieces[rng() % kPieces.size()];
        }
        inputs.push_back(bytes);
    }
    for (const std::string& bytes : inputs) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        const DecodedText whole = decodeText(bytes);
        for (const std::size_t piece :
             {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}, bytes.size() + 1}) {
            StreamDecoder decoder([&](std::uint64_t at) { return isValidUtf8(std::string_view(bytes).substr(at)); });
            std::string out;
            for (std::size_t at = 0; at < bytes.size(); at += piece)
                decoder.feed(std::string_view(bytes).substr(at, piece), out);
            decoder.finish(out);
            EXPECT_EQ(out, std::string(whole.view()));
            EXPECT_EQ(decoder.encoding(), whole.encoding);
        }
    }
}

TEST(Streaming, WithoutASecondReadingALaterInvalidByteIsAnErrorNotAMisreading) {
    // A pipe: UTF-8 is chosen at the first accented letter; a byte that is
    // not UTF-8 further on cannot be read the other way any more.
    // The first bytes (beyond the UTF-16 sniffing) are handed on at once.
    const std::string first = "caf\xC3\xA9\n" + std::string(kUtf16SniffBytes, 'x') + "\n";
    StreamDecoder decoder;
    std::string out;
    decoder.feed(first, out);
    EXPECT_EQ(out, first);
    try {
        decoder.feed("\xE9poca\n", out);
        decoder.finish(out);
        ADD_FAILURE() << "no error";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), vberr::InvalidArgument);
        const std::string at = "byte " + std::to_string(first.size() + 1) + ",";
        EXPECT_NE(e.description().find(at), std::string::npos) << e.description();
    }
    // An invalid first accented letter means Windows-1252, pipe or not.
    StreamDecoder latin;
    std::string text;
    latin.feed("caf\xE9\n\x80", text);
    latin.finish(text);
    EXPECT_EQ(text, "caf\xC3\xA9\n\xE2\x82\xAC");
    EXPECT_EQ(latin.encoding(), TextEncoding::Windows1252);
}

TEST(Streaming, ANamedEncodingGoesThroughIconvAcrossPieces) {
    const std::string latin9 = "\xA4 caf\xE9";  // ISO-8859-15: the euro sign at 0xA4
    const std::string utf16 = std::string("\xFE\xFF\x00\x61\xD8\x3D\xDE\x00", 8);
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    for (const Case& c :
         {Case{"ISO-8859-15", latin9, "\xE2\x82\xAC caf\xC3\xA9"}, Case{"UTF-16", utf16, "a\xF0\x9F\x98\x80"}}) {
        SCOPED_TRACE(c.name);
        for (std::size_t piece = 1; piece <= c.bytes.size(); ++piece) {
            StreamDecoder decoder = StreamDecoder::forEncoding(c.name);
            std::string out;
            for (std::size_t at = 0; at < c.bytes.size(); at += piece)
                decoder.feed(std::string_view(c.bytes).substr(at, piece), out);
            decoder.finish(out);
            EXPECT_EQ(out, c.expected);
        }
    }
    EXPECT_THROW(StreamDecoder::forEncoding("NO-SUCH-CODE"), VbError);
    StreamDecoder ascii = StreamDecoder::forEncoding("ASCII");
    std::string out;
    EXPECT_THROW((ascii.feed("ok\xE9", out), ascii.finish(out)), VbError);
}

TEST(Streaming, MemoryDoesNotGrowWithTheRecords) {
    // Each piece's records are handed on and dropped: the set never holds
    // more than one piece's worth, however long the file.
    test::TempFolder dir;
    std::string data;
    for (int i = 0; i < 20000; ++i) data += "linha " + std::to_string(i) + ";x\n";
    const std::string defs = dir.write("d.inf", "Formato=DCSV\nnome_campo=A\nnome_campo=B\n");
    TextStream stream;
    stream.pieceBytes = 4096;
    std::size_t most = 0, total = 0;
    stream.rows = [&](const RecordSet& rs) {
        most = std::max(most, rs.RecordCount());
        total += rs.RecordCount();
    };
    test::RecordingDialogs dialogs;
    const ReadingServices services{.dialogs = dialogs, .stream = &stream};
    ReadingState state;
    ReviewList list;
    std::shared_ptr<RecordSet> rs;
    EXPECT_EQ(Run_Lista(state, defs, "d.inf", dir.write("d.csv", data), "1", services, rs, list), ListaOutcome::Read);
    EXPECT_EQ(total + rs->RecordCount(), 20000u);
    EXPECT_LE(most, 4096u / 10);
    EXPECT_LE(list.itemCount(), most);
}

TEST(Streaming, Utf16WithoutItsMarkIsToldByItsNulBytes) {
    struct Case {
        std::string bytes;
        std::string text;
        TextEncoding encoding;
    };
    const std::vector<Case> cases = {
        {std::string("C\0o\0d\0;\0\xE3\0\n\0", 12), "Cod;\xC3\xA3\n", TextEncoding::Utf16LE},
        {std::string("\0C\0o\0d\0;\0\xE3\0\n", 12), "Cod;\xC3\xA3\n", TextEncoding::Utf16BE},
        // Cyrillic units have no NUL byte; with half the units Latin it still counts.
        {std::string("a\0\x16\x04", 4), "a\xD0\x96", TextEncoding::Utf16LE},
        // A NUL on both sides: not UTF-16, kept as it is.
        {std::string("a\0\0b", 4), std::string("a\0\0b", 4), TextEncoding::Utf8},
        {std::string("ab\0", 3), std::string("ab\0", 3), TextEncoding::Utf8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const DecodedText whole = decodeText(c.bytes);
        EXPECT_EQ(std::string(whole.view()), c.text);
        EXPECT_EQ(whole.encoding, c.encoding);
    }
}
