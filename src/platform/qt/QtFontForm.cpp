// SPDX-License-Identifier: MIT
#include "QtFontForm.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTextEdit>
#include <QTreeView>

#include "errors/VbError.h"

namespace quarv::qt {

// The tests run from the most derived class to the least. QRadioButton and QCheckBox are
// QAbstractButtons, so they must come before the generic button test. Labels, text edits and item
// views are all QFrames, so QFrame comes last; otherwise every one of them would come out as
// Frame.
ControlKind controlKind(const QWidget& w) {
    if (qobject_cast<const QRadioButton*>(&w)) return ControlKind::OptionButton;
    if (qobject_cast<const QCheckBox*>(&w)) return ControlKind::CheckBox;
    if (qobject_cast<const QAbstractButton*>(&w)) return ControlKind::CommandButton;
    if (qobject_cast<const QLineEdit*>(&w) || qobject_cast<const QTextEdit*>(&w) ||
        qobject_cast<const QPlainTextEdit*>(&w)) {
        return ControlKind::TextBox;
    }
    if (qobject_cast<const QComboBox*>(&w)) return ControlKind::ComboBox;
    if (const auto* label = qobject_cast<const QLabel*>(&w)) {
        // A label with a pixmap set is a picture; a text-only label has a null pixmap.
        return label->pixmap().isNull() ? ControlKind::Label : ControlKind::Picture;
    }
    // A table's or tree's header is a QFrame-derived child widget. Returning Other here keeps it
    // from falling through to Frame.
    if (qobject_cast<const QHeaderView*>(&w)) return ControlKind::Other;
    if (qobject_cast<const QTableView*>(&w) || qobject_cast<const QTreeView*>(&w)) return ControlKind::ListView;
    if (qobject_cast<const QListView*>(&w)) {
        // List views whose object name begins with "File", such as File1, count as file list
        // boxes. Any other list view is a plain list box.
        return w.objectName().startsWith(QLatin1String("File")) ? ControlKind::FileListBox : ControlKind::ListBox;
    }
    if (qobject_cast<const QGroupBox*>(&w) || qobject_cast<const QFrame*>(&w)) return ControlKind::Frame;
    return ControlKind::Other;
}

QtFontForm::QtFontForm(QWidget& form) {
    // findChildren searches all descendants, not just direct children. The list is taken once, so
    // widgets added later are not seen. QPointer turns null if a widget is deleted afterwards.
    for (QWidget* w : form.findChildren<QWidget*>()) {
        const QString name = w->objectName();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_"))) controls_.emplace_back(w);
    }
}

ControlKind QtFontForm::Kind(std::size_t index) const {
    // at() throws std::out_of_range for an index past ControlCount(). A widget deleted since
    // construction reads as null and is reported as a VbError.
    const QWidget* w = controls_.at(index).data();
    if (!w) throw VbError(vberr::InvalidArgument, "The control no longer exists");
    return controlKind(*w);
}

void QtFontForm::SetFontName(std::size_t index, const std::string& name) {
    QWidget* w = controls_.at(index).data();
    if (!w) throw VbError(vberr::InvalidArgument, "The control no longer exists");
    // Changing only the family of a copy of the widget's current font keeps its size, weight and
    // italics.
    QFont font = w->font();
    font.setFamily(QString::fromStdString(name));
    w->setFont(font);
}

// The family list is a snapshot taken at construction, and FontName indexes into it.
QtInstalledFonts::QtInstalledFonts() : families_(QFontDatabase::families()) {}

std::string QtInstalledFonts::FontName(std::size_t index) const {
    return families_.at(static_cast<qsizetype>(index)).toStdString();
}

void applyConfiguredFont(QWidget& form) {
    // Both adapters live on the stack and are destroyed when this function returns.
    QtFontForm controls(form);
    QtInstalledFonts fonts;
    SetFormFont(&controls, nullptr, fonts);
}

}  // namespace quarv::qt
