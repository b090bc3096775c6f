// SPDX-License-Identifier: MIT
// The frame the sheet reader answers in: every kind of cell survives the
// trip, and no damaged frame is taken for a grid.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <variant>

#include "SheetWire.h"

namespace quarv::sandbox {
namespace {

// A sparse grid with every kind of cell, texts shared between cells.
std::unique_ptr<SheetGrid> sampleGrid(std::uint32_t columns, std::uint32_t lastRow = kMaxSheetRows) {
    // The grid's stored rows end up as 1, 2, 3, 7 and lastRow. With the default lastRow at
    // kMaxSheetRows, the last one sits at the sheet's final row, far from the rest.
    auto grid = std::make_unique<SheetGrid>(columns, 1u << 20, 1u << 20);
    grid->setDateSystem(DateSystem::Excel1904);
    const auto name = grid->addText("João Conceição");
    // An empty text is still a text cell, so it must come back as a text cell and not as an empty
    // one.
    const auto empty = grid->addText("");
    const auto div0 = grid->addText("#DIV/0!");
    grid->setText(1, 1, name);
    grid->setNumber(1, 2, 1234.5, false);
    grid->setNumber(2, 1, 45657.5625, true);
    grid->setBoolean(2, 2, true);
    grid->setBoolean(3, 1, false);
    grid->setText(3, 2, empty);
    // The error cell goes in the last column, so with 300 columns the frame must carry a cell at
    // the far end of a row.
    grid->setError(7, columns, div0);
    grid->setText(lastRow, 1, name);
    // Negative zero compares equal to 0.0, so only the bit comparison in expectSameGrid can tell
    // whether its sign survived.
    grid->setNumber(lastRow, columns, -0.0, false);
    return grid;
}

// Walks the grid's stored rows: nextStoredRow(0) gives the first, and 0 marks the end. For
// sampleGrid(3, 12) this gives {1, 2, 3, 7, 12}.
std::vector<std::uint32_t> storedRows(const SheetGrid& grid) {
    std::vector<std::uint32_t> rows;
    for (std::uint32_t r = grid.nextStoredRow(0); r != 0; r = grid.nextStoredRow(r)) rows.push_back(r);
    return rows;
}

void expectSameGrid(const SheetGrid& a, const SheetGrid& b) {
    ASSERT_EQ(a.columns(), b.columns());
    EXPECT_EQ(a.dateSystem(), b.dateSystem());
    EXPECT_EQ(a.lastRow(), b.lastRow());
    // Only the rows stored in a are compared cell by cell; the storedRows comparison at the end
    // catches rows that b stores and a does not.
    for (std::uint32_t r = a.nextStoredRow(0); r != 0; r = a.nextStoredRow(r)) {
        for (std::uint32_t c = 1; c <= a.columns(); ++c) {
            const Cell x = a.cell(r, c), y = b.cell(r, c);
            SCOPED_TRACE(cellName(r, c));
            EXPECT_EQ(x.kind, y.kind);
            EXPECT_EQ(x.isDate, y.isDate);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(x.number), std::bit_cast<std::uint64_t>(y.number));  // -0 stays -0
            EXPECT_EQ(x.text, y.text);
        }
    }
    // The same rows are stored, no more.
    EXPECT_EQ(storedRows(a), storedRows(b));
}

// A damaged frame is recorded as a test failure with the decoder's reason. A reader error or
// failure frame gives null, which the callers' ASSERT_NE then reports.
std::unique_ptr<SheetGrid> decodeGrid(const std::string& bytes, std::uint32_t columns) {
    Frame frame = decodeFrame(bytes, columns, WorkbookLimits{});
    if (const auto* d = std::get_if<DamagedFrame>(&frame)) ADD_FAILURE() << d->reason;
    auto* grid = std::get_if<std::unique_ptr<SheetGrid>>(&frame);
    return grid != nullptr ? std::move(*grid) : nullptr;
}

TEST(SheetWire, GridsOfEveryShapeSurviveTheTrip) {
    for (std::uint32_t columns : {2u, 3u, 300u}) {
        SCOPED_TRACE(columns);
        const auto grid = sampleGrid(columns);
        const auto back = decodeGrid(encodeGridFrame(*grid), columns);
        ASSERT_NE(back, nullptr);
        expectSameGrid(*grid, *back);
    }
    // A grid with no cells still makes a valid frame; it decodes with lastRow 0, and
    // nextStoredRow(0) returning 0 means no row is stored.
    const SheetGrid empty(4, 100, 100);
    const auto back = decodeGrid(encodeGridFrame(empty), 4);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->lastRow(), 0u);
    EXPECT_EQ(back->nextStoredRow(0), 0u);
}

