// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingReporter.h"
#include "errors/ErrorReporter.h"
#include "modComDlg/modComDlg.h"

using namespace quarv;
using namespace std::string_literals;

namespace {

// expected is the NUL-separated filter string, and qt holds the same filters as Name (patterns)
// joined by ;;.
struct FilterCase {
    const char* name;
    std::vector<std::string> items;
    std::string expected;
    std::string qt;
};

TEST(MSA_CreateFilterString, Table) {
    // Every non-empty result ends in a double NUL. An odd item count first gets a *.* pattern for
    // its last name, and when no given item is exactly *.* an extra *.* name and pattern pair
    // follows; the padding itself does not count as present, as the lone-name case shows.
    const std::vector<FilterCase> cases = {
        {"a name and *.* give one filter",
         {"Todos os Ficheiros", "*.*"},
         "Todos os Ficheiros\0*.*\0\0"s,
         "Todos os Ficheiros (*)"},
        {"a lone name gets *.* and a second *.* filter",
         {"All Files"},
         "All Files\0*.*\0*.*\0*.*\0\0"s,
         "All Files (*);;*.* (*)"},
        {"an empty list gives nothing", {}, "", ""},
        {"a list without *.* gets the extra pair",
         {"Texto", "*.txt"},
         "Texto\0*.txt\0*.*\0*.*\0\0"s,
         "Texto (*.txt);;*.* (*)"},
        {"the comparison with *.* is exact", {"Todos", "*.* "}, "Todos\0*.* \0*.*\0*.*\0\0"s, "Todos (*);;*.* (*)"},
        {"a three-item list pads the last name",
         {"Texto", "*.txt;*.csv", "Outros"},
         "Texto\0*.txt;*.csv\0Outros\0*.*\0*.*\0*.*\0\0"s,
         "Texto (*.txt *.csv);;Outros (*);;*.* (*)"},
        {"*.* as a name counts as present", {"*.*", "*.inf"}, "*.*\0*.inf\0\0"s, "*.* (*.inf)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string filter = MSA_CreateFilterString(c.items);
        EXPECT_EQ(filter, c.expected);
        // In the qt form, the ; between patterns becomes a space and a *.* pattern shows as *.
        EXPECT_EQ(qtFilterFromFilterString(filter), c.qt);
    }
}

TEST(OpenFileName, PassesTitleFilterAndDefaultFolderAndTrimsTheAnswer) {
    OpenFileDialogRequest seen;
    // The arguments are the initial folder, the title, the filter name, the filter pattern and the
    // dialog to call; the answer loses its surrounding spaces but keeps the inner one.
    const std::string path = OpenFileName("", "Ficheiro com os dados a importar.", "Todos os Ficheiros", "*.*",
                                          [&](const OpenFileDialogRequest& r) -> std::optional<std::string> {
                                              seen = r;
                                              return "  /tmp/dados x.txt  ";
                                          });
    EXPECT_EQ(path, "/tmp/dados x.txt");
    EXPECT_EQ(seen.title, "Ficheiro com os dados a importar.");
    EXPECT_EQ(seen.initialDir, "");
    EXPECT_EQ(seen.initialFile, "");
    EXPECT_EQ(seen.filter, "Todos os Ficheiros (*)");
    EXPECT_EQ(seen.selectedFilter, 0);
}

TEST(OpenFileName, CancelGivesTheEmptyText) {
    // A dialog that returns nothing, as on cancel, gives the empty text.
    EXPECT_EQ(OpenFileName("", "t", "n", "*.*", [](const OpenFileDialogRequest&) { return std::nullopt; }), "");
}

TEST(OpenFileName, MissingDialogIsReportedWithTheComposedMessage) {
    ScopedRecordingReporter rec;
    // An empty OpenFileDialog stands for no dialog at all: the call returns the empty text and
    // reports once.
    EXPECT_EQ(OpenFileName("", "t", "n", "*.*", OpenFileDialog{}), "");
    ASSERT_EQ(rec.calls().size(), 1u);
    EXPECT_EQ(rec.calls()[0].source, "Common Dialogs");
    EXPECT_EQ(rec.calls()[0].module, "modComDlg");
    EXPECT_EQ(rec.calls()[0].procedure, "MSA_GetOpenFileName");
    // rfind at position 0 tests only the prefix, so the description after it may be any text.
    EXPECT_EQ(rec.calls()[0].message.rfind("Error Number = 5 | Description = ", 0), 0u);
}

TEST(MSA_GetOpenFileName, FillsTheAnswerOnlyWhenAFileIsChosen) {
    MSAOF of;
    MSA_GetOpenFileName(of, [](const OpenFileDialogRequest& r) -> std::optional<std::string> {
        EXPECT_EQ(r.filter, "All Files (*);;*.* (*)");  // empty Filter: the "All Files" list
        return "/home/u/dados.csv";
    });
    EXPECT_EQ(of.FullPathReturned, "/home/u/dados.csv");
    EXPECT_EQ(of.FileNameReturned, "dados.csv");
    // FileOffset 8 is the length of /home/u/, where the name starts; FileExtension 14 is 8 plus
    // the six bytes of dados., where csv starts.
    EXPECT_EQ(of.FileOffset, 8);
    EXPECT_EQ(of.FileExtension, 14);

    MSAOF cancelled;
    cancelled.FullPathReturned = "kept";
    MSA_GetOpenFileName(cancelled, [](const OpenFileDialogRequest&) { return std::nullopt; });
    // A cancelled dialog leaves the answer fields as they were.
    EXPECT_EQ(cancelled.FullPathReturned, "kept");
}

}  // namespace
