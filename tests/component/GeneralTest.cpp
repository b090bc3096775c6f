// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <stdlib.h>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "QtTestSupport.h"
#include "ScopedEnv.h"
#include "TempFolder.h"
#include "quarv/General.h"
#include "session/Session.h"

namespace {

// Counts only shown top-level widgets named frmWizard; a hidden wizard is not counted.
std::vector<QWidget*> openWizards() {
    std::vector<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("frmWizard") && w->isVisible()) out.push_back(w);
    return out;
}

// Deletes each open wizard at once, so the next test counts from zero. The first test shows that
// wizardOpen turns false after this.
void closeAll() {
    for (QWidget* w : openWizards()) {
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        delete w;
    }
}

TEST(General, BuildWithNothingOpensAnEmptyCaptionedWizardInTheLibrarysFolder) {
    quarv::test::qtApp();
    quarv::General general;
    EXPECT_FALSE(general.wizardOpen());
    general.Build();
    const auto wizards = openWizards();
    ASSERT_EQ(wizards.size(), 1u);
    EXPECT_TRUE(general.wizardOpen());
    // With an empty caption, the title ends right after "de ".
    EXPECT_EQ(wizards[0]->windowTitle(), QString::fromUtf8("Importação de "));
    EXPECT_EQ(wizards[0]->findChild<QLabel*>(QStringLiteral("Label19"))->text(), QString());
    closeAll();
    EXPECT_FALSE(general.wizardOpen());
}

TEST(General, EachBuildOpensAnotherWizard) {
    quarv::test::qtApp();
    quarv::test::TempFolder folder;
    const std::string& pattern = folder.path();
    quarv::General general;
    // The first argument is the receiver, left null here; the next three are the number, the
    // caption and the definitions folder.
    general.Build(nullptr, 1, "Primeiro", pattern);
    general.Build(nullptr, 2, "Segundo", pattern + "/novo");
    const auto wizards = openWizards();
    ASSERT_EQ(wizards.size(), 2u);
    QStringList titles;
    for (QWidget* w : wizards) titles << w->windowTitle();
    // The titles are sorted because topLevelWidgets gives no order.
    titles.sort();
    EXPECT_EQ(titles,
              (QStringList{QString::fromUtf8("Importação de Primeiro"), QString::fromUtf8("Importação de Segundo")}));
    EXPECT_TRUE(std::filesystem::is_directory(pattern + "/novo"));  // created at load
    closeAll();
}

// A workbook definitions file read through the library: the wizard is given
// the spreadsheet reader, not only the text ones.
TEST(General, AWorkbookImportReachesTheHost) {
    quarv::test::qtApp();
    class Host : public quarv::ImportReceiver {
    public:
        // Records the definitions path and the second field of every record; a null value is kept
        // as an empty text.
        void MakeImport(std::shared_ptr<quarv::RecordSet>& rs, std::int32_t&, const std::string& path) override {
            definitions = path;
            for (std::size_t i = 0; i < rs->RecordCount(); ++i)
                names.push_back(std::string(rs->ValueAt(i, 1).value_or("")));
        }
        std::string definitions;
        std::vector<std::string> names;
    };
    const std::string data = QUARV_SOURCE_DIR "/tests/component/data";
    auto host = std::make_shared<Host>();
    quarv::General general;
    general.Build(host, 0, "Clientes", data);
    const auto wizards = openWizards();
    ASSERT_EQ(wizards.size(), 1u);
    QWidget* wizard = wizards[0];
    auto click = [&](const char* name) {
        QTest::mouseClick(wizard->findChild<QPushButton*>(QString::fromLatin1(name)), Qt::LeftButton);
    };
    // The walk clicks Command3 to move on. File1 must offer exactly one definitions file from the
    // data folder, which is selected; Text1 then gets the workbook path, and Command4 finishes and
    // calls MakeImport.
    click("Command3");
    auto* file1 = wizard->findChild<QListWidget*>(QStringLiteral("File1"));
    ASSERT_EQ(file1->count(), 1);
    file1->setCurrentRow(0);
    click("Command3");
    wizard->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QString::fromStdString(data + "/clientes.xlsx"));
    click("Command3");
    click("Command4");
    // The host receives the .inf definitions file, not the workbook.
    EXPECT_EQ(host->definitions, data + "/clientes.inf");
    ASSERT_EQ(host->names.size(), 10u);
    // The accented names check that non-ASCII text comes through the spreadsheet reader intact.
    EXPECT_EQ(host->names.front(), "João Conceição");
    EXPECT_EQ(host->names.back(), "Fim");
    closeAll();
}

}  // namespace

