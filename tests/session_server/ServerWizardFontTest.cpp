// SPDX-License-Identifier: MIT
// The wizard window reads its font from tbConfig on a real server, after a
// login through the component's public class.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QWidget>

#include "OdbcConnection.h"
#include "QtTestSupport.h"
#include "ServerState.h"
#include "TempFolder.h"
#include "modEncriptSerial/modEncriptSerial.h"
#include "quarv/General.h"

using namespace quarv;

TEST(ServerWizardFont, TbConfigFontOnTheRealWindow) {
    test::qtApp();
    const test::ServerState servers = test::serverState();
    ASSERT_FALSE(servers.primary.empty()) << "run through ctest: the servers are started by its fixture";
    // The servers' tbConfig names "dejavu sans" for module 3 (Debian's fonts-dejavu-core).
    ASSERT_TRUE(QFontDatabase::families().contains(QStringLiteral("DejaVu Sans"))) << "DejaVu Sans not installed";

    General general;
    odbc::installOdbcConnections("PostgreSQL Unicode");  // the stand-in for the SQL Server driver
    ASSERT_TRUE(general.SQLConnect("quarv_user", EncriptSerial(test::kUserPassword), "quarv_app",
                                   EncriptSerial(test::kAppPassword), "quarvdb", servers.primary, servers.alternative));
    test::TempFolder folder;
    general.Build(nullptr, 0, "Teste", folder.path());
    QWidget* form = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("frmWizard") && w->isVisible()) form = w;
    }
    ASSERT_NE(form, nullptr);
    auto family = [&](const char* name) {
        return form->findChild<QWidget*>(QString::fromLatin1(name))->font().family().toStdString();
    };
    EXPECT_EQ(family("Label1"), "dejavu sans");
    EXPECT_EQ(family("Text1"), "dejavu sans");
    EXPECT_EQ(family("FXPreview"), "dejavu sans");
    EXPECT_NE(family("Command1"), "dejavu sans");
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    delete form;
}
