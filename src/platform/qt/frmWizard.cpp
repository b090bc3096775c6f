// SPDX-License-Identifier: MIT
#include "frmWizard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>

#include "Platform.h"
#include "QtProgress.h"
#include "ReviewListModel.h"
#include "ScreenAreas.h"
#include "Twips.h"
#include "UserErrorReporter.h"
#include "text/Decode.h"

namespace quarv::qt {

namespace {

// Texts are UTF-8; bytes that are not (a file name of the old code page inside
// a message) are read as Windows-1252, as the readers read such files.
QString qs(std::string_view text) {
    // Valid UTF-8 is handed to Qt as it stands, with the size given explicitly because a
    // string_view need not end in a NUL.
    if (isValidUtf8(text)) return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // Other bytes go through decodeText, and its result is passed to Qt as UTF-8 text.
    const DecodedText decoded = decodeText(std::string(text));
    return QString::fromUtf8(decoded.view().data(), static_cast<qsizetype>(decoded.view().size()));
}

// File names are bytes. One that is not UTF-8 was written by a system of the
// old code page and is shown decoded from it; the item keeps the bytes, so the
// file chosen is the file listed.
constexpr int kFileNameBytesRole = Qt::UserRole;

// The item shows the decoded name but keeps the raw bytes under kFileNameBytesRole, which
// selectedFile reads back. It has no owner until setFileList adds it to the list widget, which
// then owns it.
QListWidgetItem* fileItem(const std::string& name) {
    auto* item = new QListWidgetItem(qs(name));
    item->setData(kFileNameBytesRole, QByteArray(name.data(), static_cast<qsizetype>(name.size())));
    return item;
}

// The title for a box whose caller gives none: the application's display name, or the fixed
// product name when the application has set none.
QString defaultTitle() {
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("Quarv MakeImport") : name;
}

// The rows read to size the review list's columns.
constexpr int kRowsMeasured = 50;

// The events that can press a control or move the focus. eventFilter swallows these on other
// controls while the start line is refusing to let the focus go. Focus, paint and other events
// still pass.
bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut: return true;
    default: return false;
    }
}

}  // namespace

// The WizardView over the window's controls. Once the window is gone (or going)
// it draws nothing, reads empty values and answers every box as cancelled.
class frmWizard::View final : public WizardView {
public:
    // Every method checks window_ first. It becomes null through detach() or, as QPointer does,
    // when the window's QObject is destroyed.
    explicit View(frmWizard& window) : window_(&window) {}
    void detach() { window_ = nullptr; }

    MsgAnswer messageBox(std::string_view text, MsgButtons buttons, MsgIcon icon, std::string_view title) override;
    std::string inputBox(std::string_view prompt, std::string_view title) override;
    void setCaption(std::string_view caption) override;
    void setSubtitle(std::string_view text) override;
    void showStep(Step step) override;
    void setButtonEnabled(WizardButton button, bool enabled) override;
    void focusButton(WizardButton button) override;
    void showDeleteButton() override;
    std::string dataPath() const override;
    void setDataPath(std::string_view path) override;
    std::string startLine() const override;
    void setStartLine(std::string_view line) override;
    bool previewChecked() const override;
    void setPreviewChecked(bool checked) override;
    void setFileList(const std::vector<std::string>& names, std::string_view selected) override;
    std::string selectedFile() const override;
    void beginListReset() override;
    void endListReset() override;
    void listChecksChanged(std::size_t first, std::size_t last) override;
    std::optional<std::size_t> selectedRow() const override;
    void showListHit(std::size_t row) override;
    ProgressFactory progressFactory() override;
    bool openInEditor(const std::string& path) override;
    OpenFileDialog openFileDialog() override;
    void closeForm() override;

private:
    QPointer<frmWizard> window_;
};

// The controller draws through the view: the view is made first and goes last.
struct frmWizard::Logic {
    // Members are built in declaration order, so the view exists before the controller takes a
    // reference to it. They are destroyed in reverse order, so the controller goes first.
    Logic(frmWizard& window, WizardController::Setup setup) : view(window), controller(view, std::move(setup)) {}
    View view;
    WizardController controller;
};

template <class Handler>
auto frmWizard::run(Handler&& handler) {
    // A copy of the shared pointer: if the handler closes the window, WA_DeleteOnClose can delete
    // it inside a box's nested event loop, and logic_ goes with it. This copy keeps the controller
    // and view alive until the handler returns.
    const std::shared_ptr<Logic> keep = logic_;
    // std::invoke accepts both a member-function pointer and a lambda taking the controller. The
    // handler's result is returned, such as the bool of Text2_Validate or Form_Unload.
    return std::invoke(std::forward<Handler>(handler), keep->controller);
}

