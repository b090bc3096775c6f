// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <filesystem>

#include "quarv/General.h"

namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "quarv-component-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

std::vector<QWidget*> openWizards() {
    std::vector<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("frmWizard") && w->isVisible()) out.push_back(w);
    return out;
}

void closeAll() {
    for (QWidget* w : openWizards()) {
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        delete w;
    }
}

TEST(General, BuildWithNothingOpensAnEmptyCaptionedWizardInTheLibrarysFolder) {
    app();
    quarv::General general;
    EXPECT_FALSE(general.wizardOpen());
    general.Build();
    const auto wizards = openWizards();
    ASSERT_EQ(wizards.size(), 1u);
    EXPECT_TRUE(general.wizardOpen());
    EXPECT_EQ(wizards[0]->windowTitle(), QString::fromUtf8("Importação de "));
    EXPECT_EQ(wizards[0]->findChild<QLabel*>(QStringLiteral("Label19"))->text(), QString());
    closeAll();
    EXPECT_FALSE(general.wizardOpen());
}

TEST(General, EachBuildOpensAnotherWizard) {
    app();
    std::string pattern = testing::TempDir() + "quarv-general-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    quarv::General general;
    general.Build(nullptr, 1, "Primeiro", pattern);
    general.Build(nullptr, 2, "Segundo", pattern + "/novo");
    const auto wizards = openWizards();
    ASSERT_EQ(wizards.size(), 2u);
    QStringList titles;
    for (QWidget* w : wizards) titles << w->windowTitle();
    titles.sort();
    EXPECT_EQ(titles, (QStringList{QString::fromUtf8("Importação de Primeiro"), QString::fromUtf8("Importação de Segundo")}));
    EXPECT_TRUE(std::filesystem::is_directory(pattern + "/novo"));  // created at load
    closeAll();
    std::filesystem::remove_all(pattern);
}

}  // namespace
