// SPDX-License-Identifier: MIT
#include "reading/SpreadsheetDriver.h"

#include <string>
#include <utility>

#include "errors/VbError.h"
#include "reading/ReadingContext.h"
#include "reading/RecordSet.h"

namespace quarv {

namespace {

// Whether row `row` holds nothing in the columns read; raises for an error value.
// Every cell is looked at, also after one that is not empty, so that an
// error value anywhere in the row stops the reading.
bool rowIsEmpty(const SheetGrid& grid, std::uint32_t row, std::uint32_t columns) {
    bool empty = true;
    for (std::uint32_t c = 1; c <= columns; ++c) {
        const Cell cell = grid.cell(row, c);
        if (cell.kind == CellKind::Error) {
            // An error value can be neither compared with the empty value nor turned into text.
            const std::string where = cellName(row, c);
            std::string description = standardDescription(vberr::TypeMismatch);
            description.append(": cell ").append(where).append(" holds the error value ").append(cell.text).append(".");
            std::string user = "A célula ";
            user.append(where).append(" da folha de cálculo tem o valor de erro ").append(cell.text);
            user.append("; corrija-a ou apague-a");
            throw VbError(vberr::TypeMismatch, std::move(description), std::move(user));
        }
        if (!isEmptyValue(cell)) empty = false;
    }
    return empty;
}

}  // namespace

void runSpreadsheetDriver(ReadingContext& ctx, const WorkbookOpener& open) {
    ctx.startProgress();
    const std::int32_t fieldCount = ctx.fieldCount();
    if (fieldCount < 1 || static_cast<std::uint32_t>(fieldCount) > kMaxSheetColumns) {
        throw VbError(vberr::ApplicationDefined, "The sheet has no column " + std::to_string(fieldCount) + ".",
                      "Uma folha de cálculo não tem a coluna " + std::to_string(fieldCount));
    }
    const auto columns = static_cast<std::uint32_t>(fieldCount);
    const std::unique_ptr<SheetGrid> grid =
        openingFile("O ficheiro de dados", ctx.dataPath(), [&] { return open(ctx.dataPath(), columns); });

    const std::int32_t start = ctx.startLine();
    ctx.recordSet().Open();
    if (start < 1) {
        // As spreadsheet automation raises it for a cell outside the sheet.
        throw VbError(vberr::ApplicationDefined,
                      "The start row must be 1 or more; it is " + std::to_string(start) + ".",
                      "A linha inicial tem de ser 1 ou mais; é " + std::to_string(start));
    }

    // The end of the data. Rows past the last a sheet may have are empty.
    const auto first = static_cast<std::uint32_t>(start);
    std::uint32_t rows = 0;
    for (std::uint64_t r = first; r <= kMaxSheetRows; ++r) {
        if (rowIsEmpty(*grid, static_cast<std::uint32_t>(r), columns)) break;
        ++rows;
    }
    ctx.setProgressTotal(static_cast<std::int64_t>(rows) + 1);

    // Texts are stored as references into the grid's texts, so that a text
    // repeated in many cells is kept once; other values are copied.
    ctx.recordSet().AdoptText(grid->textStore());
    const DateSystem dates = grid->dateSystem();
    std::string shown;
    auto valueOf = [&](std::uint32_t r, std::uint32_t c) -> std::string_view {
        const Cell cell = grid->cell(r, c);
        if (cell.kind == CellKind::Text) return cell.text;
        shown = cellText(cell, dates);
        return shown;
    };
    for (std::uint32_t r = first; r < first + rows; ++r) {
        ctx.beginRecord();
        ctx.storeFirstField(valueOf(r, 1));
        for (std::uint32_t c = 2; c <= columns; ++c) ctx.storeField(static_cast<std::int32_t>(c), valueOf(r, c));
        ctx.endRecord();
    }
    ctx.finishProgress();
}

namespace {

class SpreadsheetReader final : public FormatReader {
public:
    explicit SpreadsheetReader(WorkbookOpener open) : open_(std::move(open)) {}
    void read(ReadingContext& ctx) const override { runSpreadsheetDriver(ctx, open_); }

private:
    WorkbookOpener open_;
};

}  // namespace

std::shared_ptr<const FormatReader> spreadsheetReader(WorkbookOpener open) {
    return std::make_shared<const SpreadsheetReader>(std::move(open));
}

}  // namespace quarv
