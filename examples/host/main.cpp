// SPDX-License-Identifier: MIT
// A small host of the import component: opens the wizard on a definitions
// folder and prints the records the user hands over, one line each.
//
//   example-host [FOLDER]   the definitions folder (default "definicoes", below
//                           the component's base folder; an absolute path as it is)
//   example-host --version  the component's version, headers and library
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <quarv/EncriptSerial.h>
#include <quarv/General.h>
#include <quarv/ImportReceiver.h>
#include <quarv/RecordSet.h>
#include <quarv/Version.h>

namespace {

class PrintingReceiver : public quarv::ImportReceiver {
public:
    // The ticked records (rs positioned on the first), the flags given to Build
    // and the definitions file's full path; on cancel an empty record set that
    // was never opened, 0 and "". The host may keep rs, or leave another
    // record set in it. An exception thrown here is reported by the component.
    void MakeImport(std::shared_ptr<quarv::RecordSet>& rs, std::int32_t& flags,
                    const std::string& definitionsPath) override {
        if (definitionsPath.empty()) {
            std::puts("import cancelled");
            return;
        }
        std::printf("%zu records from %s (flags %d)\n", rs->RecordCount(), definitionsPath.c_str(), flags);
        // Every row, without moving the cursor; a null value has no text.
        for (const quarv::RecordSet::Row row : *rs) {
            for (std::size_t f = 0; f < row.FieldCount(); ++f)
                std::printf("%s%s", f ? " | " : "", std::string(row.Value(f).value_or("(null)")).c_str());
            std::puts("");
        }
        // The same with the ADO-style cursor, reading a field by its name.
        if (rs->FieldIndex("Nome")) {
            for (rs->MoveFirst(); !rs->IsEOF(); rs->MoveNext())
                std::printf("Nome: %s\n", std::string(rs->Value("Nome").value_or("")).c_str());
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        // The scrambling routines work before any General exists.
        const std::string scrambled = quarv::EncriptSerial("segredo");
        std::printf("headers %s, library %s, scrambling %s\n", QUARV_MAKEIMPORT_VERSION_STRING,
                    quarv::libraryVersionString(),
                    !scrambled.empty() && quarv::DencriptSerial(scrambled) == "segredo" ? "works" : "fails");
        return quarv::libraryVersion() / 10000 == QUARV_MAKEIMPORT_VERSION_MAJOR ? 0 : 1;
    }
    QApplication app(argc, argv);
    quarv::General general;  // keep it as long as the host runs
    general.Build(std::make_shared<PrintingReceiver>(), /*Flags*/ 0, "Clientes", argc > 1 ? argv[1] : "definicoes");
    if (!general.wizardOpen()) return 1;  // the reason was reported (log and standard error)
    // The wizard is modeless and deletes itself when closed; the application
    // ends with its last window.
    return QApplication::exec();
}
