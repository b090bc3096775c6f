// SPDX-License-Identifier: MIT
#include "UserErrorReporter.h"

#include <QApplication>
#include <QGridLayout>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QSpacerItem>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include "errors/Trap.h"

namespace quarv::qt {

namespace {

bool someWindowShown() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup) return true;
    }
    return false;
}

// The title of the window the box stands over (the wizard's "Importação de ..."), else the program's name.
QString boxTitle(const QWidget* owner) {
    if (owner && !owner->windowTitle().isEmpty()) return owner->windowTitle();
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("Quarv MakeImport") : name;
}

// The errors waiting for the box of this event-loop turn. Lives on the GUI thread.
class ErrorBoxQueue : public QObject {
public:
    static ErrorBoxQueue& instance() {
        static auto* queue = [] {
            auto* q = new ErrorBoxQueue;
            q->moveToThread(QCoreApplication::instance()->thread());
            return q;
        }();
        return *queue;
    }

    void add(const QString& line) {
        if (!pending_.contains(line)) pending_.append(line);
        if (!scheduled_ && !showing_) {
            scheduled_ = true;
            QTimer::singleShot(0, this, [this] { show(); });
        }
    }

private:
    void show() {
        scheduled_ = false;
        if (pending_.isEmpty()) return;
        const QStringList lines = std::exchange(pending_, {});
        QWidget* owner = QApplication::activeWindow();
        if (qobject_cast<QMessageBox*>(owner)) owner = nullptr;
        // On the heap: a window closed while the box is up takes the box with it.
        QPointer<QMessageBox> box = new QMessageBox(owner);
        box->setObjectName(QStringLiteral("ErrorBox"));
        box->setIcon(QMessageBox::Critical);
        box->setWindowTitle(boxTitle(owner));
        box->setText(lines.join(QStringLiteral("\n\n")));
        box->setStandardButtons(QMessageBox::Ok);
        fitTitle(*box);
        showing_ = true;
        box->exec();
        showing_ = false;
        delete box.data();
        // What was reported while the box was up gets a box of its own.
        if (!pending_.isEmpty() && !scheduled_) {
            scheduled_ = true;
            QTimer::singleShot(0, this, [this] { show(); });
        }
    }

    QStringList pending_;
    bool scheduled_ = false;
    bool showing_ = false;
};

void queueLine(const QString& line) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr) return;
    if (QThread::currentThread() == app->thread()) {
        if (someWindowShown()) ErrorBoxQueue::instance().add(line);
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [line] {
            if (someWindowShown()) ErrorBoxQueue::instance().add(line);
        },
        Qt::QueuedConnection);
}

QString fromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Widens the dialog it watches to `width` when it is shown.
class TitleRoom : public QObject {
public:
    TitleRoom(int width, QObject* parent) : QObject(parent), width_(width) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && event->type() == QEvent::Show && w->width() < width_) {
            w->setMinimumWidth(width_);
            w->resize(width_, w->height());
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int width_;
};

// Whether the program has Qt's own dialogs translated already (into any language).
bool qtDialogsTranslated() {
    return QCoreApplication::translate("QPlatformTheme", "Cancel") != QLatin1String("Cancel") ||
           QCoreApplication::translate("QFileDialog", "&Open") != QLatin1String("&Open");
}

// Qt's catalogue of European Portuguese predates Qt 6 and lacks the texts of
// its standard buttons and some of the file dialog: the Brazilian one is
// installed first, as the fallback, and the European one after it, so that
// it is searched first (Qt searches the last installed first).
void loadQtTranslations() {
    if (qtDialogsTranslated()) return;
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const struct {
        QLocale locale;
        const char* catalogue;
    } catalogues[] = {{QLocale(QLocale::Portuguese, QLocale::Brazil), "qtbase"},
                      {QLocale(QLocale::Portuguese, QLocale::Portugal), "qtbase"},
                      {QLocale(QLocale::Portuguese, QLocale::Portugal), "qt"}};
    for (const auto& c : catalogues) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        // The exact file only: QTranslator would otherwise fall back from pt_PT to any pt file.
        const QString file = QStringLiteral("%1_%2").arg(QLatin1String(c.catalogue), c.locale.name());
        if (translator->load(file, dir)) QCoreApplication::installTranslator(translator);
        else delete translator;
    }
}

}  // namespace

QString userErrorLine(std::int32_t number, const QString& text) {
    if (number == 0) return text;
    return QStringLiteral("Erro %1: %2").arg(number).arg(text);
}

void UserErrorReporter::ReportError(std::string& source, std::string& component, std::string& module,
                                    std::string& procedure, std::string& message) {
    LogErrorReporter::ReportError(source, component, module, procedure, message);
    const TrappedError* error = errorBeingReported();
    queueLine(error ? userErrorLine(error->number, fromUtf8(error->userText)) : fromUtf8(message));
}

void prepareUserInterface() {
    static bool done = false;
    if (done || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
    done = true;
    setDefaultErrorReporterFactory([] { return std::make_unique<UserErrorReporter>(); });
    loadQtTranslations();
}

void fitTitle(QDialog& dialog) {
    // The title bar's font is the window manager's; the application's title
    // font is the closest known measure. Room is left for its icon and buttons.
    const QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    const int wanted = QFontMetrics(titleFont).horizontalAdvance(dialog.windowTitle()) * 5 / 4 + 120;
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
        // A message box fixes its own width from its texts: a spacer row widens it.
        if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
            grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                          grid->columnCount());
        }
        return;
    }
    // Other dialogs make their layout when first shown and size themselves to
    // it: they are widened once shown.
    dialog.installEventFilter(new TitleRoom(wanted, &dialog));
}

}  // namespace quarv::qt