frmWizard::frmWizard(WizardController::Setup setup, QWidget* parent) : QWidget(parent) {
    // Called before the controller exists, so the default reporter and the dialog translations are
    // in place for anything it reports.
    prepareUserInterface();
    setObjectName(QStringLiteral("frmWizard"));
    // close() deletes the window, which is why handlers run through run() and the view can be
    // detached.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf8("Importação"));
    setFixedSize(tw(9510), tw(6735));
    // The layout's sizes were made for an 8-point sans-serif of Arial's
    // widths; Liberation Sans has them (the font routine may change it later).
    QFont formFont = font();
    formFont.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("Arial"),
                          QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica")});
    // A pixel size, unlike a point size, does not scale with the screen's logical DPI, so the
    // fixed-size layout keeps its proportions.
    formFont.setPixelSize(11);
    setFont(formFont);
    // Made before the list model, which is built over the controller's list.
    logic_ = std::make_shared<Logic>(*this, std::move(setup));

    header_ = new HeaderBand(this);
    passo1_ = new IntroStep(this);
    passo2_ = new DefinitionsStep(this);
    passo3_ = new DataFileStep(this);
    list_ = new QTableView;
    passo4_ = new ReviewStep(this, list_);
    buttons_ = new ButtonRow(this);
    // Later-created siblings stack above earlier ones, so the header is raised to stay above the
    // step frames.
    header_->raise();

    model_ = new ReviewListModel(logic_->controller.list(), this);
    list_->setModel(model_);
    // A report list: one line per record, no grid, no row numbers. Rows all
    // have one height, so a million of them cost nothing to lay out.
    list_->setShowGrid(false);
    list_->setWordWrap(false);
    list_->setCornerButtonEnabled(false);
    list_->verticalHeader()->hide();
    // Fixed row heights let the view place any row by arithmetic instead of asking the model for
    // each row's size.
    list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 4);
    list_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list_->horizontalHeader()->setHighlightSections(false);
    list_->horizontalHeader()->setSectionsMovable(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setTabKeyNavigation(false);
    // Columns are sized to what the first rows hold, never to a million rows.
    list_->horizontalHeader()->setResizeContentsPrecision(kRowsMeasured);

    // Only the intro step is visible at the start. showStep switches between the frames
    // afterwards.
    passo2_->hide();
    passo3_->hide();
    passo4_->hide();

    // These are defaults. The members are public, so a test can replace them after construction.
    fileDialog = showOpenFileDialog;
    editor = openInTextEditor;
    // The factory captures this; the view hands it out only while the window is still attached.
    progressDisplay = [this]() -> std::unique_ptr<Progress> { return std::make_unique<QtProgress>(this); };
    // Runs last, because it connects and filters controls that must already exist.
    wire();
}

frmWizard::~frmWizard() {
    // A handler still running (its box was up) carries on without the window.
    logic_->view.detach();
}

WizardController& frmWizard::controller() { return logic_->controller; }

WizardView& frmWizard::view() { return logic_->view; }

void frmWizard::wire() {
    // Connects a signal to a call of one controller member through run(). Signal arguments such as
    // clicked's bool or the double-clicked item are dropped. Using this as the context ends the
    // connection when the window is destroyed.
    const auto on = [this](auto* sender, auto signal, void (WizardController::*handler)()) {
        connect(sender, signal, this, [this, handler] { run(handler); });
    };
    on(buttons_->cancelar, &QPushButton::clicked, &WizardController::Command1_Click);
    on(buttons_->anterior, &QPushButton::clicked, &WizardController::Command2_Click);
    on(buttons_->seguinte, &QPushButton::clicked, &WizardController::Command3_Click);
    on(buttons_->continuar, &QPushButton::clicked, &WizardController::Command4_Click);
    on(passo2_->apagar, &QPushButton::clicked, &WizardController::Command5_Click);
    on(passo2_->editar, &QPushButton::clicked, &WizardController::Command6_Click);
    on(passo2_->criar, &QPushButton::clicked, &WizardController::Command7_Click);
    on(passo2_->file1, &QListWidget::itemDoubleClicked, &WizardController::File1_DblClick);
    on(passo3_->procurar, &QPushButton::clicked, &WizardController::Command8_Click);
    on(passo4_->marcarTodos, &QPushButton::clicked, &WizardController::Command9_Click);
    on(passo4_->desmarcarTodos, &QPushButton::clicked, &WizardController::Command10_Click);
    on(passo4_->procurar, &QPushButton::clicked, &WizardController::Command11_Click);
    on(passo4_->marcar, &QPushButton::clicked, &WizardController::Command12_Click);
    on(header_, &HeaderBand::subtitleDoubleClicked, &WizardController::Label19_DblClick);

    // The start line is watched for its own FocusOut.
    passo3_->text2->installEventFilter(this);
    // The list is watched for Space and F3.
    list_->installEventFilter(this);
    // Every button, line edit, the file list, the review list and the list's viewport (where its
    // mouse events arrive) are filtered, so their input can be swallowed during a refusal. Only
    // children that exist at this point are covered.
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w != passo3_->text2 && (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                                    w == passo2_->file1 || w == list_ || w == list_->viewport()))
            w->installEventFilter(this);
    }
}

