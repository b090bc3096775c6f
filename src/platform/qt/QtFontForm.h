// SPDX-License-Identifier: MIT
#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "fonts/SetFormFont.h"

namespace quarv::qt {

// What kind of control a widget stands for: a QLabel showing a picture is a
// picture, the file list (File*) is a file list box, a table or tree view is
// a list view, a group box or frame is a frame.
ControlKind controlKind(const QWidget& widget);

// A window's controls for the font routine: every descendant widget with an
// object name (the window's own controls; a widget's inner parts, such as
// scroll bars and viewports, have none or a "qt_" name), in creation order.
class QtFontForm : public FontForm {
public:
    explicit QtFontForm(QWidget& form);
    std::size_t ControlCount() const override { return controls_.size(); }
    ControlKind Kind(std::size_t index) const override;
    // Changes the family only; size and style stay.
    void SetFontName(std::size_t index, const std::string& name) override;

private:
    std::vector<QPointer<QWidget>> controls_;
};

// The font families Qt knows on this machine.
class QtInstalledFonts : public InstalledFonts {
public:
    QtInstalledFonts();
    std::size_t FontCount() const override { return static_cast<std::size_t>(families_.size()); }
    std::string FontName(std::size_t index) const override;

private:
    QStringList families_;
};

// The end of every wizard's Form_Load: the configured font on the window's
// text-bearing controls (SetFormFont with the shared connection).
void applyConfiguredFont(QWidget& form);

}  // namespace quarv::qt
