// SPDX-License-Identifier: MIT
// Workbooks saved by real spreadsheet programs, read by each back-end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "OpenWorkbook.h"
#include "RaisedError.h"
#include "TestFiles.h"
#include "errors/VbError.h"
#include "text/Decode.h"

namespace quarv {
namespace {

using test::errorOf;
using test::fixturePath;
using test::gridRows;

// The first sheet of clientes.*: header, the ten records, an empty row, a row after it.
std::vector<std::string> clientesSheet() {
    // The header names five columns and gridRows joins each row's cells with '|', so the empty row
    // shows as four bars. The row after it proves that reading goes on past the first empty row.
    std::vector<std::string> rows = {"Codigo|Nome|Valor|Data|Ativo"};
    for (const auto& r : test::clientesRecords()) rows.push_back(r);
    rows.push_back("||||");
    rows.push_back("9999|depois do fim|||");
    return rows;
}
// Built once before any test runs and shared by every instance of the suite below.
const std::vector<std::string> kClientes = clientesSheet();

class ClientesFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(ClientesFixture, ReadsTheFirstSheetWithExactValues) {
    // Five columns is the width of the header. Cells are addressed from 1, so row 1 is the header
    // and row 2 the first record.
    auto grid = openWorkbook(fixturePath(GetParam()), 5);
    EXPECT_EQ(gridRows(*grid), kClientes);
    // "Codigo" is a text, 1001 a number, the logical values are logical values.
    EXPECT_EQ(grid->cell(1, 1).kind, CellKind::Text);
    EXPECT_EQ(grid->cell(2, 1).kind, CellKind::Number);
    // Row 3, column 5 holds a logical value that isEmptyValue reports as empty, so kind and
    // emptiness are checked apart.
    EXPECT_EQ(grid->cell(3, 5).kind, CellKind::Boolean);
    EXPECT_TRUE(isEmptyValue(grid->cell(3, 5)));
    EXPECT_EQ(grid->cell(9, 2).kind, CellKind::Text);  // the text "0" is not the number 0
}

TEST_P(ClientesFixture, KeepsOnlyTheColumnsAsked) {
    // Asking for two columns narrows the grid itself, not only its text. Index 1 of the rows is
    // the first record, after the header.
    auto grid = openWorkbook(fixturePath(GetParam()), 2);
    EXPECT_EQ(grid->columns(), 2u);
    EXPECT_EQ(gridRows(*grid)[1], "1001|João Conceição");
}

TEST_P(ClientesFixture, FindsTheKindFromTheContentNotTheName) {
    // The copy takes a .txt name, so the extension points to no kind, yet the rows must still
    // match for each of the four files.
    const auto dir = std::filesystem::path(QUARV_BINARY_DIR) / "spreadsheet-tests";
    std::filesystem::create_directories(dir);
    const auto misnamed = dir / (std::string("misnamed-") + GetParam() + ".txt");
    // Overwriting lets the test run again over a copy left by an earlier run.
    std::filesystem::copy_file(fixturePath(GetParam()), misnamed, std::filesystem::copy_options::overwrite_existing);
    auto grid = openWorkbook(misnamed.string(), 5);
    EXPECT_EQ(gridRows(*grid), kClientes);
}

// clientes-protegido.xls: saved by LibreOffice with the workbook's structure
// protected, which encrypts it (RC4) with the default password.
INSTANTIATE_TEST_SUITE_P(EachKind, ClientesFixture,
                         ::testing::Values("clientes.xlsx", "clientes.xls", "clientes.ods", "clientes-protegido.xls"),
                         [](const auto& p) {
                             // Test names may hold only letters, digits and underscores, so
                             // "clientes-protegido.xls" becomes "clientes_protegido_xls".
                             std::string n = p.param;
                             for (char& c : n) {
                                 if (c == '.' || c == '-') c = '_';
                             }
                             return n;
                         });

TEST(Fixtures, SmallWorkbooksOfTheEdgeCases) {
    struct Case {
        const char* file;
        std::uint32_t columns;
        std::vector<std::string> rows;
    };
    // Each case gives the rows expected at the width asked: zero values, an empty row with data
    // after it, inline texts, and a cell shown as #DIV/0!.
    const std::vector<Case> cases = {
        {"zeros.xlsx", 3, {"A|B|C", "1|um|1.5", "2|dois|2.5", "3|três|3.5", "0|0|0", "5|cinco|5.5"}},
        {"beyond.xlsx", 3, {"A|B|C", "1|a|x", "2|b|y", "||", "4|d|z"}},
        {"inline.xlsx",
         2,
         {"Codigo|Nome", "1|nome 1 ação", "2|nome 2 ação", "3|nome 3 ação", "4|nome 4 ação", "5|nome 5 ação"}},
        {"error.xlsx", 2, {"A|B", "1|ok", "2|#DIV/0!", "3|depois"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto grid = openWorkbook(fixturePath(c.file), c.columns);
        EXPECT_EQ(gridRows(*grid), c.rows);
    }
    // gridRows gives text only, so the kind of the #DIV/0! cell, row 3 column 2, is checked on a
    // fresh grid.
    auto grid = openWorkbook(fixturePath("error.xlsx"), 2);
    EXPECT_EQ(grid->cell(3, 2).kind, CellKind::Error);
}

TEST(OpenWorkbook, RefusesMissingFilesFoldersAndOtherFiles) {
    struct Case {
        std::string path;
        std::int32_t number;
    };
    // A missing file and a missing folder raise different numbers, while an empty name and
    // /dev/null share PathFileAccess.
    const std::vector<Case> cases = {
        {fixturePath("no-such-workbook.xlsx"), vberr::FileNotFound},
        {fixturePath("no-such-folder/clientes.xlsx"), vberr::PathNotFound},
        {fixturePath(""), vberr::PathFileAccess},
        {"/dev/null", vberr::PathFileAccess},
        {fixturePath("clientes.inf"), vberr::BadFileFormat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto raised = errorOf([&] { openWorkbook(c.path, 5); });
        EXPECT_EQ(raised.number, c.number);
        // The user is told of a file that cannot be read as of a text data
        // file, in Portuguese, naming the path.
        if (raised.number != vberr::BadFileFormat) {
            // For these errors openWorkbook raises exactly what readFileBytes raises on the same
            // path. BadFileFormat is left out of this check.
            EXPECT_EQ(errorOf([&] { readFileBytes(c.path); }), raised);
            EXPECT_NE(raised.shown.find(c.path), std::string::npos) << raised.shown;
        }
    }
}

TEST(OpenWorkbook, RefusesAFileLargerThanTheLimit) {
    WorkbookLimits limits;
    // A limit of 1000 bytes is below the size of clientes.xlsx, and the user's message gives it as
    // 0 MB.
    limits.maxFileBytes = 1000;
    try {
        openWorkbook(fixturePath("clientes.xlsx"), 5, limits);
        // Reached only if openWorkbook returns. Any exception other than VbError escapes the catch
        // and fails the test too.
        FAIL() << "no error";
    } catch (const VbError& e) {
        // A size refusal shares BadFileFormat with other format errors and is told apart only by
        // its description and its user message.
        EXPECT_EQ(e.number(), vberr::BadFileFormat);
        EXPECT_NE(e.description().find("too large"), std::string::npos) << e.description();
        EXPECT_NE(userMessage(e).find("o livro tem mais de 0 MB e não pode ser lido"), std::string::npos)
            << userMessage(e);
    }
}

}  // namespace
}  // namespace quarv
