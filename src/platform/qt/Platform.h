// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <string>

#include "modComDlg/modComDlg.h"

class QWidget;

namespace quarv::qt {

// The folder of the file that holds this code (the component's library, or
// the program it is linked into).
std::string ownFolder();

// Opens a file in a text editor without waiting: the desktop's handler first,
// else $VISUAL, else $EDITOR (split into words, no shell; the path is one
// argument). False when nothing could be started.
bool openInTextEditor(const std::string& path);

// The system open-file dialog (no owner window).
std::optional<std::string> showOpenFileDialog(const OpenFileDialogRequest& request);

}  // namespace quarv::qt
