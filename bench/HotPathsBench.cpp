// SPDX-License-Identifier: MIT
// The hot paths of a text reading, each on input made before the timed loop.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "RecordWriter.h"
#include "definitions/ReadingState.h"
#include "reading/Progress.h"
#include "reading/ReadingContext.h"
#include "reading/RecordSet.h"
#include "reading/ReviewList.h"
#include "reading/TextReaders.h"
#include "text/Decode.h"
#include "text/Lines.h"

using namespace quarv;

namespace {

// Number of lines each generated text holds. The read and write benchmarks multiply it by the
// iteration count to report records per second, so it has to match what the generators write.
constexpr int kLines = 100000;

// ~80-byte lines of 8 fields; `accented` puts Windows-1252 accents in them.
std::string makeLines(const std::string& delimiter, bool accented) {
    std::string text;
    const std::string name = accented ? "Jo\xE3o Concei\xE7\xE3o" : "Joao Conceicao";
    // Each line is the 8 fields joined by the delimiter and ended with CRLF. The first field
    // counts up from 100000 and the e-mail field embeds i, so no two lines are identical.
    for (int i = 0; i < kLines; ++i) {
        const std::string fields[] = {std::to_string(100000 + i),        name,       "R Sequeira",
                                      accented ? "\xC9vora" : "Evora",   "4042-111", "963064714",
                                      "c" + std::to_string(i) + "@q.pt", "46864.77"};
        for (int k = 0; k < 8; ++k) {
            if (k) text += delimiter;
            text += fields[k];
        }
        text += "\r\n";
    }
    return text;
}

void BM_ValidateUtf8(benchmark::State& state) {
    // The text is built once, before the timed loop. Bytes processed is the iteration count times
    // its size.
    const std::string text = makeLines(";", false);
    for (auto _ : state) benchmark::DoNotOptimize(isValidUtf8(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ValidateUtf8);

void BM_DecodeWindows1252(benchmark::State& state) {
    const std::string bytes = makeLines(";", true);
    for (auto _ : state) {
        // With the clock paused, a fresh copy is made and reserved, because it is moved into
        // decodeText and cannot serve a second iteration. Only the decode itself is timed.
        state.PauseTiming();
        std::string copy = bytes;
        copy.reserve(bytes.size() * 2);
        state.ResumeTiming();
        DecodedText d = decodeText(std::move(copy));
        benchmark::DoNotOptimize(d.text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_DecodeWindows1252);

void BM_CountLines(benchmark::State& state) {
    const std::string text = makeLines(";", false);
    for (auto _ : state) benchmark::DoNotOptimize(countLines(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_CountLines);

void BM_LineReader(benchmark::State& state) {
    const std::string text = makeLines(";", false);
    for (auto _ : state) {
        // A new reader each iteration starts again at the beginning of the same text. Summing the
        // line sizes gives DoNotOptimize a value that depends on every line read.
        LineReader lines(text);
        std::size_t total = 0;
        while (lines.more()) total += lines.next().size();
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_LineReader);

// The whole reading of an already decoded text into a record set and list:
// cutting, storing and the review list, as the text driver does it.
void readAll(benchmark::State& state, const std::string& delimiter, const std::string& format) {
    // Built once and shared with every reading through the shared_ptr, so making the text stays
    // out of the timed loop.
    auto text = std::make_shared<const std::string>(makeLines(delimiter, false));
    ReadingState rs;
    rs.DataFormat = format;
    rs.Delimiter = delimiter;
    for (auto _ : state) {
        // A fresh record set and review list each iteration, so every reading starts empty. The
        // eight fields F0 to F7 match the eight columns makeLines writes.
        RecordSet set;
        for (int k = 0; k < 8; ++k) set.AppendField("F" + std::to_string(k));
        ReviewList list;
        // The reader is chosen by delimiter: ";" uses the semicolon reader, and anything else
        // (here "||") uses the special-character reader.
        ReadingContext ctx(rs, set, list, {}, "", "1");
        (delimiter == ";" ? semicolonReader() : specialCharReader())->readDecoded(ctx, text);
        benchmark::DoNotOptimize(set.RecordCount());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text->size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kLines);
}

void BM_ReadSemicolon(benchmark::State& state) { readAll(state, ";", "DCSV"); }
BENCHMARK(BM_ReadSemicolon);
void BM_ReadDoubleBar(benchmark::State& state) { readAll(state, "||", "SpecialCharSeparatedValue"); }
BENCHMARK(BM_ReadDoubleBar);

void BM_ReadFixed(benchmark::State& state) {
    std::string lines;
    for (int i = 0; i < kLines; ++i) {
        std::string name = "Conceicao Goncalves";
        name.resize(30, ' ');
        // Every line is 46 characters plus CRLF: a 6-digit code from 100000 up to 199999, the name
        // padded with spaces to 30, then the value right-aligned in 10.
        lines += std::to_string(100000 + i) + name + "   1250.50\r\n";
    }
    auto text = std::make_shared<const std::string>(std::move(lines));
    ReadingState rs;
    rs.DataFormat = "TEXTO";
    // Each range is 1-based and inclusive, matching the layout above: 1..6 is the code, 7..36 the
    // 30-character name and 37..46 the 10-character value.
    rs.FieldPositions[1] = {1, 6};
    rs.FieldPositions[2] = {7, 36};
    rs.FieldPositions[3] = {37, 46};
    for (auto _ : state) {
        RecordSet set;
        for (const char* f : {"Codigo", "Nome", "Valor"}) set.AppendField(f);
        ReviewList list;
        ReadingContext ctx(rs, set, list, {}, "", "1");
        fixedPositionReader()->readDecoded(ctx, text);
        benchmark::DoNotOptimize(set.RecordCount());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text->size()));
}
BENCHMARK(BM_ReadFixed);

void BM_WriteJsonLines(benchmark::State& state) {
    auto text = std::make_shared<const std::string>(makeLines(";", false));
    ReadingState rs;
    rs.DataFormat = "DCSV";
    RecordSet set;
    for (int k = 0; k < 8; ++k) set.AppendField("F" + std::to_string(k));
    ReviewList list;
    ReadingContext ctx(rs, set, list, {}, "", "1");
    // The record set is filled once, before timing, so the loop measures only the JSON Lines
    // writing of the same 100000 records.
    semicolonReader()->readDecoded(ctx, text);
    const int devNull = ::open("/dev/null", O_WRONLY);
    if (devNull < 0) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    for (auto _ : state) {
        // A new buffer on the same descriptor each iteration. Writing to /dev/null keeps disk
        // speed out of the figure.
        OutputBuffer out(devNull);
        writeRecords(set, OutputFormat::JsonLines, out);
    }
    ::close(devNull);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kLines);
}
BENCHMARK(BM_WriteJsonLines);

}  // namespace
