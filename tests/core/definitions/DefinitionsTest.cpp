// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "definitions/DefinitionsReader.h"
#include "errors/VbError.h"
#include "reading/ReadingDriver.h"
#include "reading/RecordSet.h"
#include "reading/ReviewList.h"

using namespace quarv;

// The key is found anywhere in the line and in any letter case. The value is then taken from a
// fixed character offset from the start of the line, as many characters as "Formato=" has (8), not
// from where the key was found. In the last case, skipping 8 characters of
// "SpecialCharSeparatedValue=Formato=x" leaves "harSeparatedValue=Formato=x".
TEST(Definitions, MatchingRule) {
    struct Case {
        const char* line;
        std::string_view key;
        // Empty when the key is not found, for example with a space before '=' or on an empty
        // line.
        std::optional<std::string_view> value;
    };
    const std::vector<Case> cases = {
        {"Formato=TEXTO", defkey::Formato, "TEXTO"},
        {"formato=TEXTO", defkey::Formato, "TEXTO"},
        {"FORMATO=DCSV", defkey::Formato, "DCSV"},
        {"  Formato=TEXTO", defkey::Formato, "o=TEXTO"},  // found, but the value is cut at N characters
        {"Formato=TEXTO ", defkey::Formato, "TEXTO "},    // not trimmed
        {"Formato = TEXTO", defkey::Formato, std::nullopt},
        {"nome_campo= Nome", defkey::NomeCampo, " Nome"},
        {"nome_campo=", defkey::NomeCampo, ""},
        {"ÇÇnome_campo=Xyz", defkey::NomeCampo, "o=Xyz"},  // characters, not bytes, are skipped
        {"LineStart=2", defkey::Preview0, std::nullopt},
        {"ini=", defkey::Ini, ""},
        {"", defkey::Ini, std::nullopt},
        {"SpecialCharSeparatedValue=||", defkey::SpecialChar, "||"},
        // "Formato=" also occurs inside this line: the key is found anywhere.
        {"SpecialCharSeparatedValue=Formato=x", defkey::Formato, "harSeparatedValue=Formato=x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " / " + std::string(c.key));
        EXPECT_EQ(matchKey(c.line, c.key), c.value);
    }
}

// The expected text is in UTF-8 byte escapes. The literal is split after an escape so the
// following letters are not read as more hex digits. The file name is in doubled single quotes and
// the line breaks are \n\r pairs.
TEST(Definitions, DuplicateMessageText) {
    EXPECT_EQ(duplicateFieldsMessage("clientes.inf"),
              "Erro nas defini\xC3\xA7\xC3\xB5"
              "es de importa\xC3\xA7\xC3\xA3o.\n\r\n\rO ficheiro ''clientes.inf'' "
              "cont\xC3\xA9m defini\xC3\xA7\xC3\xB5"
              "es de campos em duplicado.");
}

// LineStart keeps the last value that reads as a number; text, a bare key and a missing key leave
// it unset. Surrounding spaces are allowed and halves round to even: 2.5 gives 2. For Preview the
// later setting wins, even when both settings are on one line.
TEST(Definitions, StepPresets) {
    struct Case {
        const char* name;
        std::string file;
        std::optional<std::string> lineStart;
        std::optional<bool> preview;
    };
    const std::vector<Case> cases = {
        {"spaces around the number", "LineStart= 7\r\n", "7", std::nullopt},
        {"not a number is ignored", "LineStart=abc\r\n", std::nullopt, std::nullopt},
        {"bare key is ignored", "LineStart=\r\n", std::nullopt, std::nullopt},
        {"the last numeric value counts", "LineStart=3\nLineStart=x\nLineStart=5\n", "5", std::nullopt},
        {"halves round to even", "LineStart=2.5\n", "2", std::nullopt},
        {"lower case key", "linestart=4", "4", std::nullopt},
        {"Preview=0 then Preview=1", "Preview=0\nPreview=1\n", std::nullopt, true},
        {"Preview=1 then Preview=0", "Preview=1\nPreview=0\n", std::nullopt, false},
        {"both on one line", "Preview=0 Preview=1\n", std::nullopt, true},
        {"no presets", "Formato=TEXTO\nnome_campo=A\n", std::nullopt, std::nullopt},
    };
    // One folder serves all cases: d.inf is rewritten for each one, and each case starts from
    // fresh presets.
    test::TempFolder dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StepPresets p;
        readStepPresets(dir.write("d.inf", c.file), p);
        EXPECT_EQ(p.LineStart, c.lineStart);
        EXPECT_EQ(p.Preview, c.preview);
    }
}

