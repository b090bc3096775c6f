// SPDX-License-Identifier: MIT
#include "QtProgress.h"

#include <QCoreApplication>

namespace quarv::qt {

namespace {
// Uses the view's size rather than a terminator, so a string_view that is not null-terminated
// converts correctly.
QString fromView(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
// QProgressDialog counts in int; large totals are scaled.
int scaled(std::int64_t value, std::int64_t maximum) {
    if (maximum <= 1'000'000) return static_cast<int>(value);
    // For example, a maximum of 5,000,000 and a value of 2,500,000 give 500,000 of 1,000,000.
    // Totals of a million or less pass through unchanged.
    return static_cast<int>(value * 1'000'000 / maximum);
}
}  // namespace

QtProgress::QtProgress(QWidget* owner) : owner_(owner) {}

QtProgress::~QtProgress() { terminar(); }

void QtProgress::Iniciar(std::int64_t maximum, std::string_view message, std::string_view title) {
    // A negative total is treated as 0.
    maximum_ = maximum < 0 ? 0 : maximum;
    value_ = 0;
    message_ = fromView(message);
    title_ = fromView(title);
    // The show delay is timed from the first Iniciar only, so a later phase does not delay the
    // dialog again.
    if (!started_.isValid()) started_.start();
    // When the dialog is already up, it repaints at once so that the new title and message show.
    if (dialog_) repaintNow();
}

void QtProgress::setvalor(std::int64_t value) {
    // The argument is added to the running count, not stored as an absolute value.
    value_ += value;
    // The throttle is checked first; then, until the dialog exists, nothing is shown before
    // kShowDelayMs has passed.
    if (lastPaint_.isValid() && lastPaint_.elapsed() < kRepaintIntervalMs) return;
    if (!dialog_ && started_.isValid() && started_.elapsed() < kShowDelayMs) return;
    repaintNow();
}

void QtProgress::repaintNow() {
    if (!dialog_) {
        dialog_ = new QProgressDialog(owner_);
        dialog_->setObjectName(QStringLiteral("Progress"));
        dialog_->setWindowModality(Qt::ApplicationModal);
        dialog_->setCancelButton(nullptr);
        dialog_->setMinimumDuration(0);
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
    }
    dialog_->setWindowTitle(title_);
    dialog_->setLabelText(message_);
    dialog_->setMaximum(scaled(maximum_, maximum_));
    // The value is capped at the total so the bar never goes past its end.
    dialog_->setValue(scaled(value_ > maximum_ ? maximum_ : value_, maximum_));
    if (!dialog_->isVisible()) dialog_->show();
    // Paint without letting the user's clicks in: the reading is still running.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    ++repaints_;
    lastPaint_.start();
}

void QtProgress::terminar() {
    if (dialog_) {
        dialog_->hide();
        // If the owner window already deleted the dialog, dialog_ is null and this is skipped.
        // After the delete it becomes null, so the destructor's second call does nothing.
        delete dialog_.data();
    }
}

}  // namespace quarv::qt
