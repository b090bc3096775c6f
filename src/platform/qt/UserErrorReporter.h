// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <cstdint>

#include "errors/ErrorReporter.h"

class QDialog;
class QWidget;

namespace quarv::qt {

// The default reporter once the component has a window: it logs every report as
// LogErrorReporter does and, while a window of the program is shown, tells the
// user in a message box: the error number and the Portuguese text, with what to
// fix (a path, a line). The internal procedure names stay in the log. Reports
// raised during one turn of the event loop (one click) share one box.
class UserErrorReporter : public LogErrorReporter {
public:
    void ReportError(std::string& source, std::string& component, std::string& module, std::string& procedure,
                     std::string& message) override;
};

// The text of one error in the box: "Erro 53: O ficheiro não existe: /d/a.csv";
// without a number, the text alone.
QString userErrorLine(std::int32_t number, const QString& text);

// Makes the component's defaults of a Qt program, once: UserErrorReporter as
// the default reporter (a host's own factory still comes first) and Qt's
// Portuguese translations of its own dialogs, unless the program has Qt's
// dialogs translated already. Called when the component creates a window.
void prepareUserInterface();

// Widens a dialog about to be shown so that the window manager need not cut
// its title: at least the title's width plus room for the title bar's buttons.
void fitTitle(QDialog& dialog);

}  // namespace quarv::qt
