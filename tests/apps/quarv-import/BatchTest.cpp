// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "BatchImport.h"
#include "TestSupport.h"
#include "definitions/DefinitionsReader.h"

using namespace quarv;

namespace {

// The exit status, the output file's contents and everything written to the error stream.
struct BatchRun {
    int status;
    std::string out;
    std::string err;
};

std::string slurp(const std::string& path) {
    // Binary mode keeps the bytes as written. A file that does not exist yields an empty string,
    // which the tests read as no output.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

BatchRun runBatch(std::vector<std::string> args, const test::TempFolder& dir) {
    const std::string outPath = dir.file("out.txt");
    // The output file is removed first, so a run that writes nothing yields "" rather than an
    // earlier run's output.
    std::remove(outPath.c_str());
    std::FILE* err = std::tmpfile();
    bool hasOutput = false;
    for (const auto& a : args) hasOutput |= a == "--output";
    // An --output pointing at out.txt is added only when the caller gave none, as the overwrite
    // test does.
    if (!hasOutput) {
        args.insert(args.begin(), outPath);
        args.insert(args.begin(), "--output");
    }
    BatchRun r;
    r.status = runBatchImport(args, err, {});
    // The temporary file is flushed and rewound before it is read back from the start.
    std::fflush(err);
    std::rewind(err);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, err)) > 0) r.err.append(buf, n);
    std::fclose(err);
    r.out = slurp(outPath);
    return r;
}

std::string sample(const std::string& name) { return std::string(QUARV_SOURCE_DIR) + "/samples/" + name; }

}  // namespace

TEST(Batch, TheSamplesReadWithoutMessages) {
    test::TempFolder dir;
    struct Case {
        const char* inf;
        const char* data;
        std::size_t records;
        const char* firstLine;
    };
    const std::vector<Case> cases = {
        {"clientes_fixo.inf", "clientes_fixo.txt", 6,
         "{\"Codigo\":\"000101\",\"Nome\":\"Jo\xC3\xA3o Concei\xC3\xA7\xC3\xA3o\",\"Valor\":\"1250.50\"}"},
        {"clientes_csv.inf", "clientes_csv.csv", 7,
         "{\"Codigo\":\"000101\",\"Nome\":\"Jo\xC3\xA3o Concei\xC3\xA7\xC3\xA3o\",\"Localidade\":\"\xC3\x89vora\","
         "\"Valor\":\"1250.50\"}"},
        {"clientes_barra.inf", "clientes_barra.txt", 4,
         "{\"Codigo\":\"000201\",\"Nome\":\"Beatriz Sequeira\",\"Email\":\"beatriz@exemplo.pt\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inf);
        const auto r = runBatch({sample(c.inf), sample(c.data)}, dir);
        EXPECT_EQ(r.status, kExitOk);
        EXPECT_EQ(r.err, "");
        // Each record is one line, so the newline count is the record count.
        EXPECT_EQ(static_cast<std::size_t>(std::count(r.out.begin(), r.out.end(), '\n')), c.records);
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.firstLine);
    }
}

TEST(Batch, CsvOutputKeepsNullApartFromTheEmptyText) {
    test::TempFolder dir;
    const std::string defs = dir.write("d.inf", "Formato=DCSV\nnome_campo=A\nnome_campo=B,x\nnome_campo=C\n");
    const std::string data = dir.write("d.csv", "a; b ;\"q\"\n;   ;z\n");
    // A start line of 1 means no line of data is skipped.
    const auto r = runBatch({"--format", "csv", "--start-line", "1", defs, data}, dir);
    EXPECT_EQ(r.status, kExitOk);
    // Trace: "B,x" is quoted for its comma. On the first line, " b " is trimmed and "q" keeps its
    // quotes, written as """q""". On the second line the empty first field is a NULL, written as
    // nothing, and the blank field is an empty text, written as "".
    EXPECT_EQ(r.out, "A,\"B,x\",C\na,b,\"\"\"q\"\"\"\n,\"\",z\n");
}

