// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QWidget>
#include <map>

#include "FakeConnection.h"
#include "QtFontForm.h"
#include "QtTestSupport.h"
#include "RecordingReporter.h"
#include "TempFolder.h"
#include "fonts/SetFormFont.h"
#include "modEncriptSerial/modEncriptSerial.h"
#include "quarv/General.h"
#include "session/Session.h"

using namespace quarv;

namespace {

struct FixedKey : MachineKeySource {
    // Returns 77 for any volume, so scrambled passwords do not depend on a real disk.
    std::uint32_t VolumeSerial(const std::string&) override { return 77; }
};

std::vector<QWidget*> openWizards() {
    std::vector<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("frmWizard") && w->isVisible()) out.push_back(w);
    }
    return out;
}

void closeWizards() {
    for (QWidget* w : openWizards()) {
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        delete w;
    }
}

// The session the wizards read their font from: one scripted server whose
// tbConfig names `font` for module 3.
class WizardFont : public ::testing::Test {
protected:
    WizardFont() : key_(std::make_shared<FixedKey>()) {}

    // The session and the cached font name are reset before each test, so the fontQueries counts
    // start fresh. The fake factory is installed last, so connections reach the scripted world.
    void SetUp() override {
        test::qtApp();
        world = std::make_shared<fake::World>();
        // Logins for both the user and the app account, matching the two scrambled pairs passed to
        // SQLConnect.
        world->servers["srv1"].logins = {{"ana", "pw"}, {"app", "apppw"}};
        resetSession();
        forgetCachedFontName();
        setConnectionFactory(std::make_shared<fake::Factory>(world));
    }
    // Wizards are closed before the session is reset. The factory is cleared so later tests cannot
    // reach this world.
    void TearDown() override {
        closeWizards();
        resetSession();
        forgetCachedFontName();
        setConnectionFactory(nullptr);
    }

    // Maps each control's objectName to its font family. Unnamed widgets are skipped, and a
    // repeated name keeps the last widget seen.
    std::map<std::string, std::string> fontsByControl(QWidget& form) {
        std::map<std::string, std::string> out;
        for (QWidget* w : form.findChildren<QWidget*>()) {
            if (!w->objectName().isEmpty()) out[w->objectName().toStdString()] = w->font().family().toStdString();
        }
        return out;
    }

    ScopedMachineKeySource key_;
    std::shared_ptr<fake::World> world;
    test::TempFolder folder;
};

}  // namespace

TEST_F(WizardFont, ControlKindsOfTheWizardWindow) {
    General general;
    general.Build(nullptr, 0, "Teste", folder.path());
    ASSERT_EQ(openWizards().size(), 1u);
    // The inner parts of composite widgets are not controls.
    qt::QtFontForm form(*openWizards()[0]);
    // The form counts fewer controls than the window has child widgets.
    EXPECT_LT(form.ControlCount(), static_cast<std::size_t>(openWizards()[0]->findChildren<QWidget*>().size()));
    const std::vector<std::pair<const char*, ControlKind>> expected = {
        {"Label18", ControlKind::Label},          {"Label19", ControlKind::Label},
        {"Image1", ControlKind::Picture},         {"Image2", ControlKind::Picture},
        {"Frame1", ControlKind::Frame},           {"Passo2", ControlKind::Frame},
        {"Label15", ControlKind::Label},          {"File1", ControlKind::FileListBox},
        {"Command7", ControlKind::CommandButton}, {"Text1", ControlKind::TextBox},
        {"Text2", ControlKind::TextBox},          {"FXPreview", ControlKind::CheckBox},
        {"ListView1", ControlKind::ListView},     {"Command1", ControlKind::CommandButton},
    };
    for (const auto& [name, kind] : expected) {
        SCOPED_TRACE(name);
        auto* w = openWizards()[0]->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(qt::controlKind(*w), kind);
    }
}

TEST_F(WizardFont, ConfiguredFontReachesTheTextControlsAtLoadOncePerThread) {
    // Uses the first installed family, so the configured name resolves to a real font instead of a
    // substitute.
    const QString installed = QFontDatabase::families().value(0);
    ASSERT_FALSE(installed.isEmpty()) << "no font installed";
    const std::string configured = installed.toLower().toStdString();  // the search ignores case
    // A config row that pairs the font name with the FXFontName key.
    world->servers["srv1"].config = {{configured, "FXFontName"}};

    General general;
    // The passwords are scrambled with FixedKey's serial.
    ASSERT_TRUE(general.SQLConnect("ana", EncriptSerial("pw"), "app", EncriptSerial("apppw"), "db", "srv1"));
    general.Build(nullptr, 0, "Teste", folder.path());
    ASSERT_EQ(openWizards().size(), 1u);
    auto fonts = fontsByControl(*openWizards()[0]);
    // Controls that show text get the configured family; buttons, the file list, the list view,
    // the frame and the image keep their design fonts.
    for (const char* changed : {"Label18", "Label19", "Label1", "Label15", "Label17", "Text1", "Text2", "FXPreview"}) {
        SCOPED_TRACE(changed);
        EXPECT_EQ(fonts[changed], configured);
    }
    for (const char* kept : {"Command1", "Command3", "Command7", "File1", "ListView1", "Passo1", "Image1"}) {
        SCOPED_TRACE(kept);
        EXPECT_NE(fonts[kept], configured);
    }

    // A second Build on the same thread reuses the cached name: Label1 gets the font again, and
    // the server is still queried only once.
    general.Build(nullptr, 0, "Outra", folder.path());
    ASSERT_EQ(openWizards().size(), 2u);
    EXPECT_EQ(fontsByControl(*openWizards()[1])["Label1"], configured);
    EXPECT_EQ(world->fontQueries, 1);
}

TEST_F(WizardFont, WithoutASessionTheDesignFontsStay) {
    General general;
    general.Build(nullptr, 0, "Teste", folder.path());
    ASSERT_EQ(openWizards().size(), 1u);
    auto fonts = fontsByControl(*openWizards()[0]);
    // With no session, labels and buttons share the same design family, and the server is never
    // asked.
    EXPECT_EQ(fonts["Label1"], fonts["Command1"]);
    EXPECT_EQ(world->fontQueries, 0);
}
