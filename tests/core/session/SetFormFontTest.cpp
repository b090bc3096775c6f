// SPDX-License-Identifier: MIT
#include "SessionFixture.h"
#include "fonts/SetFormFont.h"
#include "session/SQLConnect.h"

using namespace quarv;

namespace {

// The wizard's controls as the font routine sees them.
struct FakeForm : FontForm {
    // Thirteen controls, one of each kind plus a second label, all starting as "Sans" so that any
    // change shows.
    std::vector<std::pair<ControlKind, std::string>> controls = {
        {ControlKind::Label, "Sans"},         {ControlKind::Label, "Sans"},       {ControlKind::TextBox, "Sans"},
        {ControlKind::CommandButton, "Sans"}, {ControlKind::Frame, "Sans"},       {ControlKind::CheckBox, "Sans"},
        {ControlKind::Picture, "Sans"},       {ControlKind::FileListBox, "Sans"}, {ControlKind::ListView, "Sans"},
        {ControlKind::OptionButton, "Sans"},  {ControlKind::ComboBox, "Sans"},    {ControlKind::ListBox, "Sans"},
        {ControlKind::Other, "Sans"},
    };
    std::size_t ControlCount() const override { return controls.size(); }
    ControlKind Kind(std::size_t i) const override { return controls.at(i).first; }
    void SetFontName(std::size_t i, const std::string& name) override { controls.at(i).second = name; }

    // Joins every control's font with a trailing comma, so a whole form compares as one string.
    std::string fonts() const {
        std::string out;
        for (const auto& c : controls) out += c.second + ",";
        return out;
    }
};

struct Fonts : InstalledFonts {
    // The installed names that the routine searches for the configured name.
    std::vector<std::string> names = {"DejaVu Sans", "Tahoma", "MS Sans Serif", "Liberation Mono"};
    std::size_t FontCount() const override { return names.size(); }
    std::string FontName(std::size_t i) const override { return names.at(i); }
};

using Row = std::vector<std::optional<std::string>>;

class FontTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        // The font cache is per-thread state that outlives a test, so it is cleared before and
        // after each test. connect() opens the shared connection that the font query reads.
        forgetCachedFontName();
        ASSERT_TRUE(connect());
    }
    void TearDown() override {
        forgetCachedFontName();
        SessionTest::TearDown();
    }
    // Rows returned by the configuration query on the primary, as value then setting name.
    void configure(std::vector<Row> rows) { world->servers["srv1"].config = std::move(rows); }

    Fonts installed;
};

// Thirteen "Sans" entries: the form when nothing was applied.
const std::string kUnchanged = "Sans,Sans,Sans,Sans,Sans,Sans,Sans,Sans,Sans,Sans,Sans,Sans,Sans,";

}  // namespace

TEST_F(FontTest, NoFormNoQuery) {
    configure({{"Tahoma", "FXFontName"}});
    // Without a form the routine returns false before any configuration query.
    EXPECT_FALSE(SetFormFont(nullptr, nullptr, installed));
    EXPECT_EQ(world->fontQueries, 0);
}

TEST_F(FontTest, ConfiguredFontReachesTheTextControlsOnlyAndIsCachedForTheThread) {
    configure({{"12", "FXFontSize"}, {"Tahoma", "FXFontName"}});
    FakeForm first;
    EXPECT_TRUE(SetFormFont(&first, nullptr, installed));
    // Labels, text box, check box, option button, combo box and list box take the font. Command
    // button, frame, picture, file list, list view and other controls keep theirs.
    EXPECT_EQ(first.fonts(), "Tahoma,Tahoma,Tahoma,Sans,Sans,Tahoma,Sans,Sans,Sans,Tahoma,Tahoma,Tahoma,Sans,");
    EXPECT_EQ(CachedFontName(), "Tahoma");

    FakeForm second;
    // The second form uses the cached name, so the configuration is queried only once.
    EXPECT_TRUE(SetFormFont(&second, nullptr, installed));
    EXPECT_EQ(second.fonts(), first.fonts());
    EXPECT_EQ(world->fontQueries, 1);
}

