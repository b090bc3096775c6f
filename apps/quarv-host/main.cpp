// SPDX-License-Identifier: MIT
// quarv-host [--db FILE] [FOLDER]: the demo host. FOLDER holds the definitions
// files (default: samples/ of the current folder); the records received are
// stored in FILE (default: quarv-host.sqlite in the current folder).
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include "HostWindow.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quarv-host"));
    // No display name: the platform would append it to every window title,
    // and the wizard's titles are exactly "Importação de " and the caption.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Demo host of the Quarv import wizard"));
    parser.addHelpOption();
    QCommandLineOption db(QStringLiteral("db"), QStringLiteral("SQLite database file for the records received."),
                          QStringLiteral("file"), QStringLiteral("quarv-host.sqlite"));
    parser.addOption(db);
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("Folder of the definitions files."));
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    const QString folder = QDir(args.isEmpty() ? QStringLiteral("samples") : args.first()).absolutePath();
    HostWindow window(folder, QFileInfo(parser.value(db)).absoluteFilePath());
    window.show();
    return QApplication::exec();
}
