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
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTableView>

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
    if (isValidUtf8(text)) return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const DecodedText decoded = decodeText(std::string(text));
    return QString::fromUtf8(decoded.view().data(), static_cast<qsizetype>(decoded.view().size()));
}

// File names are bytes. One that is not UTF-8 was written by a system of the
// old code page and is shown decoded from it; the item keeps the bytes, so the
// file chosen is the file listed.
constexpr int kFileNameBytesRole = Qt::UserRole;

QListWidgetItem* fileItem(const std::string& name) {
    auto* item = new QListWidgetItem(qs(name));
    item->setData(kFileNameBytesRole, QByteArray(name.data(), static_cast<qsizetype>(name.size())));
    return item;
}

QString defaultTitle() {
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("Quarv MakeImport") : name;
}

// The rows read to size the review list's columns.
constexpr int kRowsMeasured = 50;

// Where a step's frame shows, the control the user types in first.
const char* firstInputOf(std::string_view frame) {
    if (frame == "Passo2") return "File1";
    if (frame == "Passo3") return "Text1";
    return nullptr;
}

bool isUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
            return true;
        default:
            return false;
    }
}

}  // namespace

frmWizard::frmWizard(WizardController::Setup setup, QWidget* parent) : QWidget(parent) {
    prepareUserInterface();
    setObjectName(QStringLiteral("frmWizard"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf8("Importação"));
    setFixedSize(tw(9510), tw(6735));
    // The layout's sizes were made for an 8-point sans-serif of Arial's
    // widths; Liberation Sans has them (the font routine may change it later).
    QFont formFont = font();
    formFont.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("Arial"),
                          QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica")});
    formFont.setPixelSize(11);
    setFont(formFont);
    controller_ = std::make_unique<WizardController>(*this, std::move(setup));

    header_ = new HeaderBand(this);
    new IntroStep(this);
    passo2_ = new DefinitionsStep(this);
    passo3_ = new DataFileStep(this);
    list_ = new QTableView;
    passo4_ = new ReviewStep(this, list_);
    buttons_ = new ButtonRow(this);
    header_->raise();

    model_ = new ReviewListModel(controller_->list(), this);
    list_->setModel(model_);
    // A report list: one line per record, no grid, no row numbers. Rows all
    // have one height, so a million of them cost nothing to lay out.
    list_->setShowGrid(false);
    list_->setWordWrap(false);
    list_->setCornerButtonEnabled(false);
    list_->verticalHeader()->hide();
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

    passo2_->hide();
    passo3_->hide();
    passo4_->hide();

    for (QWidget* w : findChildren<QWidget*>()) {
        if (!w->objectName().isEmpty()) byName_.insert(w->objectName(), w);
    }
    fileDialog = showOpenFileDialog;
    editor = openInTextEditor;
    wire();
}

frmWizard::~frmWizard() = default;

void frmWizard::wire() {
    auto& c = *controller_;
    connect(buttons_->cancelar, &QPushButton::clicked, this, [&c] { c.Command1_Click(); });
    connect(buttons_->anterior, &QPushButton::clicked, this, [&c] { c.Command2_Click(); });
    connect(buttons_->seguinte, &QPushButton::clicked, this, [&c] { c.Command3_Click(); });
    connect(buttons_->continuar, &QPushButton::clicked, this, [&c] { c.Command4_Click(); });
    connect(passo2_->apagar, &QPushButton::clicked, this, [&c] { c.Command5_Click(); });
    connect(passo2_->editar, &QPushButton::clicked, this, [&c] { c.Command6_Click(); });
    connect(passo2_->criar, &QPushButton::clicked, this, [&c] { c.Command7_Click(); });
    connect(passo2_->file1, &QListWidget::itemDoubleClicked, this, [&c] { c.File1_DblClick(); });
    connect(passo3_->procurar, &QPushButton::clicked, this, [&c] { c.Command8_Click(); });
    connect(passo4_->marcarTodos, &QPushButton::clicked, this, [&c] { c.Command9_Click(); });
    connect(passo4_->desmarcarTodos, &QPushButton::clicked, this, [&c] { c.Command10_Click(); });
    connect(passo4_->procurar, &QPushButton::clicked, this, [&c] { c.Command11_Click(); });
    connect(passo4_->marcar, &QPushButton::clicked, this, [&c] { c.Command12_Click(); });
    connect(header_, &HeaderBand::subtitleDoubleClicked, this, [&c] { c.Label19_DblClick(); });

    passo3_->text2->installEventFilter(this);
    list_->installEventFilter(this);
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w != passo3_->text2 && (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                                    w == passo2_->file1 || w == list_ || w == list_->viewport()))
            w->installEventFilter(this);
    }
}

void frmWizard::load() {
    if (loaded_) return;
    loaded_ = true;
    controller_->Form_Load();
}

// --- Text2's validation: the focus may not leave it while it holds no number.

bool frmWizard::text2AllowsLeaving() { return !controller_->Text2_Validate(); }

