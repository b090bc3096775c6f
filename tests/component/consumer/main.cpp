// SPDX-License-Identifier: MIT
// Opens a wizard through the installed library and cancels it from the host's side.
#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <memory>
#include <vector>

#include <quarv/EncriptSerial.h>
#include <quarv/ErrorReporter.h>
#include <quarv/General.h>
#include <quarv/ImportReceiver.h>
#include <quarv/RecordSet.h>

// Keeps the reports in the host's own list.
class CountingReporter : public quarv::ErrorReporter {
public:
    explicit CountingReporter(std::shared_ptr<std::vector<std::string>> sink) : sink_(std::move(sink)) {}
    void ReportError(std::string&, std::string&, std::string&, std::string& procedure, std::string&) override {
        sink_->push_back(procedure);
    }

private:
    std::shared_ptr<std::vector<std::string>> sink_;
};

class Host : public quarv::ImportReceiver {
public:
    void MakeImport(std::shared_ptr<quarv::RecordSet>& rs, std::int32_t& flags, const std::string& path) override {
        std::printf("MakeImport %zu %d '%s'\n", rs->RecordCount(), flags, path.c_str());
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    // The host takes the error reports itself.
    auto reports = std::make_shared<std::vector<std::string>>();
    quarv::setErrorReporterFactory([reports] { return std::make_unique<CountingReporter>(reports); });
    // Passwords are handed over scrambled with the exported routine, which
    // works before any General exists; no server listens here.
    const std::string scrambled = quarv::EncriptSerial("s3cret");
    if (scrambled.empty() || quarv::DencriptSerial(scrambled) != "s3cret") return 3;
    quarv::General general;
    if (general.SQLConnect("user", scrambled, "app", scrambled, "db", "127.0.0.1,1")) return 4;
    general.Build(std::make_shared<Host>(), 3, "Teste", argv[1]);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("frmWizard") && w->isVisible()) {
            std::printf("wizard open: %s\n", qPrintable(w->windowTitle()));
            return general.wizardOpen() ? 0 : 1;
        }
    }
    return 1;
}
