// SPDX-License-Identifier: MIT
// Opens a wizard through the installed library and cancels it from the host's side.
#include <QApplication>
#include <QWidget>
#include <cstdio>

#include <quarv/General.h>
#include <quarv/ImportReceiver.h>
#include <quarv/RecordSet.h>

class Host : public quarv::ImportReceiver {
public:
    void MakeImport(std::shared_ptr<quarv::RecordSet>& rs, std::int32_t& flags, const std::string& path) override {
        std::printf("MakeImport %zu %d '%s'\n", rs->RecordCount(), flags, path.c_str());
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    quarv::General general;
    general.Build(std::make_shared<Host>(), 3, "Teste", argv[1]);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("frmWizard") && w->isVisible()) {
            std::printf("wizard open: %s\n", qPrintable(w->windowTitle()));
            return general.wizardOpen() ? 0 : 1;
        }
    }
    return 1;
}
