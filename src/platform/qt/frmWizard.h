// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QWidget>
#include <functional>
#include <memory>

#include "wizard/WizardController.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QTableView;

namespace quarv::qt {

class ButtonRow;
class DataFileStep;
class DefinitionsStep;
class HeaderBand;
class ReviewListModel;
class ReviewStep;

// The wizard window. It draws the controls, forwards every event to its
// WizardController and carries out what the controller asks of the window.
// It deletes itself when closed.
class frmWizard : public QWidget, public WizardView {
    Q_OBJECT
public:
    explicit frmWizard(WizardController::Setup setup, QWidget* parent = nullptr);
    ~frmWizard() override;

    WizardController& controller() { return *controller_; }
    ReviewListModel* listModel() const { return model_; }

    // Form_Load, once; Build calls it just before showing the window.
    void load();

    // Moves the window, not shown yet, so that it stands centred over `host`
    // (the host's active window), or over the screen without one; inside the screen either way.
    void placeCentredOver(const QWidget* host);

    // Replaceable for tests: the open-file dialog and the editor launcher.
    OpenFileDialog fileDialog;
    std::function<bool(const std::string&)> editor;

    // --- WizardView
    MsgAnswer messageBox(std::string_view text, MsgButtons buttons, MsgIcon icon, std::string_view title) override;
    std::string inputBox(std::string_view prompt, std::string_view title) override;
    void setEnabled(std::string_view control, bool enabled) override;
    void setVisible(std::string_view control, bool visible) override;
    void setFocus(std::string_view control) override;
    void setWindowCaption(std::string_view caption) override;
    void setText(std::string_view control, std::string_view text) override;
    std::string text(std::string_view control) const override;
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

    using QWidget::setEnabled;
    using QWidget::setFocus;
    using QWidget::setVisible;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* control(std::string_view name) const;
    // Columns as wide as their header and the first rows' texts, none wider than the list.
    void sizeListColumns();
    // Space on the list ticks or clears the current row, whichever its column.
    void toggleCurrentRow();
    void wire();
    // The focus is about to leave Text2 for `target`: false keeps it there.
    bool text2AllowsLeaving();

    std::unique_ptr<WizardController> controller_;
    HeaderBand* header_;
    DefinitionsStep* passo2_;
    DataFileStep* passo3_;
    ReviewStep* passo4_;
    ButtonRow* buttons_;
    QTableView* list_;
    ReviewListModel* model_;
    QHash<QString, QWidget*> byName_;
    bool loaded_ = false;
    bool text2Refused_ = false;
};

}  // namespace quarv::qt