TEST(Batch, JsonEscapesControlCharacters) {
    test::TempFolder dir;
    const std::string defs = dir.write("d.inf", "Formato=DCSV\nnome_campo=Te\"xto\n");
    // The explicit length of 8 keeps the trailing NUL byte, which the literal alone would cut off.
    const std::string data = dir.write("d.csv", std::string("a\\b\"\tc\x01\0", 8));
    const auto r = runBatch({"--start-line=1", defs, data}, dir);
    // Backslash, quote, tab and the control bytes 0x01 and 0x00 are each escaped, and so is the
    // quote in the field name.
    EXPECT_EQ(r.out, "{\"Te\\\"xto\":\"a\\\\b\\\"\\tc\\u0001\\u0000\"}\n");
}

TEST(Batch, StartLineComesFromTheDefinitionsElseTwo) {
    test::TempFolder dir;
    const std::string data = dir.write("d.csv", "1\n2\n3\n4\n");
    auto r = runBatch({dir.write("a.inf", "Formato=DCSV\nLineStart=3\nnome_campo=N\n"), data}, dir);
    EXPECT_EQ(r.out, "{\"N\":\"3\"}\n{\"N\":\"4\"}\n");
    r = runBatch({dir.write("b.inf", "Formato=DCSV\nnome_campo=N\n"), data}, dir);
    EXPECT_EQ(r.out, "{\"N\":\"2\"}\n{\"N\":\"3\"}\n{\"N\":\"4\"}\n");
}