TEST(Definitions, StepPresetsOverflowRaisesAfterWhatWasRead) {
    test::TempFolder dir;
    StepPresets p;
    const std::string path = dir.write("d.inf", "Preview=0\nLineStart=3000000000\nPreview=1\n");
    try {
        readStepPresets(path, p);
        FAIL() << "no error";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), vberr::Overflow);
    }
    EXPECT_EQ(p.Preview, false);  // the lines before the error were applied
    // A missing file raises a VbError instead of leaving the presets unchanged silently.
    EXPECT_THROW(readStepPresets(dir.file("missing.inf"), p), VbError);
}

namespace {

// Field names come from the record set and column names from the review list. error stays 0 and
// description stays empty when the phase raises nothing.
struct PhaseResult {
    ReadingState state;
    std::vector<std::string> fields;
    std::vector<std::string> columns;
    std::vector<std::string> messages;
    std::vector<test::Shown> boxes;
    std::int32_t error = 0;
    std::string description;
};

// Runs readDefinitions and then declareFields on one file, catching a VbError from either. The
// record set, list and dialogs outlive the throw, so fields, columns and questions declared before
// an error are still collected.
PhaseResult runPhase(const std::string& file, ReadingState state = {}) {
    test::TempFolder dir;
    PhaseResult r;
    auto rs = std::make_shared<RecordSet>();
    ReviewList list;
    // Binding the list to the record set lets each test check that the columns follow the declared
    // fields.
    list.bind(rs);
    test::RecordingDialogs dialogs;
    try {
        const Definitions defs = readDefinitions(dir.write("d.inf", file), state);
        // Reached only if readDefinitions returns. If it throws, r.state is the state that was
        // passed in.
        state = defs.state;
        declareFields(defs, defs.fields, *rs, list, dialogs);
    } catch (const VbError& e) {
        r.error = e.number();
        r.description = e.description();
    }
    r.state = state;
    for (std::size_t k = 0; k < rs->FieldCount(); ++k) r.fields.push_back(rs->FieldName(k));
    for (std::size_t k = 0; k < list.columnCount(); ++k) r.columns.push_back(list.columnName(k));
    r.messages = dialogs.texts();
    r.boxes = dialogs.shown;
    return r;
}

// The text of each question box the phase shows about a definitions error.
const std::string kErr(msg::DataDefinitionsError);

}  // namespace

// CRLF line endings. Fields fill FieldPositions rows 1 to 3 in file order, each as {ini, fim}.
TEST(Definitions, FixedPositionDefinition) {
    const auto r = runPhase(
        "Formato=TEXTO\r\nLineStart=2\r\nPreview=1\r\nnome_campo=Codigo\r\nini=1\r\nfim=6\r\n"
        "nome_campo=Nome\r\nini=7\r\nfim=36\r\nnome_campo=Valor\r\nini=37\r\nfim=46\r\n");
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.state.DataFormat, "TEXTO");
    EXPECT_EQ(r.fields, (std::vector<std::string>{"Codigo", "Nome", "Valor"}));
    EXPECT_EQ(r.columns, r.fields);
    EXPECT_EQ(r.state.FieldPositions[1], (std::array<std::int32_t, 2>{1, 6}));
    EXPECT_EQ(r.state.FieldPositions[2], (std::array<std::int32_t, 2>{7, 36}));
    EXPECT_EQ(r.state.FieldPositions[3], (std::array<std::int32_t, 2>{37, 46}));
    EXPECT_TRUE(r.messages.empty());
}

