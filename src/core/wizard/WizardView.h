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
#include "wizard/StepMachine.h"

namespace quarv {

// What the wizard's logic asks of its window, in the logic's own terms: which
// step shows, which buttons work, what the boxes hold. Which control does what
// is the window's business. The Qt window implements it; tests use a fake.
class WizardView : public Dialogs {
public:
    // --- the window as a whole
    virtual void setCaption(std::string_view caption) = 0;
    // The line under the band's title (Build's Caption).
    virtual void setSubtitle(std::string_view text) = 0;

    // --- steps and buttons
    // Shows the step's frame, and only it. A step that asks for something
    // gives the focus to the control the user types in first.
    virtual void showStep(Step step) = 0;
    virtual void setButtonEnabled(WizardButton button, bool enabled) = 0;
    virtual void focusButton(WizardButton button) = 0;
    // "A&pagar" on the definitions step, hidden until asked for.
    virtual void showDeleteButton() = 0;

    // --- the data file step
    virtual std::string dataPath() const = 0;
    virtual void setDataPath(std::string_view path) = 0;
    // The first line to import, as typed (it may hold anything but a number).
    virtual std::string startLine() const = 0;
    virtual void setStartLine(std::string_view line) = 0;
    // "Visualizar os dados antes de começar:".
    virtual bool previewChecked() const = 0;
    virtual void setPreviewChecked(bool checked) = 0;

    // --- the definitions files: the names shown, and the one selected (empty when none)
    virtual void setFileList(const std::vector<std::string>& names, std::string_view selected) = 0;
    virtual std::string selectedFile() const = 0;

    // --- the review list, a view over the wizard's ReviewList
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