TEST(Batch, MessagesAndErrorsGoToStandardErrorWithStatusOne) {
    test::TempFolder dir;
    const std::string data = dir.write("d.csv", "a;b\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string err;
        std::string out;
    };
    // The form of a definitions error: the file's path, the message and a hint naming --check.
    // Only some of the cases below use it.
    const auto aboutDefinitions = [&](const std::string& file, std::string_view message) {
        return "quarv-import: " + dir.file(file) + ": " + std::string(message) +
               " (quarv-import --check mostra o que corrigir)\n";
    };
    // Every case exits with kExitFailed. The output is empty except where records were read before
    // the failure.
    const std::vector<Case> cases = {
        {"invalid format",
         {dir.write("f.inf", "Formato=csv\nnome_campo=A\n"), data},
         kExitFailed,
         aboutDefinitions("f.inf", msg::NoValidFormat),
         ""},
        {"duplicate names, the message on one line",
         {dir.write("dup.inf", "Formato=DCSV\nnome_campo=A\nnome_campo=a\n"), data},
         kExitFailed,
         aboutDefinitions("dup.inf",
                          "Erro nas definições de importação. O ficheiro 'dup.inf' contém definições de "
                          "campos em duplicado."),
         ""},
        {"missing data file",
         {dir.write("h.inf", "Formato=DCSV\nnome_campo=A\n"), dir.file("none.csv")},
         kExitFailed,
         "quarv-import: O ficheiro de dados não existe: " + dir.file("none.csv") + "\n",
         ""},
        {"missing definitions file",
         {dir.file("none.inf"), data},
         kExitFailed,
         "quarv-import: O ficheiro de definições não existe: " + dir.file("none.inf") + "\n",
         ""},
        {"missing definitions file with a start line",
         {"--start-line", "1", dir.file("none.inf"), data},
         kExitFailed,
         "quarv-import: O ficheiro de definições não existe: " + dir.file("none.inf") + "\n",
         ""},
        {"a folder as the data file",
         {dir.write("k.inf", "Formato=DCSV\nnome_campo=A\n"), dir.file("")},
         kExitFailed,
         "quarv-import: Não é possível aceder ao ficheiro: " + dir.file("") + " é uma pasta, não um ficheiro\n",
         ""},
        {"a position that is not a number, with the file and line",
         {"--start-line", "1", dir.write("p.inf", "Formato=TEXTO\nnome_campo=A\nini=um\nfim=2\n"), data},
         kExitFailed,
         "quarv-import: " + dir.file("p.inf") + ": Valor de tipo incorreto: linha 3 do ficheiro de definições\n",
         ""},
        {"a missing fim= is a failure, though the records are written",
         {"--start-line", "1", dir.write("t.inf", "Formato=TEXTO\nnome_campo=A\nini=1\nx\n"),
          dir.write("t.txt", "ab\n")},
         kExitFailed,
         aboutDefinitions("t.inf", msg::DataDefinitionsError),
         "{\"A\":\"\"}\n"},
        {"the data file ends before the start line",
         {"--start-line", "5", dir.write("s.inf", "Formato=DCSV\nnome_campo=A\n"), data},
         kExitFailed,
         "quarv-import: " + data + ": O ficheiro de dados acaba antes da linha inicial 5\n",
         ""},
        {"an encoding iconv does not know",
         {"--encoding", "NO-SUCH-CODE", dir.file("h.inf"), data},
         kExitFailed,
         "quarv-import: Valor ou pedido inválido: a codificação 'NO-SUCH-CODE' não é conhecida\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = runBatch(c.args, dir);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, c.out);
    }
}

TEST(Batch, RecordsReadBeforeAnErrorAreWritten) {
    test::TempFolder dir;
    const std::string defs =
        dir.write("d.inf", "Formato=TEXTO\nnome_campo=A\nini=1\nfim=1\nnome_campo=B\nini=3\nfim=1\n");
    // Field A takes position 1. Field B, running from position 3 back to position 1, fails on the
    // first line after A was read.
    const auto r = runBatch({"--start-line", "1", defs, dir.write("d.txt", "abc\ndef\n")}, dir);
    EXPECT_EQ(r.status, kExitFailed);
    // The record read before the error is still written, with B as null, and the second line is
    // never reached.
    EXPECT_EQ(r.out, "{\"A\":\"a\",\"B\":null}\n");
    EXPECT_EQ(r.err, "quarv-import: Valor ou pedido inválido: o campo 2 (B) vai da posição 3 à posição 1\n");
}

TEST(Batch, OutputOverAnInputIsRefusedBeforeAnythingIsTruncated) {
    test::TempFolder dir;
    const std::string defs = dir.write("d.inf", "Formato=DCSV\nnome_campo=A\n");
    const std::string data = dir.write("d.csv", "1\n2\n");
    // Naming either input as the output is a usage error, and the contents are checked afterwards
    // to prove neither file was truncated.
    for (const std::string& target : {data, defs}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(runBatch({"--output", target, defs, data}, dir).status, kExitUsage);
    }
    EXPECT_EQ(slurp(data), "1\n2\n");
    EXPECT_EQ(slurp(defs), "Formato=DCSV\nnome_campo=A\n");
}

TEST(Batch, UsageErrorsExitWithTwoAndSayWhatIsWrong) {
    test::TempFolder dir;
    struct Case {
        std::vector<std::string> args;
        std::string firstLine;
    };
    // Each usage error prints its reason, then one hint line, and writes no output. The value
    // 2147483648 is just past the 32-bit integer range, and "--quiet=yes" is reported by its
    // option name alone.
    const std::vector<Case> cases = {
        {{"only-one"}, "quarv-import: indique um ficheiro de definições e um ficheiro de dados"},
        {{"--format", "xml", "a", "b"},
         "quarv-import: formato de saída desconhecido 'xml' (valores válidos: jsonl, csv, none)"},
        {{"--bogus", "a", "b"}, "quarv-import: opção desconhecida '--bogus'"},
        {{"a", "b", "--start-line"}, "quarv-import: a opção --start-line precisa de um valor"},
        {{"--start-line", "abc", "a", "b"},
         "quarv-import: --start-line precisa de um número inteiro maior ou igual a 1, não 'abc'"},
        {{"--start-line", "0", "a", "b"},
         "quarv-import: --start-line precisa de um número inteiro maior ou igual a 1, não '0'"},
        {{"--start-line=-3", "a", "b"},
         "quarv-import: --start-line precisa de um número inteiro maior ou igual a 1, não '-3'"},
        {{"--start-line", "2147483648", "a", "b"},
         "quarv-import: --start-line precisa de um número inteiro maior ou igual a 1, não '2147483648'"},
        {{"--start-line", "1.5", "a", "b"},
         "quarv-import: --start-line precisa de um número inteiro maior ou igual a 1, não '1.5'"},
        {{"--limit", "0", "a", "b"}, "quarv-import: --limit precisa de um número inteiro maior ou igual a 1, não '0'"},
        {{"--check"}, "quarv-import: indique um ficheiro de definições e um ficheiro de dados"},
        {{"--quiet=yes", "a", "b"}, "quarv-import: opção desconhecida '--quiet'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstLine);
        const auto r = runBatch(c.args, dir);
        EXPECT_EQ(r.status, kExitUsage);
        EXPECT_EQ(r.err, c.firstLine + "\nUse 'quarv-import --help' para ver as opções.\n");
        EXPECT_EQ(r.out, "");
    }
}