// Each case starts from a default state. positions1 {0, 0} means row 1 was not written or was
// written with zeros.
TEST(Definitions, PhaseEdgeCases) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> fields;
        std::vector<std::string> messages;
        std::int32_t error;
        std::array<std::int32_t, 2> positions1;  // FieldPositions row 1 afterwards
        std::string dataFormat;
    };
    // In "position beyond 32 bits", ini=1 is stored before fim= overflows, which leaves {1, 0}. In
    // "two spaces before Formato=", the fixed-offset rule of matchKey makes the format "o=TEXTO".
    const std::vector<Case> cases = {
        {"lower-case key selects the format",
         "formato=TEXTO\nnome_campo=A\nini=2\nfim=3\n",
         {"A"},
         {},
         0,
         {2, 3},
         "TEXTO"},
        {"field name keeps its leading space", "Formato=DCSV\nnome_campo= Nome\n", {" Nome"}, {}, 0, {0, 0}, "DCSV"},
        {"Formato after the fields: positions are not read",
         "nome_campo=A\nini=5\nfim=9\nFormato=TEXTO\n",
         {"A"},
         {},
         0,
         {0, 0},
         "TEXTO"},
        {"free text before ini=: two messages and fim= ignored",
         "Formato=TEXTO\nnome_campo=A\nfree text\nini=4\nfim=8\n",
         {"A"},
         {kErr, kErr},
         0,
         {0, 0},
         "TEXTO"},
        {"bare ini= keeps the position without a message",
         "Formato=TEXTO\nnome_campo=A\nini=\nfim=8\n",
         {"A"},
         {},
         0,
         {0, 8},
         "TEXTO"},
        {"duplicate names end the phase, earlier columns stay",
         "Formato=DCSV\nnome_campo=A\nnome_campo=B\nnome_campo=a\nnome_campo=C\n",
         {"A", "B"},
         {},
         vberr::FieldExists,
         {0, 0},
         "DCSV"},
        {"a duplicate ends the phase: a Formato= after it is not read",
         "Formato=DCSV\nnome_campo=A\nnome_campo=a\nFormato=EXCEL\n",
         {"A"},
         {},
         vberr::FieldExists,
         {0, 0},
         "DCSV"},
        {"a question before a duplicate is asked, none after it",
         "Formato=TEXTO\nnome_campo=A\nini=1\nx\nnome_campo=a\nini=2\ny\n",
         {"A"},
         {kErr},
         vberr::FieldExists,
         {1, 0},
         "TEXTO"},
        {"non-numeric position",
         "Formato=TEXTO\nnome_campo=A\nini=x\nfim=2\n",
         {"A"},
         {},
         vberr::TypeMismatch,
         {0, 0},
         "TEXTO"},
        {"position beyond 32 bits",
         "Formato=TEXTO\nnome_campo=A\nini=1\nfim=99999999999\n",
         {"A"},
         {},
         vberr::Overflow,
         {1, 0},
         "TEXTO"},
        {"end of file where fim= is expected",
         "Formato=TEXTO\nnome_campo=A\nini=1",
         {"A"},
         {},
         vberr::InputPastEnd,
         {1, 0},
         "TEXTO"},
        {"the last Formato counts", "Formato=DCSV\nFormato=EXCEL\nnome_campo=A\n", {"A"}, {}, 0, {0, 0}, "EXCEL"},
        {"no fields at all", "Formato=DCSV\n", {}, {}, 0, {0, 0}, "DCSV"},
        {"two spaces before Formato=", "  Formato=TEXTO\n", {}, {}, 0, {0, 0}, "o=TEXTO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = runPhase(c.file);
        EXPECT_EQ(r.fields, c.fields);
        EXPECT_EQ(r.columns, c.fields);
        EXPECT_EQ(r.messages, c.messages);
        EXPECT_EQ(r.error, c.error);
        // Only the first field's row is compared.
        EXPECT_EQ(r.state.FieldPositions[1], c.positions1);
        EXPECT_EQ(r.state.DataFormat, c.dataFormat);
    }
}

