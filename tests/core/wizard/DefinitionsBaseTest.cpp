// SPDX-License-Identifier: MIT
// Where relative definitions folders are created: the host's base, the
// environment's, the library's own folder where it can hold, else the user's
// data folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>

#include "FakeView.h"
#include "RecordingReporter.h"
#include "ScopedEnv.h"
#include "TempFolder.h"
#include "errors/ErrorReporter.h"
#include "wizard/DefinitionsFolder.h"
#include "wizard/WizardController.h"

using namespace quarv;
using quarv::test::FakeView;
using quarv::test::ScopedEnv;
using quarv::test::TempFolder;

namespace {

namespace fs = std::filesystem;

}  // namespace

TEST(DefinitionsBase, TheFirstRuleThatHoldsChoosesTheBase) {
    struct Case {
        const char* name;
        BaseFolderChoice choice;
        std::string expected;
    };
    const std::string app = "/opt/contabil/lib";
    // Each choice lists the host base, the environment value, the library folder, whether the user
    // may write there, XDG_DATA_HOME and HOME. A relative value counts as absent, and a system
    // library folder is refused even when writable. System folders are matched by whole path
    // parts, so /usrlocal/app is kept.
    const std::vector<Case> cases = {
        {"the host's base before everything", {"/srv/defs", "/env/defs", app, true, "/x", "/home/u"}, "/srv/defs"},
        {"then the environment's", {"", "/env/defs", app, true, "/x", "/home/u"}, "/env/defs"},
        {"a relative environment value is ignored", {"", "defs", app, true, "", "/home/u"}, app},
        {"the library's folder in a host application's folder", {"", "", app, true, "/x", "/home/u"}, app},
        {"not when the user may not write there", {"", "", app, false, "/x/data", "/home/u"}, "/x/data/quarv"},
        // Run as root, the system's library folder is writable: still not used.
        {"never a system library folder",
         {"", "", "/usr/lib/x86_64-linux-gnu", true, "", "/root"},
         "/root/.local/share/quarv"},
        {"nor /lib", {"", "", "/lib64", true, "", "/root"}, "/root/.local/share/quarv"},
        {"a folder that only starts like a system one", {"", "", "/usrlocal/app", true, "", "/h"}, "/usrlocal/app"},
        {"XDG_DATA_HOME relative is ignored", {"", "", app, false, "rel", "/home/u"}, "/home/u/.local/share/quarv"},
        {"no XDG_DATA_HOME", {"", "", app, false, "", "/home/u"}, "/home/u/.local/share/quarv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chooseDefinitionsBase(c.choice), c.expected);
    }
}

TEST(DefinitionsBase, TheProcessEnvironmentAndTheLibraryFolderDecide) {
    TempFolder temp;
    // XDG_DATA_HOME points into the temp folder throughout, so the data-folder fallback lands at
    // temp/data/quarv.
    ScopedEnv xdg("XDG_DATA_HOME", temp.file("data"));
    {
        ScopedEnv base(kDefinitionsBaseVariable, temp.file("admin"));
        // The base variable wins over the library folder, and a host base given as the first
        // argument wins over both.
        EXPECT_EQ(definitionsBaseFor("", "/usr/lib"), temp.file("admin"));
        EXPECT_EQ(definitionsBaseFor(temp.file("host"), "/usr/lib"), temp.file("host"));
    }
    ScopedEnv noBase(kDefinitionsBaseVariable, std::nullopt);
    // The temp folder exists and is writable, so it is returned as the library's own folder;
    // /usr/lib is a system folder and falls through to XDG_DATA_HOME plus /quarv.
    EXPECT_EQ(definitionsBaseFor("", temp.path()), temp.path());  // writable: the library's own folder
    EXPECT_EQ(definitionsBaseFor("", "/usr/lib"), temp.file("data") + "/quarv");
    {
        ScopedEnv home("HOME", temp.file("home"));
        ScopedEnv noXdg("XDG_DATA_HOME", std::nullopt);
        // Without XDG_DATA_HOME the fallback is HOME followed by /.local/share/quarv.
        EXPECT_EQ(definitionsBaseFor("", "/usr/lib"), temp.file("home") + "/.local/share/quarv");
        // A library folder that does not exist cannot be written to.
        EXPECT_EQ(definitionsBaseFor("", temp.file("gone")), temp.file("home") + "/.local/share/quarv");
    }
}

TEST(DefinitionsBase, LoadCreatesTheMissingBaseOfARelativeFolder) {
    TempFolder temp;
    ScopedRecordingReporter reports;
    FakeView view;
    // Neither data nor data/quarv exists yet, so Form_Load must make the base and then the
    // relative definicoes folder inside it, reporting nothing.
    const std::string base = temp.file("data/quarv");
    // The fifth Setup field is the base that a relative definitions folder is resolved against.
    WizardController wizard(view, WizardController::Setup{nullptr, 0, "Clientes", "definicoes", base});
    wizard.Form_Load();
    EXPECT_TRUE(reports.calls().empty());
    EXPECT_TRUE(fs::is_directory(base + "/definicoes"));
    EXPECT_EQ(wizard.definitionsPath("a.inf"), base + "/definicoes/a.inf");

    // An absolute folder is used as it is: no base is made for it.
    const std::string other = temp.file("other/quarv");
    FakeView view2;
    // temp.path() is absolute, so the base other/quarv is never needed and must stay uncreated.
    WizardController absolute(view2, WizardController::Setup{nullptr, 0, "Clientes", temp.path(), other});
    absolute.Form_Load();
    EXPECT_TRUE(reports.calls().empty());
    EXPECT_FALSE(fs::exists(other));
}
