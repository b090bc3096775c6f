// SPDX-License-Identifier: MIT
// The table of formats: which names it knows, what each checks before reading,
// and a reader that declares its own fields.
#include <gtest/gtest.h>

#include <fstream>

#include "ReadingSupport.h"
#include "definitions/DefinitionsReader.h"
#include "errors/VbError.h"
#include "reading/Formats.h"
#include "reading/ReadingContext.h"

using namespace quarv;

// Lookup matches the whole name exactly. A different case, a space before or after, an empty name
// or an unknown name all give nullptr. A name that is found comes back with exactly the text asked
// for.
TEST(Formats, NamesAreComparedExactly) {
    const FormatTable table;
    struct Case {
        const char* name;
        bool known;
    };
    const std::vector<Case> cases = {
        {"TEXTO", true},   {"DCSV", true},   {"SpecialCharSeparatedValue", true},
        {"EXCEL", true},   {"texto", false}, {"DCSV ", false},
        {" EXCEL", false}, {"", false},      {"CSV", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.name + "'");
        const Format* f = table.find(c.name);
        ASSERT_EQ(f != nullptr, c.known);
        if (f) {
            EXPECT_EQ(f->name, c.name);
        }
    }
    // The text formats come with their readers; workbooks need one installed.
    EXPECT_NE(table.find("TEXTO")->reader, nullptr);
    EXPECT_NE(table.find("DCSV")->reader, nullptr);
    EXPECT_NE(table.find("SpecialCharSeparatedValue")->reader, nullptr);
    // Until setReader installs one, EXCEL has no reader; Run_Lista then reports kNoWorkbookReader,
    // as ReadingTest shows.
    EXPECT_EQ(table.find("EXCEL")->reader, nullptr);
}

// check returns an empty message when the definitions are enough, and otherwise the message for
// what is missing. For SpecialCharSeparatedValue a delimiter of only spaces counts as missing,
// while " | " is accepted.
TEST(Formats, EachChecksTheDefinitionsItNeeds) {
    struct Case {
        const char* format;
        std::string delimiter;
        std::vector<std::string> fields;
        std::string_view message;
    };
    const std::vector<std::string> one = {"A"};
    const std::vector<Case> cases = {
        {"TEXTO", "", one, {}},
        {"TEXTO", "", {}, msg::NoFields},
        {"DCSV", "", one, {}},
        {"DCSV", "", {}, msg::NoFields},
        {"EXCEL", "", one, {}},
        {"EXCEL", "", {}, msg::NoFields},
        {"SpecialCharSeparatedValue", "|", one, {}},
        // The delimiter is asked for before the fields.
        {"SpecialCharSeparatedValue", "", {}, msg::NoDelimiter},
        {"SpecialCharSeparatedValue", "   ", one, msg::NoDelimiter},
        {"SpecialCharSeparatedValue", " | ", {}, msg::NoFields},
    };
    const FormatTable table;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " '" + c.delimiter + "' " + std::to_string(c.fields.size()));
        Definitions defs;
        defs.state.DataFormat = c.format;
        defs.state.Delimiter = c.delimiter;
        defs.fields = c.fields;
        // An empty string_view in the case table compares equal to the empty message that check
        // returns on success.
        EXPECT_EQ(table.find(c.format)->check(defs), c.message);
    }
}

// setReader replaces the reader of a format the table already knows. An unknown name throws
// VbError with vberr::InvalidArgument and adds no entry.
TEST(Formats, AReaderIsInstalledOnlyForAFormatOfTheTable) {
    FormatTable table;
    const auto reader = std::make_shared<test::FunctionReader>([](ReadingContext&) {});
    table.setReader("EXCEL", reader);
    EXPECT_EQ(table.find("EXCEL")->reader, reader);
    try {
        table.setReader("XLS", reader);
        ADD_FAILURE() << "no error";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), vberr::InvalidArgument);
    }
    EXPECT_EQ(table.find("XLS"), nullptr);
}

