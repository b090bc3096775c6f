// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "definitions/DefinitionsCheck.h"
#include "definitions/DefinitionsReader.h"
#include "definitions/ReadingState.h"
#include "reading/ReadingDriver.h"
#include "reading/RecordSet.h"
#include "reading/ReviewList.h"

using namespace quarv;

namespace {

// Turns each problem into "line aviso: text" or "line erro: text" plus a newline. An empty result
// means there were no problems. It serves as the failure message and as the value compared in the
// clean-file test.
std::string problemsOf(const DefinitionsReport& r) {
    std::string out;
    for (const auto& p : r.problems)
        out += std::to_string(p.line) + (p.warning ? " aviso: " : " erro: ") + p.text + "\n";
    return out;
}

}  // namespace

// A case passes when at least one reported problem has its line, its severity and its text
// fragment; other problems may be reported beside it.
TEST(DefinitionsCheck, EachProblemIsFoundOnItsLineWithWhatFixesIt) {
    struct Case {
        const char* name;
        std::string text;
        // In the table this is true only for cases whose expected problem is a warning.
        bool readsAsWritten;
        std::size_t line;
        bool warning;
        std::string says;  // a part of the problem's text
    };
    const std::vector<Case> cases = {
        {"a format in the wrong case", "Formato=texto\nnome_campo=A\nini=1\nfim=2\n", false, 1, false,
         "queria dizer TEXTO?"},
        {"a format with a trailing space", "Formato=DCSV \nnome_campo=A\n", false, 1, false, "queria dizer DCSV?"},
        {"a format nothing like one", "Formato=XML\nnome_campo=A\n", false, 1, false,
         "valores válidos: TEXTO, DCSV, SpecialCharSeparatedValue, EXCEL"},
        {"no format line", "nome_campo=A\n", false, 0, false, "falta a linha Formato="},
        {"a missing fim=", "Formato=TEXTO\nnome_campo=A\nini=1\nnome_campo=B\n", false, 4, false,
         "falta fim= do campo 'A'"},
        {"a file ending before ini=", "Formato=TEXTO\nnome_campo=A\n", false, 2, false,
         "o ficheiro termina onde se espera a linha ini= do campo 'A'"},
        {"a position that is not a number", "Formato=TEXTO\nnome_campo=A\nini=um\nfim=2\n", false, 3, false,
         "não é um número"},
        {"a field ending before it begins", "Formato=TEXTO\nnome_campo=A\nini=5\nfim=2\n", false, 2, false,
         "acaba (fim=2) antes de começar (ini=5)"},
        {"a field from position 0", "Formato=TEXTO\nnome_campo=A\nini=0\nfim=2\n", false, 2, false,
         "as posições contam a partir de 1"},
        {"fields before Formato=TEXTO", "nome_campo=A\nini=1\nfim=2\nFormato=TEXTO\n", false, 1, false,
         "escreva Formato=TEXTO antes dos campos"},
        {"a LineStart that is not a number", "Formato=DCSV\nLineStart=x\nnome_campo=A\n", false, 2, false,
         "LineStart=x não é um número, e o assistente usa a linha 2"},
        {"a LineStart of 0", "Formato=DCSV\nLineStart=0\nnome_campo=A\n", false, 2, false, "é menor do que 1"},
        {"a key after a comment sign", "Formato=DCSV\nnome_campo=A\n# nome_campo=B\n", false, 3, false,
         "o assistente lê o valor 'o=B'"},
        {"an unknown key close to a known one", "Formato=DCSV\nnome_campo=A\nnome_camp=B\n", false, 3, false,
         "queria dizer nome_campo=?"},
        {"names equal apart from letter case", "Formato=DCSV\nnome_campo=Nome\nnome_campo=NOME\n", false, 3, false,
         "repete o nome do campo da linha 2"},
        {"no delimiter", "Formato=SpecialCharSeparatedValue\nnome_campo=A\n", false, 1, false, "falta o delimitador"},
        {"no fields", "Formato=DCSV\n", false, 0, false, "não há nenhum campo"},
        {"overlapping positions", "Formato=TEXTO\nnome_campo=A\nini=1\nfim=5\nnome_campo=B\nini=4\nfim=8\n", true, 5,
         true, "sobrepõe-se ao campo 'A' (1-5)"},
        {"a gap between positions", "Formato=TEXTO\nnome_campo=A\nini=1\nfim=5\nnome_campo=B\nini=9\nfim=12\n", true, 5,
         true, "há posições que nenhum campo lê"},
        {"a delimiter ending in a space",
         "Formato=SpecialCharSeparatedValue\nSpecialCharSeparatedValue=| \nnome_campo=A\n", true, 2, true,
         "termina com um espaço"},
        {"a line the wizard ignores", "Formato=DCSV\nclientes do norte\nnome_campo=A\n", true, 2, true,
         "o assistente ignora"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DefinitionsReport r = checkDefinitionsText(c.text);
        // Compared first, and every found problem is printed on a mismatch to show what was
        // reported instead.
        EXPECT_EQ(r.readsAsWritten(), c.readsAsWritten) << problemsOf(r);
        const auto found = std::find_if(r.problems.begin(), r.problems.end(), [&](const DefinitionsProblem& p) {
            // All three must hold for the same problem. A matching text on another line, or with
            // the other severity, does not count.
            return p.line == c.line && p.warning == c.warning && p.text.find(c.says) != std::string::npos;
        });
        EXPECT_NE(found, r.problems.end()) << problemsOf(r);
    }
}

TEST(DefinitionsCheck, CleanFilesHaveNoProblemAndTheirContentIsDescribed) {
    const std::string text =
        "Formato=TEXTO\nLineStart=3\nPreview=1\nnome_campo=Codigo\nini=1\nfim=6\nnome_campo=Nome\nini=7\nfim=36\n";
    const DefinitionsReport r = checkDefinitionsText(text);
    EXPECT_EQ(problemsOf(r), "");
    EXPECT_TRUE(r.readsAsWritten());
    EXPECT_EQ(describeDefinitions(r, "c.inf"),
              "Ficheiro de definições: c.inf\n"
              "Formato: TEXTO (posições fixas)  [linha 1]\n"
              "Linha inicial: 3\n"
              "Pré-visualização: sim\n"
              "Campos: 2\n"
              "  1. 'Codigo'  posições 1-6  [linha 4]\n"
              "  2. 'Nome'  posições 7-36  [linha 7]\n"
              "O assistente lê o ficheiro como está escrito.\n");
    // Lower-case and upper-case keys, a two-character delimiter and a trailing empty line must
    // each give no problem at all.
    for (const char* clean : {"formato=DCSV\nNOME_CAMPO=A\nnome_campo=B\n",
                              "Formato=SpecialCharSeparatedValue\nSpecialCharSeparatedValue=||\nnome_campo=A\n",
                              "Formato=EXCEL\nLineStart=2\nnome_campo=A\n\n"}) {
        SCOPED_TRACE(clean);
        EXPECT_EQ(problemsOf(checkDefinitionsText(clean)), "");
    }
}

// Each text is read twice: once by the check and once by readDefinitionsText plus declareFields.
// The fields, format and positions of both must agree.
TEST(DefinitionsCheck, WhatItReadsIsWhatTheWizardReads) {
    // The fields and positions the check reports are those the definitions
    // phase gives the reading, also for files with problems.
    const std::vector<std::string> texts = {
        "Formato=TEXTO\nnome_campo=A\nini=1\nfim=3\nnome_campo=B\nini=4\nfim=9\n",
        "Formato=TEXTO\nnome_campo=A\nini=1\nx\nnome_campo=B\nini=4\nfim=9\n",
        "Formato=DCSV\n# nome_campo=B\nnome_campo=C\n",
        "nome_campo=A\nFormato=TEXTO\nnome_campo=B\nini=2\nfim=4\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const DefinitionsReport r = checkDefinitionsText(text);
        const Definitions defs = readDefinitionsText(text, ReadingState{});
        const ReadingState& state = defs.state;
        RecordSet rs;
        ReviewList list;
        test::RecordingDialogs dialogs;
        declareFields(defs, defs.fields, rs, list, dialogs);
        // ASSERT ends this case on a count mismatch, so the loop below never indexes past either
        // list.
        ASSERT_EQ(r.fields.size(), rs.FieldCount());
        EXPECT_EQ(r.format, state.DataFormat);
        for (std::size_t k = 0; k < rs.FieldCount(); ++k) {
            EXPECT_EQ(r.fields[k].name, rs.FieldName(k));
            // A position the check could not read stays empty and is not compared.
            if (r.fields[k].first) {
                // FieldPositions rows start at 1, so the field at index k is row k+1. Column 0
                // holds the first position and column 1 the last.
                EXPECT_EQ(*r.fields[k].first, state.FieldPositions[k + 1][0]);
            }
            if (r.fields[k].last) {
                EXPECT_EQ(*r.fields[k].last, state.FieldPositions[k + 1][1]);
            }
        }
    }
}

// A missing file gives exactly one problem naming its path, not an exception, and never reads as
// written.
TEST(DefinitionsCheck, AFileThatCannotBeReadIsOneProblem) {
    test::TempFolder dir;
    const DefinitionsReport r = checkDefinitionsFile(dir.file("none.inf"));
    ASSERT_EQ(r.problems.size(), 1u);
    EXPECT_FALSE(r.readsAsWritten());
    EXPECT_NE(r.problems[0].text.find(dir.file("none.inf")), std::string::npos);
}
