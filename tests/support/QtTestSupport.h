// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

namespace quarv::test {

// The one QApplication of a test program.
inline QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "quarv-qt-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
        auto* a = new QApplication(argc, argv);
        QApplication::setApplicationDisplayName(QStringLiteral("Quarv MakeImport"));
        return a;
    }();
    return *app;
}

// Acts on the next modal dialog as soon as it is shown (message and input
// boxes run their own loop, so the answer must come from a timer).
inline void onNextModal(std::function<void(QWidget*)> act, int triesLeft = 500) {
    QTimer::singleShot(5, [act = std::move(act), triesLeft]() mutable {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            if (triesLeft > 0) onNextModal(std::move(act), triesLeft - 1);
            return;
        }
        act(modal);
    });
}

// Presses a button of the next message box; `seen` gets its text, title and icon.
struct SeenBox {
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool shown = false;
};
inline void answerNextBox(QMessageBox::StandardButton button, SeenBox* seen = nullptr) {
    onNextModal([button, seen](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) return;
        if (seen) *seen = {box->text(), box->windowTitle(), box->icon(), true};
        box->button(button)->click();
    });
}

// Runs `run`, answering with its first button every message box shown meanwhile
// and during `settleMs` after; returns the boxes' texts in order.
inline QStringList collectBoxes(const std::function<void()>& run, int settleMs = 200) {
    QStringList texts;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&texts] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        texts.append(box->text());
        box->buttons().first()->click();
    });
    poll.start();
    run();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < settleMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    poll.stop();
    return texts;
}

// Types into the next input box and accepts it.
inline void answerNextInput(const QString& text) {
    onNextModal([text](QWidget* w) {
        if (auto* input = qobject_cast<QInputDialog*>(w)) {
            input->setTextValue(text);
            input->accept();
        }
    });
}

}  // namespace quarv::test