namespace {

// Takes the field names from the first line of the data file (";" between
// them) and stores that line's names as the one record.
class HeaderRowReader : public FormatReader {
public:
    // Splits the data file's first line on ';'. On the last piece find returns npos, and substr
    // clamps npos - from to the rest of the line, so "A;B;a" gives three names. An empty or
    // unreadable file gives one empty name.
    std::vector<std::string> declareFields(const Definitions&, const std::string& dataPath) const override {
        std::ifstream in(dataPath);
        std::string line;
        std::getline(in, line);
        std::vector<std::string> names;
        for (std::size_t from = 0;;) {
            const std::size_t at = line.find(';', from);
            names.push_back(line.substr(from, at - from));
            if (at == std::string::npos) return names;
            from = at + 1;
        }
    }
    // Stores the declared names themselves as the one record. storeField takes a 1-based field
    // number while FieldName takes a 0-based index, hence k - 1.
    void read(ReadingContext& ctx) const override {
        ctx.recordSet().Open();
        ctx.beginRecord();
        ctx.storeFirstField(ctx.recordSet().FieldName(0));
        for (std::int32_t k = 2; k <= ctx.fieldCount(); ++k)
            ctx.storeField(k, ctx.recordSet().FieldName(static_cast<std::size_t>(k) - 1));
        ctx.endRecord();
    }
};

struct HeaderReading {
    ListaOutcome outcome;
    std::shared_ptr<RecordSet> rs;
    std::vector<std::string> columns;
    std::vector<std::string> shown;
};

// Writes both files to a temporary folder and installs HeaderRowReader as the EXCEL reader;
// setReader returns the table, so the call chains. It then runs Run_Lista from start line "1" and
// collects the list's column names and the dialog texts.
HeaderReading readWithHeader(const std::string& definitions, const std::string& data) {
    test::TempFolder dir;
    test::RecordingDialogs dialogs;
    const ReadingServices services{.dialogs = dialogs,
                                   .formats = FormatTable().setReader("EXCEL", std::make_shared<HeaderRowReader>())};
    ReadingState state;
    ReviewList list;
    HeaderReading r;
    r.outcome =
        Run_Lista(state, dir.write("d.inf", definitions), "d.inf", dir.write("d.txt", data), "1", services, r.rs, list);
    for (std::size_t k = 0; k < list.columnCount(); ++k) r.columns.push_back(list.columnName(k));
    r.shown = dialogs.texts();
    return r;
}

}  // namespace

// The three names the reader declares replace the single "Ignorado" from the definitions file, and
// no dialog is shown.
TEST(Formats, AReaderMayDeclareFieldsOtherThanTheDefinitions) {
    const HeaderReading r = readWithHeader("Formato=EXCEL\nnome_campo=Ignorado\n", "Codigo;Nome;Valor\n");
    EXPECT_EQ(r.outcome, ListaOutcome::Read);
    ASSERT_EQ(r.rs->FieldCount(), 3u);
    EXPECT_EQ(r.columns, (std::vector<std::string>{"Codigo", "Nome", "Valor"}));
    ASSERT_EQ(r.rs->RecordCount(), 1u);
    EXPECT_EQ(test::rowText(*r.rs, 0), "Codigo|Nome|Valor");
    EXPECT_TRUE(r.shown.empty());

    // A name the reader declares twice is the duplicate message, as in a definitions file.
    const HeaderReading twice = readWithHeader("Formato=EXCEL\nnome_campo=Ignorado\n", "A;B;a\n");
    // "a" matches "A" without regard to case, as "Nome"/"NOME" does in ReadingTest. The reading
    // ends with the duplicate message, and the list keeps only the columns before the repeat.
    EXPECT_EQ(twice.outcome, ListaOutcome::Message);
    EXPECT_EQ(twice.shown, std::vector<std::string>{duplicateFieldsMessage("d.inf")});
    EXPECT_EQ(twice.columns, (std::vector<std::string>{"A", "B"}));
}