TEST(Definitions, ErrorsNameTheLineOrTheFieldToFix) {
    struct Case {
        const char* name;
        std::string file;
        std::int32_t number;
        std::string description;
    };
    const std::vector<Case> cases = {
        {"non-numeric first position", "Formato=TEXTO\nnome_campo=A\nini=x\nfim=2\n", vberr::TypeMismatch,
         "Type mismatch: line 3 of the definitions file"},
        {"last position beyond 32 bits", "Formato=TEXTO\r\n\r\nnome_campo=A\r\nini=1\r\nfim=99999999999\r\n",
         vberr::Overflow, "Overflow: line 5 of the definitions file"},
        {"end of file where ini= is expected", "Formato=TEXTO\nnome_campo=Nome\n", vberr::InputPastEnd,
         "Input past end of file: the definitions file ends where the positions of the field 'Nome' are expected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = runPhase(c.file);
        EXPECT_EQ(r.error, c.number);
        EXPECT_EQ(r.description, c.description);
    }
    // The step-2 presets name the line of a start line beyond 32 bits.
    test::TempFolder dir;
    // The presets reader names the line of the overflowing LineStart in the same way as the
    // definitions phase.
    StepPresets p;
    try {
        readStepPresets(dir.write("d.inf", "Preview=1\nLineStart=3000000000\n"), p);
        ADD_FAILURE() << "no error";
    } catch (const VbError& e) {
        EXPECT_EQ(e.description(), "Overflow: line 2 of the definitions file");
    }
}

// A free-text line where fim= is expected shows one Yes/No question with the definitions-error
// text and an empty title.
TEST(Definitions, AMissingPositionLineAsksAQuestionWithTheDefaultCaption) {
    const auto r = runPhase("Formato=TEXTO\nnome_campo=A\nini=1\nfree text\n");
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0].text, msg::DataDefinitionsError);
    EXPECT_EQ(r.boxes[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(r.boxes[0].icon, MsgIcon::Question);
    EXPECT_EQ(r.boxes[0].title, "");
    EXPECT_EQ(r.state.FieldPositions[1], (std::array<std::int32_t, 2>{1, 0}));  // the last position stays
}

// The state returned by the first run is passed to the second. The format and delimiter survive a
// file that does not set them, while the field list is replaced.
TEST(Definitions, StatePersistsBetweenReadings) {
    ReadingState state;
    state =
        runPhase("Formato=SpecialCharSeparatedValue\nSpecialCharSeparatedValue=||\nnome_campo=A\nnome_campo=B\n", state)
            .state;
    // A second file without Formato= or a delimiter keeps the earlier ones; the fields are its own.
    const auto r = runPhase("nome_campo=X\n", state);
    EXPECT_EQ(r.state.DataFormat, "SpecialCharSeparatedValue");
    EXPECT_EQ(r.state.Delimiter, "||");
    EXPECT_EQ(r.fields, std::vector<std::string>{"X"});
}

TEST(Definitions, A256thFixedFieldIsAnErrorWhenItsPositionIsStored) {
    std::string file = "Formato=TEXTO\n";
    for (int k = 1; k <= 256; ++k)
        file += "nome_campo=F" + std::to_string(k) + "\nini=" + std::to_string(k) + "\nfim=" + std::to_string(k) + "\n";
    const auto r = runPhase(file);
    EXPECT_EQ(r.error, vberr::SubscriptOutOfRange);
    EXPECT_EQ(r.description,
              "Subscript out of range: line 768 of the definitions file (a fixed-position definition "
              "holds at most 255 fields)");
    EXPECT_EQ(r.fields.size(), 256u);
    EXPECT_EQ(r.state.FieldPositions[255], (std::array<std::int32_t, 2>{255, 255}));
}
