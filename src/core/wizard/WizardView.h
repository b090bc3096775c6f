// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modComDlg/modComDlg.h"
#include "reading/Dialogs.h"
#include "reading/Progress.h"

namespace quarv {

// What the wizard's logic asks of its window. Controls are named by their
// object names ("Command3", "Passo2", "Text1", ...). The Qt form implements it;
// tests use a fake.
class WizardView : public Dialogs {
public:
    // --- controls
    virtual void setEnabled(std::string_view control, bool enabled) = 0;
    virtual void setVisible(std::string_view control, bool visible) = 0;
    virtual void setFocus(std::string_view control) = 0;
    virtual void setWindowCaption(std::string_view caption) = 0;
    // Label19, Text1, Text2.
    virtual void setText(std::string_view control, std::string_view text) = 0;
    virtual std::string text(std::string_view control) const = 0;
    virtual bool previewChecked() const = 0;
    virtual void setPreviewChecked(bool checked) = 0;

    // --- File1: the names shown, and the one selected (empty when none)
    virtual void setFileList(const std::vector<std::string>& names, std::string_view selected) = 0;
    virtual std::string selectedFile() const = 0;

    // --- ListView1, a view over the wizard's ReviewList
    // Around a reading that rebuilds the list's columns and rows.
    virtual void beginListReset() = 0;
    virtual void endListReset() = 0;
    // Check marks of rows first..last (0-based, inclusive) changed.
    virtual void listChecksChanged(std::size_t first, std::size_t last) = 0;
    // The list's current row (0-based), nullopt when none is selected.
    virtual std::optional<std::size_t> selectedRow() const = 0;
    // Selects the row, scrolls it into view and gives the list the focus.
    virtual void showListHit(std::size_t row) = 0;

    // --- platform services
    virtual ProgressFactory progressFactory() = 0;
    // Opens a file in a text editor without waiting; false when none could be started.
    virtual bool openInEditor(const std::string& path) = 0;
    virtual OpenFileDialog openFileDialog() = 0;
    // Closes the window; the window asks Form_Unload first.
    virtual void closeForm() = 0;
};

}  // namespace quarv
