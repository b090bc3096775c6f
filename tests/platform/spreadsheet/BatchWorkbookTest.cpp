// SPDX-License-Identifier: MIT
// quarv-import's work on workbooks: the records as JSON Lines, and an error
// after the records read before it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BatchImport.h"
#include "OpenWorkbook.h"
#include "TestFiles.h"

namespace quarv {
namespace {

struct BatchRun {
    int status = 0;
    std::vector<std::string> lines;
    std::string errors;
};

// Runs the batch import in process with the Excel format served by workbookReader. Records go to
// <binary dir>/spreadsheet-batch/<workbook>.jsonl and messages to a temporary file; both are read
// back once the run has ended.
BatchRun batch(const std::string& definitions, const std::string& workbook) {
    const auto dir = std::filesystem::path(QUARV_BINARY_DIR) / "spreadsheet-batch";
    std::filesystem::create_directories(dir);
    const std::string out = (dir / (workbook + ".jsonl")).string();
    std::FILE* err = std::tmpfile();
    BatchRun r;
    r.status = runBatchImport({"--output", out, test::fixturePath(definitions), test::fixturePath(workbook)}, err, {},
                              FormatTable().setReader(format::Excel, workbookReader()));
    // Rewinding is needed because runBatchImport left the position at the end of what it wrote.
    std::rewind(err);
    char buf[512];
    while (std::fgets(buf, sizeof buf, err) != nullptr) r.errors += buf;
    std::fclose(err);
    // The output file is opened only now, after the run, so every record line written is there to
    // read.
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) r.lines.push_back(line);
    return r;
}

TEST(BatchWorkbook, WritesTheRecordsOfEachKind) {
    for (const char* workbook : {"clientes.xlsx", "clientes.xls", "clientes.ods"}) {
        SCOPED_TRACE(workbook);
        const BatchRun r = batch("clientes.inf", workbook);
        EXPECT_EQ(r.status, kExitOk) << r.errors;
        // Each of the three workbook kinds must give the same ten records, with identical JSON for
        // the rows checked below.
        ASSERT_EQ(r.lines.size(), 10u);
        EXPECT_EQ(r.lines[0],
                  "{\"Codigo\":\"1001\",\"Nome\":\"João Conceição\",\"Valor\":\"1234.5\",\"Data\":\"2024-12-31\","
                  "\"Ativo\":\"True\"}");
        // The fourth record has an empty Valor, so an empty cell must become an empty string and
        // not be dropped or turned into zero.
        EXPECT_EQ(
            r.lines[3],
            "{\"Codigo\":\"1004\",\"Nome\":\"Ana Lúcia\",\"Valor\":\"\",\"Data\":\"1999-12-31\",\"Ativo\":\"True\"}");
    }
}

TEST(BatchWorkbook, EndsWithTheErrorOfACellHoldingAnErrorValue) {
    // The error value in B3 ends the run with kExitFailed before any record is written, and the
    // message names the cell and its value.
    const BatchRun r = batch("dois_campos.inf", "error.xlsx");
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_TRUE(r.lines.empty());
    EXPECT_NE(r.errors.find("A célula B3 da folha de cálculo tem o valor de erro #DIV/0!"), std::string::npos)
        << r.errors;
}

}  // namespace
}  // namespace quarv
