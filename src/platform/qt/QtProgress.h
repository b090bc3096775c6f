// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>

#include "reading/Progress.h"

namespace quarv::qt {

// The reading's progress as a QProgressDialog. setvalor is called once per
// record, so it only counts; the dialog is shown after a short delay and
// repainted at most about 30 times a second.
class QtProgress : public Progress {
public:
    explicit QtProgress(QWidget* owner);
    ~QtProgress() override;

    void Iniciar(std::int64_t maximum, std::string_view message, std::string_view title) override;
    void setvalor(std::int64_t value) override;
    void terminar() override;

    static constexpr int kRepaintIntervalMs = 33;
    static constexpr int kShowDelayMs = 250;

    int repaints() const { return repaints_; }

private:
    void repaintNow();

    QPointer<QWidget> owner_;
    // Owned by the owner window when there is one: the window may go (and take
    // the dialog with it) while a reading still holds this progress.
    QPointer<QProgressDialog> dialog_;
    QElapsedTimer started_;
    QElapsedTimer lastPaint_;
    std::int64_t maximum_ = 0;
    std::int64_t value_ = 0;
    QString message_;
    QString title_;
    int repaints_ = 0;
};

}  // namespace quarv::qt