TEST(SheetWire, ErrorsAndFailuresSurviveTheTrip) {
    // An error frame carries the number and the description. Without a third argument, userText
    // comes back empty, while the second frame below carries all three.
    Frame frame = decodeFrame(encodeErrorFrame(53, "File not found: /dados/ç.xlsx"), 2, WorkbookLimits{});
    const auto* error = std::get_if<ReaderError>(&frame);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->number, 53);
    EXPECT_EQ(error->description, "File not found: /dados/ç.xlsx");
    EXPECT_EQ(error->userText, "");

    frame = decodeFrame(encodeErrorFrame(321, "The file is not a workbook.", "o ficheiro não é um livro."), 2,
                        WorkbookLimits{});
    error = std::get_if<ReaderError>(&frame);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->number, 321);
    EXPECT_EQ(error->description, "The file is not a workbook.");
    EXPECT_EQ(error->userText, "o ficheiro não é um livro.");

    // A failure frame carries only its text, and decodes to ReaderFailure rather than ReaderError.
    frame = decodeFrame(encodeFailureFrame("worker failed"), 2, WorkbookLimits{});
    const auto* failure = std::get_if<ReaderFailure>(&frame);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->text, "worker failed");
}

// Every prefix of a good frame, down to zero bytes, must be refused, and so must one extra byte at
// the end. The decoder therefore accepts only the exact length it was given.
TEST(SheetWire, EveryCutOfAFrameIsDamaged) {
    const std::string whole = encodeGridFrame(*sampleGrid(3, 12));
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const Frame frame = decodeFrame(std::string_view(whole).substr(0, size), 3, WorkbookLimits{});
        ASSERT_TRUE(std::holds_alternative<DamagedFrame>(frame)) << "cut at " << size;
    }
    const Frame longer = decodeFrame(whole + '\0', 3, WorkbookLimits{});
    EXPECT_TRUE(std::holds_alternative<DamagedFrame>(longer));
}

TEST(SheetWire, DamagedContentIsRejected) {
    // One cell: A1 is the text "abc". Places in the frame as encoded: the
    // header, the grid's header, the row table (rows 0 and 1), the cell
    // (text reference, kind, date flag, padding), the texts, the end mark.
    SheetGrid grid(1, 100, 100);
    grid.setText(1, 1, grid.addText("abc"));
    const std::string good = encodeGridFrame(grid);
    ASSERT_EQ(SheetGrid::rawCellBytes(), 16u);
    // The offsets for this one-cell grid are: frame header 13 bytes, grid header 33, row table 8
    // (4 per entry, rows 0 and 1), and the cell 16. The texts therefore start at 70, and 3 text
    // bytes plus a 4-byte end mark give 77 bytes in all.
    constexpr std::size_t payload = 13, rows = payload + 33, cell = rows + 8, texts = cell + 16;
    ASSERT_EQ(good.size(), texts + 3 + 4);
    ASSERT_EQ(good.substr(texts, 3), "abc");
    struct Case {
        const char* what;
        std::size_t at;
        std::string bytes;
    };
    // Each case overwrites only the first byte of one field, with a value the decoder must not
    // accept. For example, the columns field is changed to 2 while decoding is asked for 1 column,
    // and the text length becomes 4 where only 3 text bytes exist.
    const std::vector<Case> cases = {
        {"frame mark", 0, "X"},
        {"end mark", good.size() - 1, "X"},
        {"frame kind", 4, "\x09"},
        {"payload length", 5, "\x01"},
        {"columns", payload, "\x02"},
        {"date system", payload + 4, "\x07"},
        {"bytes a cell", payload + 5, "\x08"},
        {"row table size", payload + 9, "\x0c"},
        {"texts size", payload + 25, "\x02"},
        {"row zero stored", rows, "\x01"},
        {"row past the cells", rows + 4, "\x02"},
        {"text offset", cell, "\x01"},
        {"text length past the texts", cell + 4, "\x04"},
        {"cell kind", cell + 8, "\x09"},
        {"date flag", cell + 9, "\x02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bad = good;
        bad.replace(c.at, c.bytes.size(), c.bytes);
        const Frame frame = decodeFrame(bad, 1, WorkbookLimits{});
        EXPECT_TRUE(std::holds_alternative<DamagedFrame>(frame));
    }
    // The untouched frame still decodes to "abc", so each refusal above comes from the one changed
    // byte.
    const auto back = decodeGrid(good, 1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->cell(1, 1).text, "abc");
}

// Two columns and three stored rows make six cells, and the only text is 10 bytes long. A cell
// limit of 4 or a text limit of 9 must each turn the same frame into a damaged one.
TEST(SheetWire, AGridBeyondTheLimitsIsDamaged) {
    SheetGrid grid(2, 100, 100);
    grid.setText(1, 1, grid.addText("0123456789"));
    grid.setNumber(2, 1, 1, false);
    grid.setNumber(3, 1, 1, false);
    const std::string bytes = encodeGridFrame(grid);
    WorkbookLimits fewCells;
    fewCells.maxCells = 4;  // three rows of two columns need six
    EXPECT_TRUE(std::holds_alternative<DamagedFrame>(decodeFrame(bytes, 2, fewCells)));
    WorkbookLimits littleText;
    littleText.maxTextBytes = 9;
    EXPECT_TRUE(std::holds_alternative<DamagedFrame>(decodeFrame(bytes, 2, littleText)));
    // The grid fits the default limits, so its encoded frame must not exceed maxFrameBytes for
    // those limits.
    EXPECT_LE(bytes.size(), maxFrameBytes(WorkbookLimits{}));
}

}  // namespace
}  // namespace quarv::sandbox
