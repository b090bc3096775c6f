// SPDX-License-Identifier: MIT
#include "Platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include <QDesktopServices>
#include <QFileDialog>
#include <QProcess>
#include <QStringDecoder>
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

// Starts a program with these arguments (bytes as they are, no shell) and does
// not wait for it: a first child starts it from a session of its own and ends
// at once, so nothing is left to reap. False when it could not be started.
bool startDetached(const std::vector<std::string>& words) {
    if (words.empty()) return false;
    std::vector<char*> argv;
    for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        // Only async-signal-safe calls from here on.
        ::close(report[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0) {
            if (grandchild < 0) {
                const int err = errno;
                (void)!::write(report[1], &err, sizeof err);
            }
            ::_exit(0);
        }
        ::execvp(argv[0], argv.data());
        const int err = errno;
        (void)!::write(report[1], &err, sizeof err);
        ::_exit(127);
    }
    ::close(report[1]);
    // The pipe closes without a word when the program has been started.
    int err = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &err, sizeof err);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {}
    return got == 0;
}

bool startEditorFrom(const char* variable, const std::string& path) {
    const QByteArray value = qgetenv(variable);
    if (value.trimmed().isEmpty()) return false;
    std::vector<std::string> words;
    for (const QString& w : QProcess::splitCommand(QString::fromLocal8Bit(value)))
        words.push_back(w.toLocal8Bit().toStdString());
    if (words.empty()) return false;
    words.push_back(path);
    return startDetached(words);
}

bool isUtf8(const std::string& text) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    (void)decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    return !decoder.hasError();
}

}  // namespace

bool openInTextEditor(const std::string& path) {
    // A path that is not UTF-8 cannot pass through a URL text unchanged.
    if (isUtf8(path) && QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)))) return true;
    if (!isUtf8(path) && startDetached({"xdg-open", path})) return true;
    return startEditorFrom("VISUAL", path) || startEditorFrom("EDITOR", path);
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
