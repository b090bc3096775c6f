// SPDX-License-Identifier: MIT
#include "Platform.h"

#include <dlfcn.h>

#include <QDesktopServices>
#include <QFileDialog>
#include <QProcess>
#include <QUrl>
#include <filesystem>

namespace quarv::qt {

std::string ownFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&ownFolder), &info) != 0 && info.dli_fname != nullptr) {
        std::error_code ec;
        const auto file = std::filesystem::canonical(info.dli_fname, ec);
        if (!ec) return file.parent_path().string();
    }
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

namespace {
bool startEditorFrom(const char* variable, const QString& path) {
    const QByteArray value = qgetenv(variable);
    if (value.trimmed().isEmpty()) return false;
    QStringList words = QProcess::splitCommand(QString::fromLocal8Bit(value));
    if (words.isEmpty()) return false;
    const QString program = words.takeFirst();
    words << path;
    return QProcess::startDetached(program, words);
}
}  // namespace

bool openInTextEditor(const std::string& path) {
    const QString file = QString::fromStdString(path);
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(file))) return true;
    return startEditorFrom("VISUAL", file) || startEditorFrom("EDITOR", file);
}

std::optional<std::string> showOpenFileDialog(const OpenFileDialogRequest& request) {
    const QStringList filters = QString::fromStdString(request.filter).split(QStringLiteral(";;"));
    QString selected = request.selectedFilter >= 0 && request.selectedFilter < filters.size()
                           ? filters.at(request.selectedFilter)
                           : QString();
    QString start = QString::fromStdString(request.initialDir);
    if (!request.initialFile.empty()) {
        start = start.isEmpty() ? QString::fromStdString(request.initialFile)
                                : start + QLatin1Char('/') + QString::fromStdString(request.initialFile);
    }
    const QString chosen = QFileDialog::getOpenFileName(nullptr, QString::fromStdString(request.title), start,
                                                        QString::fromStdString(request.filter), &selected);
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.toStdString();
}

}  // namespace quarv::qt