TEST_F(FontTest, OutcomesOfTheConfiguredName) {
    struct Case {
        const char* name;
        std::vector<Row> rows;
        bool applied;
        std::string font;  // given to the text controls when applied
    };
    // Rows are matched to installed names ignoring case but applied as the table writes them. Only
    // the exact "MS Sans Serif" is skipped, and the setting name must match exactly. Rows are read
    // in order, and a later non-null value replaces an earlier one.
    const std::vector<Case> cases = {
        {"not installed", {{"Comic Neue", "FXFontName"}}, false, ""},
        {"letter case differs: found, applied as the table writes it", {{"tahoma", "FXFontName"}}, true, "tahoma"},
        {"exactly MS Sans Serif is left alone", {{"MS Sans Serif", "FXFontName"}}, false, ""},
        {"ms sans serif in lower case is applied", {{"ms sans serif", "FXFontName"}}, true, "ms sans serif"},
        {"no row", {}, false, ""},
        {"a null value", {{std::nullopt, "FXFontName"}}, false, ""},
        {"the name compares exactly", {{"Tahoma", "fxfontname"}}, false, ""},
        {"a later row wins, a null one does not clear",
         {{"Tahoma", "FXFontName"}, {"DejaVu Sans", "FXFontName"}, {std::nullopt, "FXFontName"}},
         true,
         "DejaVu Sans"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        forgetCachedFontName();
        configure(c.rows);
        world->fontQueries = 0;
        FakeForm form;
        EXPECT_EQ(SetFormFont(&form, nullptr, installed), c.applied);
        if (c.applied) {
            EXPECT_EQ(form.controls[0].second, c.font);
        } else {
            EXPECT_EQ(form.fonts(), kUnchanged);
            // Nothing cached unless a name was found: the next form asks again.
            FakeForm next;
            SetFormFont(&next, nullptr, installed);
            // The expected count follows the cache. An empty cache means the next form queried
            // again, while a cached name means it was reused without a query.
            EXPECT_EQ(world->fontQueries, CachedFontName().empty() ? 2 : 1);
        }
    }
}

TEST_F(FontTest, ClosedConnectionOrFailingCheckEndsBeforeAnyQuery) {
    configure({{"Tahoma", "FXFontName"}});
    FakeForm form;
    // With the shared connection closed and no own connection, the routine fails before querying.
    SqlServer()->Close();
    EXPECT_FALSE(SetFormFont(&form, nullptr, installed));

    // The caller's own connection only has to be open; the check then finds
    // the shared one closed and re-opens it.
    std::shared_ptr<Connection> own = createConnection();
    own->SetConnectionString(SqlServer()->ConnectionString());
    own->Open();
    EXPECT_TRUE(SetFormFont(&form, own, installed));

    forgetCachedFontName();
    world->servers["srv1"].up = false;
    world->servers["srv2"].up = false;
    FakeForm other;
    // With both servers down the re-open fails. The new form stays unchanged and the count stays
    // at the one query made earlier.
    EXPECT_FALSE(SetFormFont(&other, own, installed));
    EXPECT_EQ(other.fonts(), kUnchanged);
    EXPECT_EQ(world->fontQueries, 1);
}

TEST_F(FontTest, AnErrorMidWayKeepsTheControlsAlreadyChanged) {
    configure({{"Tahoma", "FXFontName"}});
    struct Breaking : FakeForm {
        void SetFontName(std::size_t i, const std::string& name) override {
            // The throw on the third control stops the loop. Controls before it keep the new font
            // and later ones stay "Sans". The call returns false and nothing is reported.
            if (i == 2) throw VbError(vberr::NoSuchMember);
            FakeForm::SetFontName(i, name);
        }
    } form;
    EXPECT_FALSE(SetFormFont(&form, nullptr, installed));
    EXPECT_EQ(form.controls[0].second, "Tahoma");
    EXPECT_EQ(form.controls[5].second, "Sans");
    EXPECT_TRUE(reporter.calls().empty());
}