bool frmWizard::eventFilter(QObject* watched, QEvent* event) {
    QLineEdit* text2 = passo3_->text2;
    if (watched == text2 && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Leaving the window (another window, a menu) is not leaving for a control of the form.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && isVisible() &&
            !text2AllowsLeaving()) {
            text2Refused_ = true;
            QTimer::singleShot(0, this, [this] {
                passo3_->text2->setFocus(Qt::OtherFocusReason);
                text2Refused_ = false;
            });
        }
        return false;
    }
    if (watched != text2 && isUserInput(event->type())) {
        if (text2Refused_) return true;
        // A shortcut clicks its button before the focus moves: test first.
        if (event->type() == QEvent::Shortcut && text2->hasFocus() && !text2AllowsLeaving()) return true;
    }
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            toggleCurrentRow();
            return true;
        }
        if (key->key() == Qt::Key_F3) {
            std::int16_t code = WizardController::kKeyF3;
            const auto mods = key->modifiers();
            std::int16_t shift = static_cast<std::int16_t>(((mods & Qt::ShiftModifier) ? 1 : 0) |
                                                           ((mods & Qt::ControlModifier) ? 2 : 0) |
                                                           ((mods & Qt::AltModifier) ? 4 : 0));
            controller_->ListView1_KeyDown(code, shift);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmWizard::closeEvent(QCloseEvent* event) {
    if (controller_->Form_Unload())
        event->ignore();
    else
        event->accept();
}

// --- WizardView

QWidget* frmWizard::control(std::string_view name) const { return byName_.value(qs(name), nullptr); }

MsgAnswer frmWizard::messageBox(std::string_view text, MsgButtons buttons, MsgIcon icon, std::string_view title) {
    QMessageBox box(this);
    box.setWindowTitle(title.empty() ? defaultTitle() : qs(title));
    box.setText(qs(text));
    switch (icon) {
        case MsgIcon::Stop: box.setIcon(QMessageBox::Critical); break;
        case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
        case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
        case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    }
    fitTitle(box);
    if (buttons == MsgButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("&Sim"));
        box.button(QMessageBox::No)->setText(QString::fromUtf8("&Não"));
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MsgAnswer::Ok;
}

std::string frmWizard::inputBox(std::string_view prompt, std::string_view title) {
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("InputBox"));
    dialog.setWindowTitle(qs(title));
    dialog.setLabelText(qs(prompt));
    dialog.setTextValue(QString());
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Cancelar"));
    fitTitle(dialog);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.textValue().toStdString();
}

void frmWizard::setEnabled(std::string_view name, bool enabled) {
    if (QWidget* w = control(name)) w->setEnabled(enabled);
}

void frmWizard::setVisible(std::string_view name, bool visible) {
    QWidget* w = control(name);
    if (!w) return;
    w->setVisible(visible);
    // A step that asks for something starts with the focus where the user types.
    if (const char* input = visible ? firstInputOf(name) : nullptr) {
        if (QWidget* target = control(input)) target->setFocus(Qt::OtherFocusReason);
    }
}

void frmWizard::setFocus(std::string_view name) {
    if (QWidget* w = control(name)) w->setFocus(Qt::OtherFocusReason);
}

void frmWizard::setWindowCaption(std::string_view caption) { setWindowTitle(qs(caption)); }

void frmWizard::setText(std::string_view name, std::string_view text) {
    QWidget* w = control(name);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(qs(text));
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(qs(text));
    }
}

std::string frmWizard::text(std::string_view name) const {
    QWidget* w = control(name);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text().toStdString();
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text().toStdString();
    return {};
}

bool frmWizard::previewChecked() const { return passo3_->preview->isChecked(); }

void frmWizard::setPreviewChecked(bool checked) { passo3_->preview->setChecked(checked); }

void frmWizard::setFileList(const std::vector<std::string>& names, std::string_view selected) {
    QListWidget* file1 = passo2_->file1;
    file1->clear();
    for (const auto& n : names) {
        file1->addItem(fileItem(n));
        if (!selected.empty() && n == selected) file1->setCurrentRow(file1->count() - 1);
    }
}

std::string frmWizard::selectedFile() const {
    const auto items = passo2_->file1->selectedItems();
    return items.isEmpty() ? std::string() : items.first()->data(kFileNameBytesRole).toByteArray().toStdString();
}

void frmWizard::beginListReset() { model_->beginRebuild(); }

void frmWizard::endListReset() {
    model_->endRebuild();
    sizeListColumns();
}

void frmWizard::sizeListColumns() {
    list_->resizeColumnsToContents();
    QHeaderView* header = list_->horizontalHeader();
    const int room = list_->viewport()->width();
    for (int c = 0; c < header->count(); ++c) {
        if (header->sectionSize(c) > room) header->resizeSection(c, room);
    }
}

void frmWizard::toggleCurrentRow() {
    const QModelIndex current = list_->currentIndex();
    if (!current.isValid()) return;
    const QModelIndex box = model_->index(current.row(), 0);
    const bool checked = box.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    model_->setData(box, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

void frmWizard::placeCentredOver(const QWidget* host) {
    const QScreen* screen = host ? host->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const QRect over = host ? host->frameGeometry() : area;
    QRect mine(QPoint(), frameGeometry().size());
    mine.moveCenter(over.center());
    if (area.isValid()) {
        mine.moveLeft(std::clamp(mine.left(), area.left(), std::max(area.left(), area.right() - mine.width() + 1)));
        mine.moveTop(std::clamp(mine.top(), area.top(), std::max(area.top(), area.bottom() - mine.height() + 1)));
    }
    move(mine.topLeft());
}

void frmWizard::listChecksChanged(std::size_t first, std::size_t last) { model_->checksChanged(first, last); }

std::optional<std::size_t> frmWizard::selectedRow() const {
    const auto rows = list_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    return static_cast<std::size_t>(rows.first().row());
}

void frmWizard::showListHit(std::size_t row) {
    const QModelIndex index = model_->index(static_cast<int>(row), 0);
    list_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list_->scrollTo(index);
    list_->setFocus(Qt::OtherFocusReason);
}

ProgressFactory frmWizard::progressFactory() {
    return [this]() -> std::unique_ptr<Progress> { return std::make_unique<QtProgress>(this); };
}

bool frmWizard::openInEditor(const std::string& path) { return editor && editor(path); }

OpenFileDialog frmWizard::openFileDialog() { return fileDialog; }

void frmWizard::closeForm() { close(); }

}  // namespace quarv::qt
