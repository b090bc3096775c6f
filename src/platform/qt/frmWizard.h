// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "wizard/WizardController.h"

class QTableView;

namespace quarv::qt {

class ButtonRow;
class DataFileStep;
class DefinitionsStep;
class HeaderBand;
class ReviewListModel;
class ReviewStep;
class StepFrame;

// The wizard window. It draws the controls and forwards every event to its
// WizardController, which draws back through the window's view (a WizardView
// over these controls). It deletes itself when closed.
//
// The controller and the view may outlive the window for as long as one of
// the controller's handlers runs: a window closed or deleted while one of its
// boxes is up (by the host, or by a deferred delete that runs in the box's own
// event loop) lets the handler finish on a view that no longer draws.
class frmWizard : public QWidget {
    Q_OBJECT
public:
    explicit frmWizard(WizardController::Setup setup, QWidget* parent = nullptr);
    ~frmWizard() override;

    WizardController& controller();
    // What the controller asks of this window; its boxes stand over it.
    WizardView& view();
    ReviewListModel* listModel() const { return model_; }

    // Form_Load, once; Build calls it just before showing the window.
    void load();

    // Moves the window, not shown yet, so that it stands centred over `host`
    // (the host's active window), or over the screen without one; inside the screen either way.
    void placeCentredOver(const QWidget* host);

    // Replaceable for tests and benchmarks: the open-file dialog, the editor
    // launcher and the reading's progress display.
    OpenFileDialog fileDialog;
    std::function<bool(const std::string&)> editor;
    ProgressFactory progressDisplay;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class View;
    struct Logic;

    // Runs a controller handler with the controller and the view kept alive
    // until it returns, whatever happens to the window meanwhile.
    template <class Handler>
    auto run(Handler&& handler);
    StepFrame* frameOf(Step step) const;
    // Columns as wide as their header and the first rows' texts, none wider than the list.
    void sizeListColumns();
    // Space on the list ticks or clears the current row, whichever its column.
    void toggleCurrentRow();
    void wire();
    // The focus is about to leave the start line for another control: false keeps it there.
    bool startLineAllowsLeaving();

    std::shared_ptr<Logic> logic_;
    HeaderBand* header_;
    StepFrame* passo1_;
    DefinitionsStep* passo2_;
    DataFileStep* passo3_;
    ReviewStep* passo4_;
    ButtonRow* buttons_;
    QTableView* list_;
    ReviewListModel* model_;
    bool loaded_ = false;
    bool startLineRefused_ = false;
};

}  // namespace quarv::qt