TEST(General, ARelativeFolderIsCreatedBelowTheBaseTheHostOrTheEnvironmentSets) {
    quarv::test::qtApp();
    quarv::test::TempFolder temp;
    // The environment variable is set before General is constructed, and definitionsBase reports
    // it right away.
    const quarv::test::ScopedEnv base("QUARV_DEFINITIONS_BASE", temp.file("admin"));
    quarv::General general;
    EXPECT_EQ(general.definitionsBase(), temp.file("admin"));
    // The relative folder name is joined to the base and created by Build.
    general.Build(nullptr, 0, "Ambiente", "definicoes");
    EXPECT_TRUE(std::filesystem::is_directory(temp.file("admin/definicoes")));

    // The host's base replaces the environment's for later Builds on this General.
    general.setDefinitionsBase(temp.file("host"));
    EXPECT_EQ(general.definitionsBase(), temp.file("host"));
    general.Build(nullptr, 0, "Anfitriao", "definicoes");
    EXPECT_TRUE(std::filesystem::is_directory(temp.file("host/definicoes")));
    EXPECT_EQ(openWizards().size(), 2u);
    closeAll();
}

namespace {

struct NoConnections : quarv::ConnectionFactory {
    // Never makes a connection. The test only compares the factory by pointer.
    std::unique_ptr<quarv::Connection> Create() override { return nullptr; }
};

// Empties the session's hooks for the test and puts back what was there.
class EmptySessionHooks {
public:
    // Saves the current hooks and then clears both, so the test starts with none. The destructor
    // puts them back even after a failed assertion.
    EmptySessionHooks() : factory_(quarv::currentConnectionFactory()), yield_(quarv::currentYieldHook()) {
        quarv::setConnectionFactory(nullptr);
        quarv::setYieldHook(nullptr);
    }
    ~EmptySessionHooks() {
        quarv::setConnectionFactory(factory_);
        quarv::setYieldHook(yield_);
    }

private:
    std::shared_ptr<quarv::ConnectionFactory> factory_;
    std::function<void()> yield_;
};

}  // namespace

TEST(General, ConstructingInstallsNothingAndTheFirstBuildWiresTheSessionToThePlatform) {
    quarv::test::qtApp();
    quarv::test::TempFolder folder;
    EmptySessionHooks empty;
    quarv::General general;
    EXPECT_EQ(quarv::currentConnectionFactory(), nullptr);
    EXPECT_FALSE(quarv::currentYieldHook());
    general.Build(nullptr, 0, "Ligado", folder.path());
    // Build installs the yield hook. A connection factory is installed only in ODBC builds.
    EXPECT_TRUE(quarv::currentYieldHook());
#ifdef QUARV_HAVE_ODBC
    EXPECT_NE(quarv::currentConnectionFactory(), nullptr);
#endif
    closeAll();
}

TEST(General, WhatTheHostInstalledBeforeTheFirstBuildStays) {
    quarv::test::qtApp();
    quarv::test::TempFolder folder;
    EmptySessionHooks empty;
    const auto factory = std::make_shared<NoConnections>();
    int yields = 0;
    quarv::setConnectionFactory(factory);
    quarv::setYieldHook([&yields] { ++yields; });
    quarv::General general;
    general.Build(nullptr, 0, "Anfitriao", folder.path());
    // The host's factory is kept as the same pointer, not replaced.
    EXPECT_EQ(quarv::currentConnectionFactory(), factory);
    // This runs the host's hook, which the counter sees exactly once.
    quarv::yieldToEventLoop();
    EXPECT_EQ(yields, 1);
    closeAll();
}