void frmWizard::load() {
    // Guards against a second Form_Load when load() is called again.
    if (loaded_) return;
    loaded_ = true;
    run(&WizardController::Form_Load);
}

// --- the start line's validation: the focus may not leave it while it holds no number.

bool frmWizard::startLineAllowsLeaving() { return !run(&WizardController::Text2_Validate); }

bool frmWizard::eventFilter(QObject* watched, QEvent* event) {
    QLineEdit* text2 = passo3_->text2;
    if (watched == text2 && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Leaving the window (another window, a menu) is not leaving for a control of the form.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && isVisible() &&
            !startLineAllowsLeaving()) {
            // From now until the deferred refocus runs, user input on other controls is eaten, so
            // the click that moved the focus does nothing.
            startLineRefused_ = true;
            // The focus cannot be taken back while the focus change is still being delivered. A
            // zero-delay timer returns it after the event loop regains control, and then lifts the
            // block.
            QTimer::singleShot(0, this, [this] {
                passo3_->text2->setFocus(Qt::OtherFocusReason);
                startLineRefused_ = false;
            });
        }
        // The FocusOut itself still reaches the line edit.
        return false;
    }
    if (watched != text2 && isUserInput(event->type())) {
        // Swallowed while the refocus is pending.
        if (startLineRefused_) return true;
        // A shortcut clicks its button before the focus moves: test first.
        if (event->type() == QEvent::Shortcut && text2->hasFocus() && !startLineAllowsLeaving()) return true;
    }
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Space without modifiers is taken here rather than given to the table's own key handling.
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            toggleCurrentRow();
            return true;
        }
        if (key->key() == Qt::Key_F3) {
            // The controller receives a key code and a modifier mask of Shift=1, Ctrl=2 and Alt=4.
            // For example, Ctrl+Shift+F3 gives shift 3.
            std::int16_t code = WizardController::kKeyF3;
            const auto mods = key->modifiers();
            std::int16_t shift =
                static_cast<std::int16_t>(((mods & Qt::ShiftModifier) ? 1 : 0) |
                                          ((mods & Qt::ControlModifier) ? 2 : 0) | ((mods & Qt::AltModifier) ? 4 : 0));
            // Captures by reference, which holds because run() calls the lambda before returning.
            run([&](WizardController& c) { c.ListView1_KeyDown(code, shift); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmWizard::closeEvent(QCloseEvent* event) {
    // A true result from Form_Unload keeps the window open. Accepting lets WA_DeleteOnClose delete
    // the window.
    if (run(&WizardController::Form_Unload)) event->ignore();
    else event->accept();
}

StepFrame* frmWizard::frameOf(Step step) const {
    switch (step) {
    case Step::Intro: return passo1_;
    case Step::Definitions: return passo2_;
    case Step::DataFile: return passo3_;
    case Step::Review: return passo4_;
    }
    // Reached only for a value outside the four enumerators.
    return nullptr;
}

// --- the view

MsgAnswer frmWizard::View::messageBox(std::string_view text, MsgButtons buttons, MsgIcon icon, std::string_view title) {
    // The answer given when the box cannot be shown or vanishes: No for a Yes/No question, Ok
    // otherwise.
    const MsgAnswer cancelled = buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Ok;
    if (!window_) return cancelled;
    // On the heap and owned by the window: a window deleted while the box is
    // up takes the box with it, and the box counts as cancelled.
    QPointer<QMessageBox> box = new QMessageBox(window_);
    box->setWindowTitle(title.empty() ? defaultTitle() : qs(title));
    box->setText(qs(text));
    switch (icon) {
    case MsgIcon::Stop: box->setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box->setIcon(QMessageBox::Question); break;
    case MsgIcon::Information: box->setIcon(QMessageBox::Information); break;
    case MsgIcon::None: box->setIcon(QMessageBox::NoIcon); break;
    }
    // Called once the title and text are set, so the widening accounts for the final title.
    fitTitle(*box);
    if (buttons == MsgButtons::YesNo) {
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Portuguese labels with mnemonics: Alt+S answers Sim and Alt+N answers Não.
        box->button(QMessageBox::Yes)->setText(QStringLiteral("&Sim"));
        box->button(QMessageBox::No)->setText(QString::fromUtf8("&Não"));
        // Enter answers Yes. Esc and the close button answer No.
        box->setDefaultButton(QMessageBox::Yes);
        box->setEscapeButton(QMessageBox::No);
    } else {
        box->setStandardButtons(QMessageBox::Ok);
    }
    // exec() runs a nested event loop, in which the window, and with it this child box, may be
    // deleted.
    const int result = box->exec();
    if (!box) return cancelled;
    // Deleted explicitly so that boxes do not pile up as children of a window that stays open.
    delete box.data();
    if (buttons == MsgButtons::YesNo) return result == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
    return MsgAnswer::Ok;
}

std::string frmWizard::View::inputBox(std::string_view prompt, std::string_view title) {
    if (!window_) return {};
    // On the heap for the same reason as the message box.
    QPointer<QInputDialog> dialog = new QInputDialog(window_);
    dialog->setObjectName(QStringLiteral("InputBox"));
    dialog->setWindowTitle(qs(title));
    dialog->setLabelText(qs(prompt));
    dialog->setTextValue(QString());
    dialog->setOkButtonText(QStringLiteral("OK"));
    dialog->setCancelButtonText(QStringLiteral("Cancelar"));
    fitTitle(*dialog);
    const int result = dialog->exec();
    if (!dialog) return {};
    // An accepted dialog gives its text as UTF-8. Cancel, a detached view and a vanished dialog
    // all give an empty string.
    const std::string typed = result == QDialog::Accepted ? dialog->textValue().toStdString() : std::string();
    delete dialog.data();
    return typed;
}

void frmWizard::View::setCaption(std::string_view caption) {
    if (window_) window_->setWindowTitle(qs(caption));
}

void frmWizard::View::setSubtitle(std::string_view text) {
    if (window_) window_->header_->subtitle()->setText(qs(text));
}

void frmWizard::View::showStep(Step step) {
    if (!window_) return;
    // Every other frame is hidden before the chosen one is shown, so exactly one step is visible.
    // The focus then goes to the frame's first input, if it has one.
    StepFrame* shown = window_->frameOf(step);
    for (Step other : {Step::Intro, Step::Definitions, Step::DataFile, Step::Review}) {
        if (other != step) window_->frameOf(other)->hide();
    }
    shown->show();
    if (QWidget* input = shown->firstInput()) input->setFocus(Qt::OtherFocusReason);
}

void frmWizard::View::setButtonEnabled(WizardButton button, bool enabled) {
    if (window_) window_->buttons_->navButton(button)->setEnabled(enabled);
}

void frmWizard::View::focusButton(WizardButton button) {
    if (window_) window_->buttons_->navButton(button)->setFocus(Qt::OtherFocusReason);
}

void frmWizard::View::showDeleteButton() {
    if (window_) window_->passo2_->apagar->show();
}

std::string frmWizard::View::dataPath() const {
    // Returned as UTF-8 bytes of the displayed text.
    return window_ ? window_->passo3_->text1->text().toStdString() : std::string();
}

void frmWizard::View::setDataPath(std::string_view path) {
    if (window_) window_->passo3_->text1->setText(qs(path));
}

std::string frmWizard::View::startLine() const {
    return window_ ? window_->passo3_->text2->text().toStdString() : std::string();
}

void frmWizard::View::setStartLine(std::string_view line) {
    if (window_) window_->passo3_->text2->setText(qs(line));
}

bool frmWizard::View::previewChecked() const { return window_ && window_->passo3_->preview->isChecked(); }

void frmWizard::View::setPreviewChecked(bool checked) {
    if (window_) window_->passo3_->preview->setChecked(checked);
}

void frmWizard::View::setFileList(const std::vector<std::string>& names, std::string_view selected) {
    if (!window_) return;
    QListWidget* file1 = window_->passo2_->file1;
    file1->clear();
    for (const auto& n : names) {
        file1->addItem(fileItem(n));
        // Matched by byte equality, and each match sets the current row, so with duplicate names
        // the last one stays current. An empty selection selects nothing.
        if (!selected.empty() && n == selected) file1->setCurrentRow(file1->count() - 1);
    }
}

std::string frmWizard::View::selectedFile() const {
    if (!window_) return {};
    const auto items = window_->passo2_->file1->selectedItems();
    // The stored bytes are returned, not the displayed text, so a name shown decoded from the old
    // code page opens the same file.
    return items.isEmpty() ? std::string() : items.first()->data(kFileNameBytesRole).toByteArray().toStdString();
}

void frmWizard::View::beginListReset() {
    // beginRebuild and endRebuild bracket the controller's rebuild of the list. Columns are sized
    // only once the rebuild has ended.
    if (window_) window_->model_->beginRebuild();
}

void frmWizard::View::endListReset() {
    if (!window_) return;
    window_->model_->endRebuild();
    window_->sizeListColumns();
}

void frmWizard::View::listChecksChanged(std::size_t first, std::size_t last) {
    if (window_) window_->model_->checksChanged(first, last);
}

std::optional<std::size_t> frmWizard::View::selectedRow() const {
    if (!window_) return std::nullopt;
    // The table allows only single selection, so the first selected row is the only one.
    const auto rows = window_->list_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    return static_cast<std::size_t>(rows.first().row());
}

void frmWizard::View::showListHit(std::size_t row) {
    if (!window_) return;
    QTableView* list = window_->list_;
    const QModelIndex index = window_->model_->index(static_cast<int>(row), 0);
    // Selects the whole row and makes it current, so a following Space ticks that row.
    list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list->scrollTo(index);
    list->setFocus(Qt::OtherFocusReason);
}

// An empty factory once the window is gone.
ProgressFactory frmWizard::View::progressFactory() { return window_ ? window_->progressDisplay : ProgressFactory(); }

bool frmWizard::View::openInEditor(const std::string& path) {
    // False when detached or when no editor launcher is set; otherwise whatever the launcher
    // returns.
    return window_ && window_->editor && window_->editor(path);
}

OpenFileDialog frmWizard::View::openFileDialog() { return window_ ? window_->fileDialog : OpenFileDialog(); }

void frmWizard::View::closeForm() {
    // Goes through closeEvent, so Form_Unload may still keep the window open.
    if (window_) window_->close();
}

// --- the review list

void frmWizard::sizeListColumns() {
    // Widths come from the header and the first measured rows.
    list_->resizeColumnsToContents();
    QHeaderView* header = list_->horizontalHeader();
    const int room = list_->viewport()->width();
    for (int c = 0; c < header->count(); ++c) {
        // No column is wider than the visible area. For example, with a 600-pixel viewport, a
        // column measured at 900 pixels becomes 600.
        if (header->sectionSize(c) > room) header->resizeSection(c, room);
    }
}

void frmWizard::toggleCurrentRow() {
    const QModelIndex current = list_->currentIndex();
    if (!current.isValid()) return;
    // Column 0 holds the check box, so it is toggled whichever cell of the row is current.
    const QModelIndex box = model_->index(current.row(), 0);
    const bool checked = box.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    model_->setData(box, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

void frmWizard::placeCentredOver(const QWidget* host) {
    // Without a host, the primary screen is used, and the window is centred over its available
    // area.
    const QScreen* screen = host ? host->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const QRect over = host ? host->frameGeometry() : area;
    QRect mine(QPoint(), frameGeometry().size());
    mine.moveCenter(over.center());
    if (area.isValid()) {
        // Keeps the frame inside the screen. For example, with an area from x 0 to 1919 and an
        // 800-wide window centred near x 1800, the left edge of about 1400 is clamped to
        // 1919−800+1 = 1120. std::max pins a window wider than the area to the area's left edge.
        mine.moveLeft(std::clamp(mine.left(), area.left(), std::max(area.left(), area.right() - mine.width() + 1)));
        mine.moveTop(std::clamp(mine.top(), area.top(), std::max(area.top(), area.bottom() - mine.height() + 1)));
    }
    move(mine.topLeft());
}

}  // namespace quarv::qt
